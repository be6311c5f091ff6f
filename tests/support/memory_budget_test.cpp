#include "support/memory_budget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>
#include <utility>

#include "support/byte_block.h"
#include "support/system_memory.h"

namespace tolvane {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(ConversionBudget, WhatAConversionHoldsTogetherMayNotPassItsLimit) {
  const ScopedMemoryBudget limit(10 * kMiB);
  const ConversionBudget budget;
  ByteBlock first = ByteBlock::Zeroed(6 * kMiB);
  EXPECT_EQ(MemoryLeft(), 4 * kMiB);
  // Alone it would fit; beside the first it does not.
  EXPECT_THROW(ByteBlock::Zeroed(5 * kMiB), std::bad_alloc);
  ByteBlock second = ByteBlock::Zeroed(4 * kMiB);
  EXPECT_EQ(MemoryLeft(), 0u);
  // A moved block keeps its charge; a freed one gives it back.
  ByteBlock moved = std::move(second);
  EXPECT_EQ(MemoryLeft(), 0u);
  first = ByteBlock();
  EXPECT_EQ(MemoryLeft(), 6 * kMiB);
  moved = ByteBlock::Zeroed(kMiB);
  EXPECT_EQ(MemoryLeft(), 9 * kMiB);
}

// The window's preview keeps a raster after its conversion: the next
// conversion starts afresh, and the kept block still gives its charge back
// when it goes.
TEST(ConversionBudget, ABlockThatOutlivesItsConversionIsNotChargedToTheNext) {
  const ScopedMemoryBudget limit(10 * kMiB);
  ByteBlock kept;
  {
    const ConversionBudget budget;
    kept = ByteBlock::Zeroed(8 * kMiB);
  }
  {
    const ConversionBudget next;
    EXPECT_EQ(MemoryLeft(), 10 * kMiB);
    const ByteBlock whole = ByteBlock::Zeroed(10 * kMiB);
    kept = ByteBlock();
    EXPECT_EQ(MemoryLeft(), 0u);
  }
}

// Outside a conversion, and on another thread than a conversion's, each
// block is weighed alone against the limit.
TEST(ConversionBudget, OutsideAConversionEachBlockIsWeighedAlone) {
  const ScopedMemoryBudget limit(10 * kMiB);
  const ByteBlock first = ByteBlock::Zeroed(8 * kMiB);
  const ByteBlock second = ByteBlock::Zeroed(10 * kMiB);
  EXPECT_EQ(MemoryLeft(), 10 * kMiB);
  EXPECT_THROW(ByteBlock::Zeroed(10 * kMiB + 1), std::bad_alloc);

  const ConversionBudget budget;
  const ByteBlock held = ByteBlock::Zeroed(8 * kMiB);
  std::thread([] {
    EXPECT_EQ(MemoryLeft(), 10 * kMiB);
    const ByteBlock other = ByteBlock::Zeroed(10 * kMiB);
  }).join();
  EXPECT_EQ(MemoryLeft(), 2 * kMiB);
}

// What the system refuses is given back to the budget; a size past the
// address range (a 32-bit program) never reaches the system.
TEST(ConversionBudget, ABlockTheSystemRefusesLeavesNoCharge) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer stops the program at an impossible allocation";
#else
  const ScopedMemoryBudget limit(UINT64_MAX);
  const ConversionBudget budget;
  EXPECT_THROW(ByteBlock::Zeroed(std::uint64_t{1} << 62), std::bad_alloc);
  EXPECT_EQ(MemoryLeft(), UINT64_MAX);
#endif
}

TEST(MemoryLimit, IsHalfTheMachineAtMostAndSharedAmongTheConversionsAtOnce) {
  EXPECT_GT(MemoryLimit(), 0u);
  EXPECT_LE(MemoryLimit(), PhysicalMemory() / 2);
  EXPECT_LE(MemoryLimit(), AddressSpaceLeft());
  const ScopedMemoryBudget limit(12 * kMiB);
  SetConversionsAtOnce(3);
  EXPECT_EQ(MemoryLimit(), 4 * kMiB);
  {
    const ConversionBudget budget;
    EXPECT_EQ(MemoryLeft(), 4 * kMiB);
  }
  SetConversionsAtOnce(1);
  EXPECT_EQ(MemoryLimit(), 12 * kMiB);
}

}  // namespace
}  // namespace tolvane
