#pragma once
// Simulated devices on virtual ports, run in a process of their own so that a search measured or
// tried beside them pays nothing for them.

// Plugs `count` simulated devices (benchcommon.h's TSimulatedPorts), writes each port's path on
// a line of its own to the descriptor `paths`, and keeps them talking until `done` ends; the
// result is the process's exit status. Nobody holds the ports' slave ends until a program opens
// them, as nobody holds a machine's free ports.
int RunDevices(int argc, char* argv[], int count, int paths, int done);
