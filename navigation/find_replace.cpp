// Find and replace across records: the navigation button and its dialog.
#include "navigation/find_replace.h"

#include <algorithm>
#include <cctype>

#include "adapters/dataset_adapter.h"
#include "display/hdbgrid.h"
#include "foundation/form_factory.h"
#include "navigation/nav_notifier.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/core/clock.h"
#include "platform/core/utf8.h"
#include "platform/dbcontrols/dbgrids.h"

namespace qel {

namespace {

// Registers the dialog class with the form factory during static initialisation, so that
// ClickAction can create it by class; the constructor refers to the flag so it counts as used.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelsfDBFindReplace::StaticClass());
    return true;
}();

// Works byte by byte. Each char is cast to unsigned char first, so bytes above 127 never reach
// toupper as negative values, which would be undefined.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

void UpperInPlace(std::string& s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Relies on the order of the field type enumeration: every type from ftString through ftBytes,
// both ends included, counts as searchable.
bool Searchable(TFieldType t) {
    return t >= ftString && t <= ftBytes;
}

} // namespace

// ---- TqelnpFindReplace --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpFindReplace, [](auto& c) {
    c.Property("Action", &TqelnpFindReplace::GetAction, &TqelnpFindReplace::SetAction).Default(nfaFind);
    c.Property("FindText", &TqelnpFindReplace::GetFindText, &TqelnpFindReplace::SetFindText);
    c.Property("ReplaceText", &TqelnpFindReplace::GetReplaceText, &TqelnpFindReplace::SetReplaceText);
    c.Property("HelpContext", &TqelnpFindReplace::GetHelpContext, &TqelnpFindReplace::SetHelpContext)
        .Default(0);
    c.Property("OptionsFind", &TqelnpFindReplace::GetOptionsFind, &TqelnpFindReplace::SetOptionsFind)
        .Default(TqelnpFindOptions{nfrDown, nfrShowProgress, nfrFocusField});
    // The default set includes nfrReplaceFindNext together with nfrReplacePost, which agrees with
    // the rule SetOptionsReplace enforces.
    c.Property("OptionsReplace", &TqelnpFindReplace::GetOptionsReplace, &TqelnpFindReplace::SetOptionsReplace)
        .Default(TqelnpReplaceOptions{nfrShowReplace, nfrShowReplaceAll, nfrReplacePost, nfrReplaceFindNext});
    c.Event("OnFind", &TqelnpFindReplace::GetOnFind, &TqelnpFindReplace::SetOnFind);
    c.Event("OnReplace", &TqelnpFindReplace::GetOnReplace, &TqelnpFindReplace::SetOnReplace);
})

TqelnpFindReplace::TqelnpFindReplace(TComponent* owner) : TqelnpActiveFieldBtn(owner) {
    (void)GRegistered;
    LoadDefaultGlyph();
    SetHint("Find/Replace|Find or replace values in the current record or all records");
}

// Drops the free notification while the dialog may still exist, so that freeing the dialog later
// does not notify a button that is being destroyed.
TqelnpFindReplace::~TqelnpFindReplace() {
    Destroying();
    if (FDialog) {
        FDialog->RemoveFreeNotification(this);
        FDialog = nullptr;
    }
}

// Setting the same text returns early, so the changed flag is not raised. Otherwise the upper-case
// copy spares FieldMatches from upper-casing the text on every comparison. The flag makes the next
// FindNext test the current field before moving on.
void TqelnpFindReplace::SetFindText(const std::string& value) {
    if (value == FFindText) return;
    FFindText = value;
    FFindTextUpper = Upper(value);
    FFindTextChanged = true;
}

void TqelnpFindReplace::SetOptionsReplace(TqelnpReplaceOptions value) {
    // Find-next after a replace moves to other records, so turning on nfrReplaceFindNext also
    // forces nfrReplacePost; the replaced record is then always posted first.
    if (value.Contains(nfrReplaceFindNext)) value.Include(nfrReplacePost);
    FOptionsReplace = value;
}

void TqelnpFindReplace::UpdateState() {
    // The dialog and its search state belong to the old dataset, so a change of dataset closes the
    // dialog.
    if (FDataset != FLastDataset) {
        CloseDialog();
        FLastDataset = FDataset;
    }
    // Bof and Eof both true means the dataset has no records, so the button stays disabled on an
    // empty dataset as well as for a missing or unsearchable active field.
    SetEnabled(DatasetActive() && !(FDataset->Bof() && FDataset->Eof()) && FActiveField &&
               Searchable(FActiveField->DataType()));
}

