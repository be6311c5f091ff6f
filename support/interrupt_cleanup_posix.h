#pragma once

// Where the handler of the ending signals finds the temporary files it
// removes (see RemoveTemporaryFilesOnInterrupt in support/files.h).

#include <signal.h>

#include <cstddef>

namespace tolvane {

// The name of one temporary file, kept where the signal handler can read it
// at any moment on any thread: in a slot set aside before any signal comes.
// Every step that makes, renames or removes the file under the name runs
// through Run, which holds the ending signals back on this thread meanwhile
// and makes the handler on any other thread wait until the step is done, so
// the handler never misses a file nor removes one that has just been put in
// place. When the process is ended by one of those signals, the handler
// removes the file if one is under the name.
class InterruptCleanupName {
 public:
  // The room for a name, its terminating zero included.
  static constexpr std::size_t kCapacity = 256;

  // Takes a free slot for a name in the folder open as `folder`, which must
  // stay open while this object lives; waits while every slot is taken.
  explicit InterruptCleanupName(int folder);
  // Gives the slot back; the file, if any, is left as it is.
  ~InterruptCleanupName();
  InterruptCleanupName(const InterruptCleanupName&) = delete;
  InterruptCleanupName& operator=(const InterruptCleanupName&) = delete;

  // Runs step(name), where `name` is the slot's buffer of kCapacity bytes,
  // which the step may fill with a new name. The step returns whether a file
  // is under the name afterwards; so does Run.
  // Whether a file was under the name after the last step.
  bool FilePresent() const { return filePresent_; }

  template <typename Step>
  bool Run(Step step) {
    const Hold hold(*this);
    filePresent_ = step(Buffer());
    return filePresent_;
  }

 private:
  // The ending signals held back on this thread and the slot marked as
  // changing, for one step; at its end the slot says whether a file is
  // under its name.
  class Hold {
   public:
    explicit Hold(InterruptCleanupName& name);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    InterruptCleanupName& name_;
    sigset_t previousMask_;
  };

  char* Buffer();

  std::size_t slot_;
  bool filePresent_ = false;
};

}  // namespace tolvane
