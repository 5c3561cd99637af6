/*
 * Wraps the form's platform window: the peer's Closing callback runs OnClose, and the destructor
 * frees the controls before the peer goes.
 */
#include "forms.h"

#include "peers.h"

TForm::TForm(TComponent* AOwner, int clientWidth, int clientHeight)
    : TComponent(AOwner), FPeer(NewFormPeer(clientWidth, clientHeight)) {
    // The peer calls this as the window closes, whether by the user or by Close.
    FPeer->Closing = [this] {
        if (OnClose) OnClose(this);
    };
}

// The controls go first, while the window they sit in is still there.
TForm::~TForm() {
    FreeComponents();
}

void TForm::SetCaption(const String& caption) {
    FPeer->SetCaption(caption);
}

String TForm::Caption() const {
    return FPeer->Caption();
}

void TForm::SetMinClientSize(int width, int height) {
    FPeer->SetMinClientSize(width, height);
}

void TForm::Show() {
    FPeer->Show();
}

void TForm::Close() {
    FPeer->Close();
}

bool TForm::Visible() const {
    return FPeer->Visible();
}
