#include "searchfooter.h"

#include <QAccessible>
#include <QLabel>
#include <algorithm>

#include "devicemap.h"
#include "elidedline.h"
#include "interferers.h"
#include "listedports.h"
#include "portholder.h"

TSearchFooter::TSearchFooter(QLabel* label, const TDeviceMap& map)
    : FLabel(label), FLine(new TElidedLine(label)), FMap(map) {}

void TSearchFooter::Started() {
    FLooked = false;
    FAnswers.clear();
    FNotes.clear();
    FStopped.clear();
    Show(QStringLiteral("Listing the serial ports…"));
}

void TSearchFooter::Looking(const QString& port, qint32 baud) {
    FLooked = true;
    FPort = port;
    FLooking = QStringLiteral("Looking on COM%1 %2…").arg(port, AtBaud({baud}));
    Show(FLooking);
}

void TSearchFooter::Found(const QString& port, qint32 baud) {
    const auto same = [&](const TAnswer& a) { return a.Port == port; };
    const auto known = std::find_if(FAnswers.begin(), FAnswers.end(), same);
    if (known == FAnswers.end())
        FAnswers.append({port, {baud}});
    else if (!known->Bauds.contains(baud))
        known->Bauds.append(baud);
}

void TSearchFooter::Link(const QString& device, TLinkState state) {
    const TPortIdentity identity = FMap.IdentityOf(device);
    switch (state) {
        case TLinkState::Connecting:
            Show(QStringLiteral("Connecting to %1…").arg(RemoteName(identity)));
            break;
        case TLinkState::Up:
            Show(FLooking);
            break;
        case TLinkState::Failed: {
            const QString reason = NotConnectedReason(identity) + u'.';
            Note(reason);
            Show(reason);
            break;
        }
    }
}

void TSearchFooter::Refused(const QString& device, const TPortHolder& holder) {
    const QString remedy = HolderRemedy(holder, FMap.IdentityOf(device));
    if (!remedy.isEmpty())
        FStopped =
            QStringLiteral("COM%1 is held by %2: %3").arg(FPort, DescribeHolder(holder), remedy);
}

void TSearchFooter::Ended(bool completed) {
    for (const TNotProbed& port : FMap.NotProbed())
        if (port.Kind == TNotProbed::TKind::TakenByBrltty) Note(port.Reason);
    Show(Outcome(completed));
    // Progress changes quietly; the outcome is worth interrupting for.
    QAccessibleEvent alert(FLabel, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString TSearchFooter::Outcome(bool completed) const {
    if (!FAnswers.isEmpty()) {
        QStringList places;
        for (const TAnswer& answer : FAnswers) places.append(Where(answer));
        return QStringLiteral("Scan tool on ") + places.join(QStringLiteral("; ")) + u'.';
    }
    if (!completed)
        return FStopped.isEmpty() ? QStringLiteral("The search stopped before its end.") : FStopped;
    const QString notes = FNotes.isEmpty() ? QString() : u' ' + FNotes.join(u' ');
    if (!FLooked) return QStringLiteral("No COM ports to search.") + notes;
    return QStringLiteral("No scan tool answered on any port.") + notes;
}

void TSearchFooter::Note(const QString& note) {
    if (!FNotes.contains(note)) FNotes.append(note);
}

// "COM3 (/dev/ttyUSB0) at 38400 and 9600 baud"
QString TSearchFooter::Where(const TAnswer& answer) const {
    return PortOnDevice(QStringLiteral("COM") + answer.Port, FMap.DeviceOf(answer.Port.toInt())) +
           u' ' + AtBaud(answer.Bauds);
}

void TSearchFooter::Show(const QString& text) {
    FLine->SetText(text);
    QAccessibleEvent changed(FLabel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
