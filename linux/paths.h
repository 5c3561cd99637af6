#pragma once
// File names as the kernel has them: bytes, which need not be UTF-8. A device's name comes from
// its driver, or from whoever made a node, and a name that is not UTF-8 must still reach the
// device it names. Such a name is held in a QString with each byte that is not part of a UTF-8
// character as a lone surrogate, U+DC80 to U+DCFF (as Python's "surrogateescape" does), and is
// given back to the kernel byte for byte. Qt's own file classes would turn those bytes into
// U+FFFD and lose the name, so paths that may hold a device's name go through these.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "sysutils.h"

// The name for `bytes`: UTF-8 decoded, each other byte kept as a lone surrogate.
QString PathText(QByteArrayView bytes);

// The bytes of the name `text`, for the kernel.
QByteArray PathBytes(QStringView text);

// Whether `path` leads somewhere, following links.
bool PathExists(const QString& path);

// The path with every link resolved, or empty when it leads nowhere.
QString CanonicalPath(const QString& path);

// The names in the directory `dir`, but "." and "..", in the order of their names; empty when it
// cannot be read.
QStringList DirectoryEntries(const QString& dir);

// Text between this room and the toolkit's facts, which hold UTF-8 in a standard string: a path
// keeps its bytes whole either way.
inline String StdString(const QString& text) {
    return PathBytes(text).toStdString();
}
inline QString QtString(const String& text) {
    return PathText(QByteArrayView(text.data(), qsizetype(text.size())));
}
