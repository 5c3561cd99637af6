#pragma once
// Tells the user which device a COM port is: resting the pointer on a log line that names
// "COM<n>" shows that port's device path and what else is known of the device, and who held it
// when it could not be opened, or that its Bluetooth device did not connect, with the remedy.

#include <QHash>
#include <QObject>
#include <QSet>

#include "bluetooth.h"
#include "portholder.h"

class QTextEdit;
class TDeviceMap;

class TPortToolTips : public QObject {
    Q_OBJECT
public:
    TPortToolTips(QTextEdit* log, const TDeviceMap& map);
    // The device path for the port named on `line`, with its stable name, maker, product and USB
    // numbers on lines of their own when known; or an empty string.
    QString ToolTipFor(const QString& line) const;
    // Remembers who held `device` when an open of it was refused.
    void NoteHolder(const QString& device, const TPortHolder& holder);
    // Remembers whether the Bluetooth link of `device` came up when last tried.
    void NoteLink(const QString& device, TLinkState state);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTextEdit* FLog;
    const TDeviceMap& FMap;
    QHash<QString, TPortHolder> FHolders;
    QSet<QString> FNotConnected;
};
