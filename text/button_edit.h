#pragma once
// Single-line edits with a small push button drawn inside their right end. The text area is narrowed
// so that text never runs under the button; pressing and releasing over the button fires
// OnButtonClick, and optionally Enter, entering or leaving the edit fires it too.
//
//   auto* e = new TqelButtonEdit(form);
//   e->SetParent(form);
//   e->SetAutoClick({qclEnterKey});
//   e->SetOnButtonClick([&](TObject*) { ShowMessage("Edit button clicked"); });
//
// The button is the strip of the area inside the border, one scroll bar wide, full height; it is both
// drawn and hit-tested there. Line breaks never enter the edit: Enter and Ctrl+Enter are swallowed and
// pasted text has its line breaks turned into spaces.
#include "platform/controls/stdctrls.h"

namespace qel {

QEL_ENUM(TqelAutoClick, qclEnterKey, qclOnExit, qclOnEnter)
using TqelAutoClicks = Set<TqelAutoClick>;

// Posted to itself on entering: clears the just-entered state, sets up the caret and the selection.
inline constexpr uint32_t QEL_BUTTONEDIT_ENTERED = 0x7001;

class TqelCustomButtonEdit : public TEdit {
    QEL_CLASS(TqelCustomButtonEdit, TEdit)
    explicit TqelCustomButtonEdit(TComponent* owner);

    bool GetButtonVisible() const { return FButtonVisible; }
    void SetButtonVisible(bool v);
    bool GetButtonDisabled() const { return FButtonDisabled; }
    void SetButtonDisabled(bool v);
    TqelAutoClicks GetAutoClick() const { return FAutoClick; }
    void SetAutoClick(TqelAutoClicks v) { FAutoClick = v; }
    int ButtonWidth() const { return FButtonWidth; }
    // The button's strip in client coordinates (empty when the button is hidden).
    TRect ButtonRect() const;
    bool ButtonPressed() const { return FPressed; }
    bool Tracking() const { return FTracking; }

    void Dispatch(TMessage& message) override;
    QEL_EVENT(TNotifyEvent, OnButtonClick)

protected:
    // Called while painting, with the control canvas on the paint device context and the button
    // excluded from clipping; for descendants.
    virtual void PaintContent() {}
    // Calls OnButtonClick.
    virtual void ButtonClick();
    // Narrows the formatting rectangle: the button's width off the right edge, and with a single
    // border the left edge moved out by one pixel (two without the 3-D look), never into the border.
    virtual void AdjustEditRect(TRect& rect);

    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Resize() override;
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    // The formatting rectangle read back, adjusted and set again (after creation and every resize).
    void UpdateEditRect();
    // The area inside the border, where the button and the text live.
    TRect InnerRect() const;
    void SetPressed(bool v);
    void StopTracking();

    int FButtonWidth = 16;
    bool FButtonVisible = true;
    bool FButtonDisabled = false;
    TqelAutoClicks FAutoClick;
    bool FPressed = false;
    bool FTracking = false;
    bool FJustEntered = false;
    bool FSuppressClick = false;
};

// Publishes ButtonDisabled and ButtonVisible (for the published descendants).
template <typename C>
void PublishButtonEditButton(C& c) {
    c.Property("ButtonDisabled", &TqelCustomButtonEdit::GetButtonDisabled,
               &TqelCustomButtonEdit::SetButtonDisabled)
        .Default(false);
    c.Property("ButtonVisible", &TqelCustomButtonEdit::GetButtonVisible,
               &TqelCustomButtonEdit::SetButtonVisible)
        .Default(true);
}

class TqelButtonEdit : public TqelCustomButtonEdit {
    QEL_CLASS(TqelButtonEdit, TqelCustomButtonEdit)
    using TqelCustomButtonEdit::TqelCustomButtonEdit;
};

} // namespace qel
