// The automatic view and edit forms.
#include "navigation/auto_forms.h"

#include "display/hdbgrid.h"
#include "navigation/nav_notifier.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelnfDataSourceForm)
QEL_IMPLEMENT_CLASS(TqelnfDataSourceEditGrid)
QEL_IMPLEMENT_CLASS(TqelnfDataSourceEditHGrid)

namespace {

const bool GRegistered = [] {
    GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditGrid>();
    GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditHGrid>();
    return true;
}();

TBitBtn* NewButton(TqelnfDataSourceForm* form, const char* name, TBitBtnKind kind) {
    auto* b = new TBitBtn(form);
    b->SetName(name);
    b->SetParent(form->pnlButtons);
    b->SetKind(kind);
    b->SetBounds(0, 5, 75, 25);
    b->SetVisible(false);
    return b;
}

} // namespace

// ---- the common part --------------------------------------------------------------------------------------

TqelnfDataSourceForm::TqelnfDataSourceForm(const TqelnpAutoFormArgs& args) : TqelnpAutoForm(args) {
    SetPosition(poScreenCenter);
    SetWidth(491);
    SetHeight(288);
    pnlButtons = new TPanel(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetCaption("");
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetHeight(34);
    pnlButtons->SetOnResize(TNotifyEvent([this](TObject*) { LineUpButtons(); }));
    btnHelp = NewButton(this, "btnHelp", bkHelp);
    btnClose = NewButton(this, "btnClose", bkClose);
    btnOK = NewButton(this, "btnOK", bkOK);
    btnCancel = NewButton(this, "btnCancel", bkCancel);
}

void TqelnfDataSourceForm::LineUpButtons() {
    if (!btnCancel) return; // still being built
    int right = pnlButtons->GetClientWidth() - 5;
    for (TBitBtn* b : {btnHelp, btnClose, btnCancel, btnOK}) {
        if (!b->GetVisible()) continue;
        b->SetLeft(right - b->GetWidth());
        right = b->GetLeft() - 5;
    }
}

void TqelnfDataSourceForm::ChooseButtons() {
    if (GetHelpContext() != 0) {
        btnHelp->SetHelpContext(GetHelpContext());
        btnHelp->SetVisible(true);
    }
    switch (PopupStyle()) {
    case pfsModal:
        btnOK->SetVisible(!ReadOnly());
        btnCancel->SetVisible(!ReadOnly());
        btnClose->SetVisible(ReadOnly());
        break;
    case pfsMDIChild: pnlButtons->SetVisible(false); break;
    default: btnClose->SetVisible(true); break;
    }
    LineUpButtons();
}

void TqelnfDataSourceForm::DoClose(TCloseAction& action) {
    TqelnpAutoForm::DoClose(action);
    SetActiveControl(nullptr);
    // Freed once: the release queue takes a form only once, whether the close comes from the user,
    // from Close or from the end of a modal Execute, which releases it too.
    action = caFree;
}

// ---- the grid ---------------------------------------------------------------------------------------------

TqelnfDataSourceEditGrid::TqelnfDataSourceEditGrid(const TqelnpAutoFormArgs& args)
    : TqelnfDataSourceForm(args) {
    DBGrid1 = new TDBGrid(this);
    DBGrid1->SetName("DBGrid1");
    DBGrid1->SetParent(this);
    DBGrid1->SetAlign(alClient);
    DBGrid1->GetTitleFont()->SetName("Arial");
    DBGrid1->GetTitleFont()->SetHeight(-13);
    DBGrid1->SetDataSource(DataSource());
    GetNavPanelNotifier()->ResolveActiveControl();
    DBGrid1->SetReadOnly(ReadOnly());
    ChooseButtons();
    Created();
}

int TqelnfDataSourceEditGrid::Execute(const TqelnpExecuteCallback&, void*) {
    throw Exception("Function not Supported");
}

// ---- the horizontal grid ----------------------------------------------------------------------------------

TqelnfDataSourceEditHGrid::TqelnfDataSourceEditHGrid(const TqelnpAutoFormArgs& args)
    : TqelnfDataSourceForm(args) {
    HDBGrid1 = new TqelHDBGrid(this);
    HDBGrid1->SetName("HDBGrid1");
    HDBGrid1->SetParent(this);
    HDBGrid1->SetAlign(alClient);
    HDBGrid1->SetNumCols(3);
    HDBGrid1->SetOptions(TqelHDBGridOptions{hdgEditing, hdgTitles, hdgIndicator, hdgRowResize, hdgColLines,
                                            hdgRowLines, hdgTabs, hdgConfirmDelete, hdgCancelOnExit,
                                            hdgWordWrap});
    HDBGrid1->SetDataSource(DataSource());
    GetNavPanelNotifier()->ResolveActiveControl();
    HDBGrid1->SetReadOnly(ReadOnly());
    ChooseButtons();
    Created();
}

int TqelnfDataSourceEditHGrid::Execute(const TqelnpExecuteCallback&, void*) {
    throw Exception("Function not Supported");
}

} // namespace qel
