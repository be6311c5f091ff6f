/*
 * Starts a program as a child process and waits for it. StartChild builds argv and envp before the
 * fork, then in the child sets the standard streams, folder and limits, drops root if asked, and
 * execs. WaitForChild polls waitpid until the child ends or the deadline passes, and then kills
 * it.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace tolvane::testing {

namespace {

// Out of the way of the numbers the child's streams take.
constexpr int kFirstSpare = 100;

}  // namespace

pid_t StartChild(const ChildSetup& setup) {
  // Everything the child needs is made before the fork.
  std::vector<std::string> words = setup.command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = setup.environment;
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  // The added variables come ahead of the inherited ones.
  for (char** inherited = environ; *inherited != nullptr; ++inherited) envp.push_back(*inherited);
  envp.push_back(nullptr);
  const bool dropPrivileges = setup.asOrdinaryUser && ::geteuid() == 0;

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("cannot fork");
  // The parent returns here; everything below runs only in the child.
  if (child > 0) return child;

  // Each stream to a spare number first, so that no dup2 overwrites another's
  // source; then into place, or closed.
  int spare[3];
  for (int i = 0; i < 3; ++i) {
    // Swapping streams {1, 0, 2} shows the need: dup2(1, 0) first would destroy descriptor 0
    // before it was copied to 1.
    spare[i] = setup.streams[i] < 0 ? -1 : ::fcntl(setup.streams[i], F_DUPFD, kFirstSpare);
  }
  for (int i = 0; i < 3; ++i) {
    if (spare[i] < 0) {
      ::close(i);
    } else if (::dup2(spare[i], i) < 0) {
      ::_exit(127);
    }
  }
  // Only descriptors 0 to 2 stay from the spares.
  for (const int fd : spare) {
    if (fd >= 0) ::close(fd);
  }
  // A bad folder ends the child with 127, the same status as a failed exec.
  if (!setup.folder.empty() && ::chdir(setup.folder.c_str()) != 0) ::_exit(127);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  if (setup.fileSizeLimit != RLIM_INFINITY) {
    const rlimit size{setup.fileSizeLimit, setup.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &size);
  }
  // Supplementary groups and the group go before the user, since after setuid away from root
  // setgid would be refused.
  if (dropPrivileges && (::setgroups(0, nullptr) != 0 || ::setgid(kOrdinaryUser) != 0 ||
                         ::setuid(kOrdinaryUser) != 0)) {
    ::_exit(kCannotDropPrivileges);
  }
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

ChildEnd WaitForChild(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int raw = 0;
  for (;;) {
    // With WNOHANG, waitpid returns 0 while the child still runs.
    const pid_t done = ::waitpid(child, &raw, WNOHANG);
    if (done == child) break;
    if (done < 0) throw std::runtime_error("cannot wait for the child");
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the child was still running after " << limit.count() << " ms";
      ::kill(child, SIGKILL);
      ::waitpid(child, &raw, 0);
      // A default ChildEnd: status -1, signal 0.
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFSIGNALED(raw)) return {-1, WTERMSIG(raw)};
  return {WEXITSTATUS(raw), 0};
}

}  // namespace tolvane::testing
