#include "shell/demo434.h"

#include "effects/transition_effects.h"
#include "platform/engine/session.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo434, [](auto& c) {
    c.Method("tblBiolifeBeforeScroll", &TfrmDemo434::tblBiolifeBeforeScroll);
    c.Method("speEffectSpeedChange", &TfrmDemo434::speEffectSpeedChange);
    c.Method("speEffectSizeChange", &TfrmDemo434::speEffectSizeChange);
})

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
        if (!FSequenceStarted) {
            FSequenceStarted = true;
            qelDBEffectsImage1->SetEffect(qtfSelectionSequence);
        }
        int next = static_cast<int>(qelDBEffectsImage1->GetEffect()) + 1;
        if (next > qtfSelectionSequence) next = 0;
        qelDBEffectsImage1->SetEffect(static_cast<TqelTransitionEffect>(next));
        // The page's own list of names spells entry 29 this way.
        const std::string name = next == qtfShapeStarBurst ? "Shape StarBust" : EffectDisplayName(next);
        if (lblEffectName) lblEffectName->SetCaption("Effect: " + name);
    } else if (!FDissolveSet) {
        FDissolveSet = true;
        qelDBEffectsImage1->SetEffect(qtfDissolve);
    }
}

void TfrmDemo434::speEffectSpeedChange(TObject*) {
    if (qelDBEffectsImage1 && speEffectSpeed)
        qelDBEffectsImage1->SetEffectSpeed(static_cast<uint16_t>(speEffectSpeed->GetValue()));
}

void TfrmDemo434::speEffectSizeChange(TObject*) {
    if (qelDBEffectsImage1 && speEffectSize)
        qelDBEffectsImage1->SetEffectSize(std::max(1, speEffectSize->GetValue()));
}

} // namespace qel
