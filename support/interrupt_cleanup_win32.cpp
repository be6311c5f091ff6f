// Ctrl-C, Ctrl-Break and the closing of the console end the program through
// the system's own handler, which ends the process: every temporary output
// still open is marked for deletion and goes with its handle. The handler
// here only makes sure that none is being put in place at that moment.

#include <windows.h>

#include "support/files.h"
#include "support/interrupt_cleanup_win32.h"

namespace tolvane {

namespace {

SRWLOCK placing = SRWLOCK_INIT;

BOOL WINAPI WaitForOutputsBeingPlaced(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Kept until the process ends: no output is put in place after this.
      ::AcquireSRWLockExclusive(&placing);
      break;
    default: break;
  }
  return FALSE;  // the next handler, the system's, ends the process
}

}  // namespace

PlacingOutput::PlacingOutput() { ::AcquireSRWLockShared(&placing); }
PlacingOutput::~PlacingOutput() { ::ReleaseSRWLockShared(&placing); }

void RemoveTemporaryFilesOnInterrupt() { ::SetConsoleCtrlHandler(WaitForOutputsBeingPlaced, TRUE); }

}  // namespace tolvane
