#pragma once
// What a terminal search reports: a line a verdict and a summary, or one JSON document; and its
// exit status.

#include <QJsonDocument>
#include <QList>
#include <QString>

#include "terminalsearch.h"

// "COM3 (/dev/ttyUSB0) at 9600 baud: found scan tool!". The lines show control characters
// escaped; the JSON document holds the text as it is.
QString ResultLine(const TProbeResult& result);
QString SummaryLine(const QList<TProbeResult>& results, bool interrupted);
// "The baud rate does not matter on a Bluetooth port (COM301).\n", when one was probed; else
// empty.
QString RateNote(const QList<TProbeResult>& results);
QJsonDocument SearchDocument(const QList<TProbeResult>& results, bool interrupted);

// 0 when a scan tool answered somewhere; otherwise 3 when some port could not be probed, else 1.
int SearchExitStatus(const QList<TProbeResult>& results);
