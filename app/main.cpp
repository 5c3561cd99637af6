#include "main.h"

#include <exception>

#include "fileversion.h"
#include "probe.h"
#include "quencomports.h"

TfrmMain* frmMain = nullptr;
bool ToolFound = false;

namespace {

// Runs `action` when the scope ends, however it ends; told whether a failure is leaving it.
template <class Action>
class TAtExit {
public:
    explicit TAtExit(Action action) : FAction(std::move(action)) {}
    ~TAtExit() { FAction(std::uncaught_exceptions() > FFailures); }
    TAtExit(const TAtExit&) = delete;
    TAtExit& operator=(const TAtExit&) = delete;

private:
    Action FAction;
    int FFailures = std::uncaught_exceptions();
};

String AttemptingToConnectAt(int baud) {
    return "= Attempting to connect at " + IntToStr(baud) + " baud =";
}

}  // namespace

TfrmMain::TfrmMain(TApplication& application, const TSerialPortMap& registry,
                   std::chrono::milliseconds tick)
    : TForm(nullptr, 319, 421),
      Label1(new TLabel(this)),
      reStatusLog(new TRichEdit(this)),
      btnStart(new TButton(this)),
      ApdComPort(new TApdComPort(this, application, registry, tick)),
      ApdDataPacket1(new TApdDataPacket(this)),
      Application(application),
      Registry(registry),
      Ticks(application, tick) {
    // Start stays whole, and so does the footer's outcome for one port, such as "Scan tool found
    // on COM101 (/dev/ttyUSB0) at 38400 baud.", below a few lines of log.
    SetMinClientSize(319, 160);
    OnClose = [this](TObject*) {
        // A run in progress finishes at once, and the program ends when it returns.
        Application.Terminate();
    };

    Label1->SetBounds(0, 400, 321, 13);
    Label1->SetAnchors(akLeft | akRight | akBottom);
    Label1->SetAlignment(TAlignment::taCenter);
    // Where the tool answered is worth pasting elsewhere, such as into a diagnostic program's
    // settings; the footer comes after Start in the Tab chain.
    Label1->SetSelectable(true);
    Label1->SetTabOrder(2);
    reStatusLog->SetBounds(8, 8, 303, 345);
    reStatusLog->SetAnchors(akLeft | akTop | akRight | akBottom);
    reStatusLog->SetTabOrder(0);
    reStatusLog->SetAccessibility(
        "Search log", "Each serial port probed at 38400 and then 9600 baud, with its verdict");
    btnStart->SetBounds(127, 358, 75, 25);
    btnStart->SetAnchors(akBottom);
    btnStart->SetTabOrder(1);
    btnStart->SetCaption("Start");
    btnStart->SetAccessibility("Start", "Searches every serial port for the scan tool");
    btnStart->SetDefault(true);
    btnStart->OnClick = [this](TObject* Sender) {
        Application.Dispatch([this, Sender] { btnStartClick(Sender); });
    };

    Footer = std::make_unique<TSearchFooter>(*Label1, registry, *ApdComPort);
    Hints = std::make_unique<TPortHints>(registry, *ApdComPort);
    reStatusLog->OnLineHint = [this](const String& line) { return Hints->HintFor(line); };
    WatchPorts();

    ApdComPort->AutoOpen = false;
    WatchForScanTool(*ApdDataPacket1, ApdComPort,
                     [this](TObject* Sender, const void* Data, int Size) {
                         ApdDataPacket1Packet(Sender, Data, Size);
                     });
    btnStart->SetFocus();
}

TfrmMain::~TfrmMain() {
    if (frmMain == this) frmMain = nullptr;
}

std::unique_ptr<TfrmMain> CreateMainForm(TApplication& application, const TSerialPortMap& registry,
                                         std::chrono::milliseconds tick) {
    auto form = std::make_unique<TfrmMain>(application, registry, tick);
    frmMain = form.get();
    form->FormCreate(form.get());
    return form;
}

