#pragma once
// The process's file descriptors: the standard three always open, the limit on how many the
// process may have, and how many of those are left.

// Holds each of standard input, output and error that is closed with /dev/null, opened for
// reading only. Otherwise the next descriptor the program opens takes its number, and what is
// meant for the terminal lands in a pipe or a device; held so, a write to it still fails as a
// write to the closed descriptor would ("Bad file descriptor"), and is reported as such. Called
// first thing in the program.
void OpenStandardDescriptors();

// Raises the soft limit on open descriptors to the hard limit, which is as high as a process may
// raise it itself: a search holds several descriptors a port, and the usual soft limit of 1024
// runs out at a few hundred ports.
void RaiseDescriptorLimit();

// How many more descriptors the process may open now, under its soft limit.
int FreeDescriptors();
