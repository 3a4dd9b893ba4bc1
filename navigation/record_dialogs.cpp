// The record dialogs and their openers.
#include "navigation/record_dialogs.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "foundation/form_factory.h"
#include "navigation/locate_controls.h"
#include "navigation/ro_memo.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/core/strutils.h"
#include "platform/data/variant.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelafCustomFilterForm)
QEL_IMPLEMENT_CLASS(TqelafDatasetFilter)
QEL_IMPLEMENT_CLASS(TqelafFilter)
QEL_IMPLEMENT_CLASS(TqelafKeyGrid)
QEL_IMPLEMENT_CLASS(TqelafCustomGridDialog)
QEL_IMPLEMENT_CLASS(TqelafKeyRange)
QEL_IMPLEMENT_CLASS(TqelafFindKey)
QEL_IMPLEMENT_CLASS(TqelafQueryParams)

namespace {

// Runs during static initialization of this file. It registers the five dialog classes with the
// form factory and installs the four openers as the hooks that other components call.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelafDatasetFilter::StaticClass());
    FormFactory()->RegisterForm(TqelafFilter::StaticClass());
    FormFactory()->RegisterForm(TqelafKeyRange::StaticClass());
    FormFactory()->RegisterForm(TqelafFindKey::StaticClass());
    FormFactory()->RegisterForm(TqelafQueryParams::StaticClass());
    // The filter component's Edit and the toolbar's dialog buttons open these dialogs.
    SetEditDatasetFilterProc(&EditDatasetFilter);
    SetRangeDialogProc(&ShowKeyRangeDialog);
    SetFindKeyDialogProc(&ShowFindKeyDialog);
    SetQueryParamsDialogProc(&ShowQueryParamsDialog);
    return true;
}();

// Pairs of description and pattern, separated by "|", shared by the load and save dialogs.
constexpr const char* kFileFilter =
    "Text files (*.txt)|*.txt|Documents (*.doc)|*.doc|Log files (*.log)|*.log|Comma separated (*.csv)|*.csv|"
    "Data files (*.dat)|*.dat|Any file (*.*)|*.*";

// An operator's position here is its combo index and its afo value. BuildCondition and
// OperatorChange compare that index with afoEqual and the other constants, so this list and
// kOperatorTexts must keep the same order.
const char* const kOperators[] = {"Field Is Blank", "Field Is Not Blank",
                                  "Field Is True",  "Field Is Not True",
                                  "Equal To",       "Not Equal To",
                                  "Less Than",      "Less Than or Equal To",
                                  "Greater Than",   "Greater Than or Equal To"};
// The text put between the field and the value at the same index. For example, index 6 ("Less
// Than") gives " < ". The blank tests use " = " and " <> " against NULL, and the truth tests use
// no operator at all.
const char* const kOperatorTexts[] = {" = ", " <> ", "", "", " = ", " <> ", " < ", " <= ", " > ", " >= "};

// A quoted literal of the filter language: an embedded quote is doubled, so a value never ends the
// literal early and is always compared as the text the user typed.
std::string Quoted(const std::string& s) {
    // Example: O'Brien becomes 'O''Brien'.
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
    return out;
}

// A field name in brackets; a "]" inside the name is doubled.
std::string Bracketed(const std::string& name) {
    // Example: a]b becomes [a]]b].
    std::string out = "[";
    for (char c : name) {
        out += c;
        if (c == ']') out += ']';
    }
    out += ']';
    return out;
}

bool IsPlainIdentifier(const std::string& name) {
    // Examples: "Cust_No" is plain. "1st", "Order Date" (it has a space) and the empty name are
    // not.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool Filterable(TField* f) {
    const int t = static_cast<int>(f->DataType());
    // Accepts the field types from ftString through ftDateTime in enum order, as listed in
    // ParamTypeName, and rejects calculated fields.
    return !f->Calculated() && t >= static_cast<int>(ftString) && t <= static_cast<int>(ftDateTime);
}

std::string DatasetName(TqelDatasetAdapter* adapter) {
    std::string name;
    adapter->GetDatasetName(name);
    return name;
}

TButton* NewButton(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left,
                   int top, int width = 75, int height = 25) {
    auto* b = new TButton(owner);
    b->SetName(name);
    b->SetParent(parent);
    b->SetCaption(caption);
    b->SetBounds(left, top, width, height);
    return b;
}

TBitBtn* NewBitBtn(TComponent* owner, TWinControl* parent, const char* name, TBitBtnKind kind) {
    auto* b = new TBitBtn(owner);
    b->SetName(name);
    b->SetParent(parent);
    b->SetKind(kind);
    // Only the top is fixed here; LineUpButtons sets the left.
    b->SetBounds(0, 5, 75, 25);
    return b;
}

TCheckBox* NewCheck(TComponent* owner, TWinControl* parent, const char* name, const char* caption, int left,
                    int top, int width) {
    auto* c = new TCheckBox(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetCaption(caption);
    c->SetBounds(left, top, width, 17);
    // Every checkbox made here starts checked; callers set the real value afterwards.
    c->SetChecked(true);
    return c;
}

// Focuses `control` on a form that may not be showing yet (then it becomes the active control).
void FocusOn(TCustomForm* form, TWinControl* control) {
    if (form->GetVisible() && control->CanFocus())
        control->SetFocus();
    else
        form->SetActiveControl(control);
}

// Runs a dialog created by the form factory modally and frees it in every case.
template <class T>
std::unique_ptr<T> CreateDialog(TComponent* owner) {
    // The form stays owned by the unique_ptr until the cast succeeds, so a form of the wrong class
    // is freed before the exception.
    std::unique_ptr<TCustomForm> form(FormFactory()->CreateForm(T::StaticClass(), owner));
    auto* typed = dynamic_cast<T*>(form.get());
    if (!typed) throw Exception("Form Factory error: " + T::StaticClass()->Name + " expected");
    form.release();
    return std::unique_ptr<T>(typed);
}

} // namespace

std::string ParamTypeName(TFieldType type) {
    static const char* const kNames[] = {"Unknown", "String",   "Smallint", "Integer", "Word", "Boolean",
                                         "Float",   "Currency", "BCD",      "Date",    "Time", "DateTime",
                                         "Bytes",   "VarBytes", "AutoInc",  "Blob",    "Memo", "Graphic"};
    const int t = static_cast<int>(type);
    // Indexes in the table map directly; for example, type 3 gives "Integer".
    if (t >= 0 && t < static_cast<int>(std::size(kNames))) return kNames[t];
    // The later types are named after their identifiers without the "ft" prefix.
    const std::string id = TypeInfoOf(static_cast<TFieldType*>(nullptr)).NameOf(t);
    // A name that is two characters or shorter, or that lacks the "ft" prefix, gives "Unknown".
    if (id.size() > 2 && id.compare(0, 2, "ft") == 0) return id.substr(2);
    return "Unknown";
}

