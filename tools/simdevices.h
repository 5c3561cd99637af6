#pragma once
// Simulated devices on virtual ports, run in a process of their own so that a search measured or
// tried beside them pays nothing for them.

// Plugs `count` simulated devices (benchcommon.h's TSimulatedPorts) and writes each port's path
// on a line of its own to the descriptor `paths`. A port's slave end is held by whoever searches
// it, as a program holding a port is its holder: a byte arriving on `done` says that the searcher
// holds them, and the devices let go of their own and write "released" to `paths`. They keep
// talking until `done` ends; the result is the process's exit status.
int RunDevices(int argc, char* argv[], int count, int paths, int done);
