#include "wineregistry.h"

#include <QStringList>

namespace {

// Wine writes a long value over several lines, each but the last ending with a backslash.
QStringList LogicalLines(QByteArrayView text) {
    QStringList lines;
    QString pending;
    bool continued = false;
    for (QByteArrayView rest = text; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView raw = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (raw.endsWith('\r')) raw.chop(1);
        QString line = QString::fromUtf8(raw);
        if (continued) line = line.trimmed();
        pending += line;
        continued = pending.endsWith(u'\\');
        if (continued) {
            pending.chop(1);
            continue;
        }
        lines.append(pending);
        pending.clear();
    }
    if (!pending.isEmpty()) lines.append(pending);
    return lines;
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

std::optional<QList<TWineRegString>> WineRegistryStrings(QByteArrayView text, QStringView key) {
    if (!text.startsWith("WINE REGISTRY Version ")) return std::nullopt;
    QList<TWineRegString> values;
    bool inKey = false;
    for (const QString& line : LogicalLines(text)) {
        qsizetype at = 1;
        if (line.startsWith(u'[')) {
            const std::optional<QString> name = Unescape(line, at, u']');
            inKey = name && name->compare(key, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inKey) continue;
        std::optional<QString> name;
        if (line.startsWith(u'"'))
            name = Unescape(line, at, u'"');
        else if (line.startsWith(u'@'))
            name = QStringLiteral("@");
        if (!name || at >= line.size() || line[at] != u'=') continue;
        if (std::optional<QString> data = StringData(line, at + 1)) {
            if (const qsizetype end = data->indexOf(QChar(0)); end >= 0) data->truncate(end);
            values.append({*name, *data});
        }
    }
    return values;
}