// ---- the condition builder ----------------------------------------------------------------------------

TqelafCustomFilterForm::TqelafCustomFilterForm(TComponent* owner) : TqelApplicationForm(owner) {
    // The whole layout is built in code. Descendants add their bottom buttons with
    // AddBottomButton, and LineUpButtons places them from the right edge.
    SetCaption("Edit Filter");
    SetPosition(poScreenCenter);
    SetBorderStyle(bsDialog);
    SetClientWidth(452);
    SetClientHeight(330);

    auto* gbAdd = new TGroupBox(this);
    gbAdd->SetName("gbAddCondition");
    gbAdd->SetParent(this);
    gbAdd->SetCaption(" Add Condition: ");
    gbAdd->SetBounds(8, 4, 436, 104);
    auto label = [&](const char* name, const char* caption, int left) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(gbAdd);
        l->SetCaption(caption);
        l->SetLeft(left);
        l->SetTop(18);
        return l;
    };
    TLabel* lblField = label("lblField", "Field:", 10);
    TLabel* lblOperator = label("lblOperator", "Operator:", 156);
    // Kept as a member because OperatorChange enables and disables it together with the value box.
    lblValue = label("lblValue", "Value:", 302);
    cboField = new TComboBox(this);
    cboField->SetName("cboField");
    cboField->SetParent(gbAdd);
    cboField->SetStyle(csDropDownList);
    cboField->SetBounds(10, 36, 140, 24);
    lblField->SetFocusControl(cboField);
    cboOperator = new TComboBox(this);
    cboOperator->SetName("cboOperator");
    cboOperator->SetParent(gbAdd);
    cboOperator->SetStyle(csDropDownList);
    cboOperator->SetBounds(156, 36, 140, 24);
    cboOperator->SetDropDownCount(10);
    // The items are added in kOperators order, so ItemIndex is the operator index.
    for (const char* op : kOperators) cboOperator->GetItems()->Add(op);
    cboOperator->SetOnChange(TNotifyEvent(this, &TqelafCustomFilterForm::OperatorChange));
    lblOperator->SetFocusControl(cboOperator);
    edValue = new TEdit(this);
    edValue->SetName("edValue");
    edValue->SetParent(gbAdd);
    edValue->SetBounds(302, 36, 124, 24);
    edValue->SetMaxLength(200);
    lblValue->SetFocusControl(edValue);
    btnSetExpr = NewButton(this, gbAdd, "btnSetExpr", "Set Expression", 10, 68, 120);
    btnAndCond = NewButton(this, gbAdd, "btnAndCond", "And Condition", 156, 68, 120);
    btnOrCond = NewButton(this, gbAdd, "btnOrCond", "Or Condition", 302, 68, 120);
    btnSetExpr->SetOnClick(TNotifyEvent([this](TObject*) { SetExpression(); }));
    btnAndCond->SetOnClick(TNotifyEvent([this](TObject*) { AndCondition(); }));
    btnOrCond->SetOnClick(TNotifyEvent([this](TObject*) { OrCondition(); }));

    auto* gbExpr = new TGroupBox(this);
    gbExpr->SetName("gbExpression");
    gbExpr->SetParent(this);
    gbExpr->SetCaption(" Expression: ");
    gbExpr->SetBounds(8, 112, 436, 172);
    memExpr = new TMemo(this);
    memExpr->SetName("memExpr");
    memExpr->SetParent(gbExpr);
    memExpr->SetBounds(10, 20, 384, 118);
    memExpr->SetScrollBars(ssBoth);
    memExpr->SetWordWrap(false);
    memExpr->GetLines()->Clear();
    chkCaseInsensitive = NewCheck(this, gbExpr, "chkCaseInsensitive", "  Case Insensitive", 10, 146, 150);
    chkPartialCompare = NewCheck(this, gbExpr, "chkPartialCompare", "  Partial Compare", 170, 146, 150);
    auto speed = [&](const char* name, const char* hint, int top) {
        auto* b = new TSpeedButton(this);
        b->SetName(name);
        b->SetParent(gbExpr);
        b->SetBounds(402, top, 25, 25);
        b->SetHint(hint);
        b->SetShowHint(true);
        return b;
    };
    btnLoad = speed("btnLoad", "Load From File...", 20);
    btnSave = speed("btnSave", "Save To File...", 50);
    btnPrint = speed("btnPrint", "Print", 80);
    btnClear = speed("btnClear", "Clear Expression", 110);
    btnLoad->SetCaption("L");
    btnSave->SetCaption("S");
    btnPrint->SetCaption("P");
    btnClear->SetCaption("C");
    // A cancelled file dialog leaves the expression as it is; the same holds for saving.
    btnLoad->SetOnClick(TNotifyEvent([this](TObject*) {
        if (OpenDialog->Execute()) LoadExpression(OpenDialog->GetFileName());
    }));
    btnSave->SetOnClick(TNotifyEvent([this](TObject*) {
        if (SaveDialog->Execute()) SaveExpression(SaveDialog->GetFileName());
    }));
    btnPrint->SetOnClick(TNotifyEvent([this](TObject*) { PrintExpression(); }));
    btnClear->SetOnClick(TNotifyEvent([this](TObject*) { ClearExpression(); }));

    pnlButtons = new TPanel(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetCaption("");
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetHeight(41);
    // Each resize of the button panel lines the buttons up again along its right edge.
    pnlButtons->SetOnResize(TNotifyEvent([this](TObject*) { LineUpButtons(); }));
    btnHelp = NewBitBtn(this, pnlButtons, "btnHelp", bkHelp);
    btnHelp->SetTop(8);

    OpenDialog = new TOpenDialog(this);
    OpenDialog->SetName("OpenDialog");
    OpenDialog->SetFilter(kFileFilter);
    SaveDialog = new TSaveDialog(this);
    SaveDialog->SetName("SaveDialog");
    SaveDialog->SetFilter(kFileFilter);
    SaveDialog->SetOptions(TOpenOptions{ofHideReadOnly, ofOverwritePrompt});
}

