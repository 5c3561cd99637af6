#pragma once
// The program's identity on the desktop: the icon of its windows, and the application id and
// window class that tie them to the installed menu entry and icon.

// Takes the icon from the desktop's theme, where the package installs it, and otherwise from
// the copy built into the program.
void UseDesktopIdentity();
