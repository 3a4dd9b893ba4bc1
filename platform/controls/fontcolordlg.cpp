// The font and colour dialogs.
#include <algorithm>
#include <cstdio>

#include "platform/controls/combobox.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/listbox.h"
#include "platform/core/format.h"
#include "platform/core/strutils.h"
#include "platform/graphics/font.h"

namespace qel {

namespace {
// The named colours of the font dialog's colour box.
struct TNamedColor {
    const char* Name;
    TColor Color;
};
// The order of this table fixes the colour combo's item indices: the draw handler and ReadControls
// look a colour up by combo index, and any index past its end is the appended "Custom" item.
const TNamedColor FontColors[] = {
    {"Black", clBlack},   {"Maroon", clMaroon},   {"Green", clGreen}, {"Olive", clOlive},
    {"Navy", clNavy},     {"Purple", clPurple},   {"Teal", clTeal},   {"Gray", clGray},
    {"Silver", clSilver}, {"Red", clRed},         {"Lime", clLime},   {"Yellow", clYellow},
    {"Blue", clBlue},     {"Fuchsia", clFuchsia}, {"Aqua", clAqua},   {"White", clWhite},
};
// The index doubles as a bit set, with bit 1 for bold and bit 0 for italic, so "Bold Italic" is 3.
// BuildForm and ReadControls both rely on this order.
const char* const StyleNames[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// The sizes offered in the size list. With fdLimitSize, BuildForm drops the ones outside the
// limits.
const int StandardSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// An edit above a list, as the font dialog pairs them: typing selects the first item starting with the
// text, choosing an item puts it into the edit.
void LinkEditAndList(TEdit* edit, TListBox* list, std::function<void()> changed) {
    // This flag is shared by both handlers below. While one side writes to the other, the other
    // side's handler returns at once, so a list click doesn't re-run the text search and typing
    // doesn't re-copy an item into the edit.
    auto syncing = std::make_shared<bool>(false);
    edit->SetOnChange(TNotifyEvent([edit, list, changed, syncing](TObject*) {
        if (*syncing) return;
        std::string t = edit->GetText();
        int found = -1;
        TStrings* items = list->GetItems();
        // Every later item that starts with the text overwrites found, so with no exact match the
        // last such item is selected. An exact match ends the search. Empty text skips the loop
        // and leaves found at -1.
        for (int i = 0; i < items->Count() && !t.empty(); ++i) {
            std::string s = items->Get(i);
            if (s.size() >= t.size() && CompareText(s.substr(0, t.size()), t) == 0) {
                found = i;
                if (s.size() == t.size()) break; // an exact match wins over a longer one
            }
        }
        *syncing = true;
        // An index of -1 clears the selection when nothing matches. Otherwise the match is also
        // scrolled to the top of the list.
        list->SetItemIndex(found);
        if (found >= 0) list->SetTopIndex(found);
        *syncing = false;
        changed();
    }));
    list->SetOnClick(TNotifyEvent([edit, list, changed, syncing](TObject*) {
        if (*syncing) return;
        int i = list->GetItemIndex();
        // A click that leaves no item selected changes nothing and does not call changed.
        if (i < 0) return;
        *syncing = true;
        edit->SetText(list->GetItems()->Get(i));
        *syncing = false;
        changed();
    }));
    // Up and down in the edit move through the list.
    edit->SetOnKeyDown(TKeyEvent([edit, list](TObject*, uint16_t& key, TShiftState) {
        // Other keys are left to the edit.
        if (key != VK_UP && key != VK_DOWN) return;
        int n = list->GetItems()->Count();
        if (n == 0) return;
        int i = list->GetItemIndex();
        // With no selection (index -1), Down goes to 0 and Up stays at 0. Both are clamped to the
        // list's ends.
        i = key == VK_DOWN ? std::min(i + 1, n - 1) : std::max(i - 1, 0);
        list->SetItemIndex(i);
        // This is not guarded by syncing, so the edit's change handler runs, reselects the item by
        // its text and calls changed.
        edit->SetText(list->GetItems()->Get(i));
        edit->SelectAll();
        // Zeroing the key keeps the edit from handling the arrow itself.
        key = 0;
    }));
}

// Returns the first item SameText accepts, or -1 when none does, including for an empty list.
int IndexOfText(TStrings* items, const std::string& s) {
    for (int i = 0; i < items->Count(); ++i)
        if (SameText(items->Get(i), s)) return i;
    return -1;
}
} // namespace

// ---- TFontDialog ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TFontDialog, [](auto& c) {
    c.Object("Font", &TFontDialog::GetFont, &TFontDialog::SetFont);
    c.Property("Device", &TFontDialog::GetDevice, &TFontDialog::SetDevice).Default(fdScreen);
    c.Property("MinFontSize", &TFontDialog::GetMinFontSize, &TFontDialog::SetMinFontSize).Default(0);
    c.Property("MaxFontSize", &TFontDialog::GetMaxFontSize, &TFontDialog::SetMaxFontSize).Default(0);
    // By default only fdEffects is set, so the effects box, with strikeout, underline and colour,
    // is built.
    c.Property("Options", &TFontDialog::GetOptions, &TFontDialog::SetOptions)
        .Default(TFontDialogOptions{fdEffects});
    c.Event("OnApply", &TFontDialog::GetOnApply, &TFontDialog::SetOnApply);
})

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), FFont(std::make_unique<TFont>()) {}
// Releases any form still built by BuildForm.
TFontDialog::~TFontDialog() {
    FreeForm();
}