void TqelnpFindReplace::NavMessage(TMessage& m) {
    // This message carries the dataset in LParam and the link's active flag in WParam.
    if (m.Msg == NPM_ACTIVECHANGED) {
        SetDataset(reinterpret_cast<TDataSet*>(m.LParam));
        FLinkActive = m.WParam != 0;
        UpdateState();
        return;
    }
    if (m.Msg == NPM_DATASETSCROLLED) {
        Reevaluate();
        return;
    }
    inherited::NavMessage(m);
}

// Clears the stored pointers when either object is freed, so CloseDialog and UpdateState never
// touch a freed dialog or dataset.
void TqelnpFindReplace::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FDialog) FDialog = nullptr;
    if (operation == opRemove && component == FLastDataset) FLastDataset = nullptr;
}

void TqelnpFindReplace::ClickAction() {
    // Refuses the replace action before any dialog appears. The modifiable-field check is skipped
    // when all fields are searched, because another field of the record may still be modifiable.
    if (FAction == nfaReplace) {
        if (IsDatasetReadOnly(FDataset))
            throw EqelNavPanelEditException("Cannot replace records in read only DataSet");
        if (FActiveField && !FActiveField->CanModify() && !FOptionsFind.Contains(nfrAllFields))
            throw EqelNavPanelEditException("Current field cannot be modified");
    }
    // A dialog that is already open is shown again and brought to the front, so a second dialog is
    // never created.
    if (FDialog) {
        FDialog->Show();
        FDialog->BringToFront();
        return;
    }
    auto* dialog = dynamic_cast<TqelsfDBFindReplace*>(
        FormFactory()->CreateForm(TqelsfDBFindReplace::StaticClass(), this));
    // The factory may supply a substituted class; if it is not a TqelsfDBFindReplace, the cast
    // yields null and this raises instead.
    if (!dialog) throw EqelNavPanelException("Form Factory error: wrong find dialog class");
    FDialog = dialog;
    FDialog->FreeNotification(this);
    FDialog->Show();
}

// The pointer and the notification are dropped before Close, whose caFree action frees the dialog.
// Any re-entrant call made during the close then finds no dialog.
void TqelnpFindReplace::CloseDialog() {
    if (!FDialog) return;
    TqelsfDBFindReplace* d = FDialog;
    FDialog->RemoveFreeNotification(this);
    FDialog = nullptr;
    d->Close();
}

// Hidden fields and unsearchable types never match, and mustModify also rejects read-only fields
// when replacing. For example, find "ab" in "xAbc" without match case compares "XABC" with "AB":
// this is a substring hit at 1, but not a whole-field match.
bool TqelnpFindReplace::FieldMatches(TField* field, bool mustModify) const {
    if (!field || !field->GetVisible() || !Searchable(field->DataType())) return false;
    if (mustModify && !field->CanModify()) return false;
    std::string value = field->AsString();
    const bool matchCase = FOptionsFind.Contains(nfrMatchCase);
    if (!matchCase) UpperInPlace(value);
    const std::string& text = matchCase ? FFindText : FFindTextUpper;
    if (FOptionsFind.Contains(nfrWholeField)) return value == text;
    return value.find(text) != std::string::npos;
}

// Records which dataset had DisableControls called on it. RestoreControls then re-enables that
// same dataset even if FDataset changes meanwhile, and a second call here stays a no-op, so the
// calls stay balanced.
void TqelnpFindReplace::ControlsOff() {
    if (FControlsDataset || !FDataset) return;
    FControlsDataset = FDataset;
    FControlsDataset->DisableControls();
}

void TqelnpFindReplace::RestoreControls() {
    // The pointer is cleared before EnableControls, so a re-entrant call that happens during
    // EnableControls cannot enable the dataset a second time.
    if (!FControlsDataset) return;
    TDataSet* ds = FControlsDataset;
    FControlsDataset = nullptr;
    ds->EnableControls();
}

