/*
 * Builds a report form of eight read-only memo pages describing a navigation button, its data
 * source and its dataset, with buttons to print the page on show, print every page, or save every
 * page to one file. TqelnpDBInfo is the toolbar button and is enabled whenever a dataset is set.
 * On a click, CreateReport refreshes that dataset from the container's data source. It fills the
 * component page itself and the other seven through the dataset adapter. ClickAction then shows
 * the form modally and deletes it. Print All and Save All both read the pages through AllLines in
 * page order.
 */
#include "navigation/db_info.h"

#include "platform/controls/commdlg.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/tabs.h"
#include "platform/data/dataset.h"

namespace qel {

namespace {

// Indexed by page: PageCaptions[i] names notebook page i and MemoNames[i] names its memo, so both
// arrays must keep the same order and hold PageCount entries.
const char* const PageCaptions[TqelsfDSInfo::PageCount] = {"Components", "DataSet",  "Fields",  "Indexes",
                                                           "Params",     "Database", "Session", "DB Engine"};
const char* const MemoNames[TqelsfDSInfo::PageCount] = {"memComp",    "memDataSet", "memFields",
                                                        "memIndexes", "memParams",  "memDatabase",
                                                        "memSession", "memEngine"};

// Top 8 and anchored top and right. Once the constructor sets their left edges, the buttons stay
// at the panel's right edge as the form is resized.
TButton* MakeButton(TqelsfDSInfo* form, TWinControl* parent, const char* name, const char* caption) {
    auto* b = new TButton(form);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(0, 8, 75, 25);
    b->SetAnchors(TAnchors{akTop, akRight});
    return b;
}

} // namespace

// ---- TqelsfDSInfo
// -------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelsfDSInfo)

TqelsfDSInfo::TqelsfDSInfo(TComponent* owner) : TqelSystemForm(owner) {
    SetPosition(poScreenCenter);
    SetBounds(0, 0, 560, 420);
    SetCaption("Dataset information");

    FBottom = new TPanel(this);
    FBottom->SetName("pnlBottom");
    FBottom->SetParent(this);
    FBottom->SetCaption("");
    FBottom->SetAlign(alBottom);
    FBottom->SetHeight(41);

    FNotebook = new TTabbedNotebook(this);
    FNotebook->SetName("nbInfo");
    FNotebook->SetParent(this);
    FNotebook->SetAlign(alClient);
    FNotebook->GetTabFont()->SetName("MS Sans Serif");
    FNotebook->GetFont()->SetName("Courier");
    FNotebook->GetFont()->SetHeight(-13);
    TStringList captions;
    for (const char* c : PageCaptions) captions.Add(c);
    FNotebook->SetPages(&captions);
    // One memo per page, parented to that page and stored in FMemos at the same index. It has both
    // scroll bars and no word wrap, so long report lines are not broken.
    for (int i = 0; i < PageCount; ++i) {
        auto* memo = new TqelROMemo(this);
        memo->SetName(MemoNames[i]);
        memo->SetParent(FNotebook->Page(i));
        memo->SetAlign(alClient);
        memo->GetLines()->Clear();
        memo->SetScrollBars(ssBoth);
        memo->SetWordWrap(false);
        memo->SetReadOnly(true);
        FMemos[static_cast<size_t>(i)] = memo;
    }
    FNotebook->SetPageIndex(0);

    // From the right edge, 5 pixels from it and 5 apart: OK, Save All, Print All, then Print.
    FOk = MakeButton(this, FBottom, "btnOK", "OK");
    FOk->SetModalResult(mrOk);
    FOk->SetDefault(true);
    FSaveAll = MakeButton(this, FBottom, "btnSaveAll", "&Save All...");
    FPrintAll = MakeButton(this, FBottom, "btnPrintAll", "Print &All");
    FPrint = MakeButton(this, FBottom, "btnPrint", "Print");
    // Worked example: with a panel client width of 560, right starts at 555. OK lands at 480, Save
    // All at 400, Print All at 320 and Print at 240.
    int right = FBottom->GetClientWidth() - 5;
    for (TButton* b : {FOk, FSaveAll, FPrintAll, FPrint}) {
        b->SetLeft(right - b->GetWidth());
        right = b->GetLeft() - 5;
    }
    FPrint->SetOnClick(TNotifyEvent(this, &TqelsfDSInfo::PrintClick));
    FPrintAll->SetOnClick(TNotifyEvent(this, &TqelsfDSInfo::PrintAllClick));
    FSaveAll->SetOnClick(TNotifyEvent(this, &TqelsfDSInfo::SaveAllClick));

    FSaveDialog = new TSaveDialog(this);
    FSaveDialog->SetName("dlgSave");
    // Saving a report must not move the program's current folder.
    FSaveDialog->SetOptions(TOpenOptions{ofHideReadOnly, ofOverwritePrompt, ofNoChangeDir});
    // Whichever filter is chosen, SaveAllTo writes the same plain lines.
    FSaveDialog->SetFilter("Text files (*.txt)|*.txt|Documents (*.doc)|*.doc|Log files (*.log)|*.log|Comma "
                           "separated (*.csv)|*.csv|Data files (*.dat)|*.dat|Any file (*.*)|*.*");
}

// Joins every page's lines in page order, adding nothing between pages.
std::vector<std::string> TqelsfDSInfo::AllLines() const {
    std::vector<std::string> lines;
    for (TqelROMemo* memo : FMemos)
        for (int i = 0; i < memo->GetLines()->Count(); ++i) lines.push_back(memo->GetLines()->Get(i));
    return lines;
}

// Any error from writing the file propagates to the caller.
void TqelsfDSInfo::SaveAllTo(const std::string& fileName) const {
    TStringList all;
    for (const std::string& line : AllLines()) all.Add(line);
    all.SaveToFile(fileName);
}

// Prints only the page on show; a page index outside the eight pages prints nothing.
void TqelsfDSInfo::PrintCurrent() {
    const int page = FNotebook->GetPageIndex();
    if (page >= 0 && page < PageCount) Memo(page)->Print();
}

void TqelsfDSInfo::PrintAll() {
    // Screen may be null, so every cursor call is guarded. The saved cursor is restored on both
    // the normal and the exception path, and the exception is rethrown.
    const TCursor saved = Screen ? Screen->GetCursor() : crDefault;
    if (Screen) Screen->SetCursor(crHourGlass);
    try {
        // The print indent and line count of the component page's memo serve for the whole report,
        // and the form's caption is passed as its title.
        PrintTextLines(AllLines(), memComp()->GetPrintIndent(), memComp()->GetPrintLines(), GetCaption());
    } catch (...) {
        if (Screen) Screen->SetCursor(saved);
        throw;
    }
    if (Screen) Screen->SetCursor(saved);
}

void TqelsfDSInfo::PrintClick(TObject*) {
    PrintCurrent();
}

void TqelsfDSInfo::PrintAllClick(TObject*) {
    PrintAll();
}

void TqelsfDSInfo::SaveAllClick(TObject*) {
    // A cancelled dialog writes nothing.
    if (FSaveDialog->Execute()) SaveAllTo(FSaveDialog->GetFileName());
}

// ---- TqelnpDBInfo
// -------------------------------------------------------------------------------------------

void AddComponentInfo(TStrings* Lines, TqelCustomnpBtn* button) {
    // Writes the Component heading at level 0 and the button's details at level 1. A missing owner
    // or parent gives an empty value, and a missing data source or dataset is written as nil.
    AddInfoLine(Lines, "Component:", 0);
    AddInfoLine(Lines, "Name = " + button->GetName(), 1);
    AddInfoLine(Lines,
                "Owner.ClassName = " + (button->Owner() ? button->Owner()->ClassName() : std::string()), 1);
    TWinControl* parent = button->GetParent();
    AddInfoLine(Lines, "Parent = " + (parent ? parent->GetName() : std::string()), 1);
    AddInfoLine(Lines, "Parent.ClassName = " + (parent ? parent->ClassName() : std::string()), 1);
    // The data source is the one of the button's container, not of its parent window.
    TDataSource* source = button->Container() ? button->Container()->GetDataSource() : nullptr;
    if (source) {
        AddInfoLine(Lines, "Parent.DataSource = " + source->GetName(), 1);
        AddInfoLine(Lines, std::string("Parent.DataSource.AutoEdit = ") + BooleanLabel(source->GetAutoEdit()),
                    1);
        AddInfoLine(Lines, std::string("Parent.DataSource.Enabled = ") + BooleanLabel(source->GetEnabled()),
                    1);
        AddInfoLine(Lines, std::string("Parent.DataSource.State = ") + DataSetStateLabel(source->State()), 1);
        if (TDataSet* ds = source->GetDataSet())
            AddInfoLine(Lines, "Parent.DataSource.DataSet.Name = " + ds->GetName(), 1);
        else
            AddInfoLine(Lines, "Parent.DataSource.DataSet = nil", 1);
    } else {
        AddInfoLine(Lines, "Parent.DataSource = nil", 1);
    }
    AddInfoLine(Lines);
}

QEL_IMPLEMENT_CLASS(TqelnpDBInfo)

TqelnpDBInfo::TqelnpDBInfo(TComponent* owner) : TqelCustomnpBtn(owner) {
    LoadDefaultGlyph();
}

void TqelnpDBInfo::UpdateState() {
    // Depends only on whether FDataset is set, not on whether the dataset is open.
    SetEnabled(FDataset != nullptr);
}

void TqelnpDBInfo::ContainerChanged() {
    TqelCustomnpBtn::ContainerChanged();
    // Only with a container, so a button left without one keeps its enabled state.
    if (Container()) UpdateState();
}

void TqelnpDBInfo::NavMessage(TMessage& m) {
    TqelCustomnpBtn::NavMessage(m);
    // The report also describes a closed dataset: enabled whenever one is set.
    if (m.Msg == NPM_ACTIVECHANGED || m.Msg == NPM_DATASETCHANGED) UpdateState();
}

TqelsfDSInfo* TqelnpDBInfo::CreateReport() {
    // A data source that lets go of its dataset announces only that its link went inactive: the
    // report describes the dataset the container's source serves now, never one it has dropped.
    if (Container()) {
        TDataSource* source = Container()->GetDataSource();
        SetDataset(source ? source->GetDataSet() : nullptr);
    }
    // Without a dataset a message is shown and no form is made, so ClickAction only restores the
    // focus.
    if (!FDataset) {
        ShowMessage("DataSet is nil.");
        return nullptr;
    }
    // Owned by the button. Any failure while filling deletes the form and rethrows, so a caller
    // gets either a filled form or an exception.
    auto* form = new TqelsfDSInfo(this);
    try {
        form->AfterConstruction();
        AddComponentInfo(form->memComp()->GetLines(), this);
        // Without an adapter only the component page is filled, and the seven others stay empty.
        if (TqelDatasetAdapter* a = Adapter()) {
            a->GetDatasetInfo(form->memDataSet()->GetLines());
            a->GetFieldsInfo(form->memFields()->GetLines());
            a->GetIndexInfo(form->memIndexes()->GetLines());
            a->GetParamsInfo(form->memParams()->GetLines());
            a->GetDatabaseInfo(form->memDatabase()->GetLines());
            a->GetSessionInfo(form->memSession()->GetLines());
            a->GetEngineInfo(form->memEngine()->GetLines());
        }
        std::string caption = "Dataset information";
        // An unnamed dataset leaves the caption as the plain title.
        if (!FDataset->GetName().empty()) caption += " for " + FDataset->GetName();
        form->SetCaption(caption);
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

void TqelnpDBInfo::ClickAction() {
    TqelsfDSInfo* form = CreateReport();
    if (form) {
        // The form is deleted whether ShowModal returns or throws. NavRefocusActiveControl runs
        // after a normal return or a missing dataset, but not after an exception.
        try {
            form->ShowModal();
        } catch (...) {
            delete form;
            throw;
        }
        delete form;
    }
    NavRefocusActiveControl();
}

} // namespace qel
