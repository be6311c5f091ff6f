#pragma once

#include <cstdint>

namespace tolvane {

// The machine's physical memory; 1 TiB where the system does not say.
std::uint64_t PhysicalMemory();

// How much more this process may map: what its address space has free, or
// the limit set on it; UINT64_MAX where nothing bounds it.
std::uint64_t AddressSpaceLeft();

}  // namespace tolvane