void TFontDialog::BuildForm() {
    TForm* f = NewDialogForm("Font");
    int m = DX(6), gap = DX(6), eh = DY(12) + 2;
    int faceW = DX(94), styleW = DX(64), sizeW = DX(34), bw = DX(50), bh = DY(14);
    int listH = DY(66);
    int x = m, y = m;
    // Places a caption label at y, the edit DY(10) below it and the list just under the edit, all
    // at column px.
    auto pair = [&](const std::string& name, const std::string& caption, int px, int w, TEdit*& edit,
                    TListBox*& list) {
        edit = Add<TEdit>(f, name + "Edit");
        edit->SetBounds(px, y + DY(10), w, eh);
        list = Add<TListBox>(f, name + "List");
        list->SetBounds(px, y + DY(10) + eh + 1, w, listH);
        // The lists are left out of tab order, so Tab moves from edit to edit while arrow keys in
        // an edit still reach the list.
        list->SetTabStop(false);
        AddLabel(f, caption, px, y, edit);
    };
    pair("Face", "&Font:", x, faceW, FFaceEdit, FFaceList);
    x += faceW + gap;
    pair("Style", "Font st&yle:", x, styleW, FStyleEdit, FStyleList);
    x += styleW + gap;
    pair("Size", "&Size:", x, sizeW, FSizeEdit, FSizeList);
    x += sizeW + gap;
    // The buttons stack in a column right of the three lists: OK first, then Cancel, then the
    // optional Apply and Help below them.
    auto* ok =
        AddOkButton("OK", Bounds(x, y + DY(10), bw, bh), TNotifyEvent([this](TObject* s) { OkClick(s); }));
    auto* cancel = AddCancelButton(Bounds(x, ok->GetTop() + bh + DY(4), bw, bh));
    int by = cancel->GetTop() + bh + DY(4);
    if (FOptions.Contains(fdApplyButton)) {
        auto* apply = Add<TButton>(f, "ApplyButton");
        apply->SetCaption("&Apply");
        apply->SetBounds(x, by, bw, bh);
        apply->SetOnClick(TNotifyEvent([this](TObject*) {
            // Apply refuses invalid input the same way OK does.
            if (!Validate(true)) return;
            // The controls are written straight into FFont, so a Cancel after Apply keeps the
            // applied font.
            ReadControls(FFont.get());
            if (FOnApply) FOnApply(this, Handle());
        }));
        by += bh + DY(4);
    }
    if (FOptions.Contains(fdShowHelp)) {
        AddHelpButton(Bounds(x, by, bw, bh));
    }
    int right = x + bw;
    // y moves below the lists. Both the effects box and the sample box start here.
    y = FFaceList->GetTop() + listH + DY(6);
    int effectsW = 0;
    if (FOptions.Contains(fdEffects)) {
        auto* box = Add<TGroupBox>(f, "EffectsBox");
        box->SetCaption("Effects");
        effectsW = faceW;
        box->SetBounds(m, y, effectsW, DY(70));
        FStrikeCheck = Add<TCheckBox>(box, "StrikeOutCheck");
        FStrikeCheck->SetCaption("Stri&keout");
        FStrikeCheck->SetBounds(DX(6), DY(12), effectsW - DX(12), eh);
        FUnderCheck = Add<TCheckBox>(box, "UnderlineCheck");
        FUnderCheck->SetCaption("&Underline");
        FUnderCheck->SetBounds(DX(6), DY(12) + eh + DY(2), effectsW - DX(12), eh);
        FColorCombo = Add<TComboBox>(box, "ColorCombo");
        FColorCombo->SetStyle(csOwnerDrawFixed);
        FColorCombo->SetBounds(DX(6), DY(12) + 2 * (eh + DY(2)) + DY(10), effectsW - DX(12), eh);
        AddLabel(box, "&Color:", DX(6), FColorCombo->GetTop() - DY(10), FColorCombo);
        // The colour names are added in table order, so item i matches FontColors[i].
        for (const auto& nc : FontColors) FColorCombo->GetItems()->Add(nc.Name);
        TComboBox* combo = FColorCombo;
        FColorCombo->SetOnDrawItem(
            TDrawItemEvent([combo](TWinControl*, int index, TRect r, TOwnerDrawState st) {
                TCanvas* cv = combo->Canvas();
                bool sel = st.Contains(odSelected);
                cv->GetBrush()->SetColor(sel ? clHighlight : clWindow);
                cv->FillRect(r);
                // The background is filled for every row, but the "Custom" item (index 16) and
                // index -1 get no swatch or name.
                if (index < 0 || index >= static_cast<int>(std::size(FontColors))) return;
                // The swatch is twice as wide as it is tall. For a 16-pixel row it is 12 pixels
                // high and 24 wide, inset by 2.
                TRect sw{r.Left + 2, r.Top + 2, r.Left + 2 + (r.Height() - 4) * 2, r.Bottom - 2};
                cv->GetBrush()->SetColor(FontColors[index].Color);
                cv->GetPen()->SetColor(clBlack);
                cv->Rectangle(sw);
                cv->GetBrush()->SetStyle(bsClear);
                cv->GetFont()->SetColor(sel ? clHighlightText : clWindowText);
                cv->TextOut(sw.Right + 4, r.Top + (r.Height() - cv->TextHeight("Ag")) / 2,
                            FontColors[index].Name);
            }));
        y += box->GetHeight() + DY(4);
    }
    auto* sampleBox = Add<TGroupBox>(f, "SampleBox");
    sampleBox->SetCaption("Sample");
    // With an effects box the sample sits to its right, otherwise at the left margin. It stretches
    // to the right edge of the button column either way.
    int sx = effectsW ? m + effectsW + gap : m;
    int sy = effectsW ? FFaceList->GetTop() + listH + DY(6) : y;
    sampleBox->SetBounds(sx, sy, right - sx, DY(70));
    FSample = Add<TPanel>(sampleBox, "Sample");
    FSample->SetBevelOuter(bvLowered);
    FSample->SetParentFont(false);
    FSample->SetBounds(DX(6), DY(12), sampleBox->GetWidth() - DX(12), sampleBox->GetHeight() - DY(18));
    FSample->SetCaption("AaBbYyZz");
    // The form's height covers whichever is lower: the sample box, or the effects box plus its
    // gap.
    int bottom = std::max(sampleBox->GetTop() + sampleBox->GetHeight(), y);
    f->SetClientSize(right + m, bottom + m);

    // Contents.
    TStrings* faces = Screen->Fonts();
    if (FOptions.Contains(fdFixedPitchOnly)) {
        // Only the faces whose characters are all as wide (the metrics say so of a variable-pitch face).
        HDC dc = GetDC(nullptr);
        TStrings* items = FFaceList->GetItems();
        items->BeginUpdate();
        for (int i = 0; i < faces->Count(); ++i) {
            TFont probe;
            probe.SetName(faces->Get(i));
            // A probe font with just the face name is selected into the DC. The previous object is
            // put back before the probe is destroyed at the end of each pass.
            HGDIOBJ old = SelectObject(dc, probe.GetHandle());
            TEXTMETRIC tm;
            // A clear TMPF_FIXED_PITCH bit marks a fixed-pitch face. A face whose metrics can't be
            // read is left out.
            bool fixed = GetTextMetrics(dc, &tm) && (tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0;
            SelectObject(dc, old);
            if (fixed) items->Add(faces->Get(i));
        }
        items->EndUpdate();
        ReleaseDC(nullptr, dc);
    } else {
        FFaceList->GetItems()->Assign(faces);
    }
    for (const char* s : StyleNames) FStyleList->GetItems()->Add(s);
    for (int sz : StandardSizes) {
        // A limit of zero leaves that side open. For example, min 10 and max 0 keep 10 through 72.
        if (FOptions.Contains(fdLimitSize) &&
            ((FMinFontSize > 0 && sz < FMinFontSize) || (FMaxFontSize > 0 && sz > FMaxFontSize)))
            continue;
        FSizeList->GetItems()->Add(std::to_string(sz));
    }
    auto changed = [this] { UpdateSample(); };
    // The links are made after the lists are filled, so the SetText calls below select the
    // matching items and refresh the sample.
    LinkEditAndList(FFaceEdit, FFaceList, changed);
    LinkEditAndList(FStyleEdit, FStyleList, changed);
    LinkEditAndList(FSizeEdit, FSizeList, changed);
    // With fdNoFaceSel the face edit starts empty, and Validate then accepts an empty face.
    if (FOptions.Contains(fdNoFaceSel)) {
        FFaceEdit->SetText("");
    } else {
        FFaceEdit->SetText(FFont->GetName());
    }
    TFontStyles st = FFont->GetStyle();
    // Builds the StyleNames index from the font's style. For example, bold alone gives 2, "Bold".
    int si = (st.Contains(fsBold) ? 2 : 0) + (st.Contains(fsItalic) ? 1 : 0);
    if (!FOptions.Contains(fdNoStyleSel)) FStyleEdit->SetText(StyleNames[si]);
    if (!FOptions.Contains(fdNoSizeSel)) FSizeEdit->SetText(std::to_string(FFont->GetSize()));
    if (FStrikeCheck) {
        FStrikeCheck->SetChecked(st.Contains(fsStrikeOut));
        FUnderCheck->SetChecked(st.Contains(fsUnderline));
        // Each colour whose RGB equals the font's colour overwrites ci, so system colours are
        // compared by their RGB value.
        int ci = -1;
        for (size_t i = 0; i < std::size(FontColors); ++i)
            if (ColorToRGB(FontColors[i].Color) == ColorToRGB(FFont->GetColor())) ci = static_cast<int>(i);
        if (ci < 0) {
            // A colour outside the named ones stays selectable as "Custom".
            FColorCombo->GetItems()->Add("Custom");
            ci = FColorCombo->GetItems()->Count() - 1;
        }
        FColorCombo->SetItemIndex(ci);
        // Strikeout, underline and colour changes refresh the sample just as the edits do.
        TNotifyEvent upd([this](TObject*) { UpdateSample(); });
        FStrikeCheck->SetOnClick(upd);
        FUnderCheck->SetOnClick(upd);
        FColorCombo->SetOnChange(upd);
    }
    f->SetActiveControl(FFaceEdit);
    // The sample starts out showing the current font.
    UpdateSample();
}

void TFontDialog::ClearControls() {
    // Every control pointer goes back to null. The null tests in ReadControls, UpdateSample and
    // Execute's paths depend on these pointers matching the built form.
    FFaceEdit = FStyleEdit = FSizeEdit = nullptr;
    FFaceList = FStyleList = FSizeList = nullptr;
    FStrikeCheck = FUnderCheck = nullptr;
    FColorCombo = nullptr;
    FSample = nullptr;
}

void TFontDialog::ReadControls(TFont* font) const {
    // Starting from a copy of FFont keeps every property the controls don't cover. With no form
    // built, that copy is the whole result.
    font->Assign(FFont.get());
    if (!FFaceEdit) return;
    std::string face = Trim(FFaceEdit->GetText());
    int fi = IndexOfText(FFaceList->GetItems(), face);
    // A face found in the list takes the list's spelling. An empty face keeps FFont's name.
    if (fi >= 0) face = FFaceList->GetItems()->Get(fi);
    if (!face.empty()) font->SetName(face);
    TFontStyles st = font->GetStyle();
    int si = IndexOfText(FStyleList->GetItems(), Trim(FStyleEdit->GetText()));
    // Bold and italic are replaced only when the style text names a list item. Otherwise the
    // copied style stays.
    if (si >= 0) {
        st.Exclude(fsBold).Exclude(fsItalic);
        if (si & 2) st.Include(fsBold);
        if (si & 1) st.Include(fsItalic);
    }
    if (FStrikeCheck) {
        if (FStrikeCheck->GetChecked())
            st.Include(fsStrikeOut);
        else
            st.Exclude(fsStrikeOut);
        if (FUnderCheck->GetChecked())
            st.Include(fsUnderline);
        else
            st.Exclude(fsUnderline);
        int ci = FColorCombo->GetItemIndex();
        // Only named colours are written. "Custom" or no selection keeps the copied colour.
        if (ci >= 0 && ci < static_cast<int>(std::size(FontColors))) font->SetColor(FontColors[ci].Color);
    }
    font->SetStyle(st);
    int size = 0;
    // A size that doesn't parse or falls outside 1 to 1638 keeps the copied size. Validate
    // enforces the tighter limits.
    if (TryStrToInt(Trim(FSizeEdit->GetText()), size) && size > 0 && size <= 1638) font->SetSize(size);
}

// Runs on every edit, list and effects change. It reads the controls into a temporary font, so
// FFont is not touched before OK or Apply.
void TFontDialog::UpdateSample() {
    if (!FSample) return;
    TFont font;
    ReadControls(&font);
    FSample->GetFont()->Assign(&font);
}

bool TFontDialog::Validate(bool interactive) {
    // Gives the warning only when interactive, and moves focus only while the form is visible.
    // Every refusal returns false.
    auto refuse = [&](const std::string& msg, TEdit* edit) {
        if (interactive) {
            MessageDlg(msg, mtWarning, TMsgDlgButtons{mbOK}, 0);
            if (edit && FForm->GetVisible()) {
                edit->SetFocus();
                edit->SelectAll();
            }
        }
        return false;
    };
    std::string face = Trim(FFaceEdit->GetText());
    // A typed face must be in the list, and an empty face is allowed only with fdNoFaceSel.
    if (!face.empty() && IndexOfText(FFaceList->GetItems(), face) < 0)
        return refuse("There is no font with that name.\r\nChoose a font from the list of fonts.", FFaceEdit);
    if (face.empty() && !FOptions.Contains(fdNoFaceSel))
        return refuse("There is no font with that name.\r\nChoose a font from the list of fonts.", FFaceEdit);
    std::string style = Trim(FStyleEdit->GetText());
    // An empty style passes, and ReadControls then keeps the font's style.
    if (!style.empty() && IndexOfText(FStyleList->GetItems(), style) < 0)
        return refuse("This font is not available in that style.\r\nChoose a style from the list of styles.",
                      FStyleEdit);
    std::string sizeText = Trim(FSizeEdit->GetText());
    // Size is checked when typed or when required. A required but empty size fails as "not a
    // number".
    if (!sizeText.empty() || !FOptions.Contains(fdNoSizeSel)) {
        int size = 0;
        int lo = 1, hi = 1638;
        // Zero limits leave the defaults of 1 and 1638 in place. For example, fdLimitSize with min
        // 8 and max 0 gives 8 to 1638.
        if (FOptions.Contains(fdLimitSize)) {
            if (FMinFontSize > 0) lo = FMinFontSize;
            if (FMaxFontSize > 0) hi = FMaxFontSize;
        }
        if (!TryStrToInt(sizeText, size)) return refuse("Size must be a number.", FSizeEdit);
        if (size < lo || size > hi)
            return refuse("Size must be between " + std::to_string(lo) + " and " + std::to_string(hi) +
                              " points.",
                          FSizeEdit);
    }
    return true;
}

void TFontDialog::OkClick(TObject*) {
    // An invalid entry leaves the dialog open with focus on the faulty edit.
    if (Validate(true)) FForm->SetModalResult(mrOk);
}

bool TFontDialog::Execute() {
    // The form is built before the hook is asked and freed on both paths.
    BuildForm();
    // -1 means no scripted answer, and the dialog is shown instead.
    int r = AskHook("FontDialog");
    bool ok;
    if (r != -1) {
        // A scripted answer: the Font the hook left, checked against the size limits.
        int size = FFont->GetSize();
        // The controls are not read on this path. The answer succeeds only for mrOk with a
        // positive size inside any fdLimitSize limits.
        ok = r == mrOk && size > 0 &&
             !(FOptions.Contains(fdLimitSize) &&
               ((FMinFontSize > 0 && size < FMinFontSize) || (FMaxFontSize > 0 && size > FMaxFontSize)));
        FreeForm();
        return ok;
    }
    DoShow();
    ok = FForm->ShowModal() == mrOk;
    DoClose();
    if (ok) {
        TFont font;
        // Reading into a temporary font and assigning it afterwards leaves FFont unchanged when
        // the dialog is cancelled.
        ReadControls(&font);
        FFont->Assign(&font);
    }
    FreeForm();
    return ok;
}

// ---- colour swatches -----------------------------------------------------------------------------------

TColorSwatches::TColorSwatches(TComponent* owner) : TCustomControl(owner) {
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    SetTabStop(true);
}

void TColorSwatches::SetItemIndex(int i) {
    // An index past the end becomes -1, meaning no selection. Repainting happens only when the
    // value changes.
    i = i >= static_cast<int>(Colors.size()) ? -1 : i;
    if (i == FItemIndex) return;
    FItemIndex = i;
    Invalidate();
}

TRect TColorSwatches::CellRect(int i) const {
    // Rows round up. For example, 48 colours in 8 columns give 6 rows, and in a 208-pixel-wide
    // control cell 9 spans x 26 to 52 on the second row.
    int rows = (static_cast<int>(Colors.size()) + Columns - 1) / Columns;
    // With no colours, rows is 0 and the cell height is 0, which avoids dividing by zero.
    int cw = GetClientWidth() / Columns, ch = rows ? GetClientHeight() / rows : 0;
    return {(i % Columns) * cw, (i / Columns) * ch, (i % Columns + 1) * cw, (i / Columns + 1) * ch};
}

void TColorSwatches::Paint() {
    TCanvas* cv = Canvas();
    cv->GetBrush()->SetColor(clBtnFace);
    cv->FillRect(GetClientRect());
    for (int i = 0; i < static_cast<int>(Colors.size()); ++i) {
        TRect r = CellRect(i);
        // The colour is drawn inset 3 pixels, leaving room for the selection frame 1 pixel in from
        // the cell's edge.
        TRect cell{r.Left + 3, r.Top + 3, r.Right - 3, r.Bottom - 3};
        if (i == FItemIndex) {
            cv->GetBrush()->SetColor(clBlack);
            cv->FrameRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
            // The focus rectangle marks the selected cell only while the control has focus.
            // DoEnter and DoExit repaint to add or remove it.
            if (Focused()) cv->DrawFocusRect(r);
        }
        cv->GetPen()->SetColor(clGray);
        cv->GetBrush()->SetColor(Colors[static_cast<size_t>(i)]);
        cv->Rectangle(cell);
    }
}

void TColorSwatches::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    // Clicking focuses the grid so the arrow keys then move within it.
    if (CanFocus()) SetFocus();
    // Choose is called for the cell under the point, so a click outside every cell changes
    // nothing.
    for (int i = 0; i < static_cast<int>(Colors.size()); ++i)
        if (PtInRect(CellRect(i), {x, y})) Choose(i);
}

