#pragma once
// Qt's own options for a program's window, such as `-platform xcb`, `-style Fusion` or
// `-display :0`, which Qt takes from the command line when the window opens.

#include <QStringList>

// `arguments` without Qt's window options and their values. A terminal command opens no window,
// and leaves them alone.
QStringList WithoutWindowOptions(const QStringList& arguments);
