#pragma once
// Numeric edits with a pair of repeating arrow buttons at their right edge.
//
//   auto* count = new TqelSpinEdit(form);
//   count->SetParent(form);
//   count->SetMinValue(0);
//   count->SetMaxValue(20);
//   count->SetIncrement(2);
//   count->SetValue(19);   // "19"; the up arrow (or the Up key) gives 20, and 20 again
//   int n = count->GetValue();
//
// TqelTimerSpeedButton is a speed button that repeats its click while held (after 400 ms, then every
// 100 ms while the pointer stays on it); TqelSpinButton stacks two of them and reports OnUpClick and
// OnDownClick with itself as the sender; TqelSpinEdit keeps an integer within MinValue..MaxValue.
#include <cstdint>

#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"

namespace qel {

QEL_ENUM(TqelTimerButtonStateItem, tmbFocusFrame, tmbRepeat)
using TqelTimerButtonState = Set<TqelTimerButtonStateItem>;

// Intervals of the arrow repeat: the first step after the press, then every further one.
inline constexpr unsigned kSpinRepeatDelay = 400;
inline constexpr unsigned kSpinRepeatInterval = 100;

class TqelTimerSpeedButton : public TSpeedButton {
    QEL_CLASS(TqelTimerSpeedButton, TSpeedButton)
    explicit TqelTimerSpeedButton(TComponent* owner);
    ~TqelTimerSpeedButton() override;

    TqelTimerButtonState GetTimerButtonState() const { return FTimerButtonState; }
    void SetTimerButtonState(TqelTimerButtonState value) { FTimerButtonState = value; }
    // The repeat timer (null until the first press with tmbRepeat).
    TTimer* AutoRepeatTimer() const { return FAutoRepeatTimer; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void RepeatTick(TObject* sender);

    TTimer* FAutoRepeatTimer = nullptr;
    TqelTimerButtonState FTimerButtonState;
};

class TqelSpinButton : public TWinControl {
    QEL_CLASS(TqelSpinButton, TWinControl)
    explicit TqelSpinButton(TComponent* owner);

    TBitmap* GetUpGlyph() const { return FUpButtonPart->GetGlyph(); }
    // Null loads the built-in arrow ("qelSpinUp"); any other bitmap is copied.
    void SetUpGlyph(TBitmap* value);
    TBitmap* GetDownGlyph() const { return FDownButtonPart->GetGlyph(); }
    void SetDownGlyph(TBitmap* value);
    int GetUpNumGlyphs() const { return FUpButtonPart->GetNumGlyphs(); }
    void SetUpNumGlyphs(int value) { FUpButtonPart->SetNumGlyphs(value); }
    int GetDownNumGlyphs() const { return FDownButtonPart->GetNumGlyphs(); }
    void SetDownNumGlyphs(int value) { FDownButtonPart->SetNumGlyphs(value); }
    TWinControl* GetFocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* value);

    TqelTimerSpeedButton* UpButton() const { return FUpButtonPart; }
    TqelTimerSpeedButton* DownButton() const { return FDownButtonPart; }
    TqelTimerSpeedButton* ActiveButton() const { return FActiveButtonPart; }
    // Glyphs are stored only when they are not the built-in arrows.
    bool IsUpGlyphStored() const { return FUpGlyphCustom; }
    bool IsDownGlyphStored() const { return FDownGlyphCustom; }

    void SetBounds(int left, int top, int width, int height) override;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TNotifyEvent, OnUpClick)
    QEL_EVENT(TNotifyEvent, OnDownClick)

protected:
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    // Places both arrows for a size of width x height, the width raised to at least 15.
    void PlaceArrows(int& width, int& height);
    void SetActiveButton(TqelTimerSpeedButton* button);
    void BtnClick(TObject* sender);
    void BtnMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
    void FocusChanged(bool focused);
    void SetGlyph(TqelTimerSpeedButton* part, TBitmap* value, const char* resource, bool& custom);

    TqelTimerSpeedButton* FUpButtonPart = nullptr;
    TqelTimerSpeedButton* FDownButtonPart = nullptr;
    TqelTimerSpeedButton* FActiveButtonPart = nullptr;
    TWinControl* FFocusControl = nullptr;
    bool FUpGlyphCustom = false;
    bool FDownGlyphCustom = false;
};

class TqelSpinEdit : public TCustomEdit {
    QEL_CLASS(TqelSpinEdit, TCustomEdit)
    explicit TqelSpinEdit(TComponent* owner);
    ~TqelSpinEdit() override;

    int GetMinValue() const { return FMinValue; }
    void SetMinValue(int value) { FMinValue = value; }
    int GetMaxValue() const { return FMaxValue; }
    void SetMaxValue(int value) { FMaxValue = value; }
    int GetIncrement() const { return FIncrement; }
    void SetIncrement(int value) { FIncrement = value; }
    bool GetEditorEnabled() const { return FEditorEnabled; }
    void SetEditorEnabled(bool value) { FEditorEnabled = value; }
    // The text as a decimal integer; MinValue when it is not one.
    int GetValue() const;
    // Writes the clamped value as the text.
    void SetValue(int value);
    // MinValue = MaxValue: no bound; else below MinValue gives MinValue, then above MaxValue MaxValue.
    int ClampValue(int value) const;

    TqelSpinButton* SpinButton() const { return FSpinButton; }
    // The smallest height that shows a line of the edit's font.
    int MinHeight();

    // The character filter of typing.
    virtual bool AcceptsKey(char key);
    virtual void StepUp();
    virtual void StepDown();

    void GetChildren(const TGetChildProc& proc, TComponent* root) override {}
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    bool CanAutoSize(int& newWidth, int& newHeight) override;
    // Keeps the text clear of the arrows.
    void SetEditRect();
    // Places the arrows inside the right edge (after a size that needs no minimum-height change).
    void PlaceButton();
    // Value +/- Increment without overflow.
    void Step(int direction);
    void UpClick(TObject* sender);
    void DownClick(TObject* sender);
    // The border the edit paints inside its client area.
    int BorderInset() const;

    TqelSpinButton* FSpinButton = nullptr;
    int FMinValue = 0;
    int FMaxValue = 0;
    int FIncrement = 1;
    bool FEditorEnabled = true;
};

} // namespace qel
