// The automatic view and edit forms.
#include "navigation/auto_forms.h"

#include "display/db_edit_win.h"
#include "display/hdbgrid.h"
#include "layout/split.h"
#include "navigation/nav_notifier.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelnfDataSourceForm)
QEL_IMPLEMENT_CLASS(TqelnfDataSourceEditGrid)
QEL_IMPLEMENT_CLASS(TqelnfDataSourceEditHGrid)
QEL_IMPLEMENT_CLASS(TqelnfDataSourceEditRec)
QEL_IMPLEMENT_CLASS(TqelnfDataSourceEditSplit)

namespace {

// Runs once at static initialization and registers the four form classes with the automatic form
// factory, which is what lets a registered replacement stand in for them. The flag only serves to
// run the lambda.
const bool GRegistered = [] {
    GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditGrid>();
    GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditHGrid>();
    GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditRec>();
    GetnpFormFactory()->RegisterFormClass<TqelnfDataSourceEditSplit>();
    return true;
}();

// Each button starts hidden, 75 by 25 at top 5 on the button panel. ChooseButtons makes the right
// ones visible, and LineUpButtons sets only their left edges.
TBitBtn* NewButton(TqelnfDataSourceForm* form, const char* name, TBitBtnKind kind) {
    auto* b = new TBitBtn(form);
    b->SetName(name);
    b->SetParent(form->pnlButtons);
    b->SetKind(kind);
    b->SetBounds(0, 5, 75, 25);
    b->SetVisible(false);
    return b;
}

// The record window's settings shared by the record and the split forms.
void SetUpEditWin(TqelnfDataSourceForm* form, TqelDBEditWin* win) {
    win->SetBorderStyle(bsNone);
    win->SetFieldReadOnly(TqelReadOnlyFieldOptions{rofEditReadOnly, rofEditColor});
    win->SetDataSource(form->DataSource());
    win->SetEditColor(clWindow);
    win->SetReadOnly(form->ReadOnly());
    // Its memo and graphic editors open in the style of the form.
    win->SetPopupFormStyle(form->PopupStyle());
}

} // namespace

// ---- the common part --------------------------------------------------------------------------------------