void TColorSwatches::KeyDown(uint16_t& key, TShiftState shift) {
    int n = static_cast<int>(Colors.size());
    // With no selection, the arrows start from cell 0.
    int i = FItemIndex < 0 ? 0 : FItemIndex;
    switch (key) {
    case VK_LEFT: i = std::max(i - 1, 0); break;
    case VK_RIGHT: i = std::min(i + 1, n - 1); break;
    // Up and Down move a whole row and stay put at the top or bottom row. Left and Right step
    // through the cells in order, across row ends.
    case VK_UP: i = i >= Columns ? i - Columns : i; break;
    case VK_DOWN: i = i + Columns < n ? i + Columns : i; break;
    default: TCustomControl::KeyDown(key, shift); return;
    }
    // Only the four arrows are consumed. Other keys went to the base class above.
    key = 0;
    Choose(i);
}

void TColorSwatches::DoEnter() {
    TCustomControl::DoEnter();
    Invalidate();
}
void TColorSwatches::DoExit() {
    TCustomControl::DoExit();
    Invalidate();
}

void TColorSwatches::Dispatch(TMessage& m) {
    if (m.Msg == WM_GETDLGCODE) {
        // Asking for arrow keys keeps the dialog from using them to move focus between controls.
        m.Result = DLGC_WANTARROWS;
        return;
    }
    TCustomControl::Dispatch(m);
}

