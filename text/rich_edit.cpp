/*
 * Wraps a rich edit control with streamed properties, a built-in context menu, file, print and
 * search operations, and a modal editor dialog. The text is streamed as a binary "RichText"
 * property: a four-byte little-endian count followed by the bytes the lines save. In the designer
 * that same form is parked across window re-creation. The context menu is built from the kItems
 * table; each item's Tag is its index in that table, which is how clicks and updates find their
 * row. Find and replace dialogs share FSearchText, FSearchOptions and FSearchFound through
 * SearchFrom, so each press continues from the last hit.
 */
#include "text/rich_edit.h"

#include <algorithm>
#include <cstring>

#include "foundation/form_factory.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/controls/printdlg.h"
#include "platform/controls/publish.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "platform/core/format.h"
#include "platform/core/utf8.h"
#include "platform/graphics/color.h"
#include "platform/graphics/gdi.h"
#include "platform/system/drop_files.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelREPopupMenu)
QEL_IMPLEMENT_CLASS(TqelCustomRichEdit)

QEL_IMPLEMENT_CLASS(TqelRichEdit, [](auto& c) {
    c.Property("AcceptDroppedFiles", &TqelRichEdit::GetAcceptDroppedFiles,
               &TqelRichEdit::SetAcceptDroppedFiles)
        .Default(true);
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomRichEdit::GetAlignment, &TCustomRichEdit::SetAlignment)
        .Default(taLeftJustify);
    Publish(c, {"Anchors", "BiDiMode"});
    c.Property("BorderStyle", &TCustomRichEdit::GetBorderStyle, &TCustomRichEdit::SetBorderStyle)
        .Default(bsSingle);
    Publish(c, {"BorderWidth", "Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode"});
    c.Property("EditorOptions", &TqelRichEdit::GetEditorOptions, &TqelRichEdit::SetEditorOptions)
        .Default(DefaultEditorOptions);
    c.Property("EditorTitle", &TqelRichEdit::GetEditorTitle, &TqelRichEdit::SetEditorTitle);
    c.Property("EditorWindowState", &TqelRichEdit::GetEditorWindowState, &TqelRichEdit::SetEditorWindowState)
        .Default(wsNormal);
    Publish(c, {"Enabled"});
    c.Property("FileName", &TqelRichEdit::GetFileName, &TqelRichEdit::SetFileName);
    c.Property("FileTemplate", &TqelRichEdit::GetFileTemplate, &TqelRichEdit::SetFileTemplate);
    Publish(c, {"Font"});
    c.Property("HideScrollBars", &TCustomRichEdit::GetHideScrollBars, &TCustomRichEdit::SetHideScrollBars)
        .Default(true);
    c.Property("HideSelection", &TCustomRichEdit::GetHideSelection, &TCustomRichEdit::SetHideSelection)
        .Default(true);
    c.Property("ImeMode", &TCustomRichEdit::GetImeMode, &TCustomRichEdit::SetImeMode).Default(0);
    c.Property("ImeName", &TCustomRichEdit::GetImeName, &TCustomRichEdit::SetImeName);
    c.Object("Lines", &TCustomRichEdit::GetLines, &TCustomRichEdit::SetLines);
    c.Property("MaxLength", &TCustomRichEdit::GetMaxLength, &TCustomRichEdit::SetMaxLength).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint"});
    c.Property("PlainText", &TCustomRichEdit::GetPlainText, &TCustomRichEdit::SetPlainText).Default(false);
    Publish(c, {"PopupMenu"});
    c.Property("PopupOptions", &TqelRichEdit::GetPopupOptions, &TqelRichEdit::SetPopupOptions)
        .Default(DefaultPopupOptions);
    c.Object("PrintMargins", &TqelRichEdit::GetPrintMargins, &TqelRichEdit::SetPrintMargins);
    c.Property("PrintTitle", &TqelRichEdit::GetPrintTitle, &TqelRichEdit::SetPrintTitle);
    c.Property("ReadOnly", &TCustomRichEdit::GetReadOnly, &TCustomRichEdit::SetReadOnly).Default(false);
    c.Property("ScrollBars", &TCustomRichEdit::GetScrollBars, &TCustomRichEdit::SetScrollBars)
        .Default(ssNone);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Property("WantTabs", &TCustomRichEdit::GetWantTabs, &TCustomRichEdit::SetWantTabs).Default(false);
    c.Property("WantReturns", &TCustomRichEdit::GetWantReturns, &TCustomRichEdit::SetWantReturns)
        .Default(true);
    c.Property("WordWrap", &TCustomRichEdit::GetWordWrap, &TCustomRichEdit::SetWordWrap).Default(true);
    c.Event("OnAfterDialog", &TqelRichEdit::GetOnAfterDialog, &TqelRichEdit::SetOnAfterDialog);
    c.Event("OnBeforeDialog", &TqelRichEdit::GetOnBeforeDialog, &TqelRichEdit::SetOnBeforeDialog);
    c.Event("OnCancel", &TqelRichEdit::GetOnCancel, &TqelRichEdit::SetOnCancel);
    c.Event("OnChange", &TCustomRichEdit::GetOnChange, &TCustomRichEdit::SetOnChange);
    Publish(c, {"OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit"});
    c.Event("OnFileDropped", &TqelRichEdit::GetOnFileDropped, &TqelRichEdit::SetOnFileDropped);
    Publish(c, {"OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
    c.Event("OnProtectChange", &TCustomRichEdit::GetOnProtectChange, &TCustomRichEdit::SetOnProtectChange);
    c.Event("OnResizeRequest", &TCustomRichEdit::GetOnResizeRequest, &TCustomRichEdit::SetOnResizeRequest);
    c.Event("OnSaveClipboard", &TCustomRichEdit::GetOnSaveClipboard, &TCustomRichEdit::SetOnSaveClipboard);
    c.Event("OnSelectionChange", &TCustomRichEdit::GetOnSelectionChange,
            &TCustomRichEdit::SetOnSelectionChange);
    Publish(c, {"OnStartDock", "OnStartDrag"});
})

namespace {

// Filter for the open and save dialogs. RTF comes first, so it is the initially selected type,
// with a catch-all second.
constexpr const char* kFileFilter = "Rich Text Format (*.rtf)|*.rtf|All Files (*.*)|*.*";

// The context menu: name, caption, shortcut (key and Ctrl), option bit (-1 for separators).
struct TItemDef {
    const char* Name;
    const char* Caption;
    uint16_t Key;
    int Option;
};
// Row order is the menu order. Each item's Tag stores its row index here, and UpdateEditPopupMenu
// also pairs menu items with rows by position, so rows must not be reordered without rebuilding
// the menu.
constexpr TItemDef kItems[] = {
    {"miEdit", "&Edit", 0, qrpEdit},
    {"miCancel", "&Cancel", 0, qrpCancel},
    {"miSep1", "-", 0, -1},
    {"miClear", "Clea&r", 0, qrpClear},
    {"miLoadTemplate", "&Load Template", 0, qrpLoadTemplate},
    {"miFileOpen", "&Open File...", 0, qrpFileOpen},
    {"miFileSaveAs", "&Save As...", 0, qrpFileSaveAs},
    {"miPrint", "&Print", 0, qrpPrint},
    {"miPageSetup", "Pa&ge Setup", 0, qrpPageSetup},
    {"miSep2", "-", 0, -1},
    {"miUndo", "&Undo", 'Z', qrpUndo},
    {"miCut", "Cut", 'X', qrpCut},
    {"miCopy", "Copy", 'C', qrpCopy},
    {"miPaste", "Paste", 'V', qrpPaste},
    {"miDelete", "Delete", VK_DELETE, qrpDelete},
    {"miSelectAll", "Se&lect All", 0, qrpSelectAll},
    {"miSep3", "-", 0, -1},
    {"miBold", "&Bold", 0, qrpBold},
    {"miItalic", "&Italic", 0, qrpItalic},
    {"miUnderline", "&Underline", 0, qrpUnderline},
    {"miSep4", "-", 0, -1},
    {"miFont", "&Font...", 0, qrpFont},
    {"miBullets", "B&ullet", 0, qrpBullets},
    {"miSep5", "-", 0, -1},
    {"miFind", "Find...", 'F', qrpFind},
    {"miReplace", "Replace...", 'R', qrpReplace},
};
constexpr int kItemCount = static_cast<int>(std::size(kItems));

// Used for selection lengths, so the count comes from Utf8Length rather than from the byte size of
// the string.
int CodePoints(std::string_view s) {
    return Utf8Length(s);
}

// Only case matching and whole-word matching carry over; every other dialog option is ignored by
// the search itself.
TSearchTypes SearchTypesOf(TFindOptions options) {
    TSearchTypes t;
    if (options.Contains(frMatchCase)) t.Include(stMatchCase);
    if (options.Contains(frWholeWord)) t.Include(stWholeWord);
    return t;
}

// Converts pixels to twips at 1440 per inch, widening to 64 bits before multiplying. For example,
// 96 pixels at 96 dpi gives 1440, and 48 at 96 gives 720. A dpi of 0 or below is treated as 1.
int TwipsOf(int pixels, int dpi) {
    return static_cast<int>(int64_t(pixels) * 1440 / std::max(dpi, 1));
}

} // namespace

// The margins object and the context menu exist from construction on and live as long as the
// control.
TqelCustomRichEdit::TqelCustomRichEdit(TComponent* owner)
    : TCustomRichEdit(owner), FPrintMargins(std::make_unique<TqelPrintMarginsUnits>()) {
    // The margins' changes need no reaction of their own.
    FPrintMargins->SetOnChange(TNotifyEvent([](TObject*) {}));
    CreateEditPopupMenu();
}

TqelCustomRichEdit::~TqelCustomRichEdit() {
    FreeEditPopupMenu();
}

// ---- properties ----------------------------------------------------------------------------------------

void TqelCustomRichEdit::SetAcceptDroppedFiles(bool v) {
    // Setting the same value does nothing. Without a window only the field changes, and CreateWnd
    // registers the window for drops later.
    if (v == FAcceptDroppedFiles) return;
    FAcceptDroppedFiles = v;
    if (HandleAllocated()) DragAcceptFiles(Handle(), v);
}

// Searches only the menu's top-level items by component name. It returns null when there is no
// menu or no item matches.
TMenuItem* TqelCustomRichEdit::MenuItem(const std::string& name) const {
    if (!FPopup) return nullptr;
    TMenuItem* items = FPopup->GetItems();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Items(i)->GetName() == name) return items->Items(i);
    return nullptr;
}

