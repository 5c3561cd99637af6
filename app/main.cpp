#include "main.h"

#include <QCloseEvent>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <exception>

#include "anchors.h"
#include "application.h"
#include "designscale.h"
#include "devicemap.h"
#include "fileversion.h"
#include "porttooltips.h"
#include "probe.h"
#include "quencomports.h"

TfrmMain* frmMain = nullptr;
bool ToolFound = false;

namespace {
const QSize kClientSize(319, 421);
// Start stays whole, and so does the footer's outcome for one port, such as "Scan tool found on
// COM101 (/dev/ttyUSB0) at 38400 baud.", below a few lines of log.
const QSize kMinimumClientSize(319, 160);
}  // namespace

TfrmMain::TfrmMain(TApplication& application, const TDeviceMap& registry,
                   std::chrono::milliseconds tick)
    : Label1(new QLabel(this)),
      reStatusLog(new TRichEdit(this)),
      btnStart(new QPushButton(QStringLiteral("Start"), this)),
      ApdComPort(new TApdComPort(application, registry, this, {}, tick)),
      ApdDataPacket1(new TApdDataPacket(this)),
      Application(application),
      Registry(registry),
      Ticks(application, tick),
      Footer(Label1, registry, *ApdComPort) {
    // The desktop's text size, with the design grown to match, as far as the screen allows.
    const double scale = DesignScale(font());
    const QRect desktop = screen()->availableGeometry();
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                    Scaled(kClientSize, scale).boundedTo(desktop.size()), desktop));

    auto* anchors = new TAnchorLayout(this, kClientSize, scale);
    using enum TAnchor;
    anchors->Place(Label1, {0, 400, 321, 13}, Left | Right | Bottom);
    anchors->Place(reStatusLog, {8, 8, 303, 345}, Left | Top | Right | Bottom);
    anchors->Place(btnStart, {127, 358, 75, 25}, Bottom);
    anchors->GrowUpwards(Label1);

    setMinimumSize(Scaled(kMinimumClientSize, scale));

    Label1->setAlignment(Qt::AlignCenter);
    reStatusLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reStatusLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    reStatusLog->setAccessibleName(QStringLiteral("Search log"));
    reStatusLog->setAccessibleDescription(
        QStringLiteral("Each serial port probed at 38400 and then 9600 baud, with its verdict"));
    auto* toolTips = new TPortToolTips(reStatusLog, registry);
    connect(ApdComPort, &TApdComPort::Refused, toolTips, &TPortToolTips::NoteHolder);
    connect(ApdComPort, &TApdComPort::Link, toolTips, &TPortToolTips::NoteLink);
    btnStart->setAccessibleName(QStringLiteral("Start"));
    btnStart->setAccessibleDescription(
        QStringLiteral("Searches every serial port for the scan tool"));
    btnStart->setAutoDefault(true);  // Return on the focused button presses it, as Space does
    setTabOrder(reStatusLog, btnStart);
    btnStart->setFocus();
    connect(btnStart, &QPushButton::clicked, this,
            [this] { Application.Dispatch([this] { btnStartClick(btnStart); }); });

    ApdComPort->AutoOpen = false;
    WatchForScanTool(*ApdDataPacket1, ApdComPort,
                     [this](QObject* Sender, const void* Data, int Size) {
                         ApdDataPacket1Packet(Sender, Data, Size);
                     });
}

TfrmMain::~TfrmMain() {
    if (frmMain == this) frmMain = nullptr;
}

std::unique_ptr<TfrmMain> CreateMainForm(TApplication& application, const TDeviceMap& registry,
                                         std::chrono::milliseconds tick) {
    auto form = std::make_unique<TfrmMain>(application, registry, tick);
    frmMain = form.get();
    form->FormCreate(form.get());
    return form;
}

void TfrmMain::FormCreate(QObject* /*Sender*/) {
    frmMain->setWindowTitle(QStringLiteral("Orvinto ") + ReadFileVersion(Application.ExeName()));
}

