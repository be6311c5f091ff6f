#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace tolvane {

// The most one conversion may hold in large blocks (pixel stores, file
// buffers, libjpeg's work memory): the smaller of half the machine's memory
// and what the process's address space leaves (support/system_memory.h),
// shared out evenly among the conversions that run at once. An image that
// needs more cannot be converted here, and a header that announces one is
// refused before anything large is reserved.
std::uint64_t MemoryLimit();

// How many conversions run at once: the command line's batch sets it, the
// windows convert one file at a time. 1 unless set.
void SetConversionsAtOnce(unsigned count);

// Puts a figure in place of what the machine allows (tests, fuzzers); it is
// shared out among the conversions at once in the same way.
void SetMemoryLimit(std::uint64_t bytes);

// Sets the limit for a scope and puts the previous figure back at its end.
class ScopedMemoryBudget {
 public:
  explicit ScopedMemoryBudget(std::uint64_t bytes);
  ~ScopedMemoryBudget();
  ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
  ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;

 private:
  std::optional<std::uint64_t> previous_;
};

// What the conversion running on this thread may still take: its limit less
// what its blocks hold. MemoryLimit() outside a conversion.
std::uint64_t MemoryLeft();

class MemoryAccount;

// One conversion's account. While it lives, every block made on this thread
// (ByteBlock) is charged to it, and the sum of what they hold may not pass
// the limit it was opened with. A block gives its charge back when it is
// freed, also after the conversion is over (the window's preview keeps a
// raster). Outside any conversion a block is only checked alone against
// MemoryLimit().
class ConversionBudget {
 public:
  ConversionBudget();
  ~ConversionBudget();
  ConversionBudget(const ConversionBudget&) = delete;
  ConversionBudget& operator=(const ConversionBudget&) = delete;

 private:
  std::shared_ptr<MemoryAccount> account_;
  const std::shared_ptr<MemoryAccount>* outer_;
};

// A block's share of its conversion's budget, given back when it goes.
class MemoryCharge {
 public:
  MemoryCharge() = default;
  // Charges the bytes to this thread's conversion, or checks them against
  // MemoryLimit() outside one. Throws std::bad_alloc when they do not fit.
  static MemoryCharge For(std::uint64_t bytes);

  ~MemoryCharge();
  MemoryCharge(MemoryCharge&& other) noexcept;
  MemoryCharge& operator=(MemoryCharge&& other) noexcept;
  MemoryCharge(const MemoryCharge&) = delete;
  MemoryCharge& operator=(const MemoryCharge&) = delete;

 private:
  void GiveBack() noexcept;

  std::shared_ptr<MemoryAccount> account_;
  std::uint64_t bytes_ = 0;
};

}  // namespace tolvane