void TqelCustomRichEdit::Clear() {
    // Marks the text modified before clearing, so emptying the control counts as an edit.
    MarkModified();
    TCustomRichEdit::Clear();
}

void TqelCustomRichEdit::AssignTo(TPersistent* dest) {
    auto* d = dynamic_cast<TqelCustomRichEdit*>(dest);
    // A destination of another class gets the base behaviour only.
    if (!d) {
        TCustomRichEdit::AssignTo(dest);
        return;
    }
    d->SetAcceptDroppedFiles(FAcceptDroppedFiles);
    d->SetAlignment(GetAlignment());
    d->SetColor(GetColor());
    d->SetEditorOptions(FEditorOptions);
    d->SetEditorTitle(FEditorTitle);
    d->SetFileName(FFileName);
    d->SetFileTemplate(FFileTemplate);
    d->GetFont()->Assign(GetFont());
    d->SetHelpContext(GetHelpContext());
    d->SetHideScrollBars(GetHideScrollBars());
    d->SetHideSelection(GetHideSelection());
    d->SetHint(GetHint());
    d->SetImeMode(GetImeMode());
    d->SetImeName(GetImeName());
    // Copies the document itself through AssignText, so formatting travels with the text.
    d->AssignText(this);
    d->SetMaxLength(GetMaxLength());
    d->SetPlainText(GetPlainText());
    d->SetPopupOptions(FPopupOptions);
    // Passes the margins object to the setter rather than copying its fields here.
    d->SetPrintMargins(FPrintMargins.get());
    d->SetReadOnly(GetReadOnly());
    d->SetScrollBars(GetScrollBars());
    d->SetShowHint(GetShowHint());
    d->SetWantReturns(GetWantReturns());
    d->SetWantTabs(GetWantTabs());
    d->SetWordWrap(GetWordWrap());
}

