// Single-line edits and memos: text, caret, selection, keyboard and mouse editing, clipboard.
#include <algorithm>

#include "platform/controls/publish.h"
#include "platform/controls/stdctrls.h"
#include "platform/graphics/font.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

namespace {
// Converts UTF-8 to code points. All caret, selection and MaxLength arithmetic in this file counts
// code points, not bytes.
std::u32string ToChars(const std::string& s) {
    return Utf8ToCodePoints(s);
}
std::string ToUtf8(const std::u32string& s) {
    return CodePointsToUtf8(s);
}
// Defines word characters for double-click selection and Ctrl+arrow moves: ASCII letters, digits,
// underscore, and every code point above 127. Any non-ASCII character therefore counts as part of
// a word.
bool IsWordChar(char32_t c) {
    return c == U'_' || (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           c > 127;
}
// Only ASCII letters change case; for example 'a' (97) minus 32 gives 'A' (65). Code points of 128
// and above pass through unchanged in both modes.
char32_t ApplyCase(char32_t c, TEditCharCase cc) {
    if (c < 128) {
        if (cc == ecUpperCase && c >= U'a' && c <= U'z') return c - 32;
        if (cc == ecLowerCase && c >= U'A' && c <= U'Z') return c + 32;
    }
    return c;
}
} // namespace

// ---- TCustomEdit
// ---------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomEdit)
QEL_IMPLEMENT_CLASS(TEdit, [](auto& c) {
    // Registers TEdit's published properties and events. The AutoSize and TabStop defaults given
    // here match what the TCustomEdit constructor sets.
    Publish(c, {"Anchors"});
    c.Property("AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(true);
    Publish(c, {"BiDiMode"});
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    c.Property("CharCase", &TCustomEdit::GetCharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("HideSelection", &TCustomEdit::GetHideSelection, &TCustomEdit::SetHideSelection).Default(true);
    c.Property("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint"});
    c.Property("PasswordChar", &TCustomEdit::GetPasswordChar, &TCustomEdit::SetPasswordChar).Default(char(0));
    Publish(c, {"PopupMenu"});
    c.Property("ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("Text", &TControl::GetText, &TControl::SetText);
    Publish(c, {"Visible"});
    c.Event("OnChange", &TCustomEdit::GetOnChange, &TCustomEdit::SetOnChange);
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TCustomEdit::TCustomEdit(TComponent* owner) : TCustomControl(owner) {
    // The memo constructor removes csFixedHeight and csSetCaption from this set again. The 121x21
    // size equals the height CanAutoSize gives for a 13-pixel font with a 3D border.
    FControlStyle = {csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csFixedHeight, csOpaque};
    DoSetBounds(0, 0, 121, 21);
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FAutoSize = true;
    FCursor = crIBeam;
}

// Text is held as code points in FChars and is converted back to UTF-8 on every read.
std::string TCustomEdit::GetTextValue() const {
    return ToUtf8(FChars);
}

// Converts the text, applies CharCase, cuts it to MaxLength, and then replaces the text. For
// example, with MaxLength 5, "abcdefg" becomes "abcde". While loading, the full text is kept,
// because MaxLength may be streamed before or after Text.
void TCustomEdit::SetTextValue(const std::string& v) {
    std::u32string chars = ToChars(v);
    for (char32_t& c : chars) c = ApplyCase(c, FCharCase);
    if (FMaxLength > 0 && static_cast<int>(chars.size()) > FMaxLength && !IsLoading())
        chars.resize(static_cast<size_t>(FMaxLength));
    // ChangeText calls Change outside loading, and Change sets FModified. The reset of FModified
    // below must therefore come after this call.
    ChangeText(std::move(chars));
    // ChangeText only clamps the caret and anchor, so text set in code always starts with the
    // caret at 0, nothing selected, no horizontal scroll and no undo step.
    FAnchor = FCaret = 0;
    FScrollX = 0;
    FUndoValid = false;
    // Text set in code is the new unmodified state; only editing marks the edit as modified.
    FModified = false;
}

// This is the single place where FChars is replaced. Identical text returns at once, so it neither
// repaints nor fires OnChange. Caret and anchor are clamped to the new length; for example, text
// shrinking from 10 to 4 characters with the caret at 7 puts it at 4. TextChanged is the hook the
// memo uses to redo its line layout.
void TCustomEdit::ChangeText(std::u32string text) {
    if (text == FChars) return;
    FChars = std::move(text);
    FAnchor = std::min(FAnchor, static_cast<int>(FChars.size()));
    FCaret = std::min(FCaret, static_cast<int>(FChars.size()));
    TextChanged();
    Invalidate();
    if (!IsLoading()) Change();
}

// Every text change outside loading marks the edit modified and then calls the OnChange handler.
void TCustomEdit::Change() {
    FModified = true;
    FOnChange(this);
}

// Negative lengths become 0, and 0 means no limit wherever FMaxLength is read. Text already longer
// than the new limit is left as it is.
void TCustomEdit::SetMaxLength(int v) {
    FMaxLength = std::max(v, 0);
}

// This only stores the flag. Each editing path (InsertText, DeleteRange, ClearSelection, Undo,
// paste, key handling) tests it itself.
void TCustomEdit::SetReadOnly(bool v) {
    FReadOnly = v;
}

void TCustomEdit::SetPasswordChar(char v) {
    if (v == FPasswordChar) return;
    FPasswordChar = v;
    Invalidate();
}

void TCustomEdit::SetHideSelection(bool v) {
    if (v == FHideSelection) return;
    FHideSelection = v;
    Invalidate();
}

// Switching back to ecNormal leaves the current text as it is. Upper or lower case rewrites the
// current text through ChangeText, which fires OnChange only if a character actually changed.
void TCustomEdit::SetCharCase(TEditCharCase v) {
    if (v == FCharCase) return;
    FCharCase = v;
    if (v != ecNormal) {
        std::u32string t = FChars;
        for (char32_t& c : t) c = ApplyCase(c, v);
        ChangeText(t);
    }
}

// AdjustSize is needed because the height from CanAutoSize depends on the border width.
void TCustomEdit::SetBorderStyle(TBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    AdjustSize();
    Invalidate();
}

// The selection is the range between FAnchor (the fixed end) and FCaret (the moving end), and
// either may be the larger. For example, anchor 7 and caret 3 give start 3 and length 4.
int TCustomEdit::GetSelStart() const {
    return std::min(FAnchor, FCaret);
}
int TCustomEdit::GetSelLength() const {
    return std::abs(FCaret - FAnchor);
}

void TCustomEdit::SetSelStart(int v) {
    v = std::clamp(v, 0, static_cast<int>(FChars.size()));
    SetSelection(v, v);
}

// Keeps the current start and puts the caret at the far end, whatever the previous direction was.
// A negative length counts as 0, and the end is clamped to the text length.
void TCustomEdit::SetSelLength(int v) {
    int start = GetSelStart();
    int end = std::clamp(start + std::max(v, 0), 0, static_cast<int>(FChars.size()));
    SetSelection(start, end);
}

std::string TCustomEdit::GetSelText() const {
    return ToUtf8(FChars.substr(static_cast<size_t>(GetSelStart()), static_cast<size_t>(GetSelLength())));
}

// Replaces the selection, or inserts at the caret, through InsertText, so the ReadOnly, MaxLength,
// case and line-break rules all apply.
void TCustomEdit::SetSelText(const std::string& v) {
    InsertText(ToChars(v));
}

void TCustomEdit::SelectAll() {
    SetSelection(0, static_cast<int>(FChars.size()));
}

// Saves the undo snapshot before deleting. DeleteRange itself never saves one, so each caller of
// DeleteRange decides whether the step can be undone.
void TCustomEdit::ClearSelection() {
    if (GetSelLength() == 0 || FReadOnly) return;
    SaveUndo();
    DeleteRange(GetSelStart(), GetSelStart() + GetSelLength());
}

// Both ends are clamped to the text. An unchanged selection returns early without a repaint. The
// scroll position is updated before Invalidate and UpdateCaret, so both use the new offset;
// ScrollCaretIntoView is the memo's vertical version when called on a memo.
void TCustomEdit::SetSelection(int anchor, int caret) {
    int n = static_cast<int>(FChars.size());
    anchor = std::clamp(anchor, 0, n);
    caret = std::clamp(caret, 0, n);
    if (anchor == FAnchor && caret == FCaret) return;
    FAnchor = anchor;
    FCaret = caret;
    ScrollCaretIntoView();
    Invalidate();
    UpdateCaret();
}

// With extend set, the anchor stays where it is and only the caret moves, which is how Shift and
// mouse-drag selection grow.
void TCustomEdit::MoveCaret(int pos, bool extend) {
    SetSelection(extend ? FAnchor : pos, pos);
}

// Keeps a single undo level: the text and caret as they were before the next edit.
void TCustomEdit::SaveUndo() {
    FUndoChars = FChars;
    FUndoCaret = FCaret;
    FUndoValid = true;
}

// Swaps the current text with the snapshot, so a second Undo redoes the edit. The caret ends up at
// the end of the restored text. ChangeText fires OnChange as for any edit.
void TCustomEdit::Undo() {
    if (!FUndoValid || FReadOnly) return;
    std::u32string cur = FChars;
    int curCaret = FCaret;
    ChangeText(FUndoChars);
    FUndoChars = cur;
    FUndoCaret = curCaret;
    SetSelection(static_cast<int>(FChars.size()), static_cast<int>(FChars.size()));
}

void TCustomEdit::InsertText(std::u32string text) {
    if (FReadOnly) return;
    // A single-line edit cuts at the first CR or LF. A memo turns CR LF and a lone CR into LF; for
    // example, "a\r\nb\rc" becomes "a\nb\nc", so FChars only ever holds LF breaks.
    if (!IsMultiLine()) {
        // A single-line edit keeps the first line only.
        size_t nl = text.find_first_of(U"\r\n");
        if (nl != std::u32string::npos) text.resize(nl);
    } else {
        std::u32string t;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'\r') {
                if (i + 1 < text.size() && text[i + 1] == U'\n') continue;
                t += U'\n';
            } else
                t += text[i];
        }
        text = t;
    }
    for (char32_t& c : text) c = ApplyCase(c, FCharCase);
    int start = GetSelStart(), len = GetSelLength();
    // room is what MaxLength allows once the selection is removed. For example, with MaxLength 10,
    // text length 8 and 2 characters selected, room is 4, and a 6-character paste keeps its first
    // 4. With no limit, room equals the inserted length, so nothing is cut.
    int room =
        FMaxLength > 0 ? FMaxLength - (static_cast<int>(FChars.size()) - len) : static_cast<int>(text.size());
    if (room < static_cast<int>(text.size())) {
        // It beeps only when nothing fits and nothing is selected. With a selection, the cut text
        // (possibly empty) still replaces the selected part.
        if (room <= 0 && len == 0) {
            MessageBeep(0);
            return;
        }
        text.resize(static_cast<size_t>(std::max(room, 0)));
    }
    SaveUndo();
    std::u32string t = FChars;
    t.replace(static_cast<size_t>(start), static_cast<size_t>(len), text);
    int caret = start + static_cast<int>(text.size());
    // The caret is placed before ChangeText so an OnChange handler sees it after the insert. It is
    // clamped again afterwards in case the handler changed the text.
    FAnchor = FCaret = caret;
    ChangeText(std::move(t));
    FAnchor = FCaret = std::min(caret, static_cast<int>(FChars.size()));
    ScrollCaretIntoView();
    UpdateCaret();
    Invalidate();
}

// Both ends are clamped, and end is kept at least equal to start, so a reversed or out-of-range
// span deletes nothing. As with InsertText, the caret is set before and after ChangeText.
void TCustomEdit::DeleteRange(int start, int end) {
    if (FReadOnly) return;
    start = std::clamp(start, 0, static_cast<int>(FChars.size()));
    end = std::clamp(end, start, static_cast<int>(FChars.size()));
    if (start == end) return;
    std::u32string t = FChars;
    t.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
    FAnchor = FCaret = start;
    ChangeText(std::move(t));
    FAnchor = FCaret = start;
    ScrollCaretIntoView();
    UpdateCaret();
    Invalidate();
}

// The clipboard operations go through Perform, so the work happens in Dispatch and overrides of
// Dispatch see these actions too.
void TCustomEdit::CutToClipboard() {
    Perform(WM_CUT);
}
void TCustomEdit::CopyToClipboard() {
    Perform(WM_COPY);
}
void TCustomEdit::PasteFromClipboard() {
    Perform(WM_PASTE);
}

// Masking applies to single-line edits only. The char is widened through unsigned char so that
// values above 127 give code points 128 to 255 rather than sign-extended ones.
std::u32string TCustomEdit::DisplayChars() const {
    if (FPasswordChar && !IsMultiLine())
        return std::u32string(FChars.size(),
                              static_cast<char32_t>(static_cast<unsigned char>(FPasswordChar)));
    return FChars;
}

// A rectangle set with EM_SETRECT is used as it is, and the margins are ignored then. Otherwise
// the client area shrinks by the border (2 for a 3D single border, 1 for a flat one, 0 for none)
// plus 1 pixel of padding, then by the margins. Right never passes Left, so the width is never
// negative.
TRect TCustomEdit::TextRect() const {
    if (FFormatRectSet) return FFormatRect;
    TRect r = GetClientRect();
    int inset = FBorderStyle == bsSingle ? (FCtl3D ? 2 : 1) : 0;
    r = InflateRect(r, -(inset + 1), -(inset + 1));
    r.Left += FLeftMargin;
    r.Right = std::max(r.Left, r.Right - FRightMargin);
    return r;
}

// Measures the font on a screen DC on every call. It falls back to 13 pixels if the metrics report
// no height.
int TCustomEdit::LineHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

// Only the height is set; the width is left unchanged. For example, a 13-pixel font with a 3D
// single border gives 13 + 4 + 4 = 21.
bool TCustomEdit::CanAutoSize(int& newWidth, int& newHeight) {
    int border = FBorderStyle == bsSingle ? (FCtl3D ? 2 : 1) : 0;
    newHeight = LineHeight() + 2 * border + 4;
    return true;
}

namespace {
// Pixel offsets of each character boundary of `text` in the given font.
std::vector<int> CharOffsets(TFont* font, const std::u32string& text) {
    std::vector<int> offs(text.size() + 1, 0);
    if (text.empty()) return offs;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font->GetHandle());
    int x = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        int w = 0;
        if (text[i] == U'\t')
            w = 8 * GetTextExtent(dc, " ").cx;
        else
            GetCharWidth32(dc, text[i], text[i], &w);
        x += w;
        offs[i + 1] = x;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return offs;
}
} // namespace

// Returns the nearest boundary: a click on the left half of character i gives i, the right half
// gives i+1. For example, with offsets 0, 7, 14, x=9 gives 1 and x=10 gives 2, since (7+14)/2 is
// 10.
int TCustomEdit::CharFromPoint(TPoint p) {
    TRect tr = TextRect();
    std::u32string d = DisplayChars();
    std::vector<int> offs = CharOffsets(FFont.get(), d);
    int x = p.X - tr.Left + FScrollX;
    for (size_t i = 0; i < d.size(); ++i)
        if (x < (offs[i] + offs[i + 1]) / 2) return static_cast<int>(i);
    return static_cast<int>(d.size());
}

// The y coordinate is always the top of the text rectangle, because there is a single line.
TPoint TCustomEdit::PointFromChar(int index) {
    TRect tr = TextRect();
    std::u32string d = DisplayChars();
    std::vector<int> offs = CharOffsets(FFont.get(), d);
    index = std::clamp(index, 0, static_cast<int>(d.size()));
    return {tr.Left + offs[static_cast<size_t>(index)] - FScrollX, tr.Top};
}

// Scrolling is in pixels. Past the right edge, the caret lands on the last visible pixel; for
// example, width 100 and caret x 250 from scroll 0 gives scroll 151. Left of the view, it jumps so
// the caret sits a quarter of the width in. The last step removes empty space on the right after
// text shrinks.
void TCustomEdit::ScrollCaretIntoView() {
    TRect tr = TextRect();
    std::u32string d = DisplayChars();
    std::vector<int> offs = CharOffsets(FFont.get(), d);
    int x = offs[static_cast<size_t>(std::clamp(FCaret, 0, static_cast<int>(d.size())))];
    int w = std::max(tr.Width(), 1);
    if (x - FScrollX > w - 1) FScrollX = x - w + 1;
    if (x - FScrollX < 0) FScrollX = std::max(x - w / 4, 0);
    int total = offs.back();
    if (FScrollX > 0 && total - FScrollX < w - 1) FScrollX = std::max(total - w + 1, 0);
}

// The caret is positioned only while the control has focus and DoEnter has created the caret.
void TCustomEdit::UpdateCaret() {
    if (!FCaretCreated || !Focused()) return;
    TPoint p = PointFromChar(FCaret);
    SetCaretPos(p.X, p.Y);
}

// Creates a caret 1 pixel wide and one line high. AutoSelect is skipped while the left button is
// down, so a click that gives focus places the caret instead of selecting everything.
void TCustomEdit::DoEnter() {
    HWND wnd = GetHandle();
    CreateCaret(wnd, nullptr, 1, LineHeight());
    FCaretCreated = true;
    if (FAutoSelect && !IsMultiLine() && !FMouseSelecting && !(GetKeyState(VK_LBUTTON) < 0)) SelectAll();
    UpdateCaret();
    ShowCaret(wnd);
    Invalidate();
    TCustomControl::DoEnter();
}

// The caret exists only while focused; it is created in DoEnter and destroyed here.
void TCustomEdit::DoExit() {
    if (FCaretCreated) {
        DestroyCaret();
        FCaretCreated = false;
    }
    Invalidate();
    TCustomControl::DoExit();
}

// Fills the background, draws the border, then clips to the text rectangle. A disabled control
// uses clBtnFace and clGrayText. The selection shows only while focused, or always when
// HideSelection is off.
void TCustomEdit::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect r = GetClientRect();
    bool enabled = IsEnabledChain();
    HBRUSH bg = CreateSolidBrush(ColorToColorRef(enabled ? FColor : clBtnFace));
    FillRect(dc, &r, bg);
    DeleteObject(bg);
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        else {
            HBRUSH fb = CreateSolidBrush(ColorToColorRef(clWindowFrame));
            FrameRect(dc, &r, fb);
            DeleteObject(fb);
        }
    }
    TRect tr = TextRect();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, tr.Left, tr.Top, tr.Right, tr.Bottom);
    cv->GetFont()->Assign(FFont.get());
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    SetBkMode(dc, TRANSPARENT);
    std::u32string d = DisplayChars();
    std::vector<int> offs = CharOffsets(FFont.get(), d);
    int s = GetSelStart(), e = s + GetSelLength();
    bool showSel = e > s && (Focused() || !FHideSelection);
    int x0 = tr.Left - FScrollX;
    if (showSel) {
        // The highlight spans the selected characters' pixel range and one line height.
        TRect sel{x0 + offs[static_cast<size_t>(s)], tr.Top, x0 + offs[static_cast<size_t>(e)],
                  tr.Top + LineHeight()};
        HBRUSH hb = CreateSolidBrush(ColorToColorRef(clHighlight));
        FillRect(dc, &sel, hb);
        DeleteObject(hb);
    }
    // The text is drawn in up to three runs, so that the selected part gets clHighlightText over
    // the highlight.
    auto drawRun = [&](int from, int to, TColor color) {
        if (to <= from) return;
        SetTextColor(dc, ColorToColorRef(color));
        std::string run = ToUtf8(d.substr(static_cast<size_t>(from), static_cast<size_t>(to - from)));
        TextOut(dc, x0 + offs[static_cast<size_t>(from)], tr.Top, run);
    };
    TColor textColor = enabled ? FFont->GetColor() : clGrayText;
    if (showSel) {
        drawRun(0, s, textColor);
        drawRun(s, e, clHighlightText);
        drawRun(e, static_cast<int>(d.size()), textColor);
    } else {
        drawRun(0, static_cast<int>(d.size()), textColor);
    }
    RestoreDC(dc, saved);
}

void TCustomEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        FMouseSelecting = true;
        if (CanFocus() && !Focused()) SetFocus();
        int pos = CharFromPoint({x, y});
        // A double click clears FMouseSelecting so a following drag does not stretch the word
        // selection. A plain click moves the caret, and Shift+click extends from the existing
        // anchor.
        if (shift.Contains(ssDouble)) {
            // Double click selects the word under the mouse.
            int a = pos, b = pos;
            while (a > 0 && IsWordChar(FChars[static_cast<size_t>(a - 1)])) --a;
            while (b < static_cast<int>(FChars.size()) && IsWordChar(FChars[static_cast<size_t>(b)])) ++b;
            SetSelection(a, b);
            FMouseSelecting = false;
        } else {
            MoveCaret(pos, shift.Contains(ssShift));
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

// Dragging extends the selection only while the left button is held. Any move without it ends
// mouse selection.
void TCustomEdit::MouseMove(TShiftState shift, int x, int y) {
    if (FMouseSelecting && shift.Contains(ssLeft))
        MoveCaret(CharFromPoint({x, y}), true);
    else if (!shift.Contains(ssLeft))
        FMouseSelecting = false;
    TCustomControl::MouseMove(shift, x, y);
}

// The base handler runs first, so an OnKeyDown handler can set key to 0 to cancel the default
// action. Every key handled below is set to 0 as well.
void TCustomEdit::KeyDown(uint16_t& key, TShiftState shift) {
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    bool ext = shift.Contains(ssShift);
    bool ctrl = shift.Contains(ssCtrl);
    int n = static_cast<int>(FChars.size());
    // Skips separators backwards, then word characters, landing on the start of the previous word.
    // For example, in "foo  bar" from position 8 it stops at 5.
    auto wordLeft = [&](int p) {
        while (p > 0 && !IsWordChar(FChars[static_cast<size_t>(p - 1)])) --p;
        while (p > 0 && IsWordChar(FChars[static_cast<size_t>(p - 1)])) --p;
        return p;
    };
    // Moves to the end of the current word, then past the separators, landing on the start of the
    // next word. For example, in "foo bar" from 0 it stops at 4.
    auto wordRight = [&](int p) {
        while (p < n && IsWordChar(FChars[static_cast<size_t>(p)])) ++p;
        while (p < n && !IsWordChar(FChars[static_cast<size_t>(p)])) ++p;
        return p;
    };
    switch (key) {
    case VK_LEFT:
        // Without Shift, Left on a selection collapses it to its start instead of moving one step;
        // Right below does the same to its end.
        if (!ext && GetSelLength() > 0)
            MoveCaret(GetSelStart(), false);
        else
            MoveCaret(ctrl ? wordLeft(FCaret) : std::max(FCaret - 1, 0), ext);
        key = 0;
        break;
    case VK_RIGHT:
        if (!ext && GetSelLength() > 0)
            MoveCaret(GetSelStart() + GetSelLength(), false);
        else
            MoveCaret(ctrl ? wordRight(FCaret) : std::min(FCaret + 1, n), ext);
        key = 0;
        break;
    case VK_HOME:
        MoveCaret(0, ext);
        key = 0;
        break;
    case VK_END:
        MoveCaret(n, ext);
        key = 0;
        break;
    // Shift+Del cuts, and Ctrl+Del deletes up to the start of the next word. Both delete paths
    // save an undo step.
    case VK_DELETE:
        if (ext)
            Perform(WM_CUT);
        else if (!FReadOnly) {
            if (GetSelLength() > 0)
                ClearSelection();
            else if (FCaret < n) {
                SaveUndo();
                DeleteRange(FCaret, ctrl ? wordRight(FCaret) : FCaret + 1);
            }
        }
        key = 0;
        break;
    // Ctrl+Ins copies and Shift+Ins pastes, through the same messages as the Ctrl shortcuts.
    case VK_INSERT:
        if (ctrl)
            Perform(WM_COPY);
        else if (ext)
            Perform(WM_PASTE);
        key = 0;
        break;
    default: break;
    }
}

// Every case returns except WM_CHAR, which breaks out of the switch to the character editing code
// that follows it.
void TCustomEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Arrows and characters only; Tab and Return stay with the dialog for navigation and default
    // buttons.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_CHAR:
        // OnKeyPress may change or swallow the character first.
        if (DoKeyPress(m)) return;
        break;
    // Cut still copies on a read-only edit; it just does not delete.
    case WM_CUT:
        if (GetSelLength() > 0) {
            SetClipboardText(GetSelText());
            if (!FReadOnly) ClearSelection();
        }
        return;
    case WM_COPY:
        // Copy does nothing while a password character is set, so the hidden text is not put on
        // the clipboard.
        if (GetSelLength() > 0 && !FPasswordChar) SetClipboardText(GetSelText());
        return;
    case WM_PASTE:
        if (!FReadOnly && ClipboardHasText()) InsertText(ToChars(GetClipboardText()));
        return;
    case WM_CLEAR: ClearSelection(); return;
    case WM_UNDO:
    case EM_UNDO:
        Undo();
        m.Result = 1;
        return;
    case EM_CANUNDO: m.Result = FUndoValid ? 1 : 0; return;
    case EM_SETSEL: SetSelection(static_cast<int>(m.WParam), static_cast<int>(m.LParam)); return;
    // Packs the start into the low 16 bits and the end into the high 16; for example, start 3 and
    // end 7 give 0x00070003.
    case EM_GETSEL: m.Result = GetSelStart() | ((GetSelStart() + GetSelLength()) << 16); return;
    case EM_SETREADONLY:
        SetReadOnly(m.WParam != 0);
        m.Result = 1;
        return;
    // LParam is read as a UTF-8 C string. A null pointer replaces the selection with nothing,
    // which deletes it.
    case EM_REPLACESEL: SetSelText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : ""); return;
    case EM_GETMODIFY: m.Result = FModified ? 1 : 0; return;
    case EM_SETMODIFY: FModified = m.WParam != 0; return;
    case EM_GETRECT:
        if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = TextRect();
        return;
    // EM_SETRECTNP does the same as EM_SETRECT but without the repaint.
    case EM_SETRECT:
    case EM_SETRECTNP: {
        // A null rectangle goes back to the default one inside the border.
        const auto* r = reinterpret_cast<const TRect*>(m.LParam);
        FFormatRectSet = r != nullptr;
        if (r) FFormatRect = *r;
        TextChanged();
        ScrollCaretIntoView();
        UpdateCaret();
        if (m.Msg == EM_SETRECT) Invalidate();
        return;
    }
    // EC_USEFONTINFO resets both margins to 0 here. Otherwise the low word of LParam sets the left
    // margin and the high word sets the right one, and only the sides flagged in WParam change.
    case EM_SETMARGINS: {
        if (m.WParam == EC_USEFONTINFO) {
            FLeftMargin = FRightMargin = 0;
        } else {
            if (m.WParam & EC_LEFTMARGIN)
                FLeftMargin = std::max<int>(LOWORD(static_cast<uintptr_t>(m.LParam)), 0);
            if (m.WParam & EC_RIGHTMARGIN)
                FRightMargin = std::max<int>(HIWORD(static_cast<uintptr_t>(m.LParam)), 0);
        }
        TextChanged();
        ScrollCaretIntoView();
        UpdateCaret();
        Invalidate();
        return;
    }
    // Returns the margins in the same low and high word layout that EM_SETMARGINS reads.
    case EM_GETMARGINS: m.Result = MAKELRESULT(FLeftMargin, FRightMargin); return;
    case EM_SCROLLCARET:
        ScrollCaretIntoView();
        UpdateCaret();
        Invalidate();
        m.Result = 1;
        return;
    case EM_LINEINDEX: {
        // A single-line edit has one line starting at 0.
        intptr_t line = static_cast<intptr_t>(m.WParam);
        m.Result = line == 0 || line == -1 ? 0 : -1;
        return;
    }
    case EM_LINESCROLL:
        // Single-line edits do not scroll by lines.
        m.Result = 0;
        return;
    // The base handler runs first so the font is current. AdjustSize then refits the height, and
    // TextChanged refreshes anything laid out from the old font.
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        AdjustSize();
        TextChanged();
        return;
    case CM_TEXTCHANGED: Invalidate(); return;
    case WM_SETFOCUS: TCustomControl::Dispatch(m); return;
    default: TCustomControl::Dispatch(m); return;
    }
    // WM_CHAR after the key press handlers: edit the text.
    uint32_t ch = static_cast<uint32_t>(m.WParam);
    TShiftState shift = KeyboardStateToShiftState();
    if (shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        switch (ch) {
        case 3: Perform(WM_COPY); return;
        case 22: Perform(WM_PASTE); return;
        case 24: Perform(WM_CUT); return;
        case 26: Undo(); return;
        case 1: SelectAll(); return;
        default: break;
        }
    }
    // Backspace (8) deletes the selection, or the character before the caret, as an undoable step.
    if (ch == 8) {
        if (FReadOnly) return;
        if (GetSelLength() > 0)
            ClearSelection();
        else if (FCaret > 0) {
            SaveUndo();
            DeleteRange(FCaret - 1, FCaret);
        }
        return;
    }
    // Enter is dropped in a single-line edit, and in a memo it inserts LF only when WantReturns is
    // set. The cast relies on IsMultiLine being true only for TCustomMemo; the tab branch below
    // relies on the same rule.
    if (ch == 13 || ch == 10) {
        if (IsMultiLine() && static_cast<TCustomMemo*>(this)->GetWantReturns()) InsertText(U"\n");
        return;
    }
    if (ch == 9) {
        if (IsMultiLine() && static_cast<TCustomMemo*>(this)->GetWantTabs()) InsertText(U"\t");
        return;
    }
    // Other control codes and DEL (127) are dropped. Every remaining character is inserted as one
    // code point.
    if (ch < 32 || ch == 127) return;
    InsertText(std::u32string(1, static_cast<char32_t>(ch)));
}