void TColorSwatches::Choose(int i) {
    // Out-of-range indices are ignored, which also covers an empty grid.
    if (i < 0 || i >= static_cast<int>(Colors.size())) return;
    SetItemIndex(i);
    // OnChange fires even when i is already selected, so choosing the same cell again still resets
    // the current colour.
    if (OnChange) OnChange(this);
}

QEL_IMPLEMENT_CLASS(TColorSwatches)

// ---- TColorDialog --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TColorDialog, [](auto& c) {
    c.Property("Color", &TColorDialog::GetColor, &TColorDialog::SetColor).Default(clBlack);
    c.Object("CustomColors", &TColorDialog::GetCustomColors, &TColorDialog::SetCustomColors);
    c.Property("Options", &TColorDialog::GetOptions, &TColorDialog::SetOptions)
        .Default(TColorDialogOptions{});
})

TColorDialog::TColorDialog(TComponent* owner)
    : TCommonDialog(owner), FCustomColors(std::make_unique<TStringList>()) {}
TColorDialog::~TColorDialog() {
    FreeForm();
}

const std::vector<TColor>& TColorDialog::BasicColors() {
    // The vector is built once, on the first call.
    static const std::vector<TColor> colors = [] {
        const uint32_t rgb[48] = {
            0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
            0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
            0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
            0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
            0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
            0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF,
        };
        std::vector<TColor> v;
        // The table holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. Each entry is
        // repacked with RGB into the TColor order.
        for (uint32_t c : rgb)
            v.push_back(static_cast<TColor>(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)));
        return v;
    }();
    return colors;
}