TqelnfDataSourceForm::TqelnfDataSourceForm(const TqelnpAutoFormArgs& args) : TqelnpAutoForm(args) {
    // Builds only the frame: the bottom panel and four hidden buttons. Each descendant adds its
    // data control, then calls ChooseButtons and Created.
    SetPosition(poScreenCenter);
    SetWidth(491);
    SetHeight(288);
    pnlButtons = new TPanel(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetCaption("");
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetHeight(34);
    // LineUpButtons reruns on every resize of the panel so the visible buttons stay at its right
    // edge. The handler can fire while the buttons below are still being created, which is why
    // LineUpButtons checks btnCancel, the last one made.
    pnlButtons->SetOnResize(TNotifyEvent([this](TObject*) { LineUpButtons(); }));
    btnHelp = NewButton(this, "btnHelp", bkHelp);
    btnClose = NewButton(this, "btnClose", bkClose);
    btnOK = NewButton(this, "btnOK", bkOK);
    btnCancel = NewButton(this, "btnCancel", bkCancel);
}

void TqelnfDataSourceForm::LineUpButtons() {
    if (!btnCancel) return; // still being built
    int right = pnlButtons->GetClientWidth() - 5;
    // Worked example: with a client width of 491, right starts at 486. Close alone (75 wide) goes
    // to 411. If Cancel and OK show instead, Cancel goes to 411 and OK to 331.
    for (TBitBtn* b : {btnHelp, btnClose, btnCancel, btnOK}) {
        if (!b->GetVisible()) continue;
        b->SetLeft(right - b->GetWidth());
        right = b->GetLeft() - 5;
    }
}

void TqelnfDataSourceForm::ChooseButtons() {
    // Help appears only for a nonzero help context, and nothing here hides it again.
    if (GetHelpContext() != 0) {
        btnHelp->SetHelpContext(GetHelpContext());
        btnHelp->SetVisible(true);
    }
    // Modal: OK and Cancel when editable, Close alone when read-only. MDI child: the whole panel
    // is hidden. Any other style: Close.
    switch (PopupStyle()) {
    case pfsModal:
        btnOK->SetVisible(!ReadOnly());
        btnCancel->SetVisible(!ReadOnly());
        btnClose->SetVisible(ReadOnly());
        break;
    case pfsMDIChild: pnlButtons->SetVisible(false); break;
    default: btnClose->SetVisible(true); break;
    }
    // Visibility has just changed, so the visible buttons are packed against the right edge again.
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
    // Called after the grid has its data source and before ReadOnly is applied, the same order the
    // horizontal grid and split forms use.
    GetNavPanelNotifier()->ResolveActiveControl();
    DBGrid1->SetReadOnly(ReadOnly());
    ChooseButtons();
    // Created comes last, after the buttons are chosen, as in every form here.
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
    // Editing is among the options, but the grid's ReadOnly is still set from the form's arguments
    // below.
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

// ---- the record -------------------------------------------------------------------------------------------

TqelnfDataSourceEditRec::TqelnfDataSourceEditRec(const TqelnpAutoFormArgs& args)
    : TqelnfDataSourceForm(args) {
    DBEditWin1 = new TqelDBEditWin(this);
    DBEditWin1->SetName("DBEditWin1");
    DBEditWin1->SetParent(this);
    DBEditWin1->SetAlign(alClient);
    SetUpEditWin(this, DBEditWin1);
    ChooseButtons();
    Created();
}

// ---- the record over the grid -----------------------------------------------------------------------------

TqelnfDataSourceEditSplit::TqelnfDataSourceEditSplit(const TqelnpAutoFormArgs& args)
    : TqelnfDataSourceForm(args) {
    // The record window goes in Pane(0) and the grid in Pane(1). The divider set through SplitVPos
    // starts at 113 and, being scaled, keeps its share when the form is resized.
    BiSplit1 = new TqelBiSplit(this);
    BiSplit1->SetName("BiSplit1");
    BiSplit1->SetParent(this);
    BiSplit1->SetAlign(alClient);
    BiSplit1->SetLayout(bslHorz);
    BiSplit1->SetBevelOuter(bvLowered);
    BiSplit1->SetBorderStyle(bsNone);
    BiSplit1->SetSplitVScaled(true);
    BiSplit1->SetSplitVPos(113);
    DBEditWin1 = new TqelDBEditWin(this);
    DBEditWin1->SetName("DBEditWin1");
    // Pane(0) and Pane(1) create the panes when they are missing, so no explicit pane creation is
    // needed.
    DBEditWin1->SetParent(BiSplit1->Pane(0));
    DBEditWin1->SetAlign(alClient);
    DBEditWin1->SetLayoutEdit(leHorz);
    DBEditWin1->SetLabelWidth(80);
    DBEditWin1->SetLabelHeight(16);
    DBEditWin1->SetMarginLeft(5);
    DBEditWin1->SetMarginTop(10);
    DBEditWin1->SetMaxWidth(550);
    DBGrid1 = new TDBGrid(this);
    DBGrid1->SetName("DBGrid1");
    DBGrid1->SetParent(BiSplit1->Pane(1));
    DBGrid1->SetAlign(alClient);
    DBGrid1->SetBorderStyle(bsNone);
    DBGrid1->SetDataSource(DataSource());
    // Applied after the layout settings above. It also sets the record window's border to none and
    // gives it the form's data source, read-only state and popup style.
    SetUpEditWin(this, DBEditWin1);
    GetNavPanelNotifier()->ResolveActiveControl();
    DBGrid1->SetReadOnly(ReadOnly());
    ChooseButtons();
    // Set after ChooseButtons so the grid, not the record window, holds the focus when the form
    // opens.
    SetActiveControl(DBGrid1);
    Created();
}

} // namespace qel
