#pragma once

// Windows: what the console's Ctrl-C and Ctrl-Break wait for (see
// RemoveTemporaryFilesOnInterrupt in support/files.h).

namespace tolvane {

// A temporary output is marked for deletion while it is written, so that the
// system removes it when the process ends however it ends. Putting it in
// place takes the mark off for a moment; while an object of this class lives,
// an interrupt waits before it lets the process end, and none begins once an
// interrupt has come.
class PlacingOutput {
 public:
  PlacingOutput();
  ~PlacingOutput();
  PlacingOutput(const PlacingOutput&) = delete;
  PlacingOutput& operator=(const PlacingOutput&) = delete;
};

}  // namespace tolvane