TColor TColorDialog::CustomColor(int i) const {
    // Cells 0 to 15 map to keys ColorA to ColorP. Execute writes the same keys.
    std::string name = std::string("Color") + static_cast<char>('A' + i);
    std::string v = FCustomColors->Values(name);
    if (v.empty()) return clWhite;
    // Hexadecimal BGR as stored ("808022"); anything unreadable is white.
    char* end = nullptr;
    unsigned long c = std::strtoul(v.c_str(), &end, 16);
    // Trailing text or a value over 24 bits reads as white.
    if (!end || *end != 0 || c > 0xFFFFFF) return clWhite;
    return static_cast<TColor>(c);
}

void TColorDialog::BuildForm() {
    TForm* f = NewDialogForm("Color");
    int m = DX(6), cell = DY(13) + 4, eh = DY(12) + 2, bw = DX(50), bh = DY(14);
    // Eight cells wide, plus 2 pixels. The basic grid is six cells tall and the custom grid two.
    int gridW = cell * 8 + 2;
    FBasic = Add<TColorSwatches>(f, "BasicGrid");
    FBasic->Colors = BasicColors();
    FBasic->SetBounds(m, m + DY(10), gridW, cell * 6);
    AddLabel(f, "&Basic colors:", m, m, FBasic);
    int y = FBasic->GetTop() + FBasic->GetHeight() + DY(6);
    FCustom = Add<TColorSwatches>(f, "CustomGrid");
    // The custom grid always has 16 cells, one per stored key, and a missing key gives white.
    for (int i = 0; i < 16; ++i) FCustom->Colors.push_back(CustomColor(i));
    FCustom->SetBounds(m, y + DY(10), gridW, cell * 2);
    AddLabel(f, "&Custom colors:", m, y, FCustom);
    y = FCustom->GetTop() + FCustom->GetHeight() + DY(6);
    FDefine = Add<TButton>(f, "DefineButton");
    FDefine->SetCaption("&Define Custom Colors >>");
    FDefine->SetBounds(m, y, gridW, bh);
    // cdPreventFullOpen keeps the custom-colour panel from ever being opened.
    FDefine->SetEnabled(!FOptions.Contains(cdPreventFullOpen));
    FDefine->SetOnClick(TNotifyEvent([this](TObject*) { ShowFull(true); }));
    y += bh + DY(6);
    AddOkButton("OK", Bounds(m, y, bw, bh));
    AddCancelButton(Bounds(m + bw + DX(4), y, bw, bh));
    if (FOptions.Contains(cdShowHelp)) {
        AddHelpButton(Bounds(m + 2 * (bw + DX(4)), y, bw, bh));
    }
    int bottom = y + bh + m;
    // The part that defines custom colours, right of the grids.
    int px = m + gridW + DX(10);
    FCurrentPanel = Add<TPanel>(f, "CurrentColor");
    FCurrentPanel->SetBevelOuter(bvLowered);
    FCurrentPanel->SetCaption("");
    FCurrentPanel->SetBounds(px, m + DY(10), DX(80), DY(40));
    // This label has no control to focus.
    AddLabel(f, "Color", px, m, nullptr);
    const char* names[3] = {"&Red:", "&Green:", "Bl&ue:"};
    const char* ids[3] = {"RedEdit", "GreenEdit", "BlueEdit"};
    int ey = FCurrentPanel->GetTop() + FCurrentPanel->GetHeight() + DY(6);
    for (int i = 0; i < 3; ++i) {
        FRGB[i] = Add<TEdit>(f, ids[i]);
        FRGB[i]->SetMaxLength(3);
        FRGB[i]->SetBounds(px + DX(30), ey, DX(30), eh);
        AddLabel(f, names[i], px, ey + 3, FRGB[i]);
        FRGB[i]->SetOnChange(TNotifyEvent([this](TObject*) {
            // Writes made by SetCurrent set FUpdating, so they don't feed back into SetCurrent.
            if (FUpdating) return;
            int v[3];
            for (int k = 0; k < 3; ++k) {
                // Text that doesn't parse leaves the current colour as it was. Values are clamped,
                // so "300" counts as 255.
                if (!TryStrToInt(Trim(FRGB[k]->GetText()), v[k])) return;
                v[k] = std::clamp(v[k], 0, 255);
            }
            // The edits are left alone so the typed text isn't rewritten.
            SetCurrent(static_cast<TColor>(RGB(v[0], v[1], v[2])), false);
        }));
        ey += eh + DY(3);
    }
    FAddCustom = Add<TButton>(f, "AddCustomButton");
    FAddCustom->SetCaption("&Add to Custom Colors");
    FAddCustom->SetBounds(px, ey + DY(3), DX(80), bh);
    FAddCustom->SetOnClick(TNotifyEvent([this](TObject*) {
        // Into the selected custom cell, else the next one round.
        static_assert(sizeof(TColor) == 4);
        // The colour goes into the selected custom cell, or cell 0 with none selected. The
        // selection then advances, wrapping from 15 to 0.
        int i = FCustom->GetItemIndex();
        if (i < 0) i = 0;
        FCustom->Colors[static_cast<size_t>(i)] = FCurrent;
        // SetItemIndex doesn't fire OnChange, so the current colour stays as it is.
        FCustom->SetItemIndex((i + 1) % 16);
        FCustom->Invalidate();
    }));
    FBasic->OnChange = TNotifyEvent([this](TObject*) {
        // Only one grid has a selection at a time. Choose guarantees the index read below is
        // valid.
        FCustom->SetItemIndex(-1);
        SetCurrent(FBasic->Colors[static_cast<size_t>(FBasic->GetItemIndex())], true);
    });
    FCustom->OnChange = TNotifyEvent([this](TObject*) {
        FBasic->SetItemIndex(-1);
        SetCurrent(FCustom->Colors[static_cast<size_t>(FCustom->GetItemIndex())], true);
    });
    // A double click on a basic colour closes the dialog as OK with the current colour.
    FBasic->SetOnDblClick(TNotifyEvent([this](TObject*) { FForm->SetModalResult(mrOk); }));
    // The starting width, 2·m + gridW, hides the panel right of the grids, just as ShowFull(false)
    // does.
    f->SetClientSize(px - DX(10) + m, bottom);
    // The colour shown first: its cell when it is one of the grid's.
    TColor start = static_cast<TColor>(ColorToRGB(FColor));
    for (size_t i = 0; i < FBasic->Colors.size(); ++i)
        if (FBasic->Colors[i] == start) FBasic->SetItemIndex(static_cast<int>(i));
    // The custom grid is searched only when no basic cell matched. The current colour is set
    // either way.
    if (FBasic->GetItemIndex() < 0)
        for (size_t i = 0; i < FCustom->Colors.size(); ++i)
            if (FCustom->Colors[i] == start) FCustom->SetItemIndex(static_cast<int>(i));
    SetCurrent(start, true);
    f->SetActiveControl(FBasic);
    // cdFullOpen opens the panel at once unless cdPreventFullOpen forbids it.
    ShowFull(FOptions.Contains(cdFullOpen) && !FOptions.Contains(cdPreventFullOpen));
}

