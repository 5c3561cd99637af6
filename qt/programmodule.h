#pragma once
// A part of the program kept in a module of its own, loaded only when it is needed.

#include <QString>

// Runs the function `entry` (int entry(int argc, char* argv[])) of the module at `path`,
// relative to the program file's directory, and returns what it returns; 1, with the reason on
// stderr, when the module or its entry cannot be loaded. Needs no application object.
int RunModuleMain(const QString& path, const char* entry, int argc, char* argv[]);
