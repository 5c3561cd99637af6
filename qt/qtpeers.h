#pragma once
// The toolkit's form and controls on Qt's widgets: a peer each, owning its widget. The form's
// widget places its controls by their anchors, grown with the desktop's text size.

#include <QWidget>

#include "peers.h"

class QPushButton;
class TAnchorLayout;
class TLogView;
class TSelectableText;

// Every peer of this room: its widget, for the room itself and its tests.
class TQtPeer {
public:
    virtual ~TQtPeer() = default;
    virtual QWidget* Widget() const = 0;
};

// The widget behind a control's or a form's peer, which must be one of this room's.
QWidget* QtWidgetOf(const TControlPeer& peer);

class TQtFormPeer : public TFormPeer, public TQtPeer {
public:
    TQtFormPeer(int clientWidth, int clientHeight);
    ~TQtFormPeer() override;

    QWidget* Widget() const override;
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void SetCaption(const String& caption) override;
    String Caption() const override;
    void SetMinClientSize(int width, int height) override;
    void Place(TControlPeer& child, const TRect& design, TAnchors anchors) override;
    void SetTabOrder(TControlPeer& child, int order) override;
    void Show() override;
    void Close() override;
    bool Visible() const override;

    // A label that wraps, anchored to the bottom and not the top, grows upwards.
    void LetGrow(QWidget* label);

private:
    class TWindow;
    std::unique_ptr<TWindow> FWindow;
    double FScale;
    TAnchorLayout* FAnchors;
    std::vector<std::pair<int, QWidget*>> FTabOrder;
    std::vector<std::pair<QWidget*, TAnchors>> FPlaced;
};

class TQtButtonPeer : public TButtonPeer, public TQtPeer {
public:
    explicit TQtButtonPeer(TQtFormPeer& form);
    ~TQtButtonPeer() override;

    QWidget* Widget() const override;
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void SetCaption(const String& caption) override;
    String Caption() const override;
    void SetDefault(bool isDefault) override;

private:
    std::unique_ptr<QPushButton> FButton;
};

class TQtLabelPeer : public TLabelPeer, public TQtPeer {
public:
    explicit TQtLabelPeer(TQtFormPeer& form);
    ~TQtLabelPeer() override;

    QWidget* Widget() const override;
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void SetCaption(const String& caption) override;
    String Caption() const override;
    void SetAlignment(TAlignment alignment) override;
    void SetWordWrap(bool wrap) override;
    void SetHint(const String& hint) override;
    void Announce() override;
    void SetSelectable(bool selectable) override;

private:
    TQtFormPeer& FForm;
    std::unique_ptr<TSelectableText> FLabel;
    bool FNamed = false;  // given a name of its own, rather than its text
};

class TQtRichEditPeer : public TRichEditPeer, public TQtPeer {
public:
    explicit TQtRichEditPeer(TQtFormPeer& form);
    ~TQtRichEditPeer() override;

    QWidget* Widget() const override;
    TLogView& View() const { return *FView; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void SetFocus() override;
    bool Focused() const override;
    void SetAccessibility(const String& name, const String& description) override;
    void Clear() override;
    void AddLine(const String& text) override;
    void SetSelText(const String& fragment) override;
    void SetSelColor(TColor color) override;
    bool Modified() const override;
    void BeginRun() override;
    void EndRun() override;
    bool ReadOnly() const override;
    std::vector<TTextRun> Runs() const override;

private:
    std::unique_ptr<TLogView> FView;
    class THints;
    std::unique_ptr<THints> FHints;
};
