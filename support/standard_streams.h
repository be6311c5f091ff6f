#pragma once

namespace tolvane {

// Makes sure the three standard streams are open, the null device standing in
// for any that is closed or missing, so that no file the program opens later
// takes a standard stream's place and receives what is written to it. Every
// program calls it first, before anything opens a file.
void OpenMissingStandardStreams();

}  // namespace tolvane