TButton* TqelafCustomFilterForm::AddBottomButton(const char* name, const char* caption) {
    // Left 0 and top 8 with the default 75 by 25 size; the real left comes from LineUpButtons.
    return NewButton(this, pnlButtons, name, caption, 0, 8);
}

void TqelafCustomFilterForm::LineUpButtons() {
    // Buttons are placed right to left with 8-pixel gaps, and hidden ones are skipped. For a
    // client width of 452 and 75-wide buttons, the first gets left 369, the next 286, then 203.
    int right = pnlButtons->GetClientWidth() - 8;
    for (TButton* b : BottomButtons()) {
        if (!b || !b->GetVisible()) continue;
        b->SetLeft(right - b->GetWidth());
        right = b->GetLeft() - 8;
    }
}

void TqelafCustomFilterForm::Resize() {
    TqelApplicationForm::Resize();
    // pnlButtons is null while the constructor has not built it yet, and Resize can fire before
    // that.
    if (pnlButtons) LineUpButtons();
}

int TqelafCustomFilterForm::FillFields(TDataSet* dataset) {
    cboField->GetItems()->Clear();
    // FFields parallels the combo items, so combo index i is FFields[i]. A null dataset leaves
    // both empty and returns 0.
    FFields.clear();
    if (dataset)
        for (int i = 0; i < dataset->FieldCount(); ++i) {
            TField* f = dataset->Fields().Fields(i);
            if (!Filterable(f)) continue;
            FFields.push_back(f);
            cboField->GetItems()->Add(f->DisplayName());
        }
    return static_cast<int>(FFields.size());
}

TField* TqelafCustomFilterForm::FieldAt(int index) const {
    return index >= 0 && index < static_cast<int>(FFields.size()) ? FFields[static_cast<size_t>(index)]
                                                                  : nullptr;
}

void TqelafCustomFilterForm::OperatorChange(TObject*) {
    // With no operator chosen, the value box stays enabled; the value-less operators come before
    // afoEqual.
    const bool needsValue = cboOperator->GetItemIndex() < 0 || cboOperator->GetItemIndex() >= afoEqual;
    lblValue->SetEnabled(needsValue);
    edValue->SetEnabled(needsValue);
}

void TqelafCustomFilterForm::Warn(const char* message, TWinControl* focus) {
    MessageDlg(message, mtWarning, {mbOK}, 0);
    // After the warning, focus moves to the control that needs correcting, even on a form not yet
    // shown.
    FocusOn(this, focus);
}

bool TqelafCustomFilterForm::BuildCondition(std::string& condition) {
    const int fieldIndex = cboField->GetItemIndex();
    if (fieldIndex < 0) {
        Warn("Field required for Condition.", cboField);
        return false;
    }
    const int op = cboOperator->GetItemIndex();
    // The index also guards the kOperatorTexts lookup further down.
    if (op < 0 || op > afoGreaterEqual) {
        Warn("Operator required for Condition.", cboOperator);
        return false;
    }
    // The field at the chosen position: two fields may share a display label.
    TField* field = FieldAt(fieldIndex);
    if (!field) {
        Warn("Field required for Condition.", cboField);
        return false;
    }
    std::string value;
    if (op < afoEqual) {
        // IsTrue and IsNotTrue work only on Boolean fields and leave the value empty. They give "(
        // [Flag] ) " or "( NOT [Flag] ) ". The blank tests compare with NULL.
        if ((op == afoIsTrue || op == afoIsNotTrue) && field->DataType() != ftBoolean) {
            Warn("Operator cannot be used on this field.", cboField);
            return false;
        }
        if (op == afoIsBlank || op == afoIsNotBlank) value = "NULL";
    } else {
        if (edValue->GetText().empty()) {
            Warn("Value required for Condition.", edValue);
            return false;
        }
        const std::string text = Trim(edValue->GetText());
        bool quotedString = false;
        try {
            // The conversions only validate: their results are dropped, and the typed text is what
            // goes into the condition. Numbers stay bare, while dates and times are quoted like
            // strings.
            switch (field->DataType()) {
            case ftString:
                value = Quoted(text);
                quotedString = true;
                break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
                (void)dbconv::TextToInt(text);
                value = text;
                break;
            case ftFloat:
            case ftCurrency:
            case ftBCD:
                (void)dbconv::TextToFloat(text);
                value = text;
                break;
            case ftDate:
                (void)dbconv::TextToDate(text);
                value = Quoted(text);
                break;
            case ftTime:
                (void)dbconv::TextToTime(text);
                value = Quoted(text);
                break;
            case ftDateTime:
                (void)dbconv::TextToDateTime(text);
                value = Quoted(text);
                break;
            default: value = text; break;
            }
        } catch (...) {
            // A text that does not convert puts focus back in the value box before the conversion
            // error goes on.
            FocusOn(this, edValue);
            throw;
        }
        // A partial match asks for values that start with the text: only string values have a start,
        // and a value with its own "*" already says where the match may vary.
        if (op == afoEqual && quotedString && PartialApplies() && value.find('*') == std::string::npos)
            value = value.substr(0, value.size() - 1) + "*'";
    }
    // Example: field Name, Equal To, value O'Brien, with a plain name, gives "( Name = 'O''Brien'
    // ) ".
    std::string name = FieldPart(field);
    std::string c = "( ";
    if (op == afoIsNotTrue) c += "NOT ";
    c += name;
    c += kOperatorTexts[op];
    c += value;
    c += " ) ";
    condition = c;
    return true;
}

void TqelafCustomFilterForm::SetExpression() {
    std::string c;
    if (!BuildCondition(c)) return;
    memExpr->GetLines()->Clear();
    memExpr->GetLines()->Add(c);
}

void TqelafCustomFilterForm::AddCondition(const char* joiner) {
    // With an empty expression there is nothing to join to, so And or Or acts like Set Expression.
    if (Trim(memExpr->GetLines()->GetText()).empty()) {
        SetExpression();
        return;
    }
    std::string c;
    if (!BuildCondition(c)) return;
    TStrings* lines = memExpr->GetLines();
    // Blank lines at the end would leave the joiner on a line of its own.
    while (lines->Count() > 0 && Trim(lines->Get(lines->Count() - 1)).empty())
        lines->Delete(lines->Count() - 1);
    const int last = lines->Count() - 1;
    // The joiner ends the last line, so the lines read "( A = 1 ) AND " followed by the new
    // condition.
    lines->Put(last, lines->Get(last) + joiner);
    lines->Add(c);
}

