#pragma once
// Text for a terminal. Much of what the terminal commands print comes from the machine: device
// names, the product strings a USB device reports, the names other processes give themselves.
// A control character among them would start an escape sequence, move the cursor or begin a new
// line, and show the user what is not there.

#include <QString>

// `text` with each control character shown as an escape, as C writes it: "\n", "\t", "\x1b", and
// "\u0085" beyond ASCII; so are the Unicode line and paragraph separators and the bidirectional
// overrides and isolates, which reorder what follows them. A backslash is shown as "\\", so that
// an escape always means the character it names.
QString TerminalText(const QString& text);

// Whether the terminal's charset, as the locale names it once setlocale has read the environment,
// is UTF-8; in any other ("C", "POSIX", Latin-1), what the terminal commands print is kept to
// ASCII.
bool LocaleIsUtf8();

// "…", or "..." where the terminal may not show it.
QString Ellipsis(bool utf8);
