/*
 * Derives the title from the program path, formats error-box text, and passes the loop and box
 * calls on to the given loop and dialogs, skipping boxes once Terminated is true.
 */
#include "application.h"

String TitleFromExeName(const String& exeName) {
    const auto slash = exeName.find_last_of("/\\");
    String name = slash == String::npos ? exeName : exeName.substr(slash + 1);
    // With no "." find gives npos and the whole name is kept.
    name = name.substr(0, name.find('.'));
    // Starting at 1 leaves the first character's case as it is.
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z') name[i] = char(name[i] - 'A' + 'a');
    return name;
}

String ErrorBoxText(const String& message) {
    // By code unit, as the original compares characters; every character that ends a message
    // in practice is ASCII or sorts after "." in UTF-8 alike.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + '.';
    return message;
}

TApplication::TApplication(TMessageLoop& loop, TDialogs& dialogs, const String& exeName,
                           const TApplication* owner)
    : TComponent(nullptr),
      FLoop(loop),
      FDialogs(dialogs),
      FExeName(exeName),
      FTitle(TitleFromExeName(exeName)),
      FOwner(owner) {}

void TApplication::Run() {
    if (!Terminated()) FLoop.Run();
}

void TApplication::ProcessMessages() {
    FLoop.ProcessMessages();
}

void TApplication::ShowMessage(const String& text) {
    if (!Terminated()) FDialogs.Message(FTitle, text);
}

void TApplication::ShowException(const std::exception& e) {
    ShowError(FTitle, ErrorBoxText(e.what()));
}

void TApplication::ShowError(const String& caption, const String& text) {
    if (!Terminated()) FDialogs.Error(caption, text);
}

void TApplication::Terminate() {
    FTerminated = true;
    // Quit also ends any wait in progress, so callers blocked in the loop return.
    FLoop.Quit();
}

bool TApplication::Terminated() const {
    // Checks the owner chain too, so an inner application ends as soon as any application it runs
    // inside does.
    return FTerminated || (FOwner && FOwner->Terminated()) || FLoop.EndRequested();
}
