/*
 * Converts between the bytes of kernel paths and QStrings without loss. PathText decodes
 * well-formed UTF-8 and maps every other byte b to U+DC00+b, and PathBytes reverses that mapping.
 * The file-system helpers send paths through PathBytes and decode the names they get back with
 * PathText.
 */
#include "paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool IsEscapedByte(char16_t c) {
    // Bytes below 0x80 always decode as single characters, so only U+DC80 to U+DCFF can be
    // escapes; UTF-8 cannot encode surrogates, so decoded text never collides with them.
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// The length of the UTF-8 character at the start of `bytes`, or 0 when none is there.
qsizetype CharacterLength(QByteArrayView bytes) {
    // The caller must pass a non-empty view; PathText only calls this while at < size.
    const auto lead = uchar(bytes[0]);
    if (lead < 0x80) return 1;
    // Continuation bytes 0x80–0xBF and the overlong leads 0xC0 and 0xC1 give 0 here.
    const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || bytes.size() < length) return 0;
    for (qsizetype i = 1; i < length; ++i)
        if ((uchar(bytes[i]) & 0xC0) != 0x80) return 0;
    const auto second = uchar(bytes[1]);
    // Overlong forms, the surrogates' own encodings, and beyond U+10FFFF are not UTF-8.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return 0;
    return length;
}

}  // namespace

QString PathText(QByteArrayView bytes) {
    // Fast path for the common case; the loop below is only for names that are not UTF-8.
    if (bytes.isValidUtf8()) return QString::fromUtf8(bytes);
    QString text;
    for (qsizetype at = 0; at < bytes.size();) {
        if (const qsizetype length = CharacterLength(bytes.sliced(at)); length > 0) {
            text += QString::fromUtf8(bytes.sliced(at, length));
            at += length;
        } else {
            // For example, a stray 0xFF becomes U+DCFF.
            text += QChar(char16_t(kEscapeBase + uchar(bytes[at++])));
        }
    }
    return text;
}

QByteArray PathBytes(QStringView text) {
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return IsEscapedByte(c.unicode()); }))
        return text.toUtf8();
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!IsEscapedByte(text[at].unicode())) continue;
        bytes += text.sliced(from, at - from).toUtf8();
        // U+DCFF minus the base gives back 0xFF.
        bytes += char(text[at].unicode() - kEscapeBase);
        from = at + 1;
    }
    return bytes + text.sliced(from).toUtf8();
}

bool PathExists(const QString& path) {
    struct stat st {};
    return ::stat(PathBytes(path).constData(), &st) == 0;
}

QString CanonicalPath(const QString& path) {
    // realpath allocates the result when given a null buffer; unique_ptr frees it.
    const std::unique_ptr<char, decltype(&std::free)> real(
        ::realpath(PathBytes(path).constData(), nullptr), &std::free);
    return real ? PathText(real.get()) : QString();
}

QStringList DirectoryEntries(const QString& dir) {
    QStringList names;
    DIR* entries = ::opendir(PathBytes(dir).constData());
    if (entries == nullptr) return names;
    while (const dirent* entry = ::readdir(entries)) {
        const QByteArrayView name(entry->d_name);
        if (name != "." && name != "..") names.append(PathText(name));
    }
    ::closedir(entries);
    // readdir's order is unspecified, so the names are sorted to make it stable.
    std::sort(names.begin(), names.end());
    return names;
}