// ---- stored text ---------------------------------------------------------------------------------------

std::string TqelCustomRichEdit::StoredText() const {
    // Serializes the lines into memory and returns those bytes. This byte form is both what is
    // streamed and what gets compared with an ancestor.
    TMemoryStream ms;
    GetLines()->SaveToStream(ms);
    return std::string(ms.Bytes());
}

bool TqelCustomRichEdit::IsRichTextStored(TFiler* filer) {
    // Against an ancestor the stored text itself is compared, so a change of formatting alone is kept.
    if (auto* ancestor = dynamic_cast<TqelCustomRichEdit*>(filer ? filer->Ancestor() : nullptr))
        return StoredText() != ancestor->StoredText();
    // Without an ancestor, the text is written only when there is at least one line.
    return GetLines()->Count() > 0;
}

void TqelCustomRichEdit::DefineProperties(TFiler* filer) {
    TCustomRichEdit::DefineProperties(filer);
    // The reader and writer capture this control, and the stored flag is computed once here, when
    // the filer asks.
    filer->DefineBinaryProperty(
        "RichText", [this](TStream& s) { ReadRichText(s); }, [this](TStream& s) { WriteRichText(s); },
        IsRichTextStored(filer));
}

void TqelCustomRichEdit::ReadRichText(TStream& stream) {
    uint8_t b[4];
    stream.ReadBuffer(b, 4);
    // Assembles a signed 32-bit count, low byte first. For example, bytes 10 00 00 00 give 16, and
    // any count with the top bit set comes out negative and is rejected below.
    const int64_t count =
        int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    const int64_t remaining = stream.Size() - stream.Position();
    // The count must describe bytes that are there.
    if (count < 0 || count > remaining)
        throw EReadError("Invalid RichText size " + std::to_string(count) + " (" + std::to_string(remaining) +
                         " bytes left)");
    // An empty record leaves the current lines untouched instead of loading an empty stream.
    if (count == 0) return;
    std::string bytes(static_cast<size_t>(count), '\0');
    stream.ReadBuffer(bytes.data(), count);
    TMemoryStream ms(bytes);
    GetLines()->LoadFromStream(ms);
}

void TqelCustomRichEdit::WriteRichText(TStream& stream) {
    const std::string text = StoredText();
    // Writes the count low byte first, matching ReadRichText. A zero count writes just the four
    // bytes, which ReadRichText accepts without loading.
    const uint32_t n = static_cast<uint32_t>(text.size());
    const uint8_t b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
    stream.WriteBuffer(b, 4);
    if (n) stream.WriteBuffer(text.data(), n);
}

void TqelCustomRichEdit::Loaded() {
    TCustomRichEdit::Loaded();
    // Whatever was read while streaming in, a freshly loaded component starts out unmodified.
    SetModified(false);
}

// ---- window --------------------------------------------------------------------------------------------

void TqelCustomRichEdit::CreateWnd() {
    TCustomRichEdit::CreateWnd();
    // Drop registration belongs to the window handle, so every new window is registered again.
    if (FAcceptDroppedFiles) DragAcceptFiles(Handle(), true);
    // Forces AdjustFormatRect to work on the new window's rectangle instead of comparing it
    // against the old window's.
    FRectAdjusted = false;
    AdjustFormatRect();
    if (FDesignStream) {
        // WriteRichText left the position at the end; reading must start from the count.
        FDesignStream->SetPosition(0);
        // The member is emptied before reading, so even a failing read releases the stream and is
        // not attempted again with the next window.
        std::unique_ptr<TMemoryStream> s = std::move(FDesignStream);
        ReadRichText(*s);
        SetModified(false);
    }
}

