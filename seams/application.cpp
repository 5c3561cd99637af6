#include "application.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "quitsignals.h"

QString TitleFromExeName(const QString& exeName) {
    const QString name = QFileInfo(exeName).fileName().section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

QString ErrorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > u'.') return message + u'.';
    return message;
}

TApplication::TApplication(const QString& exeName, TDialogs& dialogs, const TApplication* owner)
    : FExeName(exeName),
      FTitle(TitleFromExeName(exeName)),
      FDialogs(dialogs),
      FTerminated(owner != nullptr && owner->Terminated()) {
    // Its waits end with the owner's, as its own would.
    if (owner) connect(owner, &TApplication::Terminating, this, &TApplication::Terminate);
}

void TApplication::ShowMessage(const QString& text) {
    if (!Terminated()) FDialogs.Message(FTitle, text);
}

void TApplication::ShowException(const std::exception& e) {
    ShowError(FTitle, ErrorBoxText(QString::fromUtf8(e.what())));
}

void TApplication::ShowError(const QString& caption, const QString& text) {
    if (!Terminated()) FDialogs.Error(caption, text);
}

bool TApplication::Terminated() const {
    return FTerminated || CaughtQuitSignal() != 0;
}

void TApplication::Terminate() {
    FTerminated = true;
    emit Terminating();
    QCoreApplication::quit();
}