// Every step is counted, even when progress is not shown. After ShowSearching sets FProgressShown
// to -1, the first step flushes at once, and later steps repaint at most once per ProgressInterval
// milliseconds.
void TqelnpFindReplace::ProgressStep() {
    ++FSearchCount;
    if (!FOptionsFind.Contains(nfrShowProgress) || !FDialog) return;
    // The first step shows at once; later ones once the interval has passed.
    if (FProgressShown >= 0 && Clock().Milliseconds() - FProgressShownAt < ProgressInterval) return;
    FlushProgress();
}

void TqelnpFindReplace::FlushProgress() {
    // Skips the repaint when the count shown already equals the current count.
    if (!FOptionsFind.Contains(nfrShowProgress) || !FDialog || FProgressShown == FSearchCount) return;
    FProgressShown = FSearchCount;
    FProgressShownAt = Clock().Milliseconds();
    FDialog->lblSearching->SetCaption("Searching: " + std::to_string(FSearchCount));
    FDialog->lblSearching->Repaint();
}

void TqelnpFindReplace::ShowSearching(bool visible) {
    // A search that ends leaves the count it reached in the label.
    if (!visible) FlushProgress();
    // Reset after the final flush, so the next search shows its first step immediately.
    FProgressShown = -1;
    if (!FDialog) return;
    if (visible && FOptionsFind.Contains(nfrShowProgress)) {
        FDialog->lblSearching->SetCaption("Searching: ");
        FDialog->lblSearching->SetVisible(true);
    } else if (!visible) {
        FDialog->lblSearching->SetVisible(false);
    }
}

void TqelnpFindReplace::NotFound() const {
    const std::string text = FOptionsFind.Contains(nfrAllFields)
                                 ? "'" + FFindText + "' not found."
                                 : "'" + FFindText + "' not found in current field.";
    MessageDlg(text, mtWarning, {mbOK}, 0);
}

// Searches from the start record, which `bookmark` holds, and from `field`. On success, `bookmark`
// is replaced by the found record's bookmark (the old one is freed) and `field` is set to the
// matching field. A declined wrap sets `cancelled`. The dataset cursor is left wherever the scan
// stopped, so callers go back to `bookmark` themselves.
bool TqelnpFindReplace::SearchRecords(TBookmark& bookmark, TField*& field, bool& cancelled, bool mustModify,
                                      bool includeStart) {
    cancelled = false;
    if (FFindText.empty() || !FDataset || !field) return false;
    TDataSet* ds = FDataset;
    const bool down = FOptionsFind.Contains(nfrDown), all = FOptionsFind.Contains(nfrAllFields);
    const int count = ds->FieldCount(), start = field->GetIndex();
    bool found = false;
    // Every successful return goes through here, so OnFind fires only on success and after the
    // progress label has been brought up to date.
    auto finish = [&](bool ok) {
        FlushProgress();
        if (ok && FOnFind) FOnFind(this, field);
        return ok;
    };
    // With all fields, the rest of the start record is tried first without moving: the fields
    // after `start` when going down, those before it when going up.
    if (all) {
        ProgressStep();
        if (down) {
            for (int i = start + 1; i < count; ++i)
                if (FieldMatches(ds->Fields()[i], mustModify)) {
                    field = ds->Fields()[i];
                    return finish(true);
                }
        } else {
            for (int i = start - 1; i >= 0; --i)
                if (FieldMatches(ds->Fields()[i], mustModify)) {
                    field = ds->Fields()[i];
                    return finish(true);
                }
        }
    }
    const TField* startField = field;
    // Leaves only by finding a match, by a declined wrap, by reaching the Replace All stop record,
    // or by coming back round to the start record.
    for (;;) {
        if (down) {
            ds->Next();
            if (ds->Eof()) {
                FlushProgress();
                if (MessageDlg("Last record reached.  Continue searching from first record?", mtConfirmation,
                               {mbYes, mbNo}, 0) != mrYes) {
                    cancelled = true;
                    return false;
                }
                ds->First();
            }
        } else {
            ds->Prior();
            if (ds->Bof()) {
                FlushProgress();
                if (MessageDlg("First record reached.  Continue searching from last record?", mtConfirmation,
                               {mbYes, mbNo}, 0) != mrYes) {
                    cancelled = true;
                    return false;
                }
                ds->Last();
            }
        }
        TBookmark current = ds->GetBookmark();
        ProgressStep();
        // When the last match lay on the stop record itself, this test does not fire; the block
        // below then scans that record's remaining fields.
        if (!FStopBookmark.empty() && ds->CompareBookmarks(current, FStopBookmark) == 0 &&
            ds->CompareBookmarks(current, bookmark) != 0) {
            // Replace All came round to the record it started on: everything after it was done.
            ds->FreeBookmark(current);
            return false;
        }
        // Back on the start record, only the fields not yet scanned are tried. With count 5, start
        // 2 and going down, includeStart checks fields 0 to 2; without it, fields 0 and 1.
        if (ds->CompareBookmarks(current, bookmark) == 0) {
            ds->FreeBookmark(current);
            if (all) {
                if (down) {
                    const int last = includeStart ? start : start - 1;
                    for (int i = 0; i <= last && !found; ++i)
                        if (FieldMatches(ds->Fields()[i], mustModify)) {
                            field = ds->Fields()[i];
                            found = true;
                        }
                } else {
                    const int first = includeStart ? start : start + 1;
                    for (int i = count - 1; i >= first && !found; --i)
                        if (FieldMatches(ds->Fields()[i], mustModify)) {
                            field = ds->Fields()[i];
                            found = true;
                        }
                }
            } else {
                found = includeStart && FieldMatches(field, mustModify);
            }
            return finish(found);
        }
        // Records other than the start record are scanned in full, in the search direction. With a
        // single field, only the start field is tested.
        if (all) {
            for (int k = 0; k < count && !found; ++k) {
                TField* f = ds->Fields()[down ? k : count - 1 - k];
                if (FieldMatches(f, mustModify)) {
                    field = f;
                    found = true;
                }
            }
        } else {
            found = FieldMatches(const_cast<TField*>(startField), mustModify);
        }
        if (found) {
            ds->FreeBookmark(bookmark);
            // Ownership of `current` passes to the caller through `bookmark`.
            bookmark = current;
            return finish(true);
        }
        ds->FreeBookmark(current);
    }
}

