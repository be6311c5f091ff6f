#pragma once

// Starting a program of the build as a process of its own (POSIX).

#include <sys/resource.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace tolvane::testing {

struct ChildSetup {
  std::vector<std::string> command;      // the program and its arguments
  std::vector<std::string> environment;  // NAME=VALUE, added to this process's
  // What the child gets as descriptors 0, 1 and 2: a descriptor of this
  // process, or -1 to start the child with that one closed.
  std::array<int, 3> streams = {0, 1, 2};
  std::string folder;  // where the child starts; empty: this process's folder
  rlim_t fileSizeLimit = RLIM_INFINITY;
  // Under root, the child gives up its privileges for kOrdinaryUser's, so
  // that permission checks bind; it ends with kCannotDropPrivileges when it
  // may not.
  bool asOrdinaryUser = false;
};

inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr int kCannotDropPrivileges = 77;

// Starts the child. Between fork and exec it makes only async-signal-safe
// calls; it writes no core file.
pid_t StartChild(const ChildSetup& setup);

struct ChildEnd {
  int status = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;   // the signal that ended it, or 0
};

// Waits for the child; one that is still running after `limit` is killed and
// the test fails.
ChildEnd WaitForChild(pid_t child, std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace tolvane::testing
