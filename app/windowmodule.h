#pragma once
// Loads the window's module, installed at a fixed place relative to the program, and runs its
// entry.

// The window's exit status; 1 when its module cannot be loaded, with the reason on stderr.
int RunWindowModule(int argc, char* argv[]);
