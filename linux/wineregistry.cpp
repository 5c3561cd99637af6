#include "wineregistry.h"

#include <QStringList>
#include <algorithm>

namespace {

// Longer than any line that a key's name or a port's value takes, even a path written as its
// UTF-16 bytes over several lines; a line past it is passed over, and so memory stays small.
constexpr qsizetype kMaxLineBytes = 64 * 1024;

// The words that begin Wine's registry files; anything else is not one.
constexpr QByteArrayView kRegistryHeader("WINE REGISTRY Version ");

// Whitespace as Wine's lines have it, in any encoding and in any locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    return -1;
}

// The text from `at` up to the first `end` not escaped, with Wine's escapes undone (C's, \x with
// up to four hex digits for a UTF-16 unit, octal); `at` is left past `end`. Nothing when `end`
// never comes.
std::optional<QString> Unescape(const QString& line, qsizetype& at, QChar end) {
    QString text;
    while (at < line.size()) {
        const QChar c = line[at++];
        if (c == end) return text;
        if (c != u'\\' || at == line.size()) {
            text += c;
            continue;
        }
        const QChar e = line[at++];
        if (e == u'x') {
            char16_t unit = 0;
            int digits = 0;
            for (; digits < 4 && at < line.size() && HexDigit(line[at]) >= 0; ++digits)
                unit = char16_t(unit * 16 + HexDigit(line[at++]));
            text += digits > 0 ? QChar(unit) : e;
        } else if (e >= u'0' && e <= u'7') {
            char16_t unit = char16_t(e.unicode() - u'0');
            for (int digits = 1;
                 digits < 3 && at < line.size() && line[at] >= u'0' && line[at] <= u'7'; ++digits)
                unit = char16_t(unit * 8 + (line[at++].unicode() - u'0'));
            text += QChar(unit);
        } else {
            static constexpr std::pair<char16_t, char16_t> kControls[] = {
                {u'a', u'\a'}, {u'b', u'\b'}, {u'e', u'\x1b'}, {u'f', u'\f'},
                {u'n', u'\n'}, {u'r', u'\r'}, {u't', u'\t'},   {u'v', u'\v'}};
            QChar meant = e;  // \\, \" and any other character stand for themselves
            for (const auto& [letter, control] : kControls)
                if (e == letter) meant = control;
            text += meant;
        }
    }
    return std::nullopt;
}

// hex(1):41,00,42,00,00,00 — a string as its UTF-16 bytes.
std::optional<QString> StringOfHex(QStringView hex) {
    QByteArray bytes;
    for (QStringView byte : hex.split(u',')) {
        byte = byte.trimmed();
        if (byte.isEmpty() && bytes.isEmpty()) continue;  // hex(1): with no bytes
        if (byte.isEmpty() || byte.size() > 2) return std::nullopt;
        int value = 0;
        for (QChar c : byte) {
            if (HexDigit(c) < 0) return std::nullopt;
            value = value * 16 + HexDigit(c);
        }
        bytes += char(value);
    }
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8));
    return text;
}

// A string value's data after its '=': "…", str(1):"…" or hex(1):…; nothing for another type.
std::optional<QString> StringData(const QString& line, qsizetype at) {
    const QStringView data = QStringView(line).sliced(at);
    if (data.startsWith(u"hex(1):")) return StringOfHex(data.sliced(7));
    if (data.startsWith(u"str(1):")) at += 7;
    if (at >= line.size() || line[at] != u'"') return std::nullopt;
    ++at;
    return Unescape(line, at, u'"');
}

}  // namespace

TWineRegistryReader::TWineRegistryReader(QString key) : FKey(std::move(key)) {}

bool TWineRegistryReader::Take(QByteArrayView bytes) {
    if (FNotRegistry) return false;
    if (FHeaderRead < kRegistryHeader.size()) {
        const qsizetype n = std::min(bytes.size(), kRegistryHeader.size() - FHeaderRead);
        if (bytes.first(n) != kRegistryHeader.sliced(FHeaderRead, n)) {
            FNotRegistry = true;
            return false;
        }
        FHeaderRead += n;
    }
    for (qsizetype end = bytes.indexOf('\n'); end >= 0; end = bytes.indexOf('\n')) {
        TakeLinePart(bytes.first(end));
        EndPhysicalLine();
        bytes = bytes.sliced(end + 1);
    }
    TakeLinePart(bytes);
    return true;
}

std::optional<QList<TWineRegString>> TWineRegistryReader::Finish() {
    if (FNotRegistry || FHeaderRead < kRegistryHeader.size()) return std::nullopt;
    EndPhysicalLine();
    if (FContinuing) EndLine();  // the file ended in the middle of a line
    return FValues;
}

void TWineRegistryReader::TakeLinePart(QByteArrayView part) {
    if (FContinuing && !FBegun)
        while (!part.isEmpty() && IsSpace(part.front())) part = part.sliced(1);
    if (part.isEmpty()) return;
    FBegun = true;
    FBeforeLast = part.size() > 1 ? part[part.size() - 2] : FLast;
    FLast = part.back();
    if (const auto c = std::find_if_not(part.rbegin(), part.rend(), IsSpace); c != part.rend())
        FLastNonSpace = *c;
    if (FTooLong) return;
    if (part.size() > kMaxLineBytes - FLine.size()) {
        FTooLong = true;  // its start is kept, which says whether it names a key
        part.truncate(kMaxLineBytes - FLine.size());
    }
    FLine.append(part);
}

// Wine continues a line with a backslash at its end; the lines that continue it are read
// without the whitespace around them, a line of its own with only its Windows line end dropped.
void TWineRegistryReader::EndPhysicalLine() {
    const char last = FContinuing ? FLastNonSpace : FLast == '\r' ? FBeforeLast : FLast;
    const bool continued = last == '\\';
    if (!FTooLong) {
        qsizetype end = FLine.size();
        if (FContinuing)
            while (end > FPartStart && IsSpace(FLine[end - 1])) --end;
        else if (end > FPartStart && FLine[end - 1] == '\r')
            --end;
        FLine.truncate(continued ? end - 1 : end);
    }
    FContinuing = continued;
    FBegun = false;
    FLast = FBeforeLast = FLastNonSpace = 0;
    if (!continued) EndLine();
    FPartStart = FLine.size();
}

void TWineRegistryReader::EndLine() {
    const bool keyName = FLine.startsWith('[');
    if (FTooLong) {
        if (keyName) FInKey = false;  // a name too long to read is not the key's
    } else if (keyName || FInKey) {
        TakeLine(QString::fromUtf8(FLine));
    }
    FLine.truncate(0);
    FTooLong = false;
}

void TWineRegistryReader::TakeLine(const QString& line) {
    qsizetype at = 1;
    if (line.startsWith(u'[')) {
        const std::optional<QString> name = Unescape(line, at, u']');
        FInKey = name && name->compare(FKey, Qt::CaseInsensitive) == 0;
        return;
    }
    if (!FInKey) return;
    std::optional<QString> name;
    if (line.startsWith(u'"'))
        name = Unescape(line, at, u'"');
    else if (line.startsWith(u'@'))
        name = QStringLiteral("@");
    if (!name || at >= line.size() || line[at] != u'=') return;
    if (std::optional<QString> data = StringData(line, at + 1)) {
        if (const qsizetype end = data->indexOf(QChar(0)); end >= 0) data->truncate(end);
        FValues.append({*name, *data});
    }
}
