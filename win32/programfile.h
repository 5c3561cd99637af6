#pragma once
// Where the running program's file is.

#include "sysutils.h"

// The full path of the program file, as GetModuleFileNameW has it.
String ProgramFile();
// A file beside the program file, "C:\...\name".
String BesideProgram(const String& name);