// Selects the found field's column in a grid. Otherwise it focuses the field's control and, in an
// edit, selects the first occurrence of the text.
void TqelnpFindReplace::FocusFoundField(TField* field) {
    // Show the found record now, even while the search keeps the controls disabled.
    RestoreControls();
    // An MDI main form is brought forward itself; otherwise the form the notifier reports as
    // active is.
    if (TCustomForm* form = GetParentForm(this)) {
        if (form->GetFormStyle() == fsMDIForm)
            form->BringToFront();
        else if (TCustomForm* active = GetNavPanelNotifier()->ActiveForm())
            active->BringToFront();
    }
    if (!field) return;
    TWinControl* control = GetNavPanelNotifier()->ActiveControl();
    if (auto* grid = dynamic_cast<TCustomDBGrid*>(control)) {
        grid->SetSelectedField(field);
        if (grid->CanFocus()) grid->SetFocus();
    } else if (auto* hgrid = dynamic_cast<TqelCustomHDBGrid*>(control)) {
        hgrid->SetSelectedField(field);
        if (hgrid->CanFocus()) hgrid->SetFocus();
    } else {
        field->FocusControl();
        if (auto* edit = dynamic_cast<TCustomEdit*>(Screen ? Screen->ActiveControl() : nullptr)) {
            std::string text = edit->GetText(), what = FFindText;
            if (!FOptionsFind.Contains(nfrMatchCase)) {
                text = Upper(text);
                what = Upper(what);
            }
            const size_t at = what.empty() ? std::string::npos : text.find(what);
            if (at != std::string::npos) {
                // Edit selections count characters, not bytes. For "é1ab" with find "ab", the byte
                // offset is 3, but Utf8Length of the first 3 bytes is 2, so SelStart becomes 2 and
                // SelLength 2.
                edit->SetSelStart(Utf8Length(std::string_view(text).substr(0, at)));
                edit->SetSelLength(Utf8Length(what));
            }
        }
    }
}

// Shows the searching state for a new search; false (state hidden again) when there is nothing to search.
bool TqelnpFindReplace::BeginSearch() {
    // The count is reset before the state is shown, so the label starts from zero.
    FSearchCount = 0;
    ShowSearching(true);
    if (FFindText.empty() || !FDataset || !FActiveField) {
        ShowSearching(false);
        return false;
    }
    return true;
}

