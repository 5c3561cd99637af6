#pragma once
// The main window: the status log in which a search reports, and the Start button that runs one.

#include <chrono>
#include <memory>

#include "apdcomport.h"
#include "apddatapacket.h"
#include "application.h"
#include "controls.h"
#include "forms.h"
#include "porthints.h"
#include "searchfooter.h"
#include "serialmap.h"
#include "tickwait.h"

class TQuenComPort;

class TfrmMain : public TForm {
public:
    TfrmMain(TApplication& application, const TSerialPortMap& registry,
             std::chrono::milliseconds tick = TTickWait::kTick);
    ~TfrmMain() override;

    TLabel* Label1;
    TRichEdit* reStatusLog;
    TButton* btnStart;
    TApdComPort* ApdComPort;
    TApdDataPacket* ApdDataPacket1;

    void FormCreate(TObject* Sender);
    void btnStartClick(TObject* Sender);
    void ApdDataPacket1Packet(TObject* Sender, const void* Data, int Size);

    // How long the form has waited, which tells a run's waiting from its work.
    const TTickWait& TickWait() const { return Ticks; }

private:
    TApplication& Application;
    const TSerialPortMap& Registry;
    TTickWait Ticks;
    std::unique_ptr<TSearchFooter> Footer;
    std::unique_ptr<TPortHints> Hints;
    // Between searches only: a search lists the ports itself, and tells of every one it probes.
    std::unique_ptr<TPortWatch> Watch;

    void WatchPorts();
    void RunEnded(bool completed);
    void ProbePort(TQuenComPort& QuenComPort, const String& p);
    String ReadFileVersion(const String& FileName);
};

extern TfrmMain* frmMain;
extern bool ToolFound;

// Creates the main form the way the application does: frmMain already refers to the new form
// when its FormCreate runs.
std::unique_ptr<TfrmMain> CreateMainForm(TApplication& application, const TSerialPortMap& registry,
                                         std::chrono::milliseconds tick = TTickWait::kTick);
