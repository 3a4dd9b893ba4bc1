/*
 * Runs the Effects Image page and its full-screen copy, each driving a TqelSlideShow over its own
 * effects image. A step loads the other picture, and the image's effect-end event takes the next
 * step while the show runs; the Stepping flag makes that handler ignore an end raised during a
 * load. The page starts from a one-shot timer, stops when hidden, and mirrors the image's settings
 * in spin edits under FGuard. The full-screen form starts from a message it posts to itself, stops
 * on any key or click, and frees itself when closed.
 */
#include "shell/demo412.h"

#include <algorithm>

#include "effects/transition_effects.h"
#include "foundation/graphics_helpers.h"
#include "platform/core/filer.h"
#include "shell/image_effect_chooser.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo412, [](auto& c) {
    c.Method("tmrStartTimer", &TfrmDemo412::tmrStartTimer);
    c.Method("qelEffectsImage1EffectEnd", &TfrmDemo412::qelEffectsImage1EffectEnd);
    c.Method("btnPauseClick", &TfrmDemo412::btnPauseClick);
    c.Method("btnEffectsEditorClick", &TfrmDemo412::btnEffectsEditorClick);
    c.Method("btnFullScreenClick", &TfrmDemo412::btnFullScreenClick);
    c.Method("speEffectPauseChange", &TfrmDemo412::speEffectPauseChange);
    c.Method("speEffectSpeedChange", &TfrmDemo412::speEffectSpeedChange);
    c.Method("speEffectSizeChange", &TfrmDemo412::speEffectSizeChange);
    c.Method("chk16ColorClick", &TfrmDemo412::chk16ColorClick);
})

QEL_IMPLEMENT_CLASS(TfrmDemo412a, [](auto& c) {
    c.Method("imgScreenEffectEnd", &TfrmDemo412a::imgScreenEffectEnd);
    c.Method("imgScreenMouseDown", &TfrmDemo412a::imgScreenMouseDown);
    c.Method("FormKeyDown", &TfrmDemo412a::FormKeyDown);
    c.Method("FormClose", &TfrmDemo412a::FormClose);
})

TqelTransitionEffect NextSequenceEffect(TqelTransitionEffect effect) {
    const int next = static_cast<int>(effect) + 1;
    // Example: for qtfSelectionSequence, next exceeds it and wraps to ordinal 0. A negative
    // ordinal wraps there too.
    return static_cast<TqelTransitionEffect>(next > qtfSelectionSequence || next < 0 ? 0 : next);
}

// ---- the slide show ------------------------------------------------------------------------------

int TqelSlideShow::NextPicture() const {
    // FSecondNext picks the second picture. The low-colour flag only chooses which pair of
    // resource ids is used.
    if (FLowColor) return FSecondNext ? kSlidePicture16Color2 : kSlidePicture16Color1;
    return FSecondNext ? kSlidePicture2 : kSlidePicture1;
}

void TqelSlideShow::Show(int id) {
    // Loading either first picture makes the second one next. Example: Show(kSlidePicture2) clears
    // FSecondNext, so the next step loads picture 1.
    FSecondNext = id == kSlidePicture1 || id == kSlidePicture16Color1;
    // The previous value is restored rather than cleared, so a Show nested inside another load
    // leaves Stepping set for the outer one.
    const bool wasStepping = FStepping;
    FStepping = true;
    try {
        FImage->LoadFromResourceID(id);
    } catch (...) {
        FStepping = wasStepping;
        throw;
    }
    FStepping = wasStepping;
}

void TqelSlideShow::Next() {
    Show(NextPicture());
}

// ---- the page ------------------------------------------------------------------------------------

TfrmDemo412::~TfrmDemo412() {
    // Clears Running so that no effect end arriving during teardown takes another step.
    if (FShow) FShow->SetRunning(false);
}

void TfrmDemo412::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelEffectsImage1 = dynamic_cast<TqelEffectsImage*>(FindComponent("qelEffectsImage1"));
    lblEffectName = dynamic_cast<TLabel*>(FindComponent("lblEffectName"));
    btnPause = dynamic_cast<TSpeedButton*>(FindComponent("btnPause"));
    btnEffectsEditor = dynamic_cast<TButton*>(FindComponent("btnEffectsEditor"));
    btnFullScreen = dynamic_cast<TButton*>(FindComponent("btnFullScreen"));
    memEffectNames = dynamic_cast<TMemo*>(FindComponent("memEffectNames"));
    chkSequence = dynamic_cast<TCheckBox*>(FindComponent("chkSequence"));
    speEffectPause = dynamic_cast<TqelSpinEdit*>(FindComponent("speEffectPause"));
    speEffectSpeed = dynamic_cast<TqelSpinEdit*>(FindComponent("speEffectSpeed"));
    speEffectSize = dynamic_cast<TqelSpinEdit*>(FindComponent("speEffectSize"));
    chk16Color = dynamic_cast<TCheckBox*>(FindComponent("chk16Color"));
    tmrStart = dynamic_cast<TTimer*>(FindComponent("tmrStart"));
    // FShow exists only when the image was found, and every user checks it.
    if (qelEffectsImage1) FShow = std::make_unique<TqelSlideShow>(qelEffectsImage1);
    // The names of the effects in ordinal order, one a line, as the label shows them.
    if (memEffectNames && memEffectNames->GetLines()->Count() == 0) {
        TStrings* lines = memEffectNames->GetLines();
        lines->BeginUpdate();
        for (int i = 0; i < qelEffectCount; ++i) lines->Add(EffectDisplayName(i));
        lines->EndUpdate();
    }
}

