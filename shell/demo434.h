#pragma once
// The "DB Effects Image" page: the fish pictures of the BIOLIFE table revealed record by record with
// transition effects, a super navigator moving ten records at a time, and the effect chosen before
// every scroll (the next one in sequence, or a dissolve).
#include "buttons/spin.h"
#include "dbeffects/db_effects_image.h"
#include "display/super_nav.h"
#include "platform/controls/stdctrls.h"
#include "platform/engine/table.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo434 : public TfrmSub {
    QEL_CLASS(TfrmDemo434, TfrmSub)
    using TfrmSub::TfrmSub;

    TTable* tblBiolife = nullptr;
    TDataSource* dsBiolife = nullptr;
    TqelDBEffectsImage* qelDBEffectsImage1 = nullptr;
    TqelDBSuperNav* qelDBSuperNav1 = nullptr;
    TCheckBox* chkSequence = nullptr;
    TLabel* lblEffectName = nullptr;
    TqelSpinEdit* speEffectSpeed = nullptr;
    TqelSpinEdit* speEffectSize = nullptr;
    TButton* btnEffectsEditor = nullptr;

    // The name of an effect as the page shows it.
    static std::string EffectName(int effect);

    void tblBiolifeBeforeScroll(TDataSet* DataSet);
    void btnEffectsEditorClick(TObject* Sender);
    void speEffectSpeedChange(TObject* Sender);
    void speEffectSizeChange(TObject* Sender);

protected:
    void AfterStreaming() override;

private:
    bool FSequenceStarted = false;
    bool FDissolveSet = false;
    // Set while the spin edits are loaded from the image.
    bool FGuard = false;
};

} // namespace qel
