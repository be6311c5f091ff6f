// The window's program, started as a process of its own: what it does before
// Qt opens anything.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/child_process.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// The signals the process catches, from the mask /proc shows for it.
unsigned long long CaughtSignals(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

// Started with its standard streams closed, the window opens the null device
// on them before Qt can give their numbers to its own files and sockets, and
// it removes its temporary files when a signal ends it.
TEST(WindowStart, OpensTheNullDeviceOnClosedStandardStreamsAndCatchesTheEndingSignals) {
  testing::ChildSetup setup;
  setup.command = {TOLVANE_WINDOW_PATH};
  setup.environment = {"QT_QPA_PLATFORM=offscreen"};
  setup.streams = {-1, -1, -1};
  const pid_t window = testing::StartChild(setup);

  const std::string descriptors = "/proc/" + std::to_string(window) + "/fd/";
  const auto streamsOnNull = [&] {
    for (const char* stream : {"0", "1", "2"}) {
      std::error_code none;
      if (fs::read_symlink(descriptors + stream, none) != "/dev/null") return false;
    }
    return true;
  };
  const auto catches = [&] {
    const unsigned long long caught = CaughtSignals(window);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
      if ((caught & (1ull << (signal - 1))) == 0) return false;
    }
    return true;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(streamsOnNull() && catches()) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(streamsOnNull());
  EXPECT_TRUE(catches());
  ::kill(window, SIGTERM);
  EXPECT_EQ(testing::WaitForChild(window).signal, SIGTERM);
}

}  // namespace
}  // namespace tolvane