// The program file's version; empty when the file carries none or cannot be read.
QString TfrmMain::ReadFileVersion(const QString& FileName) {
    return PackageNoteVersion(FileName);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A run in progress finishes at once, and the program ends when it returns.
    Application.Terminate();
    event->accept();
}

void TfrmMain::btnStartClick(QObject* /*Sender*/) {
    // Further clicks are ignored, and the log is the run's alone, until this run has ended,
    // however it ends.
    btnStart->setEnabled(false);
    reStatusLog->BeginRun();
    Footer.Started();
    // A run cut short by a failure or by the program ending did not look everywhere.
    const auto endRun = qScopeGuard(
        [this] { RunEnded(std::uncaught_exceptions() == 0 && !Application.Terminated()); });

    TQuenComPort QuenComPort(*ApdComPort, Registry, Application);
    reStatusLog->Clear();
    ToolFound = false;
    reStatusLog->AddLine(QStringLiteral("= Retrieving list of available COM ports: ="));
    const QStringList PortList = QuenComPort.GetPortList();
    const qsizetype PortCount = PortList.size();
    if (PortCount <= 0) {
        reStatusLog->AddLine(QStringLiteral(" Error: couldn't find any COM ports"));
        return;
    }
    for (const QString& p : PortList) reStatusLog->AddLine(QStringLiteral("   COM") + p);

    reStatusLog->AddLine(QString());
    reStatusLog->AddLine(QStringLiteral("= Attempting to connect at 38400 baud ="));
    QuenComPort.SetBaud(kFirstPassBaud);
    for (const QString& p : PortList) ProbePort(QuenComPort, p);

    reStatusLog->AddLine(QString());
    reStatusLog->AddLine(QString());
    reStatusLog->AddLine(QStringLiteral("= Attempting to connect at 9600 baud ="));
    QuenComPort.SetBaud(kSecondPassBaud);
    for (const QString& p : PortList) ProbePort(QuenComPort, p);

    reStatusLog->SetSelText(QStringLiteral("\r\rEnd of search.\r"));
}

void TfrmMain::RunEnded(bool completed) {
    reStatusLog->EndRun();
    Footer.Ended(completed);
    btnStart->setEnabled(true);
    btnStart->setFocus();
}

void TfrmMain::ProbePort(TQuenComPort& QuenComPort, const QString& p) {
    // A verdict speaks only of what this probe's own connection received.
    ToolFound = false;
    reStatusLog->SetSelText(QStringLiteral("  Looking on COM") + p);
    Footer.Looking(p, ApdComPort->Baud());
    QuenComPort.SetPortNumber(StrToInt(p));
    QuenComPort.OpenPort();
    // A failure that ends the run mid-probe leaves no port open behind it.
    const auto closeOnFailure = qScopeGuard([&] {
        if (std::uncaught_exceptions() > 0) QuenComPort.ClosePort();
    });
    QuenComPort.SendText(QString::fromLatin1(kWakeUp));
    reStatusLog->SetSelText(QStringLiteral("."));
    Ticks.DelayTicks(kFirstWait);
    QuenComPort.SendText(QString::fromLatin1(kProbeCommand));
    reStatusLog->SetSelText(QStringLiteral("."));
    Ticks.DelayTicks(kSecondWait);
    reStatusLog->SetSelText(QStringLiteral("."));
    Ticks.DelayTicks(kThirdWait);
    if (ToolFound) {
        reStatusLog->SetSelColor(255);
        reStatusLog->SetSelText(QStringLiteral("found scan tool!\r"));
        Footer.Found(p, ApdComPort->Baud());
        ToolFound = false;
        reStatusLog->SetSelColor(0);
        reStatusLog->SetSelText(QStringLiteral(" "));
    } else {
        reStatusLog->SetSelText(QStringLiteral("nothing\r"));
    }
    QuenComPort.ClosePort();
}

void TfrmMain::ApdDataPacket1Packet(QObject* /*Sender*/, const void* /*Data*/, int /*Size*/) {
    ToolFound = true;
}
