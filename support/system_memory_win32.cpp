#include <windows.h>

#include <limits>

#include "support/system_memory.h"

namespace tolvane {

namespace {

// Where the system does not say how much memory it has.
constexpr std::uint64_t kFallback = std::uint64_t{1} << 40;

MEMORYSTATUSEX Status() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!::GlobalMemoryStatusEx(&status)) status.dwLength = 0;
  return status;
}

}  // namespace

std::uint64_t PhysicalMemory() {
  const MEMORYSTATUSEX status = Status();
  return status.dwLength != 0 ? status.ullTotalPhys : kFallback;
}

// A 32-bit process cannot hold more than its address space leaves free,
// whatever the machine has: up to 4 GiB on 64-bit Windows for a
// large-address-aware program, 2 GiB (or 3) on a 32-bit system, less what
// the program and its libraries already take.
std::uint64_t AddressSpaceLeft() {
  const MEMORYSTATUSEX status = Status();
  return status.dwLength != 0 ? status.ullAvailVirtual : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace tolvane
