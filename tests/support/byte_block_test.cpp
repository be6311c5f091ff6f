/*
 * Tests ByteBlock::Zeroed: blocks of many sizes arrive zeroed and writable, a zero size gives an
 * empty block, and moving hands over the same storage.
 */
#include "support/byte_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace tolvane {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

TEST(ByteBlock, EverySizeIsZeroAndWritableToItsLastByte) {
  // The sizes straddle the one-mebibyte mark and include odd lengths.
  for (const std::size_t size :
       {std::size_t{1}, std::size_t{4095}, kMiB - 1, kMiB, 2 * kMiB, 5 * kMiB + 17}) {
    SCOPED_TRACE(size);
    ByteBlock block = ByteBlock::Zeroed(size);
    ASSERT_EQ(block.size(), size);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }));
    block.data()[0] = 1;
    // Writing the last byte shows the whole length is backed by writable memory.
    block.data()[size - 1] = 2;
    EXPECT_EQ(block.data()[size - 1], 2);
  }
}

TEST(ByteBlock, NoBytesMakeAnEmptyBlock) {
  const ByteBlock block = ByteBlock::Zeroed(0);
  EXPECT_TRUE(block.empty());
  EXPECT_EQ(block.begin(), block.end());
}

TEST(ByteBlock, MovingHandsOverTheBytes) {
  ByteBlock first = ByteBlock::Zeroed(3 * kMiB);
  std::uint8_t* const bytes = first.data();
  ByteBlock second = std::move(first);
  // The same pointer, so the bytes were handed over, not copied.
  EXPECT_EQ(second.data(), bytes);
  EXPECT_EQ(second.size(), 3 * kMiB);
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): a moved-from block is empty
  // Assigning over a block that holds bytes replaces them.
  second = ByteBlock::Zeroed(16);
  EXPECT_EQ(second.size(), 16u);
}

}  // namespace
}  // namespace tolvane