bool TqelnpFindReplace::FindNext() {
    // The bookmark taken here is freed on every exit path, including the exception path.
    if (!BeginSearch()) return false;
    TDataSet* ds = FDataset;
    TBookmark bookmark = ds->GetBookmark();
    ControlsOff();
    TField* field = FActiveField;
    // Still on the record of the last match (the focus did not move to the found field): go on
    // after that field rather than finding it again.
    if (!FFindTextChanged && !FLastFoundBookmark.empty() && ds->Fields().IndexOf(FLastFoundField) >= 0 &&
        ds->CompareBookmarks(bookmark, FLastFoundBookmark) == 0)
        field = FLastFoundField;
    // Cleared before searching, so a failed or cancelled search never continues from a stale
    // match.
    FLastFoundBookmark.clear();
    FLastFoundField = nullptr;
    bool found = false, cancelled = false;
    try {
        // After the text has changed, the current field of the current record is tested first, so
        // a match there is found without moving.
        if (FFindTextChanged) {
            FFindTextChanged = false;
            // Finding needs no modifiable field: a read-only field is found as well.
            found = FieldMatches(field, false);
            if (found && FOnFind) FOnFind(this, field);
        }
        if (!found) {
            // includeStart lets a full wrap test the start field of the start record last.
            found = SearchRecords(bookmark, field, cancelled, false, true);
            // On success the bookmark now marks the found record; on failure it still marks the
            // start record, so the cursor returns to where it was.
            ds->GotoBookmark(bookmark);
        }
        if (found) {
            FLastFoundBookmark = ds->GetBookmark();
            FLastFoundField = field;
        }
        if (found && FOptionsFind.Contains(nfrFocusField)) FocusFoundField(field);
        // A declined wrap already answered the user, so no "not found" message follows it.
        if (!found && !cancelled) {
            RestoreControls();
            NotFound();
        }
    } catch (...) {
        ds->FreeBookmark(bookmark);
        RestoreControls();
        ShowSearching(false);
        throw;
    }
    ds->FreeBookmark(bookmark);
    RestoreControls();
    ShowSearching(false);
    return found;
}

// A whole-field match overwrites the entire value. Otherwise only the first occurrence is
// replaced; the position is found in upper-cased copies, which have the same length, so it indexes
// the original text. For "Red red", "red" becomes "blue red" without match case and "Red blue"
// with it.
void TqelnpFindReplace::WriteReplacement(TField* field) const {
    if (FOptionsFind.Contains(nfrWholeField)) {
        field->SetAsString(FReplaceText);
        return;
    }
    std::string value = field->AsString();
    size_t at =
        FOptionsFind.Contains(nfrMatchCase) ? value.find(FFindText) : Upper(value).find(Upper(FFindText));
    // An empty find text or no occurrence leaves the field untouched.
    if (at == std::string::npos || FFindText.empty()) return;
    value.replace(at, FFindText.size(), FReplaceText);
    field->SetAsString(value);
}

bool TqelnpFindReplace::Replace() {
    if (!BeginSearch()) return false;
    TDataSet* ds = FDataset;
    TBookmark bookmark = ds->GetBookmark();
    ControlsOff();
    TField* field = FActiveField;
    bool result = false, cancelled = false;
    try {
        // The current field must match and be modifiable to be replaced in place; otherwise the
        // search moves on.
        bool found = FieldMatches(field, true);
        if (!found) found = SearchRecords(bookmark, field, cancelled, true, true);
        if (found) {
            // Goes back to the match, because the search may have left the cursor on another
            // record.
            ds->GotoBookmark(bookmark);
            ds->Edit();
            WriteReplacement(field);
            result = true;
            if (FOnReplace) FOnReplace(this, field);
            // The state is checked because the OnReplace handler may already have posted or
            // cancelled the edit.
            if (FOptionsReplace.Contains(nfrReplacePost) && ds->State() == dsEdit) ds->Post();
            if (FOptionsReplace.Contains(nfrReplaceFindNext)) {
                // Searches on from the replaced field, with includeStart, so after a full wrap the
                // replaced field is tested again.
                if (SearchRecords(bookmark, field, cancelled, true, true)) {
                    ds->GotoBookmark(bookmark);
                    FocusFoundField(field);
                } else if (!cancelled) {
                    RestoreControls();
                    NotFound();
                }
            }
        } else if (!cancelled) {
            RestoreControls();
            NotFound();
        }
        // `field` is the replaced field, or the next match if find-next found one.
        if (FOptionsFind.Contains(nfrFocusField)) FocusFoundField(field);
    } catch (...) {
        ds->FreeBookmark(bookmark);
        RestoreControls();
        ShowSearching(false);
        throw;
    }
    ds->FreeBookmark(bookmark);
    RestoreControls();
    ShowSearching(false);
    return result;
}

