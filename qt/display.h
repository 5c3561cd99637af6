#pragma once
// Whether the window has a display to open on, decided before Qt would look for one: Qt aborts
// the program when its platform cannot reach a display, and its words for that, advising to
// reinstall the program, send the user the wrong way.

// True when the platform Qt will take, from the command line's -platform and -display options
// and the environment as Qt reads them, needs a display and certainly has none: no X server
// answers where X would be looked for, and no Wayland compositor answers where Wayland would be.
// A platform that needs no display (offscreen, vnc, linuxfb, ...) is left to Qt.
bool CertainlyNoDisplay(int argc, char* argv[]);