void TqelafCustomFilterForm::AndCondition() {
    AddCondition("AND ");
}

void TqelafCustomFilterForm::OrCondition() {
    AddCondition("OR ");
}

void TqelafCustomFilterForm::ClearExpression() {
    memExpr->GetLines()->Clear();
}

std::vector<std::string> TqelafCustomFilterForm::PrintLines() const {
    std::string caption = GetCaption();
    // The upper-cased caption heads the printout, followed by the expression lines and an options
    // line.
    for (char& ch : caption) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::vector<std::string> lines = {caption, "", "EXPRESSION:", ""};
    for (int i = 0; i < memExpr->GetLines()->Count(); ++i) lines.push_back(memExpr->GetLines()->Get(i));
    lines.insert(lines.end(), {"", "OPTIONS:", ""});
    lines.push_back(
        std::string(chkCaseInsensitive->GetChecked() ? "Case Insensitive; " : "Case Sensitive; ") +
        (chkPartialCompare->GetChecked() ? "Partial Compare." : "No Partial Compare."));
    return lines;
}

void TqelafCustomFilterForm::PrintExpression() {
    // The cursor is restored on both paths; when Screen is null, nothing is touched.
    const TCursor saved = Screen ? Screen->GetCursor() : crDefault;
    if (Screen) Screen->SetCursor(crHourGlass);
    try {
        PrintTextLines(PrintLines(), 20, 60, GetCaption());
    } catch (...) {
        if (Screen) Screen->SetCursor(saved);
        throw;
    }
    if (Screen) Screen->SetCursor(saved);
}

void TqelafCustomFilterForm::LoadExpression(const std::string& fileName) {
    // Read into a separate list first: a file that cannot be read leaves the expression as it was.
    TStringList loaded;
    loaded.LoadFromFile(fileName);
    memExpr->GetLines()->Assign(&loaded);
    // The file just loaded becomes the default name for Save, and a saved file becomes the default
    // for Load.
    SaveDialog->SetFileName(fileName);
}

void TqelafCustomFilterForm::SaveExpression(const std::string& fileName) {
    memExpr->GetLines()->SaveToFile(fileName);
    OpenDialog->SetFileName(fileName);
}

// ---- the modal filter builder -------------------------------------------------------------------------

TqelafDatasetFilter::TqelafDatasetFilter(TComponent* owner) : TqelafCustomFilterForm(owner) {
    btnCancel = AddBottomButton("btnCancel", "Cancel");
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    btnOK = AddBottomButton("btnOK", "OK");
    btnOK->SetModalResult(mrOk);
    btnOK->SetDefault(true);
    LineUpButtons();
}

std::string TqelafDatasetFilter::FieldPart(TField* field) const {
    const std::string& name = field->GetFieldName();
    // With the adapter's FilterFieldNameStyle at 1, every name is bracketed.
    if (FAdapter && FAdapter->FilterFieldNameStyle() == 1) return Bracketed(name);
    // The bare name; one the expression language would not read as a name gets its brackets anyway.
    return IsPlainIdentifier(name) ? name : Bracketed(name);
}

bool TqelafDatasetFilter::PartialApplies() const {
    // A partial match needs an adapter whose FilterPartialStyle is 1 as well as the checked box.
    return FAdapter && FAdapter->FilterPartialStyle() == 1 && chkPartialCompare->GetChecked();
}

bool EditDatasetFilter(TDataSet* DataSet, TqelDatasetAdapter* Adapter, std::string& Filter, int HelpContext,
                       bool HelpButton, bool& PartialMatch, bool& CaseInsensitive) {
    // All checks run before any form is made.
    if (!DataSet || !Adapter) throw EqelInvalidFilterOperation("Cannot edit filter. DataSet unavailable");
    if (!DataSet->GetActive()) throw EqelInvalidFilterOperation("Cannot edit filter. DataSet inactive");
    if (DataSet->FieldCount() == 0)
        throw EqelInvalidFilterOperation("Cannot edit filter. DataSet has no fields");
    // The unique_ptr frees the dialog on every return and exception, including the
    // no-filterable-fields error below.
    std::unique_ptr<TqelafDatasetFilter> form = CreateDialog<TqelafDatasetFilter>(Application);
    form->SetAdapter(Adapter);
    form->SetCaption("Edit Filter on " + DatasetName(Adapter));
    if (form->FillFields(DataSet) == 0)
        throw EqelInvalidFilterOperation("Cannot edit filter. DataSet has no fields that can be filtered");
    form->btnHelp->SetVisible(HelpButton);
    form->SetHelpContext(HelpContext);
    form->btnHelp->SetHelpContext(HelpContext);
    form->chkCaseInsensitive->SetChecked(CaseInsensitive);
    form->chkPartialCompare->SetChecked(PartialMatch);
    form->memExpr->GetLines()->Clear();
    form->memExpr->SetMaxLength(0);
    if (!Filter.empty()) form->memExpr->GetLines()->SetText(Filter);
    form->LineUpButtons();
    // Any result but OK returns false and leaves Filter, PartialMatch and CaseInsensitive as
    // passed in.
    if (form->ShowModal() != mrOk) return false;
    Filter = form->memExpr->GetLines()->GetText();
    PartialMatch = form->chkPartialCompare->GetChecked();
    CaseInsensitive = form->chkCaseInsensitive->GetChecked();
    return true;
}

// ---- the filter editor of a filter component ----------------------------------------------------------

TqelafFilter::TqelafFilter(TComponent* owner) : TqelafCustomFilterForm(owner) {
    btnClose = AddBottomButton("btnClose", "&Close");
    btnClose->SetCancel(true);
    btnClose->SetOnClick(TNotifyEvent([this](TObject*) { Close(); }));
    btnSetFilter = AddBottomButton("btnSetFilter", "Set Filter");
    btnSetFilter->SetOnClick(TNotifyEvent([this](TObject*) { SetFilter(); }));
    btnDeactivate = AddBottomButton("btnDeactivate", "Deactivate");
    btnDeactivate->SetOnClick(TNotifyEvent([this](TObject*) { DeactivateFilter(); }));
    btnActivate = AddBottomButton("btnActivate", "Activate");
    btnActivate->SetOnClick(TNotifyEvent([this](TObject*) { ActivateFilter(); }));
    // Any change to the text or to either option marks the form modified, so ActivateFilter
    // applies the text again before activating.
    memExpr->SetOnChange(TNotifyEvent(this, &TqelafFilter::MarkModified));
    chkCaseInsensitive->SetOnClick(TNotifyEvent(this, &TqelafFilter::MarkModified));
    chkPartialCompare->SetOnClick(TNotifyEvent(this, &TqelafFilter::MarkModified));
    btnHelp->SetVisible(false);
    LineUpButtons();
    UpdateButtons();
}

