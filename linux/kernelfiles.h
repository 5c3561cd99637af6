#pragma once
// The small files the kernel and udev keep about devices and processes: sysfs attributes, files
// of /proc, udev's database. Read whole in one go, without waiting or taking a terminal.

#include <QByteArray>
#include <QString>

// The first few kilobytes of a small file; empty when it cannot be read.
QByteArray ReadSmallFile(const QString& path);

// The text of the sysfs attribute `name` of the device directory `dir`, without the line's end;
// empty when it has none.
QString SysfsAttribute(const QString& dir, const char* name);
