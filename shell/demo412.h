#pragma once
// The "Effects Image" page: a slide show of two pictures revealed one after the other with the
// transition effects, the effect chooser, and a full-screen show.
//
// The show runs while the form is "running": each end of an effect loads the next picture, which
// composes and plays the next effect. "Pause" lets the effect in progress finish and starts no other.
#include "buttons/spin.h"
#include "effects/effects_image.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "shell/demo_forms.h"

namespace qel {

// The slide-show pictures the build paints: 256-colour ones and their 16-colour versions.
enum : int {
    kSlidePicture1 = 101,
    kSlidePicture2 = 103,
    kSlidePicture16Color1 = 201,
    kSlidePicture16Color2 = 203,
};

// The next effect of a sequence: one ordinal on, after the last one back to the first.
TqelTransitionEffect NextSequenceEffect(TqelTransitionEffect effect);

// Alternates the two pictures of a slide show in an effects image (shared by the page and the full
// screen show). Each step loads the picture that is not shown.
class TqelSlideShow {
public:
    explicit TqelSlideShow(TqelCustomEffectsImage* image) : FImage(image) {}
    bool Running() const { return FRunning; }
    void SetRunning(bool value) { FRunning = value; }
    bool LowColor() const { return FLowColor; }
    void SetLowColor(bool value) { FLowColor = value; }
    // Set while a step loads a picture: the end notification of an effect that the new picture
    // cuts short must not start yet another step.
    bool Stepping() const { return FStepping; }
    // The picture the next step loads.
    int NextPicture() const;
    // Loads the picture `id` now (the next one alternates from it).
    void Show(int id);
    // Loads the next picture.
    void Next();

private:
    TqelCustomEffectsImage* FImage;
    bool FRunning = false;
    bool FLowColor = false;
    bool FSecondNext = false;
    bool FStepping = false;
};

class TfrmDemo412 : public TfrmSub {
    QEL_CLASS(TfrmDemo412, TfrmSub)
    using TfrmSub::TfrmSub;
    ~TfrmDemo412() override;

    TqelEffectsImage* qelEffectsImage1 = nullptr;
    TLabel* lblEffectName = nullptr;
    TSpeedButton* btnPause = nullptr;
    TButton* btnEffectsEditor = nullptr;
    TButton* btnFullScreen = nullptr;
    TMemo* memEffectNames = nullptr;
    TCheckBox* chkSequence = nullptr;
    TqelSpinEdit* speEffectPause = nullptr;
    TqelSpinEdit* speEffectSpeed = nullptr;
    TqelSpinEdit* speEffectSize = nullptr;
    TCheckBox* chk16Color = nullptr;
    TTimer* tmrStart = nullptr;

    // Starts (true) or stops the show; starting takes a step at once. Nothing while "Pause" is down.
    void StartShow(bool run);
    bool Running() const { return FShow && FShow->Running(); }
    bool LowColorPictures() const { return FShow && FShow->LowColor(); }
    // The name of an effect as the page shows it.
    std::string EffectName(int effect) const;

    void tmrStartTimer(TObject* Sender);
    void qelEffectsImage1EffectEnd(TObject* Sender);
    void btnPauseClick(TObject* Sender);
    void btnEffectsEditorClick(TObject* Sender);
    void btnFullScreenClick(TObject* Sender);
    void speEffectPauseChange(TObject* Sender);
    void speEffectSpeedChange(TObject* Sender);
    void speEffectSizeChange(TObject* Sender);
    void chk16ColorClick(TObject* Sender);

protected:
    void AfterStreaming() override;
    void DoCreate() override;
    void DoHide() override;

private:
    void Step();
    // Shows the image's speed, size and pause in the spin edits without writing them back.
    void ShowSettings();
    std::unique_ptr<TqelSlideShow> FShow;
    // Set while the spin edits are loaded from the image.
    bool FGuard = false;
};

// Posted by the full-screen show to itself when it is activated: start once pending messages are done.
inline constexpr UINT WM_DEMO412A_START = WM_APP + 0x412;

// The full-screen show: a borderless maximised form filled by an effects image. Any key or a press
// on the picture ends it; the form frees itself when it closes.
class TfrmDemo412a : public TForm {
    QEL_CLASS(TfrmDemo412a, TForm)
    using TForm::TForm;
    ~TfrmDemo412a() override;

    TqelEffectsImage* imgScreen = nullptr;

    void SetLowColor(bool value);
    bool Running() const { return FShow && FShow->Running(); }
    void StartShow(bool run);

    void imgScreenEffectEnd(TObject* Sender);
    void imgScreenMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Dispatch(TMessage& message) override;

protected:
    void AfterStreaming() override;
    void Activate() override;
    void DoHide() override;

private:
    std::unique_ptr<TqelSlideShow> FShow;
    bool FLowColor = false;
};

} // namespace qel
