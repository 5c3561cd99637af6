/*
 * Keeps the footer label in step with a search. Started clears the last search's findings, Looking
 * and the port's signals report progress, Found gathers the answering ports, and Ended composes
 * the outcome from them. The refusal, notes and answers persist until the next Started. Each
 * change of text is announced as a name change, and the outcome also as an alert.
 */
#include "searchfooter.h"

#include <QAccessible>
#include <QLabel>
#include <algorithm>

#include "apdcomport.h"
#include "application.h"
#include "devicemap.h"
#include "interferers.h"
#include "listedports.h"
#include "portholder.h"

TSearchFooter::TSearchFooter(QLabel* label, const TDeviceMap& map, const TApdComPort& port)
    : FLabel(label), FMap(map) {
    label->setWordWrap(true);
    Show(QStringLiteral("Start probes every free serial port for the scan tool."));
    // The label is each connection's context, so the connections end when the label is destroyed.
    QObject::connect(
        &port, &TApdComPort::Refused, label,
        [this](const QString& device, const TPortHolder& holder) { Refused(device, holder); });
    QObject::connect(&port, &TApdComPort::OpenFailed, label,
                     [this](const QString& /*device*/, const QString& reason) {
                         // The refusal names the port being looked at, not the device the signal
                         // gives.
                         FRefusal = FLookingAt + QStringLiteral(": ") + ErrorBoxText(reason);
                     });
    QObject::connect(&port, &TApdComPort::Link, label,
                     [this](const QString& device, TLinkState state) { Link(device, state); });
}

void TSearchFooter::Started() {
    FLooked = false;
    FRefusal.clear();
    FNotes.clear();
    FAnswers.clear();
    FLabel->setToolTip(QString());
    Show(QStringLiteral("Listing the serial ports…"));
}

void TSearchFooter::Looking(const QString& port, qint32 baud) {
    // Once the log names ports, a hint at what it can tell about them.
    if (!FLooked)
        FLabel->setToolTip(
            QStringLiteral("Rest the pointer on a COM port in the log to see its device."));
    FLooked = true;
    FLookingAt = QStringLiteral("COM") + port;
    FLooking = QStringLiteral("Looking on COM%1 %2…").arg(port, AtBaud({baud}));
    Show(FLooking);
}

void TSearchFooter::Found(const QString& port, qint32 baud) {
    // One answer per port, with bauds kept in the order found and without repeats: COM3 at 38400,
    // then 9600, then 38400 again gives one answer at 38400 and 9600.
    const auto same = [&](const TAnswer& a) { return a.Port == port; };
    const auto known = std::find_if(FAnswers.begin(), FAnswers.end(), same);
    if (known == FAnswers.end())
        FAnswers.append({port, {baud}});
    else if (!known->Bauds.contains(baud))
        known->Bauds.append(baud);
}

// A program known to take ports has a remedy of its own; any other is to be closed.
void TSearchFooter::Refused(const QString& device, const TPortHolder& holder) {
    QString remedy = HolderRemedy(holder, FMap.IdentityOf(device));
    if (remedy.isEmpty()) remedy = QStringLiteral("close it, then press Start again.");
    FRefusal =
        QStringLiteral("%1 is in use by %2: %3").arg(FLookingAt, DescribeHolder(holder), remedy);
}

void TSearchFooter::Link(const QString& device, TLinkState state) {
    const TPortIdentity identity = FMap.IdentityOf(device);
    switch (state) {
        case TLinkState::Connecting:
            Show(QStringLiteral("Connecting to %1…").arg(RemoteName(identity)));
            break;
        case TLinkState::Up:
            // A link that comes up brings back the line shown while looking on the port.
            Show(FLooking);
            break;
        case TLinkState::Failed: {
            // A failed link is kept as a note for the outcome as well as shown now.
            const QString reason = NotConnectedReason(identity) + u'.';
            Note(reason);
            Show(reason);
            break;
        }
    }
}

void TSearchFooter::Ended(bool completed) {
    // Ports kept from the search by brltty join the notes before the outcome is composed.
    for (const TNotProbed& port : FMap.NotProbed())
        if (port.Kind == TNotProbed::TKind::TakenByBrltty) Note(port.Reason);
    Show(Outcome(completed));
    // Progress changes quietly; the outcome is worth interrupting for.
    QAccessibleEvent alert(FLabel, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

QString TSearchFooter::Outcome(bool completed) const {
    QStringList said;
    if (!FAnswers.isEmpty()) {
        QStringList places;
        for (const TAnswer& answer : FAnswers) places.append(Where(answer));
        said.append(QStringLiteral("Scan tool on ") + places.join(QStringLiteral("; ")) + u'.');
    }
    // A refusal counts only when the search stopped; when there are answers or a refusal, the
    // notes are left out.
    if (!completed && !FRefusal.isEmpty()) said.append(FRefusal);
    if (!said.isEmpty()) return said.join(u' ');
    if (!completed) return QStringLiteral("The search stopped before its end.");
    const QString notes = FNotes.isEmpty() ? QString() : u' ' + FNotes.join(u' ');
    // Notes follow only a completed search with no answer; FLooked tells a search that had no
    // ports from one where none answered.
    if (!FLooked) return QStringLiteral("No COM ports to search.") + notes;
    return QStringLiteral("No scan tool answered on any port.") + notes;
}

void TSearchFooter::Note(const QString& note) {
    if (!FNotes.contains(note)) FNotes.append(note);
}

// "COM3 (/dev/ttyUSB0) at 38400 and 9600 baud"
QString TSearchFooter::Where(const TAnswer& answer) const {
    // The port string is turned into a number to look up its device path.
    return PortOnDevice(QStringLiteral("COM") + answer.Port, FMap.DeviceOf(answer.Port.toInt())) +
           u' ' + AtBaud(answer.Bauds);
}

void TSearchFooter::Show(const QString& text) {
    FLabel->setText(text);
    QAccessibleEvent changed(FLabel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
