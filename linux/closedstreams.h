#pragma once
// A program started with its standard output or error closed (`orvinto --list >&-`).

// Holds each closed one of the two descriptors with /dev/null opened for reading only: no file
// the program opens later takes its place, so nothing meant for the terminal lands in it, and
// every write to it fails as a write to the closed descriptor would ("Bad file descriptor").
void HoldClosedStandardStreams();