void TfrmDemo412::DoCreate() {
    if (qelEffectsImage1 && FShow) {
        qelEffectsImage1->SetEffectPause(1000);
        FShow->SetLowColor(IsLowColorScreen());
        // With no effect, the first picture below appears at once. Loading picture 2 makes the
        // first step load picture 1.
        qelEffectsImage1->SetEffect(qtfNone);
        // The first picture appears at once; the show starts when the timer fires.
        FShow->Show(FShow->LowColor() ? kSlidePicture16Color2 : kSlidePicture2);
        if (chk16Color) {
            // The guard keeps the check box's click handler from writing the value straight back.
            FGuard = true;
            chk16Color->SetChecked(FShow->LowColor());
            FGuard = false;
        }
        ShowSettings();
    }
    // The base DoCreate runs after the image is set up.
    TfrmSub::DoCreate();
}

void TfrmDemo412::DoHide() {
    // Stops the show before the base hide, so no further steps run while the page is hidden.
    StartShow(false);
    TfrmSub::DoHide();
}

std::string TfrmDemo412::EffectName(int effect) const {
    if (memEffectNames && effect >= 0 && effect < memEffectNames->GetLines()->Count())
        return memEffectNames->GetLines()->Get(effect);
    // Falls back to the built-in name when the memo is missing or the index is outside its lines,
    // e.g. -1.
    return EffectDisplayName(effect);
}

void TfrmDemo412::ShowSettings() {
    if (!qelEffectsImage1) return;
    // The guard keeps each SetValue's change handler from writing the value back into the image.
    FGuard = true;
    if (speEffectPause) speEffectPause->SetValue(qelEffectsImage1->GetEffectPause());
    if (speEffectSpeed) speEffectSpeed->SetValue(qelEffectsImage1->GetEffectSpeed());
    if (speEffectSize) speEffectSize->SetValue(qelEffectsImage1->GetEffectSize());
    FGuard = false;
}

void TfrmDemo412::StartShow(bool run) {
    // A call that matches the current state does nothing, so starting twice never takes two steps.
    if (!FShow || run == FShow->Running()) return;
    // Pause blocks only starting; stopping always goes through.
    if (run && btnPause && btnPause->GetDown()) return;
    FShow->SetRunning(run);
    // Only the first step is taken here; effect ends drive the rest.
    if (run) Step();
}

void TfrmDemo412::Step() {
    if (!FShow || !qelEffectsImage1) return;
    if (chkSequence && chkSequence->GetChecked()) {
        // In sequence mode the effect advances before the load, so the new picture is revealed
        // with the next effect.
        qelEffectsImage1->SetEffect(NextSequenceEffect(qelEffectsImage1->GetEffect()));
        if (lblEffectName) lblEffectName->SetCaption("Effect: " + EffectName(qelEffectsImage1->GetEffect()));
    }
    try {
        // Only std::exception is caught; anything else passes on with the show still marked
        // running.
        FShow->Next();
    } catch (const std::exception& e) {
        // A picture that cannot be loaded ends the show instead of failing at every step.
        FShow->SetRunning(false);
        if (lblEffectName) lblEffectName->SetCaption(e.what());
    }
}

void TfrmDemo412::tmrStartTimer(TObject*) {
    // Disabling the timer makes it fire once.
    if (tmrStart) tmrStart->SetEnabled(false);
    // With sequence mode on, the first Step wraps this to ordinal 0, so the sequence starts from
    // the first effect.
    if (qelEffectsImage1) qelEffectsImage1->SetEffect(qtfSelectionSequence);
    // A page already hidden again (it is on its way out) does not start a show.
    if (Showing()) StartShow(true);
}

void TfrmDemo412::qelEffectsImage1EffectEnd(TObject*) {
    // Steps only while running and not inside a load.
    if (FShow && FShow->Running() && !FShow->Stepping()) Step();
}

void TfrmDemo412::btnPauseClick(TObject*) {
    // Pause down stops the show, letting the running effect finish; Pause up restarts it at once.
    StartShow(!(btnPause && btnPause->GetDown()));
}

