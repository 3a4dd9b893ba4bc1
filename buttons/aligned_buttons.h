#pragma once
// Check boxes, radio buttons and push buttons whose captions align horizontally and vertically and wrap
// over several lines: the three properties map onto the native button styles the window is created
// with, so a change re-creates the window (keeping the caption and the checked state).
//
//   auto* c = new TqelCheckBox(form);
//   c->SetParent(form);
//   c->SetCaption("A long caption that wraps over several lines");
//   c->SetAlignVert(vaBottom);       // BS_BOTTOM
//   c->SetAlignHorz(taRightJustify); // BS_RIGHT
//
// TqelPushButton is a radio button drawn as a push button (BS_PUSHLIKE): it stays down while it is the
// chosen one of its group.
#include "platform/controls/stdctrls.h"

namespace qel {

QEL_ENUM(TqelVAlignment, vaTop, vaBottom, vaCenter)

// The caption bits of a button style (BS_LEFT..BS_VCENTER, BS_PUSHLIKE, BS_MULTILINE).
inline constexpr DWORD kAlignedButtonBits = 0x2F00;

// `style` with the caption bits cleared and then set from the three properties.
DWORD AlignedButtonStyle(DWORD style, TAlignment horz, TqelVAlignment vert, bool wordWrap);

// The three properties over any of the platform's buttons. The word-wrap flag is the button's own, so
// that the platform paints the caption wrapped exactly when the style says so.
template <typename Base>
class TqelAlignedButton : public Base {
public:
    explicit TqelAlignedButton(TComponent* owner) : Base(owner) { this->FWordWrap = true; }

    TAlignment GetAlignHorz() const { return FAlignHorz; }
    void SetAlignHorz(TAlignment value) { Change(FAlignHorz, value); }
    TqelVAlignment GetAlignVert() const { return FAlignVert; }
    void SetAlignVert(TqelVAlignment value) { Change(FAlignVert, value); }
    bool GetWordWrap() const { return this->FWordWrap; }
    void SetWordWrap(bool value) { Change(this->FWordWrap, value); }

protected:
    void CreateParams(TCreateParams& params) override {
        Base::CreateParams(params);
        params.Style = AlignedButtonStyle(params.Style, FAlignHorz, FAlignVert, this->FWordWrap);
    }
    template <typename T>
    void Change(T& field, T value) {
        if (field == value) return;
        field = value;
        this->RecreateWnd();
    }

    TAlignment FAlignHorz = taLeftJustify;
    TqelVAlignment FAlignVert = vaTop;
};

class TqelCheckBox : public TqelAlignedButton<TCheckBox> {
    QEL_CLASS(TqelCheckBox, TCheckBox)
    explicit TqelCheckBox(TComponent* owner);
};

class TqelRadioButton : public TqelAlignedButton<TRadioButton> {
    QEL_CLASS(TqelRadioButton, TRadioButton)
    explicit TqelRadioButton(TComponent* owner);
};

class TqelPushButton : public TqelRadioButton {
    QEL_CLASS(TqelPushButton, TqelRadioButton)
    explicit TqelPushButton(TComponent* owner);

protected:
    void CreateParams(TCreateParams& params) override;
};

class TqelButton : public TqelAlignedButton<TButton> {
    QEL_CLASS(TqelButton, TButton)
    explicit TqelButton(TComponent* owner);
};

} // namespace qel