// Prepares a search the same way as BeginSearch, but returns the number of fields replaced. A
// declined wrap stops the loop and keeps the count reached so far.
int TqelnpFindReplace::ReplaceAll() {
    FSearchCount = 0;
    ShowSearching(true);
    if (FFindText.empty() || !FDataset || !FActiveField) {
        ShowSearching(false);
        return 0;
    }
    TDataSet* ds = FDataset;
    TBookmark bookmark = ds->GetBookmark();
    ControlsOff();
    TField* field = FActiveField;
    int count = 0;
    bool cancelled = false;
    // A second bookmark on the start record; SearchRecords stops when it comes round to it after
    // wrapping.
    FStopBookmark = ds->GetBookmark();
    try {
        bool found = FieldMatches(field, true);
        if (!found) found = SearchRecords(bookmark, field, cancelled, true, true);
        if (!found && !cancelled) {
            RestoreControls();
            NotFound();
        }
        while (found) {
            ds->GotoBookmark(bookmark);
            ds->Edit();
            WriteReplacement(field);
            ++count;
            if (FOnReplace) FOnReplace(this, field);
            if (FOptionsReplace.Contains(nfrReplacePost) && ds->State() == dsEdit) ds->Post();
            // includeStart false keeps the field just replaced from being tested again on the last
            // replaced record. Without it, a replacement that still contains the text, such as "a"
            // to "aa", would match forever.
            found = SearchRecords(bookmark, field, cancelled, true, false);
        }
        if (FOptionsFind.Contains(nfrFocusField)) FocusFoundField(field);
    } catch (...) {
        FStopBookmark.clear();
        ds->FreeBookmark(bookmark);
        RestoreControls();
        ShowSearching(false);
        throw;
    }
    FStopBookmark.clear();
    ds->FreeBookmark(bookmark);
    RestoreControls();
    ShowSearching(false);
    return count;
}

// ---- TqelsfDBFindReplace ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelsfDBFindReplace)

