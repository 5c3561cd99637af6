#pragma once
// Wine's registry as it keeps it on disk: the text files of a prefix (system.reg, user.reg), read
// without Wine. Only string values are understood, which is all that ports are mapped with;
// whatever else a file holds is passed over, and a line that cannot be read is left out rather
// than failing the rest.

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

struct TWineRegString {
    QString Name;  // as written, "COM5"; "@" for the key's default value
    QString Data;  // up to its first NUL, where a string ends for the programs that read it
};

// The string (REG_SZ) values of the key `key`, such as "Software\\Wine\\Ports" (one backslash
// between its parts), in the order the file has them. Keys are named without regard to case, as
// Windows names them. Empty when the key is not there; nothing when `text` is not Wine's
// registry file.
std::optional<QList<TWineRegString>> WineRegistryStrings(QByteArrayView text, QStringView key);
