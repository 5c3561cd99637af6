#include "searchfooter.h"

#include <QAccessible>
#include <QLabel>
#include <algorithm>

#include "devicemap.h"
#include "listedports.h"

TSearchFooter::TSearchFooter(QLabel* label, const TDeviceMap& map) : FLabel(label), FMap(map) {}

void TSearchFooter::Started() {
    FLooked = false;
    FAnswers.clear();
    Show(QStringLiteral("Listing the serial ports…"));
}

void TSearchFooter::Looking(const QString& port, qint32 baud) {
    FLooked = true;
    Show(QStringLiteral("Looking on COM%1 %2…").arg(port, AtBaud({baud})));
}

void TSearchFooter::Found(const QString& port, qint32 baud) {
    const auto same = [&](const TAnswer& a) { return a.Port == port; };
    const auto known = std::find_if(FAnswers.begin(), FAnswers.end(), same);
    if (known == FAnswers.end())
        FAnswers.append({port, {baud}});
    else if (!known->Bauds.contains(baud))
        known->Bauds.append(baud);
}

void TSearchFooter::Ended(bool completed) {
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
    if (!completed) return QStringLiteral("The search stopped before its end.");
    if (!FLooked) return QStringLiteral("No COM ports to search.");
    return QStringLiteral("No scan tool answered on any port.");
}

// "COM3 (/dev/ttyUSB0) at 38400 and 9600 baud"
QString TSearchFooter::Where(const TAnswer& answer) const {
    return PortOnDevice(QStringLiteral("COM") + answer.Port, FMap.DeviceOf(answer.Port.toInt())) +
           u' ' + AtBaud(answer.Bauds);
}

void TSearchFooter::Show(const QString& text) {
    FLabel->setText(text);
    FLabel->setToolTip(text);  // the whole line, where a narrow window clips it
    QAccessibleEvent changed(FLabel, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}
