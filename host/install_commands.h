#pragma once

// The two commands the self-update's apply script runs with the program, before any window:
//   keywell --check-install              loads the application library beside the program and
//                                        resolves its entry point: 0 when the install can start
//   keywell --exchange-folders A B       swaps the two folders' names in one step (Linux), so
//                                        that an install is never missing, even for a moment
// Both print why they failed on standard error.

namespace keywell::host {

// When argv names one of the commands: runs it and sets exitCode; false otherwise.
bool runInstallCommand(int argc, char** argv, int& exitCode);

} // namespace keywell::host
