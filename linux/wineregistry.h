#pragma once
// Wine's registry as it keeps it on disk: the text files of a prefix (system.reg, user.reg), read
// without Wine. Only string values are understood, which is all that ports are mapped with;
// whatever else a file holds is passed over, and a line that cannot be read is left out rather
// than failing the rest.
//
// Anyone who can write the file can make it huge, so it is read as it comes, a piece at a time,
// and only the one key asked for is kept: memory stays that of one line, whatever the file's
// size. A line longer than any that a key's name or a port's value takes is passed over unread.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

struct TWineRegString {
    QString Name;  // as written, "COM5"; "@" for the key's default value
    QString Data;  // up to its first NUL, where a string ends for the programs that read it
};

// The string (REG_SZ) values of one key, such as "Software\\Wine\\Ports" (one backslash between
// its parts), from a registry file's text, in the order the file has them. Keys are named
// without regard to case, as Windows names them.
class TWineRegistryReader {
public:
    explicit TWineRegistryReader(QString key);

    // The file's next bytes, cut anywhere; false once they show that it is not Wine's registry
    // file, when the rest need not be read.
    bool Take(QByteArrayView bytes);
    // The values once the file has ended: empty when the key is not there; nothing when the file
    // is not Wine's registry file.
    std::optional<QList<TWineRegString>> Finish();

private:
    void TakeLinePart(QByteArrayView part);
    void EndPhysicalLine();
    void EndLine();
    void TakeLine(const QString& line);

    QString FKey;
    qsizetype FHeaderRead = 0;  // of the words that begin Wine's registry files
    bool FNotRegistry = false;
    bool FInKey = false;  // the lines read are the key's values
    QList<TWineRegString> FValues;

    // The line being read, which Wine may continue over several lines of the file; kept only
    // while it is short enough to matter.
    QByteArray FLine;
    bool FTooLong = false;
    // The line of the file being read: where it starts in FLine, whether it continues the one
    // before (and is then read trimmed), and its last bytes, which say whether it is continued
    // in turn even when it is not kept.
    qsizetype FPartStart = 0;
    bool FContinuing = false;
    bool FBegun = false;
    char FLast = 0;
    char FBeforeLast = 0;
    char FLastNonSpace = 0;
};