// ---- TMemoStrings
// --------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TMemoStrings)

std::vector<std::string> TMemoStrings::Split() const {
    // Splits on LF. Empty text gives no lines at all, and a trailing LF gives a final empty line;
    // for example, "a\n" gives ["a", ""].
    std::vector<std::string> out;
    if (!FMemo) return out;
    std::string t = FMemo->GetText();
    if (t.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t nl = t.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(t.substr(start));
            break;
        }
        out.push_back(t.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Joins the lines with LF and no trailing break. Both [] and [""] give "", and "" reads back as
// zero lines.
void TMemoStrings::Join(const std::vector<std::string>& lines) {
    std::string t;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) t += '\n';
        t += lines[i];
    }
    if (FMemo) FMemo->SetText(t);
}

// Each call splits the whole memo text again, and nothing is cached between calls.
int TMemoStrings::Count() const {
    return static_cast<int>(Split().size());
}

// An out-of-range index goes to Error; valid indexes run from 0 to Count()-1.
std::string TMemoStrings::Get(int index) const {
    auto l = Split();
    if (index < 0 || index >= static_cast<int>(l.size())) Error("List index out of bounds (%d)", index);
    return l[static_cast<size_t>(index)];
}

void TMemoStrings::Put(int index, const std::string& s) {
    auto l = Split();
    if (index < 0 || index >= static_cast<int>(l.size())) Error("List index out of bounds (%d)", index);
    l[static_cast<size_t>(index)] = s;
    Join(l);
}

