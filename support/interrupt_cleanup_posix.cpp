// The removal of temporary files when a signal ends the process. The handler
// may run on any thread between any two instructions of another, so it does
// only what is safe there: it reads lock-free atomics and names set aside
// beforehand, removes files with unlinkat, and ends the process by the same
// signal with its default action.

#include "support/interrupt_cleanup_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/files.h"

namespace tolvane {

namespace {

// The signals by which a user, the system or a limit ends a process and
// whose default action does so. Faults (SIGSEGV and the like) are left alone:
// the state after one is not to be trusted.
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,
                                  SIGPIPE, SIGXCPU, SIGXFSZ, SIGALRM};

enum SlotState : int {
  kFree,         // nobody's
  kTaken,        // an owner's, no file under the name
  kChanging,     // the owner's step is running; the handler waits
  kFilePresent,  // a file is under the name; the handler removes it
};

struct Slot {
  std::atomic<int> state{kFree};
  int folder = -1;
  char name[InterruptCleanupName::kCapacity] = {};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// Enough for a conversion per core and more; a writer beyond waits.
constexpr std::size_t kSlots = 128;
std::array<Slot, kSlots> slots;
// Set by the handler before it looks at the slots: a step begun after that
// must not make a file the handler may already have passed.
std::atomic<bool> ending{false};

sigset_t EndingSignalSet() {
  sigset_t set;
  ::sigemptyset(&set);
  for (const int signal : kEndingSignals) ::sigaddset(&set, signal);
  return set;
}

extern "C" void RemoveTemporaryFilesAndEnd(int signal) {
  ending.store(true);
  for (Slot& slot : slots) {
    // A step under way runs on another thread: this one cannot be inside a
    // step, which holds the signal back.
    int state = slot.state.load();
    while (state == kChanging) state = slot.state.load();
    if (state == kFilePresent) ::unlinkat(slot.folder, slot.name, 0);
  }
  // Held back until the handler returns, then the default action ends the
  // process with the signal's status.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

InterruptCleanupName::InterruptCleanupName(int folder) {
  for (;;) {
    for (std::size_t i = 0; i < kSlots; ++i) {
      int expected = kFree;
      if (slots[i].state.compare_exchange_strong(expected, kTaken)) {
        slots[i].folder = folder;
        slot_ = i;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

InterruptCleanupName::~InterruptCleanupName() { slots[slot_].state.store(kFree); }

char* InterruptCleanupName::Buffer() { return slots[slot_].name; }

InterruptCleanupName::Hold::Hold(InterruptCleanupName& name) : name_(name) {
  const sigset_t set = EndingSignalSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &previousMask_);
  Slot& slot = slots[name_.slot_];
  slot.state.store(kChanging);
  if (ending.load()) {
    // The process is being ended on another thread, whose handler may have
    // passed this slot already: no file is made. The handler waits for this
    // slot only while it is changing.
    slot.state.store(name_.filePresent_ ? kFilePresent : kTaken);
    for (;;) ::pause();
  }
}

InterruptCleanupName::Hold::~Hold() {
  slots[name_.slot_].state.store(name_.filePresent_ ? kFilePresent : kTaken);
  ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void RemoveTemporaryFilesOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryFilesAndEnd;
  action.sa_mask = EndingSignalSet();
  for (const int signal : kEndingSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace tolvane
