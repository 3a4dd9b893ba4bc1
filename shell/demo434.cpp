/*
 * Chooses the effects image's transition before each scroll of the table. After streaming, the
 * page finds its components and opens the table only when the session holds its database. With
 * Sequence checked, each scroll steps to the next sequence effect and names it in the label;
 * otherwise a dissolve is set once. After ChooseImageEffect succeeds, the editor button copies the
 * image's size and speed into the spin edits, whose change handlers otherwise write those values
 * to the image.
 */
#include "shell/demo434.h"

#include "effects/transition_effects.h"
#include "platform/engine/session.h"
#include "shell/demo412.h"
#include "shell/image_effect_chooser.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo434, [](auto& c) {
    c.Method("tblBiolifeBeforeScroll", &TfrmDemo434::tblBiolifeBeforeScroll);
    c.Method("speEffectSpeedChange", &TfrmDemo434::speEffectSpeedChange);
    c.Method("speEffectSizeChange", &TfrmDemo434::speEffectSizeChange);
    c.Method("btnEffectsEditorClick", &TfrmDemo434::btnEffectsEditorClick);
})

std::string TfrmDemo434::EffectName(int effect) {
    // The page's own list of names spells entry 29 this way.
    return effect == qtfShapeStarBurst ? "Shape StarBust" : EffectDisplayName(effect);
}

void TfrmDemo434::AfterStreaming() {
    TfrmSub::AfterStreaming();
    tblBiolife = dynamic_cast<TTable*>(FindComponent("tblBiolife"));
    dsBiolife = dynamic_cast<TDataSource*>(FindComponent("dsBiolife"));
    qelDBEffectsImage1 = dynamic_cast<TqelDBEffectsImage*>(FindComponent("qelDBEffectsImage1"));
    qelDBSuperNav1 = dynamic_cast<TqelDBSuperNav*>(FindComponent("qelDBSuperNav1"));
    chkSequence = dynamic_cast<TCheckBox*>(FindComponent("chkSequence"));
    lblEffectName = dynamic_cast<TLabel*>(FindComponent("lblEffectName"));
    speEffectSpeed = dynamic_cast<TqelSpinEdit*>(FindComponent("speEffectSpeed"));
    speEffectSize = dynamic_cast<TqelSpinEdit*>(FindComponent("speEffectSize"));
    btnEffectsEditor = dynamic_cast<TButton*>(FindComponent("btnEffectsEditor"));
    // The table opens with the page when the main window's demonstration database exists; without
    // it (a page made on its own) the page shows no pictures rather than making a database up.
    TSession* session = Sessions().FindSession(tblBiolife ? tblBiolife->GetSessionName() : std::string());
    if (tblBiolife && session && session->FindDatabase(tblBiolife->GetDatabaseName())) {
        try {
            tblBiolife->Open();
        } catch (const std::exception& e) {
            if (lblEffectName) lblEffectName->SetCaption(e.what());
        }
    }
}

void TfrmDemo434::tblBiolifeBeforeScroll(TDataSet*) {
    if (!qelDBEffectsImage1) return;
    if (chkSequence && chkSequence->GetChecked()) {
        // The first sequenced scroll seeds the effect with qtfSelectionSequence so that
        // NextSequenceEffect starts from it. Later scrolls step on from whatever effect the image
        // holds.
        if (!FSequenceStarted) {
            FSequenceStarted = true;
            qelDBEffectsImage1->SetEffect(qtfSelectionSequence);
        }
        qelDBEffectsImage1->SetEffect(NextSequenceEffect(qelDBEffectsImage1->GetEffect()));
        if (lblEffectName)
            lblEffectName->SetCaption("Effect: " + EffectName(qelDBEffectsImage1->GetEffect()));
    } else if (!FDissolveSet) {
        // The dissolve is set once only. After it, or after the editor has chosen an effect,
        // unchecked scrolls leave the effect alone.
        FDissolveSet = true;
        qelDBEffectsImage1->SetEffect(qtfDissolve);
    }
}

void TfrmDemo434::btnEffectsEditorClick(TObject*) {
    if (!qelDBEffectsImage1 || !ChooseImageEffect(qelDBEffectsImage1)) return;
    // Unchecking Sequence keeps later scrolls from replacing the chosen effect with the next
    // sequence effect.
    if (chkSequence) chkSequence->SetChecked(false);
    // The chosen effect stays: the dissolve that an untouched page starts with no longer applies.
    FDissolveSet = true;
    if (lblEffectName) lblEffectName->SetCaption("Effect: " + EffectName(qelDBEffectsImage1->GetEffect()));
    // FGuard stops the two change handlers from writing the loaded values straight back to the
    // image while the spin edits are set.
    FGuard = true;
    if (speEffectSize) speEffectSize->SetValue(qelDBEffectsImage1->GetEffectSize());
    if (speEffectSpeed) speEffectSpeed->SetValue(qelDBEffectsImage1->GetEffectSpeed());
    FGuard = false;
}

void TfrmDemo434::speEffectSpeedChange(TObject*) {
    if (FGuard) return;
    if (qelDBEffectsImage1 && speEffectSpeed)
        qelDBEffectsImage1->SetEffectSpeed(static_cast<uint16_t>(speEffectSpeed->GetValue()));
}

void TfrmDemo434::speEffectSizeChange(TObject*) {
    if (FGuard) return;
    // A size below 1 is raised to 1 before it reaches the image, while the speed above is only
    // cast to 16 bits.
    if (qelDBEffectsImage1 && speEffectSize)
        qelDBEffectsImage1->SetEffectSize(std::max(1, speEffectSize->GetValue()));
}

} // namespace qel
