#pragma once
// Making a serial port ours alone before a byte is written to it: nobody else may hold it, by a
// lock file, an open descriptor or an flock on the device.

#include <QString>

#include "portholder.h"

// Raises EAlreadyOpen, naming the holder, when another program holds `device`; otherwise
// clears the locks that dead processes left, so that the port's own lock can be taken.
// `findHolder` answers who holds it; FindPortHolder when empty.
void ClaimPort(const QString& device, const THolderLookup& findHolder = {});

// Takes the exclusive flock on the open device `fd` that terminal programs take, kept until the
// descriptor closes. Raises EAlreadyOpen when another program has it.
void LockOpenPort(int fd, const QString& device);