void TqelCustomRichEdit::DestroyWnd() {
    // A designer re-creates windows; the text survives in the stored form.
    if (ComponentState().Contains(csDesigning) && GetLines()->Count() > 0) {
        FDesignStream = std::make_unique<TMemoryStream>();
        WriteRichText(*FDesignStream);
    }
    TCustomRichEdit::DestroyWnd();
}

// When there is no window, there is no formatting rectangle to reset.
void TqelCustomRichEdit::Resize() {
    TCustomRichEdit::Resize();
    if (!HandleAllocated()) return;
    // A resize gives the window its default formatting rectangle again, which is then adjusted.
    SetFormatRect(nullptr, false);
    AdjustFormatRect();
}

void TqelCustomRichEdit::AdjustFormatRect() {
    if (!HandleAllocated()) return;
    TRect r;
    Perform(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&r));
    // Only a rectangle the window reset is moved in: adjusting the adjusted one again would shrink it
    // by a pixel on every call.
    if (FRectAdjusted && r == FLastSetRect) return;
    // Rect read from the window, before adjustment.
    FLastReadRect = r;
    // Narrows the rectangle by one pixel on the right. For example, a read rectangle {0,0,200,100}
    // is set to {0,0,199,100}; the next call reads 199 back, matches FLastSetRect and returns.
    r.Right -= 1;
    Perform(EM_SETRECT, 0, reinterpret_cast<LPARAM>(&r));
    FLastSetRect = r;
    FRectAdjusted = true;
}

void TqelCustomRichEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Drops are handled here completely and never reach the base class.
    case WM_DROPFILES: WMDropFiles(m); return;
    case WM_PRINTCLIENT:
        // A message without a device context is swallowed rather than passed on.
        if (m.WParam) PrintClientTo(reinterpret_cast<HDC>(m.WParam));
        return;
    case WM_PAINT:
        // Only a paint that copies into a given device context is drawn this way; ordinary paints
        // go to the base class.
        if (GetControlState().Contains(csPaintCopy) && m.WParam) {
            PrintClientTo(reinterpret_cast<HDC>(m.WParam));
            return;
        }
        break;
    default: break;
    }
    TCustomRichEdit::Dispatch(m);
}

void TqelCustomRichEdit::WMDropFiles(TMessage& m) {
    HDROP drop = reinterpret_cast<HDROP>(m.WParam);
    try {
        if (FAcceptDroppedFiles) {
            // The whole name, however long the path.
            std::string name = DragQueryFileName(drop, 0);
            bool accept = true;
            // The handler may change the name or clear accept. An accepted empty name opens
            // nothing.
            if (FOnFileDropped) FOnFileDropped(this, name, accept);
            if (accept && !name.empty()) OpenFile(name);
        }
    } catch (...) {
        // The drop handle is released on every path, including when opening the file throws.
        DragFinish(drop);
        throw;
    }
    DragFinish(drop);
    m.Result = 0;
}

// ---- drawing into device contexts ---------------------------------------------------------------------

void TqelCustomRichEdit::PrintClientTo(HDC dc) {
    // Makes sure the rectangle read next is the adjusted one.
    AdjustFormatRect();
    const TRect area = GetFormatRect();
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    TFormatRange fr;
    fr.hdc = dc;
    fr.hdcTarget = dc;
    fr.rc = {TwipsOf(area.Left, dpiX), TwipsOf(area.Top, dpiY), TwipsOf(area.Right, dpiX),
             TwipsOf(area.Bottom + 64, dpiY)};
    fr.rcPage = fr.rc;
    TPoint first{1, 1};
    // Starts at the character under the client point (1,1), so the drawing begins with the first
    // visible line rather than the start of the text; cpMax -1 runs to the end.
    fr.chrg.cpMin = static_cast<int>(Perform(EM_CHARFROMPOS, 0, reinterpret_cast<LPARAM>(&first)));
    fr.chrg.cpMax = -1;
    const int oldMode = SetMapMode(dc, MM_TEXT);
    const COLORREF oldBk = SetBkColor(dc, ColorToColorRef(GetColor()));
    try {
        FormatRange(&fr, true);
    } catch (...) {
        SetBkColor(dc, oldBk);
        SetMapMode(dc, oldMode);
        FormatRange(nullptr, false);
        throw;
    }
    SetBkColor(dc, oldBk);
    SetMapMode(dc, oldMode);
    FormatRange(nullptr, false);
}

// Draws the whole text into rect on dc. qraTop draws at the top edge; other alignments measure
// first and then shift the text down.
void TqelCustomRichEdit::DrawRichText(HDC dc, const TRect& rect, TqelRichTextAlign align) {
    const int dpiX = GetDeviceCaps(dc, LOGPIXELSX), dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    TFormatRange fr;
    fr.hdc = dc;
    fr.hdcTarget = dc;
    fr.rc = {TwipsOf(rect.Left, dpiX), TwipsOf(rect.Top, dpiY), TwipsOf(rect.Right, dpiX),
             TwipsOf(rect.Bottom, dpiY)};
    fr.rcPage = fr.rc;
    fr.chrg = {0, -1};
    if (align != qraTop) {
        // Measured first: the free height moves the text down by all or half of it.
        TFormatRange measure = fr;
        // Render false only measures; the height used is read back from measure.rc. For example, a
        // 1440-twip rectangle with 600 used leaves 840, moving the text down 840 for qraBottom or
        // 420 otherwise. Text taller than the rectangle gets a shift of 0.
        FormatRange(&measure, false);
        const int used = measure.rc.Bottom - measure.rc.Top;
        const int free = std::max(fr.rc.Bottom - fr.rc.Top - used, 0);
        fr.rc.Top += align == qraBottom ? free : free / 2;
    }
    const int oldMode = SetMapMode(dc, MM_TEXT);
    const COLORREF oldBk = SetBkColor(dc, ColorToColorRef(GetColor()));
    FormatRange(&fr, true);
    SetBkColor(dc, oldBk);
    SetMapMode(dc, oldMode);
    FormatRange(nullptr, false);
}

