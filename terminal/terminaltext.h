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