TqelafFilter::~TqelafFilter() {
    // Destroying comes first so Notification skips its refresh. Removing the free notification
    // stops the filter component from calling a freed form.
    Destroying();
    if (FFilter) FFilter->RemoveFreeNotification(this);
}

void TqelafFilter::SetFilterComponent(TqelCustomDBFilter* filter) {
    // Giving the same component again does nothing, so unsaved text in the memo is kept.
    if (FFilter == filter) return;
    if (FFilter) FFilter->RemoveFreeNotification(this);
    FFilter = filter;
    if (FFilter) FFilter->FreeNotification(this);
    FillFields(FFilter ? FFilter->GetDataSet() : nullptr);
    memExpr->GetLines()->Clear();
    if (FFilter) {
        if (!FFilter->GetFilter().empty()) memExpr->GetLines()->SetText(FFilter->GetFilter());
        chkCaseInsensitive->SetChecked(FFilter->GetFilterOptions().Contains(foCaseInsensitive));
        // The Partial Compare box is the inverse of foNoPartialCompare.
        chkPartialCompare->SetChecked(!FFilter->GetFilterOptions().Contains(foNoPartialCompare));
        SetHelpContext(FFilter->GetHelpContext());
        btnHelp->SetHelpContext(FFilter->GetHelpContext());
    }
    // The form counts as unmodified right after loading, whatever the change handlers recorded
    // during the loads above.
    FModified = false;
    UpdateButtons();
}

std::string TqelafFilter::FieldPart(TField* field) const {
    // The component's filter text always brackets field names.
    return Bracketed(field->GetFieldName());
}

bool TqelafFilter::PartialApplies() const {
    return chkPartialCompare->GetChecked();
}

void TqelafFilter::SetFilter() {
    // With an empty memo, this first tries to build a condition from the Add Condition controls.
    // If that fails with a warning, the memo stays empty and nothing is applied.
    if (Trim(memExpr->GetLines()->GetText()).empty()) SetExpression();
    if (FFilter && !Trim(memExpr->GetLines()->GetText()).empty()) {
        // Starting from the component's own options keeps every other flag; only the two boxes are
        // written.
        TFilterOptions o = FFilter->GetFilterOptions();
        if (chkCaseInsensitive->GetChecked())
            o.Include(foCaseInsensitive);
        else
            o.Exclude(foCaseInsensitive);
        if (chkPartialCompare->GetChecked())
            o.Exclude(foNoPartialCompare);
        else
            o.Include(foNoPartialCompare);
        FFilter->SetFilterOptions(o);
        FFilter->SetFilter(memExpr->GetLines()->GetText());
        FModified = false;
    }
    UpdateButtons();
}

void TqelafFilter::ActivateFilter() {
    if (!FFilter) return;
    // The memo is applied first when the component has no filter yet or the text changed since the
    // last apply. If the filter is still empty, nothing is activated.
    if (FFilter->GetFilter().empty() || FModified) SetFilter();
    if (FFilter && !FFilter->GetFilter().empty()) {
        FFilter->Activate();
        UpdateButtons();
    }
}

void TqelafFilter::DeactivateFilter() {
    if (FFilter) FFilter->Deactivate();
    UpdateButtons();
}

void TqelafFilter::UpdateButtons() {
    // Activate is enabled only with a component whose filter is inactive; Deactivate is enabled
    // only while the filter is active.
    const bool active = FFilter && FFilter->GetActive();
    btnActivate->SetEnabled(FFilter && !active);
    btnDeactivate->SetEnabled(active);
}

void TqelafFilter::DoClose(TCloseAction& action) {
    TqelafCustomFilterForm::DoClose(action);
    // Closing always frees this form.
    action = caFree;
}

void TqelafFilter::Notification(TComponent* component, TOperation operation) {
    TqelafCustomFilterForm::Notification(component, operation);
    if (operation == opRemove && component == FFilter) {
        FFilter = nullptr;
        // When not destroying, the field list and buttons are emptied to match the missing
        // component.
        if (!IsDestroying()) {
            FillFields(nullptr);
            UpdateButtons();
        }
    }
}

// ---- grid dialogs -------------------------------------------------------------------------------------

namespace {
// The client size the grid dialogs are made with.
constexpr int kGridDialogClientWidth = 420;
// ResetForUse shrinks the dialog back to this client size.
constexpr int kGridDialogClientHeight = 200;
} // namespace

TqelafKeyGrid::TqelafKeyGrid(TComponent* owner) : TStringGrid(owner) {}

void TqelafKeyGrid::KeyDown(uint16_t& key, TShiftState shift) {
    // Tab on the last cell moves to NextControl. Shift+Tab on the first editable cell moves to
    // Help when it is visible, otherwise to Cancel. Other Tabs move between cells through goTabs.
    if (key == VK_TAB) {
        TWinControl* target = nullptr;
        if (shift.Empty() && GetCol() == GetColCount() - 1 && GetRow() == GetRowCount() - 1)
            target = NextControl;
        else if (shift == TShiftState{ssShift} && GetCol() == GetFixedCols() && GetRow() == GetFixedRows())
            target = HelpControl && HelpControl->GetVisible() ? HelpControl : CancelControl;
        if (target && target->CanFocus()) {
            // Zeroing the key keeps the grid from handling a Tab that already moved the focus.
            key = 0;
            target->SetFocus();
            return;
        }
    }
    TStringGrid::KeyDown(key, shift);
}