void TqelCustomRichEdit::Print(const std::string& caption) {
    // The page rectangle comes from the current print margins, set before each print job.
    SetPageRect(FPrintMargins->PageRect());
    TCustomRichEdit::Print(caption);
}

// ---- the context menu ---------------------------------------------------------------------------------

void TqelCustomRichEdit::CreateEditPopupMenu() {
    FPopup = new TqelREPopupMenu(this);
    // A nameless owner gives a nameless menu; otherwise the menu's name is the owner's name plus
    // "Popup".
    FPopup->SetName(GetName().empty() ? std::string() : GetName() + "Popup");
    for (int i = 0; i < kItemCount; ++i) {
        const TItemDef& d = kItems[i];
        auto* item = new TMenuItem(FPopup);
        item->SetName(d.Name);
        item->SetCaption(d.Caption);
        // A key makes a Ctrl+key shortcut. For example, 'Z' gives Ctrl+Z for Undo.
        if (d.Key) item->SetShortCut(ShortCut(d.Key, {ssCtrl}));
        item->SetTag(i);
        // Separators (Option -1) get no click handler; their visibility is set by name in
        // UpdateEditPopupMenu.
        if (d.Option >= 0) item->SetOnClick(TNotifyEvent(this, &TqelCustomRichEdit::MenuClick));
        FPopup->GetItems()->Add(item);
    }
    // Items are refreshed each time the menu pops up, so enabled and checked states follow the
    // current selection and read-only state.
    FPopup->SetOnPopup(TNotifyEvent(this, &TqelCustomRichEdit::UpdateEditPopupMenu));
    SetPopupMenu(FPopup);
}

void TqelCustomRichEdit::FreeEditPopupMenu() {
    if (!FPopup) return;
    // Detaches the menu first so the control is not left pointing at a deleted menu.
    if (GetPopupMenu() == FPopup) SetPopupMenu(nullptr);
    delete FPopup;
    FPopup = nullptr;
}

// Visibility follows FPopupOptions, and enabling follows the read-only state, the selection, undo
// and paste availability. Check marks show the style of the selection's attributes and whether the
// paragraph is bulleted.
void TqelCustomRichEdit::UpdateEditPopupMenu(TObject*) {
    if (!FPopup) return;
    const bool modify = CanModify();
    const bool selection = GetSelLength() > 0;
    const TFontStyles style = GetSelAttributes()->GetStyle();
    auto has = [&](int bit) { return FPopupOptions.Contains(static_cast<TqelREPopupMenuOption>(bit)); };
    // Tests every option value from `from` to `to` inclusive.
    auto anyOf = [&](int from, int to) {
        for (int b = from; b <= to; ++b)
            if (has(b)) return true;
        return false;
    };
    TMenuItem* items = FPopup->GetItems();
    // Pairs the i-th menu item with the i-th table row, relying on the order CreateEditPopupMenu
    // built.
    for (int i = 0; i < items->Count() && i < kItemCount; ++i) {
        TMenuItem* item = items->Items(i);
        const TItemDef& d = kItems[i];
        if (d.Option >= 0) item->SetVisible(has(d.Option));
        bool enabled = true;
        switch (d.Option) {
        case qrpEdit:
        case qrpCancel:
        case qrpClear:
        case qrpFileOpen:
        case qrpFont:
        case qrpReplace: enabled = modify; break;
        // Loading a template also needs a template name.
        case qrpLoadTemplate: enabled = modify && !FFileTemplate.empty(); break;
        case qrpUndo: enabled = modify && CanUndo(); break;
        case qrpCut:
        case qrpDelete: enabled = modify && selection; break;
        case qrpCopy: enabled = selection; break;
        case qrpPaste: enabled = modify && CanPaste(); break;
        case qrpBold:
            enabled = modify;
            item->SetChecked(style.Contains(fsBold));
            break;
        case qrpItalic:
            enabled = modify;
            item->SetChecked(style.Contains(fsItalic));
            break;
        case qrpUnderline:
            enabled = modify;
            item->SetChecked(style.Contains(fsUnderline));
            break;
        case qrpBullets:
            enabled = modify;
            item->SetChecked(GetParagraph()->GetNumbering() == nsBullet);
            break;
        default: break;
        }
        // Separators are skipped here; their enabled state is never touched.
        if (d.Option >= 0) item->SetEnabled(enabled);
    }
    auto sep = [&](const char* name, bool visible) {
        if (TMenuItem* s = MenuItem(name)) s->SetVisible(visible);
    };
    // A separator shows only when at least one item of its group is visible.
    sep("miSep1", has(qrpEdit) || has(qrpCancel));
    sep("miSep2", anyOf(qrpClear, qrpPageSetup));
    sep("miSep3", anyOf(qrpUndo, qrpSelectAll));
    sep("miSep4", anyOf(qrpBold, qrpUnderline));
    sep("miSep5", has(qrpFont) || has(qrpBullets));
}