void TfrmDemo412::btnEffectsEditorClick(TObject*) {
    if (!qelEffectsImage1) return;
    // Stopped while the chooser is open. Unchecking the sequence afterwards keeps the chosen
    // effect from being replaced at the next step.
    StartShow(false);
    if (ChooseImageEffect(qelEffectsImage1)) {
        if (chkSequence) chkSequence->SetChecked(false);
        if (lblEffectName) lblEffectName->SetCaption("Effect: " + EffectName(qelEffectsImage1->GetEffect()));
        FGuard = true;
        if (speEffectSize) speEffectSize->SetValue(qelEffectsImage1->GetEffectSize());
        if (speEffectSpeed) speEffectSpeed->SetValue(qelEffectsImage1->GetEffectSpeed());
        FGuard = false;
    }
    // Restarts whether or not an effect was chosen, unless Pause is down.
    StartShow(true);
}

void TfrmDemo412::btnFullScreenClick(TObject*) {
    auto* screen = CreateComponent<TfrmDemo412a>(this);
    // Passed after creation; SetLowColor forwards the value to a show that streaming already
    // built.
    screen->SetLowColor(LowColorPictures());
    screen->Show();
}

void TfrmDemo412::speEffectPauseChange(TObject*) {
    if (FGuard || !qelEffectsImage1 || !speEffectPause) return;
    // Clamped to 0..0xFFFF so the uint16_t cast cannot wrap.
    qelEffectsImage1->SetEffectPause(
        static_cast<uint16_t>(std::clamp(speEffectPause->GetValue(), 0, 0xFFFF)));
}

void TfrmDemo412::speEffectSpeedChange(TObject*) {
    if (FGuard || !qelEffectsImage1 || !speEffectSpeed) return;
    qelEffectsImage1->SetEffectSpeed(
        static_cast<uint16_t>(std::clamp(speEffectSpeed->GetValue(), 0, 0xFFFF)));
}

void TfrmDemo412::speEffectSizeChange(TObject*) {
    if (FGuard || !qelEffectsImage1 || !speEffectSize) return;
    // The effect size never goes below 1.
    qelEffectsImage1->SetEffectSize(std::max(1, speEffectSize->GetValue()));
}

void TfrmDemo412::chk16ColorClick(TObject*) {
    if (FGuard || !FShow || !chk16Color) return;
    // Takes effect at the next step, when NextPicture picks the pair.
    FShow->SetLowColor(chk16Color->GetChecked());
}

// ---- the full-screen show ------------------------------------------------------------------------

TfrmDemo412a::~TfrmDemo412a() {
    if (FShow) FShow->SetRunning(false);
}

void TfrmDemo412a::AfterStreaming() {
    TForm::AfterStreaming();
    imgScreen = dynamic_cast<TqelEffectsImage*>(FindComponent("imgScreen"));
    if (imgScreen) {
        FShow = std::make_unique<TqelSlideShow>(imgScreen);
        // Applies a colour choice made before the show existed.
        FShow->SetLowColor(FLowColor);
    }
}

void TfrmDemo412a::SetLowColor(bool value) {
    FLowColor = value;
    if (FShow) FShow->SetLowColor(value);
}

void TfrmDemo412a::StartShow(bool run) {
    // Unlike the page, this has no Pause check, and a failed first load stops the show and
    // rethrows.
    if (!FShow || run == FShow->Running()) return;
    FShow->SetRunning(run);
    if (!run) return;
    try {
        FShow->Next();
    } catch (const std::exception&) {
        FShow->SetRunning(false);
        throw;
    }
}

void TfrmDemo412a::Activate() {
    TForm::Activate();
    // The show starts once the messages queued before it (the form's own painting among them) have
    // been handled. A posted message rather than a nested message loop: a key pressed meanwhile may
    // close and free the form, and then the message goes nowhere.
    if (!Running() && HandleAllocated()) PostMessage(Handle(), WM_DEMO412A_START, 0, 0);
}

void TfrmDemo412a::Dispatch(TMessage& message) {
    if (message.Msg == WM_DEMO412A_START) {
        // A form hidden before the message arrives does not start. An already running show ignores
        // a second start.
        if (GetVisible()) StartShow(true);
        return;
    }
    // Every other message goes to the base form.
    TForm::Dispatch(message);
}

void TfrmDemo412a::DoHide() {
    StartShow(false);
    TForm::DoHide();
}

void TfrmDemo412a::imgScreenEffectEnd(TObject*) {
    // Steps without changing the effect, so the image keeps its current effect.
    if (FShow && FShow->Running() && !FShow->Stepping()) FShow->Next();
}

void TfrmDemo412a::imgScreenMouseDown(TObject*, TMouseButton, TShiftState, int, int) {
    StartShow(false);
    Close();
}

void TfrmDemo412a::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
    StartShow(false);
    // Zeroing Key consumes the keystroke before closing.
    Key = 0;
    Close();
}

void TfrmDemo412a::FormClose(TObject*, TCloseAction& Action) {
    StartShow(false);
    // caFree has the form freed on close; the show is stopped first.
    Action = caFree;
}

} // namespace qel