// Here the index may equal the count, which appends a line at the end.
void TMemoStrings::Insert(int index, const std::string& s) {
    auto l = Split();
    if (index < 0 || index > static_cast<int>(l.size())) Error("List index out of bounds (%d)", index);
    // A line may not carry its own breaks: those become separate lines.
    std::string clean = s;
    // Only CR is removed. An LF inside s stays, so the next Split sees it as a separate line.
    clean.erase(std::remove(clean.begin(), clean.end(), '\r'), clean.end());
    l.insert(l.begin() + index, clean);
    Join(l);
}

void TMemoStrings::Delete(int index) {
    auto l = Split();
    if (index < 0 || index >= static_cast<int>(l.size())) Error("List index out of bounds (%d)", index);
    l.erase(l.begin() + index);
    Join(l);
}

void TMemoStrings::Clear() {
    if (FMemo) FMemo->SetText(std::string());
}

// Every line, including the last, is followed by CR LF, while an empty memo gives "".
std::string TMemoStrings::GetText() const {
    std::string out;
    for (const std::string& s : Split()) out += s + "\r\n";
    return out;
}

// Turns CR LF and a lone CR into LF, as InsertText does. For example, "a\r\nb\r\n" becomes "a\nb".
void TMemoStrings::SetText(const std::string& text) {
    std::string t;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue;
            t += '\n';
        } else
            t += text[i];
    }
    // The trailing line break of the last line does not start another line.
    if (!t.empty() && t.back() == '\n') t.pop_back();
    if (FMemo) FMemo->SetText(t);
}