void TqelCustomRichEdit::MenuClick(TObject* sender) {
    auto* item = dynamic_cast<TMenuItem*>(sender);
    if (!item) return;
    const int index = item->GetTag();
    // The Tag is the item's table row; anything outside the table is ignored.
    if (index < 0 || index >= kItemCount) return;
    auto toggle = [&](auto change) {
        MarkModified();
        ApplyCharFormat(atSelected, change);
    };
    // Read once before the switch, so a toggle decides from the style the selection had before the
    // click.
    const TFontStyles style = GetSelAttributes()->GetStyle();
    switch (kItems[index].Option) {
    case qrpEdit: EditText(); break;
    case qrpCancel: CancelEdit(); break;
    case qrpClear: Clear(); break;
    case qrpLoadTemplate: LoadTemplate(); break;
    case qrpFileOpen: ShowOpenDialog(); break;
    case qrpFileSaveAs: ShowSaveAsDialog(); break;
    case qrpPrint: ShowPrintDialog(); break;
    case qrpPageSetup: ShowPageSetupDialog(); break;
    case qrpUndo: Undo(); break;
    case qrpCut: CutToClipboard(); break;
    case qrpCopy: CopyToClipboard(); break;
    case qrpPaste: PasteFromClipboard(); break;
    case qrpDelete:
        // Deleting goes through ClearSelection, so the clipboard is left alone.
        MarkModified();
        ClearSelection();
        break;
    case qrpSelectAll: SelectAll(); break;
    // A mixed selection takes the opposite of its first character's state throughout.
    case qrpBold: {
        const bool on = !style.Contains(fsBold);
        toggle([on](TRichCharFormat& f) { f.Bold = on; });
        break;
    }
    case qrpItalic: {
        const bool on = !style.Contains(fsItalic);
        toggle([on](TRichCharFormat& f) { f.Italic = on; });
        break;
    }
    case qrpUnderline: {
        const bool on = !style.Contains(fsUnderline);
        toggle([on](TRichCharFormat& f) { f.Underline = on; });
        break;
    }
    case qrpFont: ShowFontDialog(); break;
    case qrpBullets:
        MarkModified();
        // Bullets toggle: a bulleted paragraph loses them, and any other numbering state becomes
        // bulleted.
        GetParagraph()->SetNumbering(GetParagraph()->GetNumbering() == nsBullet ? nsNone : nsBullet);
        break;
    case qrpFind: ShowFindDialog(); break;
    case qrpReplace: ShowReplaceDialog(); break;
    default: break;
    }
}

// ---- the operations -----------------------------------------------------------------------------------

bool TqelCustomRichEdit::CanModify() {
    // Read-only is the only thing that blocks changes here.
    return !GetReadOnly();
}

void TqelCustomRichEdit::MarkModified() {
    // Sets the control's own modified flag directly; nothing is sent when the text has not
    // changed.
    Perform(EM_SETMODIFY, 1, 0);
}

void TqelCustomRichEdit::CancelEdit() {
    // A handler replaces the default behaviour entirely.
    if (FOnCancel) {
        FOnCancel(this);
        return;
    }
    // Without a file name or an existing file, cancelling does nothing.
    if (!FFileName.empty() && FileExists(FFileName)) GetLines()->LoadFromFile(FFileName);
}

void TqelCustomRichEdit::PrintContents() {
    Print(FPrintTitle);
}

bool TqelCustomRichEdit::EditText() {
    static const char* kDialogClass = "TqelsfRichEditDialog";
    // The dialog class must be registered under this name before the first edit, or this throws.
    TClass base = GetClass(kDialogClass);
    if (!base)
        throw Exception(Format("Form Factory error: no form class is registered for %s", {kDialogClass}));
    TCustomForm* form = FormFactory()->CreateForm(base, Application);
    // The form is freed on every return, including the throws below.
    std::unique_ptr<TCustomForm> owned(form);
    auto* intf = dynamic_cast<TqelRichEditDialogIntf*>(form);
    TqelCustomRichEdit* editor =
        intf ? intf->RichEditor() : dynamic_cast<TqelCustomRichEdit*>(form->FindComponent("Editor"));
    if (!editor) throw Exception(Format("%s has no rich edit", {form->ClassName()}));
    editor->Assign(this);
    form->SetShowHint(GetShowHint());
    editor->SetParentShowHint(true);
    // Removes Edit from the inner editor's menu so it cannot open another dialog from itself.
    editor->SetPopupOptions(editor->GetPopupOptions() - qrpEdit);
    editor->SetReadOnly(GetReadOnly());
    editor->SetOnFileDropped(FOnFileDropped);
    if (!FEditorTitle.empty()) form->SetCaption(FEditorTitle);
    form->SetWindowState(FEditorWindowState);
    if (intf) intf->ConfigureFromOptions(FEditorOptions);
    // Runs after the form is configured, so the handler sees and can change the final settings.
    if (FOnBeforeDialog) FOnBeforeDialog(this, form);
    const int result = form->ShowModal();
    // Fires whatever the modal result, even when the dialog was cancelled.
    if (FOnAfterDialog) FOnAfterDialog(this, form);
    if (result != mrOk) return false;
    // Only an OK result brings back the file name, the text and the margins.
    FFileName = editor->GetFileName();
    AssignText(editor);
    FPrintMargins->Assign(editor->GetPrintMargins());
    return true;
}

