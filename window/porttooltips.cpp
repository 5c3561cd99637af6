/*
 * Shows what is known of the device behind a COM port named on the log line under the pointer. The
 * filter on the log's viewport takes each tooltip event, finds the text block under the pointer
 * and asks ToolTipFor. NoteHolder and NoteLink record, per device path, what the last tries found,
 * and ToolTipFor adds that under the device's description.
 */
#include "porttooltips.h"

#include <QHelpEvent>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolTip>

#include "devicemap.h"
#include "interferers.h"
#include "portidentity.h"

TPortToolTips::TPortToolTips(QTextEdit* log, const TDeviceMap& map)
    : QObject(log), FLog(log), FMap(map) {
    log->viewport()->installEventFilter(this);
}

QString TPortToolTips::ToolTipFor(const QString& line) const {
    // Only the first COM number on the line counts; digits too many for an int fail toInt and give
    // no tip.
    const QRegularExpression port(QStringLiteral("COM(\\d+)"));
    const QRegularExpressionMatch m = port.match(line);
    if (!m.hasMatch()) return {};
    bool isNumber = false;
    const int number = m.captured(1).toInt(&isNumber);
    const QString device = isNumber ? FMap.DeviceOf(number) : QString();
    if (device.isEmpty()) return {};
    const TPortIdentity identity = FMap.IdentityOf(device);
    QStringList lines = DescribeIdentity(identity);
    if (const auto holder = FHolders.constFind(device); holder != FHolders.cend()) {
        lines.append(QStringLiteral("held by %1 when last tried").arg(DescribeHolder(*holder)));
        if (const QString remedy = HolderRemedy(*holder, identity); !remedy.isEmpty())
            lines.append(remedy);
    }
    if (FNotConnected.contains(device))
        lines.append(QStringLiteral("did not connect when last tried: ") + NotConnectedRemedy());
    return lines.join(u'\n');
}

void TPortToolTips::NoteHolder(const QString& device, const TPortHolder& holder) {
    FHolders.insert(device, holder);
}

void TPortToolTips::NoteLink(const QString& device, TLinkState state) {
    // Only a failure is remembered; any other state clears an earlier failure of the device.
    if (state == TLinkState::Failed)
        FNotConnected.insert(device);
    else
        FNotConnected.remove(device);
}

bool TPortToolTips::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() != QEvent::ToolTip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipFor(FLog->cursorForPosition(help->pos()).block().text());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, FLog->viewport());
    // Tooltip events are always consumed, so no other tooltip shows over the log; an empty tip
    // hides any tip already shown.
    return true;
}
