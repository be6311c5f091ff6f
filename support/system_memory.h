#pragma once

#include <cstdint>

namespace tolvane {

// How much memory this process can hope to have: the machine's physical
// memory, and on Windows also no more than its address space leaves free
// (up to 4 GiB for the 32-bit program on 64-bit Windows). Where the system
// does not say, 1 TiB.
std::uint64_t SystemMemory();

}  // namespace tolvane
