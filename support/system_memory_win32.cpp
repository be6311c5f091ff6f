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

// A 32-bit process has 2 GiB of address space (more when large-address
// aware), part of it taken by the program and its libraries already.
std::uint64_t AddressSpaceLeft() {
  const MEMORYSTATUSEX status = Status();
  return status.dwLength != 0 ? status.ullAvailVirtual : std::numeric_limits<std::uint64_t>::max();
}

}  // namespace tolvane