TqelafCustomGridDialog::TqelafCustomGridDialog(TComponent* owner, int columns) : TqelApplicationForm(owner) {
    SetPosition(poScreenCenter);
    SetBorderStyle(bsSizeable);
    SetClientWidth(kGridDialogClientWidth);
    SetClientHeight(kGridDialogClientHeight);
    pnlButtons = new TPanel(this);
    pnlButtons->SetName("pnlButtons");
    pnlButtons->SetParent(this);
    pnlButtons->SetCaption("");
    pnlButtons->SetBevelOuter(bvNone);
    pnlButtons->SetAlign(alBottom);
    pnlButtons->SetHeight(36);
    pnlButtons->SetOnResize(TNotifyEvent([this](TObject*) { LineUpButtons(); }));
    pnlGrid = new TPanel(this);
    pnlGrid->SetName("pnlGrid");
    pnlGrid->SetParent(this);
    pnlGrid->SetCaption("");
    pnlGrid->SetBevelOuter(bvNone);
    pnlGrid->SetAlign(alClient);
    pnlGrid->SetOnResize(TNotifyEvent([this](TObject*) { SizeColumns(); }));
    Grid = new TqelafKeyGrid(this);
    Grid->SetParent(pnlGrid);
    Grid->SetAlign(alClient);
    Grid->SetColCount(columns);
    Grid->SetRowCount(2);
    // The fixed column holds the field or parameter labels, and the fixed row holds the headers;
    // only the cells to the right and below can be edited.
    Grid->SetFixedCols(1);
    Grid->SetFixedRows(1);
    Grid->SetScrollBars(ssVertical);
    Grid->SetOptions(Grid->GetOptions() + goEditing + goTabs + goAlwaysShowEditor);
    btnOK = NewButton(this, pnlButtons, "btnOK", "OK", 0, 5);
    btnOK->SetModalResult(mrOk);
    btnOK->SetDefault(true);
    btnCancel = NewButton(this, pnlButtons, "btnCancel", "Cancel", 0, 5);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetCancel(true);
    btnHelp = NewBitBtn(this, pnlButtons, "btnHelp", bkHelp);
    btnHelp->SetVisible(false);
    // These targets serve Shift+Tab from the first cell; NextControl is set by each dialog.
    Grid->HelpControl = btnHelp;
    Grid->CancelControl = btnCancel;
}

TqelafCustomGridDialog::~TqelafCustomGridDialog() {
    // The dataset and adapter are not owned, so only the pointers are cleared.
    FDataSet = nullptr;
    FAdapter = nullptr;
}

void TqelafCustomGridDialog::SetAdapter(TqelDatasetAdapter* adapter) {
    FAdapter = adapter;
    // Fill runs only with an adapter; the columns are sized in either case.
    if (FAdapter) Fill();
    SizeColumns();
}

void TqelafCustomGridDialog::ResetForUse() {
    FDataSet = nullptr;
    FAdapter = nullptr;
    SetModalResult(mrNone);
    // Size and place as when first made: a new use is centred again. Only what changed is set, so
    // that taking the dialog back stays cheap.
    // (The outer size is compared: it is at hand, the client size has to be worked out.)
    if (GetWidth() != FResetWidth || GetHeight() != FResetHeight) {
        SetClientSize(kGridDialogClientWidth, kGridDialogClientHeight);
        FResetWidth = GetWidth();
        FResetHeight = GetHeight();
    }
    FPositioned = false;
    SetActiveControl(nullptr);
    // No cell editor from the previous use stays open.
    Grid->SetEditorMode(false);
    // Fill writes every value cell again (see SetHeaders): no text of this use can show in the next.
    if (Grid->GetRowCount() != 2) Grid->SetRowCount(2);
    const int top = Grid->GetFixedRows(), left = Grid->GetFixedCols();
    if (Grid->GetTopRow() != top) Grid->SetTopRow(top);
    if (Grid->GetRow() != top) Grid->SetRow(top);
    if (Grid->GetCol() != left) Grid->SetCol(left);
}

void TqelafCustomGridDialog::SetHelpButton(bool visible) {
    btnHelp->SetVisible(visible);
    LineUpButtons();
}

void TqelafCustomGridDialog::LineUpButtons() {
    int right = pnlButtons->GetClientWidth() - 5;
    // Right to left with 5-pixel gaps: Help, Cancel, OK, then the extra control, skipping hidden
    // ones. For a 420-wide panel with Help hidden, Cancel gets left 340 and OK gets 260.
    std::vector<TControl*> order = {btnHelp, btnCancel, btnOK, ExtraControl()};
    for (TControl* c : order) {
        if (!c || !c->GetVisible()) continue;
        c->SetLeft(right - c->GetWidth());
        right = c->GetLeft() - 5;
    }
}

void TqelafCustomGridDialog::SizeColumns() {
    if (!Grid || Grid->GetColCount() <= 0) return;
    // The panel width less 9, and less the scroll-bar width when the vertical bar shows with a
    // range, is split evenly over all columns, including the fixed one. For example, 411 over 3
    // columns gives 137 each. Each column gets at least 1.
    int width = pnlGrid->GetWidth() - 9;
    const TScrollBarInfo& bar = Grid->GetScrollBarInfo(SB_VERT);
    if (bar.Visible && bar.Max > 0) width -= GetSystemMetrics(SM_CXVSCROLL);
    const int each = std::max(1, width / Grid->GetColCount());
    for (int c = 0; c < Grid->GetColCount(); ++c) Grid->SetColWidths(c, each);
}

void TqelafCustomGridDialog::Activate() {
    TqelApplicationForm::Activate();
    // The scroll bar may have come or gone since the grid was filled.
    SizeColumns();
}

void TqelafCustomGridDialog::SetHeaders(std::vector<std::string> headers, int dataRows) {
    // There is always one data row: dataRows 0 gives 2 rows in total.
    Grid->SetRowCount(1 + std::max(1, dataRows));
    // Without data rows the one empty row shows nothing from an earlier use.
    if (dataRows <= 0)
        for (int c = 0; c < Grid->GetColCount(); ++c) Grid->SetCells(c, 1, std::string());
    for (size_t c = 0; c < headers.size(); ++c)
        Grid->SetCells(static_cast<int>(c), 0, headers[c] + (dataRows > 1 ? "s" : ""));
}

std::vector<std::string> TqelafCustomGridDialog::ColumnTexts(int col) const {
    std::vector<std::string> texts;
    // Gives one text per data row in order; with no data there is the single empty row's text.
    for (int r = Grid->GetFixedRows(); r < Grid->GetRowCount(); ++r) texts.push_back(Grid->GetCells(col, r));
    return texts;
}

TqelafKeyRange::TqelafKeyRange(TComponent* owner) : TqelafCustomGridDialog(owner, 3) {
    SetCaption("Set Range on");
    btnClear = NewButton(this, pnlButtons, "btnClear", "&Clear", 0, 5);
    // Clear closes with mrNo, which the opener treats as removing the range.
    btnClear->SetModalResult(mrNo);
    Grid->NextControl = btnClear;
    LineUpButtons();
}