// ---- TCustomMemo
// -----------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomMemo)
QEL_IMPLEMENT_CLASS(TMemo, [](auto& c) {
    // The memo publishes Lines as an object property in place of Text, and it does not publish
    // AutoSize, AutoSelect, CharCase or PasswordChar.
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomMemo::GetAlignment, &TCustomMemo::SetAlignment).Default(taLeftJustify);
    Publish(c, {"Anchors", "BiDiMode"});
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("HideSelection", &TCustomEdit::GetHideSelection, &TCustomEdit::SetHideSelection).Default(true);
    c.Object("Lines", &TCustomMemo::GetLines, &TCustomMemo::SetLines);
    c.Property("MaxLength", &TCustomEdit::GetMaxLength, &TCustomEdit::SetMaxLength).Default(0);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ReadOnly", &TCustomEdit::GetReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    c.Property("ScrollBars", &TCustomMemo::GetScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone);
    Publish(c, {"ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Property("WantReturns", &TCustomMemo::GetWantReturns, &TCustomMemo::SetWantReturns).Default(true);
    c.Property("WantTabs", &TCustomMemo::GetWantTabs, &TCustomMemo::SetWantTabs).Default(false);
    c.Property("WordWrap", &TCustomMemo::GetWordWrap, &TCustomMemo::SetWordWrap).Default(true);
    c.Event("OnChange", &TCustomEdit::GetOnChange, &TCustomEdit::SetOnChange);
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TCustomMemo::TCustomMemo(TComponent* owner)
    : TCustomEdit(owner), FLines(std::make_unique<TMemoStrings>(this)) {
    // A memo does not fit its height to the font or select all on focus. Removing csSetCaption
    // keeps the caption out of its text.
    DoSetBounds(0, 0, 185, 89);
    FAutoSize = false;
    FAutoSelect = false;
    FControlStyle.Exclude(csFixedHeight);
    FControlStyle.Exclude(csSetCaption);
}

TCustomMemo::~TCustomMemo() = default;

// Wrapping changes the visual lines, so the cached layout is dropped.
void TCustomMemo::SetWordWrap(bool v) {
    if (v == FWordWrap) return;
    FWordWrap = v;
    InvalidateLayout();
    Invalidate();
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
    if (v == FScrollBars) return;
    FScrollBars = v;
    InvalidateLayout();
    UpdateScrollBars();
    Invalidate();
}

void TCustomMemo::SetAlignment(TAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    Invalidate();
}

void TCustomMemo::CreateParams(TCreateParams& params) {
    // The scroll bars are the control's own (see UpdateScrollBars), not window styles, so their space
    // is reserved once and they show whether or not the text is longer than the memo.
    TCustomEdit::CreateParams(params);
}

// Runs whenever the text, format rectangle or margins change. It rebuilds the layout, keeps
// FTopLine on an existing line, and refreshes the scroll bars.
void TCustomMemo::TextChanged() {
    InvalidateLayout();
    int n = static_cast<int>(VisualLines().size());
    if (FTopLine >= n) FTopLine = std::max(n - 1, 0);
    UpdateScrollBars();
}

// A new width changes where lines wrap, so the cached layout is dropped before the base Resize
// runs.
void TCustomMemo::Resize() {
    InvalidateLayout();
    TCustomEdit::Resize();
    UpdateScrollBars();
}

void TCustomMemo::UpdateScrollBars() {
    // Guards against reentry from the calls made below, which can reach UpdateScrollBars again
    // through layout or resize.
    if (FUpdatingScrollBars) return;
    FUpdatingScrollBars = true;
    const bool vert = FScrollBars == ssVertical || FScrollBars == ssBoth;
    const bool horz = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    // Visibility first: it decides the text area that the line layout below depends on.
    TScrollBarInfo v = GetScrollBarInfo(SB_VERT), h = GetScrollBarInfo(SB_HORZ);
    v.Visible = vert;
    h.Visible = horz;
    SetScrollBarInfo(SB_VERT, v);
    SetScrollBarInfo(SB_HORZ, h);
    if (vert) {
        int lh = std::max(LineHeight(), 1);
        // Page is the number of whole lines that fit, and Max is the index of the last visual
        // line. For example, a 130-pixel text area with 13-pixel lines gives a page of 10.
        v.Page = std::max(TextRect().Height() / lh, 1);
        v.Max = std::max(static_cast<int>(VisualLines().size()) - 1, 0);
        v.Pos = FTopLine;
        SetScrollBarInfo(SB_VERT, v);
    }
    if (horz) {
        // Lines are not scrolled sideways: the bar shows that everything is in view.
        h.Max = 0;
        h.Page = 1;
        h.Pos = 0;
        SetScrollBarInfo(SB_HORZ, h);
    }
    FUpdatingScrollBars = false;
}

// Builds the visual lines once and caches them until InvalidateLayout. Each LF-separated paragraph
// yields at least one line, so empty text still gives one empty line.
const std::vector<TCustomMemo::TVisualLine>& TCustomMemo::VisualLines() {
    if (FLayoutValid) return FVisual;
    FVisual.clear();
    TRect tr = TextRect();
    int width = std::max(tr.Width(), 1);
    std::vector<int> offs = CharOffsets(FFont.get(), FChars);
    int n = static_cast<int>(FChars.size());
    int start = 0;
    while (true) {
        int end = start;
        while (end < n && FChars[static_cast<size_t>(end)] != U'\n') ++end;
        // [start, end) is one paragraph; wrap it at word boundaries.
        int lineStart = start;
        // Wrapping is off whenever a horizontal scroll bar is asked for, even when WordWrap is
        // set.
        if (FWordWrap && !(FScrollBars == ssHorizontal || FScrollBars == ssBoth)) {
            while (lineStart < end) {
                int lineEnd = lineStart;
                int lastBreak = -1;
                // Grows the line while characters [lineStart, lineEnd] still fit the width.
                // lastBreak remembers the position just after the last space seen.
                while (lineEnd < end &&
                       offs[static_cast<size_t>(lineEnd + 1)] - offs[static_cast<size_t>(lineStart)] <=
                           width) {
                    if (FChars[static_cast<size_t>(lineEnd)] == U' ') lastBreak = lineEnd + 1;
                    ++lineEnd;
                }
                // If the rest of the paragraph fits, it becomes the final line pushed below the
                // loop.
                if (lineEnd >= end) break;
                // The break goes after the last space, so that space stays on the upper line;
                // without a space the line is cut at the width. For example, with width 50 and
                // 10-pixel characters, "aaa bbb" gives "aaa " and "bbb".
                if (lineEnd == lineStart)
                    lineEnd = lineStart + 1; // a character wider than the line
                else if (lastBreak > lineStart)
                    lineEnd = lastBreak;
                FVisual.push_back({lineStart, lineEnd - lineStart});
                lineStart = lineEnd;
            }
        }
        FVisual.push_back({lineStart, end - lineStart});
        if (end >= n) break;
        start = end + 1;
    }
    FLayoutValid = true;
    return FVisual;
}

// A position on a wrap point belongs to the next line, but one at a paragraph's end belongs to
// that paragraph's last line. Anything past every line maps to the last line.
int TCustomMemo::LineOfChar(int index) {
    const auto& v = VisualLines();
    for (size_t i = 0; i < v.size(); ++i) {
        int s = v[i].Start, e = s + v[i].Length;
        bool last = i + 1 == v.size() || v[i + 1].Start > e; // paragraph end: the caret may sit after it
        if (index >= s && (index < e || (index == e && last))) return static_cast<int>(i);
    }
    return static_cast<int>(v.size()) - 1;
}

// x is measured within the visual line, and y counts lines from FTopLine, so lines above the view
// give a negative y.
TPoint TCustomMemo::PointFromChar(int index) {
    TRect tr = TextRect();
    const auto& v = VisualLines();
    int line = LineOfChar(index);
    const TVisualLine& l = v[static_cast<size_t>(line)];
    std::u32string text = FChars.substr(static_cast<size_t>(l.Start), static_cast<size_t>(l.Length));
    std::vector<int> offs = CharOffsets(FFont.get(), text);
    int col = std::clamp(index - l.Start, 0, l.Length);
    return {tr.Left + offs[static_cast<size_t>(col)] - FScrollX, tr.Top + (line - FTopLine) * LineHeight()};
}

// The line comes from y and is clamped, so a point above or below the text lands on the first or
// last line. Within the line it uses the same half-character rule as the single-line hit test.
int TCustomMemo::CharFromPoint(TPoint p) {
    TRect tr = TextRect();
    const auto& v = VisualLines();
    int line =
        std::clamp(FTopLine + (p.Y - tr.Top) / std::max(LineHeight(), 1), 0, static_cast<int>(v.size()) - 1);
    const TVisualLine& l = v[static_cast<size_t>(line)];
    std::u32string text = FChars.substr(static_cast<size_t>(l.Start), static_cast<size_t>(l.Length));
    std::vector<int> offs = CharOffsets(FFont.get(), text);
    int x = p.X - tr.Left + FScrollX;
    for (int i = 0; i < l.Length; ++i)
        if (x < (offs[static_cast<size_t>(i)] + offs[static_cast<size_t>(i + 1)]) / 2) return l.Start + i;
    return l.Start + l.Length;
}

// Scrolls vertically only, just enough for the caret's line to be inside the whole lines that fit.
// FScrollX is left unchanged.
void TCustomMemo::ScrollCaretIntoView() {
    int lh = std::max(LineHeight(), 1);
    int visible = std::max(TextRect().Height() / lh, 1);
    int line = LineOfChar(FCaret);
    if (line < FTopLine) FTopLine = line;
    if (line >= FTopLine + visible) FTopLine = line - visible + 1;
    UpdateScrollBars();
}

// Paints from FTopLine down until a line would start below the text rectangle. Right and centred
// alignment place each line from its own width; only left alignment uses FScrollX.
void TCustomMemo::Paint() {
    TCanvas* cv = Canvas();
    HDC dc = cv->GetHandle();
    TRect r = GetClientRect();
    bool enabled = IsEnabledChain();
    HBRUSH bg = CreateSolidBrush(ColorToColorRef(enabled ? FColor : clBtnFace));
    FillRect(dc, &r, bg);
    DeleteObject(bg);
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        else {
            HBRUSH fb = CreateSolidBrush(ColorToColorRef(clWindowFrame));
            FrameRect(dc, &r, fb);
            DeleteObject(fb);
        }
    }
    TRect tr = TextRect();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, tr.Left, tr.Top, tr.Right, tr.Bottom);
    cv->GetFont()->Assign(FFont.get());
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    SetBkMode(dc, TRANSPARENT);
    int lh = std::max(LineHeight(), 1);
    const auto& v = VisualLines();
    int s = GetSelStart(), e = s + GetSelLength();
    bool showSel = e > s && (Focused() || !FHideSelection);
    TColor textColor = enabled ? FFont->GetColor() : clGrayText;
    for (int i = FTopLine; i < static_cast<int>(v.size()); ++i) {
        int y = tr.Top + (i - FTopLine) * lh;
        if (y >= tr.Bottom) break;
        const TVisualLine& l = v[static_cast<size_t>(i)];
        std::u32string text = FChars.substr(static_cast<size_t>(l.Start), static_cast<size_t>(l.Length));
        std::vector<int> offs = CharOffsets(FFont.get(), text);
        int x0 = tr.Left - FScrollX;
        if (FAlignment == taRightJustify)
            x0 = tr.Right - offs.back();
        else if (FAlignment == taCenter)
            x0 = tr.Left + (tr.Width() - offs.back()) / 2;
        // a and b are the selection's columns clipped to this line. For example, a selection from
        // 5 to 20 on a line covering 10 to 18 gives 0 and 8.
        int a = std::clamp(s - l.Start, 0, l.Length), b = std::clamp(e - l.Start, 0, l.Length);
        if (showSel && b > a) {
            TRect sel{x0 + offs[static_cast<size_t>(a)], y, x0 + offs[static_cast<size_t>(b)], y + lh};
            HBRUSH hb = CreateSolidBrush(ColorToColorRef(clHighlight));
            FillRect(dc, &sel, hb);
            DeleteObject(hb);
        }
        auto run = [&](int from, int to, TColor color) {
            if (to <= from) return;
            SetTextColor(dc, ColorToColorRef(color));
            TextOut(dc, x0 + offs[static_cast<size_t>(from)], y,
                    ToUtf8(text.substr(static_cast<size_t>(from), static_cast<size_t>(to - from))));
        };
        if (showSel && b > a) {
            run(0, a, textColor);
            run(a, b, clHighlightText);
            run(b, l.Length, textColor);
        } else
            run(0, l.Length, textColor);
    }
    RestoreDC(dc, saved);
}

// Up, Down, PgUp, PgDn and plain Home and End work on visual lines. Ctrl+Home and Ctrl+End go to
// the whole text's ends, and every other key goes to the single-line handling.
void TCustomMemo::KeyDown(uint16_t& key, TShiftState shift) {
    if (key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT ||
        ((key == VK_HOME || key == VK_END) && !shift.Contains(ssCtrl))) {
        TCustomControl::KeyDown(key, shift);
        if (key == 0) return;
        bool ext = shift.Contains(ssShift);
        const auto& v = VisualLines();
        int line = LineOfChar(FCaret);
        const TVisualLine& cur = v[static_cast<size_t>(line)];
        // Home and End go to the start and end of the caret's visual line, not of its paragraph.
        if (key == VK_HOME)
            MoveCaret(cur.Start, ext);
        else if (key == VK_END)
            MoveCaret(cur.Start + cur.Length, ext);
        else {
            int lh = std::max(LineHeight(), 1);
            int page = std::max(TextRect().Height() / lh, 1);
            // Vertical moves keep the caret's x position: it is hit-tested again on the target
            // line. Page moves step by the number of whole lines that fit.
            int delta = key == VK_UP ? -1 : key == VK_DOWN ? 1 : key == VK_PRIOR ? -page : page;
            int target = std::clamp(line + delta, 0, static_cast<int>(v.size()) - 1);
            TPoint p = PointFromChar(FCaret);
            int lineTop = TextRect().Top + (target - FTopLine) * lh;
            // A target above the view scrolls first, so the hit test lands on it. Targets below
            // the view are reached by CharFromPoint, and MoveCaret then scrolls them into view.
            if (target < FTopLine) {
                FTopLine = target;
                lineTop = TextRect().Top;
            }
            MoveCaret(CharFromPoint({p.X, lineTop}), ext);
        }
        key = 0;
        return;
    }
    if (key == VK_HOME && shift.Contains(ssCtrl)) {
        TCustomControl::KeyDown(key, shift);
        MoveCaret(0, shift.Contains(ssShift));
        key = 0;
        return;
    }
    if (key == VK_END && shift.Contains(ssCtrl)) {
        TCustomControl::KeyDown(key, shift);
        MoveCaret(static_cast<int>(FChars.size()), shift.Contains(ssShift));
        key = 0;
        return;
    }
    TCustomEdit::KeyDown(key, shift);
}

void TCustomMemo::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // WantReturns asks for all keys so Enter reaches the memo instead of a default button, and
    // WantTabs keeps Tab from moving the focus.
    case WM_GETDLGCODE:
        m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FWantReturns) m.Result |= DLGC_WANTALLKEYS;
        if (FWantTabs) m.Result |= DLGC_WANTTAB;
        return;
    case WM_VSCROLL: {
        const auto& v = VisualLines();
        int lh = std::max(LineHeight(), 1);
        int page = std::max(TextRect().Height() / lh, 1);
        int top = FTopLine;
        switch (m.WParamLo()) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        // Thumb positions come from the high word, read as a signed 16-bit value.
        case SB_THUMBPOSITION: top = static_cast<int16_t>(m.WParamHi()); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = static_cast<int>(v.size()); break;
        default: break;
        }
        // The clamp keeps the last page full; for example, 30 lines with a page of 10 allow a top
        // line from 0 to 20, and SB_BOTTOM lands on 20.
        FTopLine = std::clamp(top, 0, std::max(static_cast<int>(v.size()) - page, 0));
        UpdateScrollBars();
        Invalidate();
        UpdateCaret();
        return;
    }
    case EM_GETLINECOUNT: m.Result = static_cast<intptr_t>(VisualLines().size()); return;
    case EM_LINEFROMCHAR:
        // A WParam of -1 means the caret's position.
        m.Result = LineOfChar(m.WParam == static_cast<uintptr_t>(-1) ? FCaret : static_cast<int>(m.WParam));
        return;
    case EM_GETFIRSTVISIBLELINE: m.Result = FTopLine; return;
    case EM_LINEINDEX: {
        // The first character of a visual line; -1 (WParam) means the caret's line.
        const auto& v = VisualLines();
        intptr_t line = static_cast<intptr_t>(m.WParam);
        if (line == -1) line = LineOfChar(FCaret);
        m.Result =
            line >= 0 && line < static_cast<intptr_t>(v.size()) ? v[static_cast<size_t>(line)].Start : -1;
        return;
    }
    case EM_LINESCROLL: {
        // WParam: characters to scroll sideways (an average character width each); LParam: lines down.
        const auto& v = VisualLines();
        int lines = static_cast<int>(m.LParam);
        int page = std::max(TextRect().Height() / std::max(LineHeight(), 1), 1);
        FTopLine = std::clamp(FTopLine + lines, 0, std::max(static_cast<int>(v.size()) - page, 0));
        int chars = static_cast<int>(static_cast<intptr_t>(m.WParam));
        // Sideways scrolling applies only without word wrap, in steps of the font's average
        // character width, and it never goes below 0.
        if (chars != 0 && !FWordWrap) {
            HDC dc = GetDC(nullptr);
            HGDIOBJ old = SelectObject(dc, FFont->GetHandle());
            TEXTMETRIC tm{};
            GetTextMetrics(dc, &tm);
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
            FScrollX = std::max(FScrollX + chars * std::max(static_cast<int>(tm.tmAveCharWidth), 1), 0);
        }
        UpdateScrollBars();
        UpdateCaret();
        Invalidate();
        m.Result = 1;
        return;
    }
    case EM_SCROLLCARET:
        ScrollCaretIntoView();
        UpdateCaret();
        Invalidate();
        m.Result = 1;
        return;
    // Drops the cached line layout before the base handler runs, so its AdjustSize and TextChanged
    // use line breaks measured with the new font.
    case CM_FONTCHANGED:
        InvalidateLayout();
        TCustomEdit::Dispatch(m);
        return;
    default: TCustomEdit::Dispatch(m); return;
    }
}

} // namespace qel
