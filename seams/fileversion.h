#pragma once
// A program file's version, as its platform records it: on Windows the version resource's
// "\StringFileInfo\040904E4\FileVersion", on Linux the "version" of the ELF file's package
// metadata note.

#include "sysutils.h"

// The file version of the program file `fileName`; empty when the file cannot be read or has
// none.
String FileVersion(const String& fileName);
