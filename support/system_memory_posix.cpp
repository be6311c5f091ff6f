#include <sys/resource.h>
#include <unistd.h>

#include <limits>

#include "support/system_memory.h"

namespace tolvane {

namespace {

// Where the machine does not say how much memory it has.
constexpr std::uint64_t kFallback = std::uint64_t{1} << 40;

}  // namespace

std::uint64_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kFallback;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// A 64-bit address space is bounded only by a limit someone set (ulimit -v).
std::uint64_t AddressSpaceLeft() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace tolvane