TqelsfDBFindReplace::TqelsfDBFindReplace(TComponent* owner) : TqelSystemForm(owner) {
    // The owner is the button when ClickAction created the dialog; with any other owner FButton is
    // null, and only the close and help actions do anything.
    FButton = dynamic_cast<TqelnpFindReplace*>(owner);
    // Suppresses the change and click handlers while the controls are filled from the button's
    // settings, so filling them writes nothing back to the button.
    FSettingUp = true;
    SetCaption("Find");
    SetBorderStyle(bsDialog);
    SetBorderIcons({});
    SetFormStyle(fsStayOnTop);
    SetClientWidth(351);
    SetClientHeight(148);
    SetKeyPreview(true);
    // Helpers that create child controls, each owned and parented by the dialog; all check boxes
    // share OptionClick.
    auto label = [&](const char* name, const char* caption, int x, int y) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetParent(this);
        l->SetLeft(x);
        l->SetTop(y);
        l->SetCaption(caption);
        return l;
    };
    auto edit = [&](const char* name, int y) {
        auto* e = new TEdit(this);
        e->SetName(name);
        e->SetParent(this);
        e->SetBounds(82, y, 176, 21);
        return e;
    };
    auto check = [&](const char* name, const char* caption, int y) {
        auto* c = new TCheckBox(this);
        c->SetName(name);
        c->SetParent(this);
        c->SetBounds(6, y, 130, 17);
        c->SetCaption(caption);
        c->SetOnClick(TNotifyEvent(this, &TqelsfDBFindReplace::OptionClick));
        return c;
    };
    auto button = [&](const char* name, const char* caption, int y) {
        auto* b = new TButton(this);
        b->SetName(name);
        b->SetParent(this);
        b->SetBounds(268, y, 77, 23);
        b->SetCaption(caption);
        return b;
    };
    lblFind = label("lblFind", "Fi&nd what:", 6, 10);
    edtFind = edit("edtFind", 6);
    lblFind->SetFocusControl(edtFind);
    lblReplace = label("lblReplace", "R&eplace with:", 6, 36);
    lblReplace->SetVisible(false);
    edtReplace = edit("edtReplace", 32);
    edtReplace->SetVisible(false);
    lblReplace->SetFocusControl(edtReplace);
    chkMatchCase = check("chkMatchCase", "Match &case", 60);
    chkMatchWholeField = check("chkMatchWholeField", "Match &whole field", 80);
    chkSearchAllFields = check("chkSearchAllFields", "&Search all fields", 100);
    rgDirection = new TRadioGroup(this);
    rgDirection->SetName("rgDirection");
    rgDirection->SetParent(this);
    rgDirection->SetBounds(140, 58, 118, 42);
    rgDirection->SetCaption("Direction");
    rgDirection->SetColumns(2);
    rgDirection->GetItems()->Add("&Up");
    rgDirection->GetItems()->Add("&Down");
    // Item 1 is "Down", matching the downward direction the button defaults to.
    rgDirection->SetItemIndex(1);
    rgDirection->SetOnClick(TNotifyEvent(this, &TqelsfDBFindReplace::OptionClick));
    btnFindNext = button("btnFindNext", "&Find Next", 6);
    btnFindNext->SetDefault(true);
    // Stays disabled until there is text to find; FindChange keeps it in step with the edit.
    btnFindNext->SetEnabled(false);
    btnFindNext->SetOnClick(TNotifyEvent([this](TObject*) {
        if (FButton) FButton->FindNext();
    }));
    btnClose = button("btnClose", "Close", 34);
    btnClose->SetCancel(true);
    // Closing through the button clears its pointer before the dialog frees itself.
    btnClose->SetOnClick(TNotifyEvent([this](TObject*) {
        if (FButton)
            FButton->CloseDialog();
        else
            Close();
    }));
    btnReplace = button("btnReplace", "&Replace...", 62);
    // The first press only switches the dialog to replace mode; later presses replace.
    btnReplace->SetOnClick(TNotifyEvent([this](TObject*) {
        if (!FReplaceMode)
            SwitchToReplace(true);
        else if (FButton)
            FButton->Replace();
    }));
    btnReplaceAll = button("btnReplaceAll", "Replace &All", 90);
    btnReplaceAll->SetVisible(false);
    btnReplaceAll->SetOnClick(TNotifyEvent([this](TObject*) {
        if (FButton) FButton->ReplaceAll();
    }));
    btnHelp = button("btnHelp", "&Help", 118);
    btnHelp->SetVisible(false);
    btnHelp->SetOnClick(TNotifyEvent([this](TObject*) {
        if (Application) Application->HelpContext(GetHelpContext());
    }));
    lblSearching = label("lblSearching", "Searching: ", 6, 128);
    lblSearching->SetVisible(false);
    lblSearching->SetColor(clActiveCaption);
    lblSearching->GetFont()->SetColor(clCaptionText);
    edtFind->SetOnChange(TNotifyEvent(this, &TqelsfDBFindReplace::FindChange));
    edtReplace->SetOnChange(TNotifyEvent([this](TObject*) {
        if (FButton && !FSettingUp) FButton->SetReplaceText(edtReplace->GetText());
    }));

    if (FButton) {
        const TqelnpFindOptions o = FButton->GetOptionsFind();
        edtFind->SetText(FButton->GetFindText());
        edtReplace->SetText(FButton->GetReplaceText());
        btnFindNext->SetEnabled(!FButton->GetFindText().empty());
        // Each option control can be hidden or disabled by its own pair of options.
        struct {
            TControl* Control;
            TqelnpFindOption Hide, Disable;
        } const map[] = {{chkMatchCase, nfrHideMatchCase, nfrDisableMatchCase},
                         {chkMatchWholeField, nfrHideWholeField, nfrDisableWholeField},
                         {chkSearchAllFields, nfrHideAllFields, nfrDisableAllFields},
                         {rgDirection, nfrHideUpDown, nfrDisableUpDown}};
        for (const auto& m : map) {
            m.Control->SetVisible(!o.Contains(m.Hide));
            m.Control->SetEnabled(!o.Contains(m.Disable));
        }
        chkMatchCase->SetChecked(o.Contains(nfrMatchCase));
        chkMatchWholeField->SetChecked(o.Contains(nfrWholeField));
        chkSearchAllFields->SetChecked(o.Contains(nfrAllFields));
        rgDirection->SetItemIndex(o.Contains(nfrDown) ? 1 : 0);
        SetHelpContext(FButton->GetHelpContext());
        btnHelp->SetVisible(o.Contains(nfrShowHelp));
        // Opens directly in replace mode without focusing, since the form is not visible yet.
        // Otherwise the Replace button needs the same conditions that ClickAction enforces for the
        // replace action.
        if (FButton->GetAction() == nfaReplace) {
            SwitchToReplace(false);
        } else {
            TDataSet* ds = FButton->Dataset();
            TField* f = FButton->GetActiveField();
            btnReplace->SetVisible(FButton->GetOptionsReplace().Contains(nfrShowReplace) && ds &&
                                   !IsDatasetReadOnly(ds) &&
                                   (o.Contains(nfrAllFields) || (f && f->CanModify())));
        }
        PlaceAtButton();
    }
    FSettingUp = false;
}

