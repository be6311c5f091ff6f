#include "support/memory_budget.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "support/system_memory.h"

namespace tolvane {

class MemoryAccount {
 public:
  explicit MemoryAccount(std::uint64_t limit) : limit_(limit) {}

  bool Take(std::uint64_t bytes) {
    std::uint64_t held = used_.load(std::memory_order_relaxed);
    do {
      if (bytes > limit_ - held) return false;
    } while (!used_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    return true;
  }

  void GiveBack(std::uint64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

  std::uint64_t Left() const { return limit_ - used_.load(std::memory_order_relaxed); }

 private:
  const std::uint64_t limit_;
  // Blocks may be freed on another thread than the conversion's.
  std::atomic<std::uint64_t> used_{0};
};

namespace {

// The machine's figure is taken once, so that the conversions of a batch
// share out the same amount whatever the others hold at the time.
std::uint64_t MachineLimit() {
  static const std::uint64_t limit = std::min(PhysicalMemory() / 2, AddressSpaceLeft());
  return limit;
}

std::mutex figureMutex;
std::optional<std::uint64_t> figure;  // guarded by figureMutex; none: the machine's
std::atomic<unsigned> conversionsAtOnce{1};

std::optional<std::uint64_t> Figure() {
  const std::lock_guard lock(figureMutex);
  return figure;
}

void SetFigure(std::optional<std::uint64_t> bytes) {
  const std::lock_guard lock(figureMutex);
  figure = bytes;
}

// The account of the conversion running on this thread, owned by its
// ConversionBudget: a plain pointer, so that no thread-local object needs
// destroying when a thread ends.
thread_local const std::shared_ptr<MemoryAccount>* currentAccount = nullptr;

}  // namespace

std::uint64_t MemoryLimit() {
  const std::optional<std::uint64_t> set = Figure();
  return (set ? *set : MachineLimit()) / conversionsAtOnce.load(std::memory_order_relaxed);
}

void SetConversionsAtOnce(unsigned count) {
  conversionsAtOnce.store(std::max(count, 1u), std::memory_order_relaxed);
}

void SetMemoryLimit(std::uint64_t bytes) { SetFigure(bytes); }

ScopedMemoryBudget::ScopedMemoryBudget(std::uint64_t bytes) : previous_(Figure()) {
  SetFigure(bytes);
}

ScopedMemoryBudget::~ScopedMemoryBudget() { SetFigure(previous_); }

std::uint64_t MemoryLeft() { return currentAccount ? (*currentAccount)->Left() : MemoryLimit(); }

// A conversion inside another may take what the outer one has left.
ConversionBudget::ConversionBudget()
    : account_(std::make_shared<MemoryAccount>(MemoryLeft())), outer_(currentAccount) {
  currentAccount = &account_;
}

ConversionBudget::~ConversionBudget() { currentAccount = outer_; }

MemoryCharge MemoryCharge::For(std::uint64_t bytes) {
  MemoryCharge charge;
  if (!currentAccount) {
    if (bytes > MemoryLimit()) throw std::bad_alloc();
    return charge;
  }
  if (!(*currentAccount)->Take(bytes)) throw std::bad_alloc();
  charge.account_ = *currentAccount;
  charge.bytes_ = bytes;
  return charge;
}

MemoryCharge::~MemoryCharge() { GiveBack(); }

MemoryCharge::MemoryCharge(MemoryCharge&& other) noexcept
    : account_(std::move(other.account_)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryCharge& MemoryCharge::operator=(MemoryCharge&& other) noexcept {
  if (this != &other) {
    GiveBack();
    account_ = std::move(other.account_);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void MemoryCharge::GiveBack() noexcept {
  if (account_) account_->GiveBack(bytes_);
  account_.reset();
  bytes_ = 0;
}

}  // namespace tolvane
