#pragma once
// The ready-made windows a navigation toolbar opens on its data source (ShowDataSourceForm and
// EditDataSourceRecord): a data grid, a horizontal grid, a record window and a record-over-grid split.
// Each registers itself with the automatic form registry, so a program can put its own descendant in
// its place:
//
//   GetnpFormFactory()->RegisterFormReplacement<TqelnfDataSourceEditGrid, TMyGrid>();
//   toolbar->ShowDataSourceForm(owner, 0, false, false, pfsNormal, 0, source); // a TMyGrid
//
// The buttons follow the popup form style: Close for a normal or stay-on-top window, OK and Cancel
// (Close alone when read-only) for a modal one, none for an MDI child.
#include "navigation/np_forms.h"
#include "platform/controls/buttons.h"
#include "platform/controls/extctrls.h"
#include "platform/dbcontrols/dbgrids.h"

namespace qel {

class TqelHDBGrid;
class TqelDBEditWin;
class TqelBiSplit;

// What the four forms share: the bottom button panel and its buttons, chosen by the popup style.
class TqelnfDataSourceForm : public TqelnpAutoForm {
    QEL_CLASS(TqelnfDataSourceForm, TqelnpAutoForm)
    explicit TqelnfDataSourceForm(const TqelnpAutoFormArgs& args);

    TPanel* pnlButtons = nullptr;
    TBitBtn* btnHelp = nullptr;
    TBitBtn* btnClose = nullptr;
    TBitBtn* btnOK = nullptr;
    TBitBtn* btnCancel = nullptr;

    // Places the visible buttons from the right edge: Help, Close, Cancel, OK, 5 from it and 5 apart.
    void LineUpButtons();

protected:
    // Shows the buttons the popup style and the read-only state call for, and Help for a help context.
    void ChooseButtons();
    void DoClose(TCloseAction& action) override;
};

class TqelnfDataSourceEditGrid : public TqelnfDataSourceForm {
    QEL_CLASS(TqelnfDataSourceEditGrid, TqelnfDataSourceForm)
    explicit TqelnfDataSourceEditGrid(const TqelnpAutoFormArgs& args);
    // A grid window is not shown modally: raises Exception ("Function not Supported").
    int Execute(const TqelnpExecuteCallback& callback = nullptr, void* userData = nullptr) override;

    TDBGrid* DBGrid1 = nullptr;
};

class TqelnfDataSourceEditHGrid : public TqelnfDataSourceForm {
    QEL_CLASS(TqelnfDataSourceEditHGrid, TqelnfDataSourceForm)
    explicit TqelnfDataSourceEditHGrid(const TqelnpAutoFormArgs& args);
    // A grid window is not shown modally: raises Exception ("Function not Supported").
    int Execute(const TqelnpExecuteCallback& callback = nullptr, void* userData = nullptr) override;

    TqelHDBGrid* HDBGrid1 = nullptr;
};

class TqelnfDataSourceEditRec : public TqelnfDataSourceForm {
    QEL_CLASS(TqelnfDataSourceEditRec, TqelnfDataSourceForm)
    explicit TqelnfDataSourceEditRec(const TqelnpAutoFormArgs& args);

    TqelDBEditWin* DBEditWin1 = nullptr;
};

// The record above the grid; the grid has the focus.
class TqelnfDataSourceEditSplit : public TqelnfDataSourceForm {
    QEL_CLASS(TqelnfDataSourceEditSplit, TqelnfDataSourceForm)
    explicit TqelnfDataSourceEditSplit(const TqelnpAutoFormArgs& args);

    TqelBiSplit* BiSplit1 = nullptr;
    TqelDBEditWin* DBEditWin1 = nullptr;
    TDBGrid* DBGrid1 = nullptr;
};

} // namespace qel
