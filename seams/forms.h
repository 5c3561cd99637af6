#pragma once
// A form: a top-level window with a client area for its controls, centred on the screen when
// it is first shown.

#include <memory>

#include "classes.h"
#include "sysutils.h"

class TFormPeer;

class TForm : public TComponent {
public:
    // A form whose client area is `clientWidth` by `clientHeight` design pixels at 96 dpi.
    TForm(TComponent* AOwner, int clientWidth, int clientHeight);
    ~TForm() override;

    void SetCaption(const String& caption);
    String Caption() const;
    // The smallest the user may make its client area, in design pixels.
    void SetMinClientSize(int width, int height);
    void Show();
    // Closes it as the user does: OnClose runs, then the window goes.
    void Close();
    bool Visible() const;
    // The form is being closed, by the user or by Close.
    TNotifyEvent OnClose;

    TFormPeer& Peer() const { return *FPeer; }

private:
    std::unique_ptr<TFormPeer> FPeer;
};