void TqelCustomRichEdit::AssignText(TCustomRichEdit* source) {
    // Null and self are ignored.
    if (!source || source == this) return;
    SetDocument(source->Document());
}

bool TqelCustomRichEdit::OpenFile(const std::string& fileName) {
    // An empty or missing name returns false without touching the text or the modified flag.
    if (fileName.empty() || !FileExists(fileName)) return false;
    const bool wasModified = GetModified();
    MarkModified();
    try {
        // Loading is all or nothing: text the reader refuses leaves the text as it was.
        GetLines()->LoadFromFile(fileName);
    } catch (...) {
        // Puts back the flag MarkModified set, then lets the error go on.
        SetModified(wasModified);
        throw;
    }
    // The name is recorded only after a successful load.
    FFileName = fileName;
    return true;
}

bool TqelCustomRichEdit::LoadTemplate() {
    if (FFileTemplate.empty()) return false;
    // A relative name is taken from the current directory.
    const std::string name = ExpandFileName(FFileTemplate);
    if (!FileExists(name)) return false;
    const bool wasModified = GetModified();
    MarkModified();
    try {
        GetLines()->LoadFromFile(name);
    } catch (...) {
        SetModified(wasModified);
        throw;
    }
    // A template is not the document's file, so SaveFile will ask for a name with the Save As
    // dialog.
    FFileName.clear();
    return true;
}

bool TqelCustomRichEdit::SaveFile() {
    // With no file name, the dialog's result is returned instead.
    if (FFileName.empty()) return ShowSaveAsDialog();
    GetLines()->SaveToFile(FFileName);
    return true;
}

// Called after each dialog, since the dialog took the focus.
void TqelCustomRichEdit::RegainFocus() {
    if (CanFocus()) SetFocus();
}

bool TqelCustomRichEdit::ShowOpenDialog() {
    TOpenDialog dlg(nullptr);
    dlg.SetDefaultExt("rtf");
    dlg.SetFilter(kFileFilter);
    // With a current file, the dialog opens in its folder with its name filled in.
    if (!FFileName.empty()) {
        dlg.SetFileName(ExtractFileName(FFileName));
        dlg.SetInitialDir(ExtractFilePath(FFileName));
    }
    bool result = false;
    // Returns the result of OpenFile, so a chosen file that has vanished since still gives false.
    if (dlg.Execute()) result = OpenFile(dlg.GetFileName());
    RegainFocus();
    return result;
}

bool TqelCustomRichEdit::ShowSaveAsDialog() {
    TSaveDialog dlg(nullptr);
    dlg.SetDefaultExt("rtf");
    dlg.SetFilter(kFileFilter);
    if (!FFileName.empty()) {
        dlg.SetFileName(ExtractFileName(FFileName));
        dlg.SetInitialDir(ExtractFilePath(FFileName));
    }
    bool result = false;
    if (dlg.Execute()) {
        // If saving throws, FFileName keeps its old value.
        GetLines()->SaveToFile(dlg.GetFileName());
        FFileName = dlg.GetFileName();
        result = true;
    }
    RegainFocus();
    return result;
}

bool TqelCustomRichEdit::ShowFontDialog() {
    TFontDialog dlg(nullptr);
    // Offers fonts for both screen and printer.
    dlg.SetDevice(fdBoth);
    dlg.GetFont()->Assign(GetSelAttributes());
    bool result = false;
    if (dlg.Execute()) {
        MarkModified();
        GetSelAttributes()->Assign(dlg.GetFont());
        result = true;
    }
    RegainFocus();
    return result;
}

bool TqelCustomRichEdit::ShowPageSetupDialog() {
    TqelPageSetupDialog dlg(nullptr);
    // Units are set before the margins are handed to the dialog.
    dlg.SetUnits(FPrintMargins->GetUnits());
    dlg.SetMargins(FPrintMargins.get());
    bool result = false;
    if (dlg.Execute()) {
        MarkModified();
        FPrintMargins->Assign(dlg.GetMargins());
        result = true;
    }
    RegainFocus();
    return result;
}

bool TqelCustomRichEdit::ShowPrintDialog() {
    TPrintDialog dlg(nullptr);
    bool result = false;
    if (dlg.Execute()) {
        PrintContents();
        result = true;
    }
    RegainFocus();
    return result;
}

// ---- search ---------------------------------------------------------------------------------------------

void TqelCustomRichEdit::ShowFindDialog() {
    // The dialog is created once, owned by this control, and reused.
    if (!FFindDialog) {
        FFindDialog = new TFindDialog(this);
        FFindDialog->SetOnFind(TNotifyEvent(this, &TqelCustomRichEdit::FindHandler));
    }
    // The up/down choice is hidden because SearchFrom always searches forward.
    FFindDialog->SetOptions(FFindDialog->GetOptions() + frHideUpDown);
    if (GetSelLength() > 0) FFindDialog->SetFindText(GetSelText());
    // Clearing the flag makes the first Find start from the beginning of the text.
    FSearchFound = false;
    FFindDialog->Execute();
}

