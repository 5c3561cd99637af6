/*
 * Drives one headless search through the main form and prints its title, footer and log
 * transcript.
 */
#include "scenariorun.h"

#include "main.h"
#include "transcript.h"

void RunScenario(TApplication& application, const TSerialPortMap& registry, std::ostream& out) {
    const auto form = CreateMainForm(application, registry);
    form->Show();
    out << "title: " << form->Caption() << '\n' << std::flush;
    form->btnStart->Click();
    // The footer and the log are read only once Click has returned.
    out << "footer: " << form->Label1->Caption() << '\n';
    out << "log:\n" << Transcript(form->reStatusLog->Runs()) << std::flush;
}
