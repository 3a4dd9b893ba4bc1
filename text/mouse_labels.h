#pragma once
// Labels that answer the mouse: an underline, a colour or a coloured outline while the pointer is over
// them or a button is pressed on them (the pressed look wins), with sounds from a sound list; and the
// web and mail links built on them, which open their address when clicked.
//
//   auto* link = new TqelURLLabel(form);
//   link->SetParent(form);
//   link->SetCaption("Visit us");
//   link->SetURL("https://example.org");      // a click opens it in the registered browser
#include <memory>

#include "platform/controls/stdctrls.h"
#include "resources/show_window.h"
#include "resources/wave_sound.h"
#include "text/links.h"

namespace qel {

QEL_ENUM(TqelLabelMouseEffect, qlmUnderline, qlmColor, qlmColorShadow, qlmSound)
using TqelLabelMouseEffects = Set<TqelLabelMouseEffect>;

class TqelCustomMouseLabel : public TCustomLabel {
    QEL_CLASS(TqelCustomMouseLabel, TCustomLabel)
    explicit TqelCustomMouseLabel(TComponent* owner);

    TqelLabelMouseEffects GetMouseOverEffects() const { return FMouseOverEffects; }
    // qlmColor and qlmColorShadow exclude each other: the one the new set adds wins.
    void SetMouseOverEffects(TqelLabelMouseEffects value);
    TqelLabelMouseEffects GetMouseDownEffects() const { return FMouseDownEffects; }
    void SetMouseDownEffects(TqelLabelMouseEffects value);
    TColor GetMouseOverColor() const { return FMouseOverColor; }
    void SetMouseOverColor(TColor value);
    TColor GetMouseDownColor() const { return FMouseDownColor; }
    void SetMouseDownColor(TColor value);
    TqelCustomWaveList* GetSoundList() const { return FSoundList; }
    void SetSoundList(TqelCustomWaveList* value);
    int GetSoundOver() const { return FSoundOver; }
    void SetSoundOver(int value) { FSoundOver = value; }
    int GetSoundDown() const { return FSoundDown; }
    void SetSoundDown(int value) { FSoundDown = value; }

    bool IsMouseOver() const { return FOver; }
    bool IsMousePressed() const { return FPressed; }

    // The set after a change from `old` to `value`, colour and outline kept exclusive.
    static TqelLabelMouseEffects ExclusiveEffects(TqelLabelMouseEffects old, TqelLabelMouseEffects value);

    void Dispatch(TMessage& message) override;

protected:
    void DoDrawText(TRect& rect, unsigned flags) override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // The label's own drag ended (dropped anywhere): the over state follows the pointer again.
    void DoEndDrag(TObject* target, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;

    TqelLabelMouseEffects FMouseOverEffects{qlmUnderline, qlmSound};
    TqelLabelMouseEffects FMouseDownEffects{qlmUnderline, qlmSound};
    TColor FMouseOverColor = clYellow;
    TColor FMouseDownColor = clAqua;

private:
    void Play(int index, TqelLabelMouseEffects effects);
    // Sets the over state from the pointer's place, as a pointer entering or leaving would.
    void SyncOver();

    TqelCustomWaveList* FSoundList = nullptr;
    int FSoundOver = 0;
    int FSoundDown = 0;
    bool FOver = false;
    bool FPressed = false;
};

class TqelMouseLabel : public TqelCustomMouseLabel {
    QEL_CLASS(TqelMouseLabel, TqelCustomMouseLabel)
    using TqelCustomMouseLabel::TqelCustomMouseLabel;
};

class TqelURLLabel : public TqelMouseLabel {
    QEL_CLASS(TqelURLLabel, TqelMouseLabel)
    explicit TqelURLLabel(TComponent* owner);

    const std::string& GetURL() const { return FURL; }
    void SetURL(const std::string& value);
    TqelShowWindowStyle GetShowBrowser() const { return FShowBrowser; }
    void SetShowBrowser(TqelShowWindowStyle value) { FShowBrowser = value; }

    // The click handlers, then the address in the registered browser.
    void Click() override;

private:
    std::string FURL;
    TqelShowWindowStyle FShowBrowser = qswShowMaximized;
};

class TqelMailToLabel : public TqelMouseLabel {
    QEL_CLASS(TqelMailToLabel, TqelMouseLabel)
    explicit TqelMailToLabel(TComponent* owner);
    ~TqelMailToLabel() override;

    TqelMail* GetMail() const { return FMail.get(); }
    void SetMail(TqelMail* value) { FMail->Assign(value); }
    TqelShowWindowStyle GetShowWindow() const { return FShowWindow; }
    void SetShowWindow(TqelShowWindowStyle value) { FShowWindow = value; }

    // The click handlers, then the mail in the registered mail program.
    void Click() override;

private:
    void MailChanged(TObject* sender);
    std::unique_ptr<TqelMail> FMail;
    TqelShowWindowStyle FShowWindow = qswShowMaximized;
};

// A label whose caption is its lines' text without the trailing line breaks.
class TqelMultilineLabel : public TCustomLabel {
    QEL_CLASS(TqelMultilineLabel, TCustomLabel)
    explicit TqelMultilineLabel(TComponent* owner);
    ~TqelMultilineLabel() override;

    TStrings* GetLines() const { return FLines.get(); }
    void SetLines(TStrings* value) { FLines->Assign(value); }

protected:
    void Resize() override;

private:
    void LinesChanged(TObject* sender);
    std::unique_ptr<TStringList> FLines;
};

} // namespace qel