// Detaches the change handlers so that destroying the edits does not call back into the button.
TqelsfDBFindReplace::~TqelsfDBFindReplace() {
    edtFind->SetOnChange(nullptr);
    edtReplace->SetOnChange(nullptr);
}

// Places the dialog below the button's lower left corner, flipping it above the button or shifting
// it left when it would pass the screen edge. For a corner at Y 722, a button height of 22, a form
// height of 180 and a screen height of 768: 902 is more than 768, so top becomes 520.
void TqelsfDBFindReplace::PlaceAtButton() {
    if (!FButton || !Screen) return;
    const TPoint corner = FButton->ClientToScreen(TPoint{0, FButton->GetHeight()});
    int left = corner.X, top = corner.Y;
    if (top + GetHeight() > Screen->Height()) top = corner.Y - FButton->GetHeight() - GetHeight();
    if (left + GetWidth() > Screen->Width()) left -= GetWidth();
    SetLeft(left);
    SetTop(top);
}

void TqelsfDBFindReplace::SwitchToReplace(bool focus) {
    FReplaceMode = true;
    SetCaption("Replace");
    lblReplace->SetVisible(true);
    edtReplace->SetVisible(true);
    btnReplace->SetVisible(true);
    // Replace All appears only when the button's options ask for it, and never without a button.
    btnReplaceAll->SetVisible(FButton && FButton->GetOptionsReplace().Contains(nfrShowReplaceAll));
    btnReplace->SetCaption("&Replace");
    // Focus is skipped while the form is hidden, as it is during construction.
    if (focus && GetVisible()) {
        if (!edtFind->GetText().empty())
            edtReplace->SetFocus();
        else
            edtFind->SetFocus();
    }
}

void TqelsfDBFindReplace::FindChange(TObject*) {
    if (FSettingUp) return;
    if (FButton) FButton->SetFindText(edtFind->GetText());
    btnFindNext->SetEnabled(!edtFind->GetText().empty());
}

// Starts from the button's current options, so hide, disable and progress flags survive; only the
// four choices the controls show are rewritten.
void TqelsfDBFindReplace::OptionClick(TObject*) {
    if (FSettingUp || !FButton) return;
    TqelnpFindOptions o = FButton->GetOptionsFind();
    auto set = [&](TqelnpFindOption opt, bool on) {
        if (on)
            o.Include(opt);
        else
            o.Exclude(opt);
    };
    set(nfrMatchCase, chkMatchCase->GetChecked());
    set(nfrWholeField, chkMatchWholeField->GetChecked());
    set(nfrAllFields, chkSearchAllFields->GetChecked());
    set(nfrDown, rgDirection->GetItemIndex() == 1);
    FButton->SetOptionsFind(o);
}

void TqelsfDBFindReplace::KeyDown(uint16_t& key, TShiftState shift) {
    if (key == VK_ESCAPE) {
        // Clearing the key consumes Escape, which then closes the dialog the same way the Close
        // button does.
        key = 0;
        if (FButton)
            FButton->CloseDialog();
        else
            Close();
        return;
    }
    inherited::KeyDown(key, shift);
}

void TqelsfDBFindReplace::DoClose(TCloseAction& action) {
    inherited::DoClose(action);
    // Every close frees the dialog; the button learns of it through the free notification, unless
    // CloseDialog already dropped its pointer.
    action = caFree;
}

} // namespace qel
