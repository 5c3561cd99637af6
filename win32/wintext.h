#pragma once
// The program's text is UTF-8; Windows' wide calls take UTF-16. Converted here, at the boundary,
// and nowhere else.

#include <windows.h>

#include <string>
#include <string_view>

#include "sysutils.h"

// Bytes that are not UTF-8 become U+FFFD, as the system converts them.
std::wstring Wide(std::string_view utf8);
String Narrow(std::wstring_view utf16);

// The system's own words for `error`, as FormatMessageW gives them, without the line break and
// the full stop it ends with, so that they fit into a sentence: "The system cannot find the file
// specified". "error N" when the system has none.
String SystemMessage(DWORD error);
