/*
 * Makes machine-supplied text print literally on a terminal: each character ShownEscaped picks
 * becomes a C-style escape from Escape, and backslashes are doubled. LocaleIsUtf8 and Ellipsis
 * choose between a Unicode ellipsis and an ASCII one.
 */
#include "terminaltext.h"

#include <langinfo.h>

#include <cstring>

namespace {

// A byte of a file name that is not UTF-8, as the names of the machine's files are held.
bool IsEscapedByte(char16_t c) {
    // Lone low surrogates U+DC80 to U+DCFF, each standing for one byte 0x80 to 0xFF as c - 0xDC00.
    return c >= 0xDC80 && c <= 0xDCFF;
}

bool ShownEscaped(char16_t c) {
    if (IsEscapedByte(c)) return true;
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString Escape(char16_t c) {
    switch (c) {
        case '\a':
            return QStringLiteral("\\a");
        case '\b':
            return QStringLiteral("\\b");
        case '\t':
            return QStringLiteral("\\t");
        case '\n':
            return QStringLiteral("\\n");
        case '\v':
            return QStringLiteral("\\v");
        case '\f':
            return QStringLiteral("\\f");
        case '\r':
            return QStringLiteral("\\r");
        default:
            // The byte is 0x80 to 0xFF, so it always has two hex digits and needs no fill: U+DCE9
            // shows as \xe9.
            if (IsEscapedByte(c)) return QStringLiteral("\\x%1").arg(int(c - 0xDC00), 2, 16);
            // Padded with '0', so 0x01 shows as \x01 rather than with a space.
            if (c < 0x80) return QStringLiteral("\\x%1").arg(int(c), 2, 16, QChar(u'0'));
            return QStringLiteral("\\u%1").arg(int(c), 4, 16, QChar(u'0'));
    }
}

}  // namespace

QString TerminalText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        // A backslash is doubled, so a backslash followed by n in the input shows as \\n and is
        // not mistaken for an escaped newline.
        if (c == u'\\')
            shown += QStringLiteral("\\\\");
        else if (ShownEscaped(c.unicode()))
            shown += Escape(c.unicode());
        else
            shown += c;
    }
    return shown;
}

bool LocaleIsUtf8() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

QString Ellipsis(bool utf8) {
    return utf8 ? QStringLiteral("…") : QStringLiteral("...");
}