void TqelCustomRichEdit::ShowReplaceDialog() {
    if (!FReplaceDialog) {
        FReplaceDialog = new TReplaceDialog(this);
        FReplaceDialog->SetOnFind(TNotifyEvent(this, &TqelCustomRichEdit::FindHandler));
        FReplaceDialog->SetOnReplace(TNotifyEvent(this, &TqelCustomRichEdit::ReplaceHandler));
    }
    FReplaceDialog->SetOptions(FReplaceDialog->GetOptions() + frHideUpDown);
    if (GetSelLength() > 0) FReplaceDialog->SetFindText(GetSelText());
    FSearchFound = false;
    FReplaceDialog->Execute();
}

bool TqelCustomRichEdit::SearchFrom(int start, bool report) {
    const int length = TextLength();
    // An empty search text or a start past the end counts as not found without calling FindText.
    // Otherwise the range runs from start to the end of the text.
    const int pos = FSearchText.empty() || start > length
                        ? -1
                        : FindText(FSearchText, start, length - start, FSearchOptions);
    if (pos < 0) {
        FSearchFound = false;
        if (report)
            MessageDlg(Format("Cannot find '%s'", {FSearchText}), mtInformation, TMsgDlgButtons{mbOK}, 0);
        return false;
    }
    SetSelStart(pos);
    // Selects the hit, so the next search, continuing after the selection, skips it.
    SetSelLength(CodePoints(FSearchText));
    FSearchFound = true;
    return true;
}

bool TqelCustomRichEdit::FindNext() {
    // With nothing to search for yet, the dialog opens instead and the result is false.
    if (FSearchText.empty()) {
        ShowFindDialog();
        return false;
    }
    const bool found = SearchFrom(GetSelStart() + GetSelLength(), true);
    ShowSearchResult(nullptr);
    return found;
}

void TqelCustomRichEdit::FindHandler(TObject* sender) {
    auto* dlg = dynamic_cast<TFindDialog*>(sender);
    if (!dlg) return;
    const std::string text = dlg->GetFindText();
    // A changed search text starts over from the beginning.
    if (text != FSearchText) FSearchFound = false;
    FSearchOptions = SearchTypesOf(dlg->GetOptions());
    int start = 0;
    // After a hit with the same text, the search continues after the selection. For example, a hit
    // at 10 of length 4 continues from 14.
    if (FSearchFound)
        start = GetSelStart() + GetSelLength();
    else
        FSearchText = text;
    SearchFrom(start, true);
    ShowSearchResult(dlg);
}

void TqelCustomRichEdit::ReplaceHandler(TObject* sender) {
    auto* dlg = dynamic_cast<TReplaceDialog*>(sender);
    if (!dlg) return;
    const std::string text = dlg->GetFindText();
    if (text != FSearchText) FSearchFound = false;
    FReplaceText = dlg->GetReplaceText();
    FSearchOptions = SearchTypesOf(dlg->GetOptions());
    // Text and options are still recorded on a read-only control, but nothing is replaced.
    if (!CanModify()) return;
    // The replacement goes in as the selection's text: the clipboard keeps what the user put there.
    auto replaceSelection = [&] {
        MarkModified();
        SetSelText(FReplaceText);
    };
    if (dlg->GetOptions().Contains(frReplaceAll)) {
        FSearchText = text;
        int replaced = 0;
        // Each search goes on after the inserted text, so a replacement holding the search text ends.
        for (bool hit = SearchFrom(0, false); hit; hit = SearchFrom(GetSelStart(), false)) {
            replaceSelection();
            ++replaced;
        }
        // With no replacement made, one reporting search shows the not-found message.
        if (replaced == 0) SearchFrom(0, true);
    } else if (FSearchFound) {
        replaceSelection();
        // Continues from the selection start, which after SetSelText sits past the inserted text.
        SearchFrom(GetSelStart(), true);
    } else {
        // Nothing found yet: the first press finds the first hit.
        FSearchText = text;
        SearchFrom(0, true);
    }
    ShowSearchResult(dlg);
}

// Brings the control's forms forward, scrolls the hit toward the middle of the control, focuses
// it, and raises the dialog again without activating it.
void TqelCustomRichEdit::ShowSearchResult(TFindDialog* dialog) {
    if (TCustomForm* form = GetParentForm(this)) {
        // For an MDI child, the main form is raised first, then the child.
        if (form->GetFormStyle() == fsMDIChild && Application->MainForm())
            Application->MainForm()->BringToFront();
        form->BringToFront();
    }
    BringToFront();
    if (GetSelStart() != 0) {
        // About as many lines as fit in the control. The font's height may be 0 (the default size) or
        // positive (cell height): its magnitude counts, and without one the line's own height does.
        const int line = LineFromChar(GetSelStart());
        int fontHeight = std::abs(GetFont()->GetHeight());
        if (fontHeight == 0) fontHeight = Layout().Line(line).Height;
        const int lines = GetHeight() / std::max(fontHeight, 1);
        const int delta = line - FirstVisibleLine() - (lines + 1) / 2;
        if (delta != 0) LineScroll(0, delta);
    }
    if (CanFocus()) SetFocus();
    // The control took the focus above, so the dialog is put back on top without taking the focus
    // away again.
    if (dialog && dialog->Form() && dialog->Form()->HandleAllocated())
        SetWindowPos(dialog->Form()->Handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

} // namespace qel