void TqelafFindKey::ResetForUse() {
    TqelafCustomGridDialog::ResetForUse();
    // A kept dialog is reused, so Find Nearest goes back to checked for each use.
    chkNearest->SetChecked(true);
}

void TqelafQueryParams::ResetForUse() {
    TqelafCustomGridDialog::ResetForUse();
    chkOpenQuery->SetChecked(true);
}

void TqelafKeyRange::Fill() {
    SetCaption("Set Range on " + DatasetName(FAdapter));
    // A negative count is treated as 0.
    const int n = std::max(0, FAdapter->GetIndexFieldCount());
    SetHeaders({"Index Field", "Start Value", "End Value"}, n);
    std::vector<TField*> fields;
    for (int i = 0; i < n; ++i) {
        TField* f = FAdapter->GetIndexField(i);
        fields.push_back(f);
        Grid->SetCells(0, i + 1, f ? f->DisplayName() : std::string());
        // The start column shows the current record's key values.
        Grid->SetCells(1, i + 1, f ? f->GetText() : std::string());
    }
    // Without a dataset to visit, the end column is blanked.
    if (!FDataSet || n == 0) {
        for (int i = 0; i < n; ++i) Grid->SetCells(2, i + 1, std::string());
        return;
    }
    // The end values come from the last record; the user's record is shown again afterwards and the
    // data controls never see the trip.
    FDataSet->DisableControls();
    try {
        TBookmark here = FDataSet->GetBookmark();
        try {
            FDataSet->Last();
            for (int i = 0; i < n; ++i)
                Grid->SetCells(2, i + 1,
                               fields[static_cast<size_t>(i)] ? fields[static_cast<size_t>(i)]->GetText()
                                                              : std::string());
            // With an empty bookmark, the dataset stays on its last record.
            if (!here.empty()) FDataSet->GotoBookmark(here);
        } catch (...) {
            // The bookmark is freed and the controls are re-enabled on both paths, through the two
            // nested handlers.
            FDataSet->FreeBookmark(here);
            throw;
        }
        FDataSet->FreeBookmark(here);
    } catch (...) {
        FDataSet->EnableControls();
        throw;
    }
    FDataSet->EnableControls();
}

TqelafFindKey::TqelafFindKey(TComponent* owner) : TqelafCustomGridDialog(owner, 2) {
    SetCaption("Find Key on");
    chkNearest = NewCheck(this, pnlButtons, "chkNearest", "Find &Nearest", 0, 9, 110);
    Grid->NextControl = chkNearest;
    LineUpButtons();
}

void TqelafFindKey::Fill() {
    SetCaption("Find Key in " + DatasetName(FAdapter));
    const int n = std::max(0, FAdapter->GetIndexFieldCount());
    SetHeaders({"Index Field", "Key Value"}, n);
    for (int i = 0; i < n; ++i) {
        TField* f = FAdapter->GetIndexField(i);
        Grid->SetCells(0, i + 1, f ? f->DisplayName() : std::string());
        Grid->SetCells(1, i + 1, f ? f->GetText() : std::string());
    }
}

TqelafQueryParams::TqelafQueryParams(TComponent* owner) : TqelafCustomGridDialog(owner, 2) {
    SetCaption("Edit Query Parameters");
    chkOpenQuery = NewCheck(this, pnlButtons, "chkOpenQuery", "&Open Query", 0, 9, 100);
    // Tab from the last value cell goes to OK.
    Grid->NextControl = btnOK;
    LineUpButtons();
}

void TqelafQueryParams::Fill() {
    SetCaption("Set Query Parameters " + DatasetName(FAdapter));
    TParams* params = FAdapter->GetParams();
    const int n = params ? params->Count() : 0;
    SetHeaders({"Parameter", "Value"}, n);
    for (int i = 0; i < n; ++i) {
        TParam* p = params->Items(i);
        // Example: an integer parameter CustNo shows "CustNo (Integer)".
        Grid->SetCells(0, i + 1, p->GetName() + " (" + ParamTypeName(p->GetDataType()) + ")");
        Grid->SetCells(1, i + 1, p->GetText());
    }
}

// ---- openers of the grid dialogs ----------------------------------------------------------------------

namespace {

// Writes one column of key texts into the index fields while the dataset takes key values. A text
// that does not convert leaves the dataset in browse state again before the error goes on.
void WriteKeyTexts(TDataSet* dataset, TqelDatasetAdapter* adapter, const std::vector<std::string>& texts) {
    try {
        for (size_t i = 0; i < texts.size(); ++i)
            if (TField* f = adapter->GetIndexField(static_cast<int>(i))) f->SetText(texts[i]);
    } catch (...) {
        // Cancels only when the dataset is still taking key values.
        if (dataset->State() == dsSetKey) dataset->Cancel();
        throw;
    }
}

} // namespace

TqelafGridDialogUse::TqelafGridDialogUse(TClass dialogClass, TComponent* owner, TDataSet* dataset,
                                         TqelDatasetAdapter* adapter, int helpContext, bool helpButton) {
    // This is the class the factory builds for the requested one, which may be a replacement.
    TClass made = FormFactory()->FindFormClass(dialogClass);
    TqelafCustomGridDialog* kept = nullptr;
    // Looks through the owner's components for the kept dialog of this class; the first match
    // decides.
    for (int i = 0; owner && made && i < owner->ComponentCount(); ++i) {
        auto* f = dynamic_cast<TqelafCustomGridDialog*>(owner->Components(i));
        if (!f || !f->FKept || !f->InheritsFrom(dialogClass)) continue;
        if (f->ClassType() != made) {
            // The program registered another class since: the old dialog is no longer the one to show.
            if (!f->FInUse) delete f;
            break;
        }
        // A kept dialog already in use by an outer opener is passed over, so this nested use gets
        // a fresh one.
        if (!f->FInUse) kept = f;
        break;
    }
    if (kept) {
        FForm = kept;
        FForm->ResetForUse();
    } else {
        std::unique_ptr<TCustomForm> form(FormFactory()->CreateForm(dialogClass, owner));
        FForm = dynamic_cast<TqelafCustomGridDialog*>(form.get());
        if (!FForm || !FForm->InheritsFrom(dialogClass))
            throw Exception("Form Factory error: " + dialogClass->Name + " expected");
        form.release();
        // One kept dialog per owner and class; a nested use gets its own.
        bool another = false;
        for (int i = 0; owner && i < owner->ComponentCount(); ++i)
            if (auto* f = dynamic_cast<TqelafCustomGridDialog*>(owner->Components(i)))
                another = another || (f != FForm && f->FKept && f->InheritsFrom(dialogClass));
        // Only a dialog with an owner can be kept, and only when no other kept dialog of the class
        // exists there. Any other dialog is deleted on release.
        FForm->FKept = owner && !another;
    }
    // This marks the dialog busy, so a nested opener does not reuse it.
    FForm->FInUse = true;
    try {
        FForm->SetDataSet(dataset);
        FForm->SetAdapter(adapter);
        FForm->SetHelpButton(helpButton);
        FForm->SetHelpContext(helpContext);
        FForm->btnHelp->SetHelpContext(helpContext);
    } catch (...) {
        // A failed setup gives the dialog back right away: a kept one is cleared, and any other is
        // deleted.
        Release();
        throw;
    }
}

