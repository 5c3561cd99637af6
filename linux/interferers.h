#pragma once
// What keeps a scan tool's port from a search without being a fault of the port: services that
// take serial adapters for devices of their own, and the kernel's console.

#include <QList>

#include "portfacts.h"

struct TSystemRoots;

// The UARTs that are the kernel's console, and the USB serial adapters that have no port because
// brltty has taken them: brltty runs, or udev has marked the adapter as brltty's.
QList<TNotProbed> PortsNotProbed(const TSystemRoots& roots);