void TColorDialog::ClearControls() {
    FBasic = FCustom = nullptr;
    for (auto& e : FRGB) e = nullptr;
    FDefine = FAddCustom = nullptr;
    FCurrentPanel = nullptr;
}

void TColorDialog::ShowFull(bool full) {
    if (!FForm) return;
    int px = FCurrentPanel->GetLeft();
    // When full, the form reaches past the panel's DX(80) width plus a margin. Otherwise it ends
    // DX(10) left of the panel, plus a margin.
    int width = full ? px + DX(80) + DX(6) : px - DX(10) + DX(6);
    FForm->SetClientWidth(width);
    FDefine->SetEnabled(!full && !FOptions.Contains(cdPreventFullOpen));
    // Focus moves into the red edit only when the panel opens on a visible form.
    if (full && FForm->GetVisible() && FRGB[0]->CanFocus()) FRGB[0]->SetFocus();
}

void TColorDialog::SetCurrent(TColor c, bool updateEdits) {
    FCurrent = c;
    if (FCurrentPanel) FCurrentPanel->SetColor(c);
    // The edits are rewritten only on request and only once they exist. FUpdating keeps their
    // change handlers from running SetCurrent again.
    if (updateEdits && FRGB[0]) {
        FUpdating = true;
        uint32_t rgb = ColorToRGB(c);
        FRGB[0]->SetText(std::to_string(GetRValue(rgb)));
        FRGB[1]->SetText(std::to_string(GetGValue(rgb)));
        FRGB[2]->SetText(std::to_string(GetBValue(rgb)));
        FUpdating = false;
    }
}

bool TColorDialog::Execute() {
    BuildForm();
    int r = AskHook("ColorDialog");
    bool ok;
    if (r != -1) {
        // The hook sets Color itself; FCurrent is not copied.
        ok = r == mrOk; // the hook sets Color itself
    } else {
        DoShow();
        ok = FForm->ShowModal() == mrOk;
        DoClose();
        if (ok) FColor = FCurrent;
    }
    // The custom colours are stored back only on OK, including a scripted OK.
    if (ok) {
        // The custom colours as the user left them.
        for (int i = 0; i < 16; ++i) {
            char buf[8];
            // The low 24 bits are written as six hex digits in TColor order, which is the form
            // CustomColor reads back.
            std::snprintf(buf, sizeof buf, "%06X",
                          static_cast<unsigned>(FCustom->Colors[static_cast<size_t>(i)]) & 0xFFFFFFu);
            FCustomColors->SetValue(std::string("Color") + static_cast<char>('A' + i), buf);
        }
    }
    FreeForm();
    return ok;
}

} // namespace qel