TqelafGridDialogUse::~TqelafGridDialogUse() {
    Release();
}

void TqelafGridDialogUse::Release() {
    if (!FForm) return;
    FForm->FInUse = false;
    if (FForm->FKept) {
        // Nothing of this use may outlive it in the kept dialog.
        FForm->SetDataSet(nullptr);
        FForm->FAdapter = nullptr;
    } else {
        delete FForm;
    }
    FForm = nullptr;
}

void ApplyKeyRange(TDataSet* DataSet, TqelDatasetAdapter* Adapter, const std::vector<std::string>& Starts,
                   const std::vector<std::string>& Ends) {
    // Start keys are written after SetRangeStart and end keys after SetRangeEnd. A text that fails
    // to convert throws before ApplyRange.
    Adapter->SetRangeStart();
    WriteKeyTexts(DataSet, Adapter, Starts);
    Adapter->SetRangeEnd();
    WriteKeyTexts(DataSet, Adapter, Ends);
    Adapter->ApplyRange();
}

void ApplyFindKey(TqelDatasetAdapter* Adapter, const std::vector<std::string>& Keys, bool Nearest) {
    std::vector<Variant> values;
    const int n = Adapter->GetIndexFieldCount();
    // Only as many keys as there are index fields are used; extra texts are ignored.
    for (int i = 0; i < n && i < static_cast<int>(Keys.size()); ++i)
        values.emplace_back(Keys[static_cast<size_t>(i)]);
    const Variant key = Variant::ArrayOf(values);
    // Nearest is used only when chosen and supported; otherwise an exact FindKey runs and its
    // result is ignored.
    if (Nearest && Adapter->CanFindNearest())
        Adapter->FindNearest(key);
    else
        (void)Adapter->FindKey(key);
}

int ShowKeyRangeDialog(TComponent* Owner, TDataSet* DataSet, TqelDatasetAdapter* Adapter, int HelpContext,
                       bool HelpButton) {
    if (!DataSet || !Adapter || !Adapter->CanSetRange())
        throw EqelRangeDlgException("Required table parameter is nil");
    if (!DataSet->GetActive()) throw EqelRangeDlgException("Table must be active");
    if (Adapter->GetIndexFieldCount() <= 0) throw EqelRangeDlgException("Table has no index fields");
    std::vector<std::string> starts, ends;
    int result = mrCancel;
    {
        TqelafGridDialogUse use(TqelafKeyRange::StaticClass(), Owner, DataSet, Adapter, HelpContext,
                                HelpButton);
        auto* form = use.As<TqelafKeyRange>();
        result = form->ShowModal();
        starts = form->ColumnTexts(1);
        ends = form->ColumnTexts(2);
    }
    if (result == mrOk) {
        ApplyKeyRange(DataSet, Adapter, starts, ends);
    } else if (result == mrNo) {
        Adapter->CancelRange();
        DataSet->First();
    }
    return result;
}

int ShowFindKeyDialog(TComponent* Owner, TDataSet* DataSet, TqelDatasetAdapter* Adapter, int HelpContext,
                      bool HelpButton) {
    if (!DataSet || !Adapter || !Adapter->CanFindKey())
        throw EqelFindKeyDlgException("Required table parameter is nil");
    if (!DataSet->GetActive()) throw EqelFindKeyDlgException("Table must be active");
    if (Adapter->GetIndexFieldCount() <= 0) throw EqelFindKeyDlgException("Table has no index fields");
    std::vector<std::string> keys;
    bool nearest = false;
    int result = mrCancel;
    {
        TqelafGridDialogUse use(TqelafFindKey::StaticClass(), Owner, DataSet, Adapter, HelpContext,
                                HelpButton);
        auto* form = use.As<TqelafFindKey>();
        result = form->ShowModal();
        keys = form->ColumnTexts(1);
        nearest = form->chkNearest->GetChecked();
    }
    if (result == mrOk) ApplyFindKey(Adapter, keys, nearest);
    return result;
}

int ShowQueryParamsDialog(TComponent* Owner, TDataSet* DataSet, TqelDatasetAdapter* Adapter, int HelpContext,
                          bool HelpButton) {
    if (!DataSet || !Adapter || !Adapter->HasParams())
        throw EqelQueryParamDlgException("Required query parameter is nil");
    if (Adapter->GetParamCount() <= 0) throw EqelQueryParamDlgException("Query has no parameters");
    std::vector<std::string> texts;
    bool open = false;
    int result = mrCancel;
    {
        TqelafGridDialogUse use(TqelafQueryParams::StaticClass(), Owner, DataSet, Adapter, HelpContext,
                                HelpButton);
        auto* form = use.As<TqelafQueryParams>();
        result = form->ShowModal();
        texts = form->ColumnTexts(1);
        open = form->chkOpenQuery->GetChecked();
    }
    if (result != mrOk) return result;
    // The texts go into a copy first: a value its parameter cannot take is reported before the query is
    // closed, so a mistyped value never leaves the user without data.
    TParams* live = Adapter->GetParams();
    if (!live) return result;
    TParams edited;
    edited.Assign(live);
    // Only rows with a matching parameter are written; extra texts are ignored.
    for (int i = 0; i < edited.Count() && i < static_cast<int>(texts.size()); ++i)
        edited.Items(i)->SetText(texts[static_cast<size_t>(i)]);
    // The dataset is closed before the new parameters go in, and it is reopened only when Open
    // Query was checked; otherwise it stays closed.
    if (DataSet->GetActive()) DataSet->Close();
    Adapter->SetParams(&edited);
    if (open) {
        DataSet->Open();
        DataSet->CursorPosChanged();
    }
    return result;
}

} // namespace qel