void TfrmMain::FormCreate(TObject* /*Sender*/) {
    frmMain->SetCaption("Orvinto " + ReadFileVersion(Application.ExeName()));
}

// The program file's version; empty when the file carries none or cannot be read.
String TfrmMain::ReadFileVersion(const String& FileName) {
    return FileVersion(FileName);
}

void TfrmMain::btnStartClick(TObject* /*Sender*/) {
    // Further clicks are ignored, and the log is the run's alone, until this run has ended,
    // however it ends.
    btnStart->SetEnabled(false);
    Watch.reset();
    reStatusLog->BeginRun();
    Footer->Started();
    // A run cut short by a failure or by the program ending did not look everywhere.
    const TAtExit endRun(
        [this](bool failed) { RunEnded(!failed && !Application.Terminated()); });

    TQuenComPort QuenComPort(*ApdComPort, Registry, Application);
    reStatusLog->Clear();
    ToolFound = false;
    reStatusLog->Lines->Add("= Retrieving list of available COM ports: =");
    const std::vector<String> PortList = QuenComPort.GetPortList();
    const int PortCount = int(PortList.size());
    if (PortCount <= 0) {
        reStatusLog->Lines->Add(" Error: couldn't find any COM ports");
        return;
    }
    for (const String& p : PortList) reStatusLog->Lines->Add("   COM" + p);

    reStatusLog->Lines->Add("");
    reStatusLog->Lines->Add(AttemptingToConnectAt(kFirstPassBaud));
    QuenComPort.SetBaud(kFirstPassBaud);
    for (const String& p : PortList) ProbePort(QuenComPort, p);

    reStatusLog->Lines->Add("");
    reStatusLog->Lines->Add("");
    reStatusLog->Lines->Add(AttemptingToConnectAt(kSecondPassBaud));
    QuenComPort.SetBaud(kSecondPassBaud);
    for (const String& p : PortList) ProbePort(QuenComPort, p);

    reStatusLog->SetSelText("\r\rEnd of search.\r");
}

void TfrmMain::RunEnded(bool completed) {
    reStatusLog->EndRun();
    Footer->Ended(completed);
    btnStart->SetEnabled(true);
    btnStart->SetFocus();
    if (!Application.Terminated()) WatchPorts();
}

void TfrmMain::WatchPorts() {
    Watch = Registry.WatchPorts(
        [this](const std::vector<TRegistryValue>& ports) { Footer->Appeared(ports); },
        [this](const std::vector<TRefusedPort>& ports) { Footer->AppearedRefused(ports); });
}

void TfrmMain::ProbePort(TQuenComPort& QuenComPort, const String& p) {
    // A verdict speaks only of what this probe's own connection received.
    ToolFound = false;
    reStatusLog->SetSelText("  Looking on COM" + p);
    Footer->Looking(p, ApdComPort->Baud());
    QuenComPort.SetPortNumber(StrToInt(p));
    QuenComPort.OpenPort();
    // A failure that ends the run mid-probe leaves no port open behind it.
    const TAtExit closeOnFailure([&](bool failed) {
        if (failed) QuenComPort.ClosePort();
    });
    QuenComPort.SendText(kWakeUp);
    reStatusLog->SetSelText(".");
    Ticks.DelayTicks(kFirstWait);
    QuenComPort.SendText(kProbeCommand);
    reStatusLog->SetSelText(".");
    Ticks.DelayTicks(kSecondWait);
    reStatusLog->SetSelText(".");
    Ticks.DelayTicks(kThirdWait);
    if (ToolFound) {
        reStatusLog->SetSelColor(clRed);
        reStatusLog->SetSelText("found scan tool!\r");
        Footer->Found(p, ApdComPort->Baud());
        ToolFound = false;
        reStatusLog->SetSelColor(clBlack);
        reStatusLog->SetSelText(" ");
    } else {
        reStatusLog->SetSelText("nothing\r");
    }
    QuenComPort.ClosePort();
}

void TfrmMain::ApdDataPacket1Packet(TObject* /*Sender*/, const void* /*Data*/, int /*Size*/) {
    ToolFound = true;
}
