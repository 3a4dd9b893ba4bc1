#pragma once
// The rich text control: an editor over a TRichDocument (paragraphs of formatted character runs) with
// selection by mouse and keys, typing format, undo, clipboard messages, line queries, search, and
// FormatRange to measure or draw the text on any device (screen, bitmap, printer):
//
//   auto* re = new TRichEdit(form);
//   re->SetParent(form);
//   re->GetLines()->Add("Hello");
//   re->SetSelStart(0); re->SetSelLength(5);
//   re->GetSelAttributes()->SetStyle(TFontStyles{fsBold});  // "Hello" in bold
//   re->GetParagraph()->SetAlignment(taCenter);
//   re->Perform(WM_COPY);                                   // RTF and plain text to the clipboard
//
// Positions count characters (code points); a paragraph break counts as one. User edits (keys, mouse,
// WM_CUT/WM_PASTE/WM_CLEAR, EM_UNDO) are refused when ReadOnly; code may still load and change the text.
// Modified is set by edits and by SetModified(true), and cleared only by SetModified(false): loading a
// stream or setting the text leaves it as it was.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/richtext_document.h"
#include "platform/controls/richtext_layout.h"
#include "platform/controls/stdctrls.h"

namespace qel {

class TCustomRichEdit;

// Redo for the rich text control.
constexpr UINT EM_REDO = WM_USER + 84;
constexpr UINT EM_CANREDO = WM_USER + 85;

QEL_ENUM(TAttributeType, atSelected, atDefaultText)
QEL_ENUM(TSearchType, stWholeWord, stMatchCase)
using TSearchTypes = Set<TSearchType>;

struct TCharRange {
    int cpMin = 0;
    int cpMax = -1; // -1: to the end
};

// EM_FORMATRANGE's parameter: rc and rcPage in twips on `hdc`; layout uses the resolution of
// `hdcTarget` (of `hdc` when null).
struct TFormatRange {
    HDC hdc = nullptr;
    HDC hdcTarget = nullptr;
    TRect rc{};
    TRect rcPage{};
    TCharRange chrg{};
};

// What printing needs from a printer. Print uses the program's printer (Printer()) unless a provider
// is installed with SetRichEditPrinterProvider: a program can print somewhere else, tests count pages.
class TRichPrintJob {
public:
    virtual ~TRichPrintJob() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void BeginDoc() = 0;
    virtual void NewPage() = 0;
    virtual void EndDoc() = 0;
    virtual void Abort() = 0;
    // The DC of the page being drawn and the page size in its pixels.
    virtual HDC Handle() = 0;
    virtual int PageWidth() = 0;
    virtual int PageHeight() = 0;
    // Where the text goes on each page, in its pixels (when the control has no PageRect).
    virtual TRect PrintableRect() { return TRect{0, 0, PageWidth(), PageHeight()}; }
};
using TRichEditPrinterProvider = std::function<std::unique_ptr<TRichPrintJob>()>;
// Null restores printing on Printer().
void SetRichEditPrinterProvider(TRichEditPrinterProvider provider);

using TRichEditResizeEvent = TEvent<void(TObject* Sender, TRect Rect)>;
using TRichEditProtectChange = TEvent<void(TObject* Sender, int StartPos, int EndPos, bool& AllowChange)>;
using TRichEditSaveClipboard =
    TEvent<void(TObject* Sender, int NumObjects, int NumChars, bool& SaveClipboard)>;

// Character attributes of the selection (atSelected) or the control's default format (atDefaultText).
class TTextAttributes : public TPersistent {
    QEL_CLASS(TTextAttributes, TPersistent)
    TTextAttributes(TCustomRichEdit* owner = nullptr, TAttributeType type = atSelected);
    void Assign(TPersistent* source) override;

    std::string GetName() const;
    void SetName(const std::string& v);
    int GetSize() const;
    void SetSize(int v);
    // In pixels at the screen's resolution.
    int GetHeight() const;
    void SetHeight(int v);
    // The automatic colour reads as clWindowText.
    TColor GetColor() const;
    void SetColor(TColor v);
    TFontStyles GetStyle() const;
    void SetStyle(TFontStyles v);
    TFontPitch GetPitch() const;
    void SetPitch(TFontPitch v);
    TFontCharset GetCharset() const;
    void SetCharset(TFontCharset v);
    bool GetProtected() const;
    void SetProtected(bool v);
    TAttributeType GetAttributeType() const { return FType; }

protected:
    void AssignTo(TPersistent* dest) override;

private:
    TRichCharFormat Get() const;
    void Set(const TRichCharFormat& f);
    TCustomRichEdit* FRichEdit;
    TAttributeType FType;
};

// Paragraph attributes of every paragraph the selection touches (read: the first one). Indents in points.
class TParaAttributes : public TPersistent {
    QEL_CLASS(TParaAttributes, TPersistent)
    explicit TParaAttributes(TCustomRichEdit* owner = nullptr);
    void Assign(TPersistent* source) override;

    TAlignment GetAlignment() const;
    void SetAlignment(TAlignment v);
    TNumberingStyle GetNumbering() const;
    void SetNumbering(TNumberingStyle v);
    // Absolute indent of the first line.
    int GetFirstIndent() const;
    void SetFirstIndent(int v);
    // Indent of the following lines, relative to the first one.
    int GetLeftIndent() const;
    void SetLeftIndent(int v);
    int GetRightIndent() const;
    void SetRightIndent(int v);

private:
    TRichParaFormat Get() const;
    template <typename Fn>
    void Change(Fn&& fn);
    TCustomRichEdit* FRichEdit;
};

// The lines of a rich edit: one string per paragraph. Streams and files are read and written as RTF
// unless the control's PlainText is set (plain text, CR LF between lines). Reach them through the
// control's Lines (this class): through a plain TStrings pointer they read and write plain text.
class TRichEditStrings : public TStrings {
    QEL_CLASS(TRichEditStrings, TStrings)
    explicit TRichEditStrings(TCustomRichEdit* owner = nullptr) : FRichEdit(owner) {}
    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& s) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    std::string GetText() const override;
    void SetText(const std::string& text) override;
    // Loads atomically: the whole stream is read into a new document first; a failure changes nothing.
    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

private:
    TCustomRichEdit* FRichEdit;
};

class TCustomRichEdit : public TCustomControl {
    QEL_CLASS(TCustomRichEdit, TCustomControl)
    explicit TCustomRichEdit(TComponent* owner);
    ~TCustomRichEdit() override;

    // ---- content
    const TRichDocument& Document() const { return FDoc; }
    // Replaces the whole document (a programmatic load: undo is cleared, Modified is kept).
    void SetDocument(TRichDocument document);
    TRichEditStrings* GetLines() const { return FLines.get(); }
    void SetLines(TRichEditStrings* v) { FLines->Assign(v); }
    void Clear();
    // The RTF of the whole text, and loading it (atomic; plain text when it is not RTF).
    std::string GetRtf() const;
    void SetRtf(std::string_view rtf);

    // ---- selection
    int GetSelStart() const { return std::min(FAnchor, FCaret); }
    void SetSelStart(int v);
    int GetSelLength() const { return std::abs(FCaret - FAnchor); }
    void SetSelLength(int v);
    std::string GetSelText() const;
    // Replaces the selection (in the typing format) and leaves the caret after it.
    void SetSelText(const std::string& v);
    void SelectAll();
    // Anchor and caret: the caret is the end that moves.
    void SetSelection(int anchor, int caret);
    int CaretPos() const { return FCaret; }
    TTextAttributes* GetSelAttributes() const { return FSelAttributes.get(); }
    void SetSelAttributes(TTextAttributes* v) { FSelAttributes->Assign(v); }
    TTextAttributes* GetDefAttributes() const { return FDefAttributes.get(); }
    void SetDefAttributes(TTextAttributes* v) { FDefAttributes->Assign(v); }
    TParaAttributes* GetParagraph() const { return FParagraph.get(); }
    // The format typing would use at the caret.
    TRichCharFormat TypingFormat() const;

    // ---- editing through messages
    void ClearSelection() { Perform(WM_CLEAR); }
    void CutToClipboard() { Perform(WM_CUT); }
    void CopyToClipboard() { Perform(WM_COPY); }
    void PasteFromClipboard() { Perform(WM_PASTE); }
    // Undo takes back the last edit (typing in one place is one edit); Redo does again what was undone
    // until the next edit. Up to UndoLimit edits are kept.
    void Undo() { Perform(EM_UNDO); }
    bool CanUndo() { return Perform(EM_CANUNDO) != 0; }
    void Redo() { Perform(EM_REDO); }
    bool CanRedo() { return Perform(EM_CANREDO) != 0; }
    void ClearUndo();
    int GetUndoLimit() const { return FUndoLimit; }
    // At least 1; older edits beyond the limit are forgotten.
    void SetUndoLimit(int v);
    bool CanPaste() { return Perform(EM_CANPASTE) != 0; }

    // ---- properties
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    int GetMaxLength() const { return FMaxLength; }
    void SetMaxLength(int v) { FMaxLength = std::max(v, 0); }
    bool GetWantTabs() const { return FWantTabs; }
    void SetWantTabs(bool v) { FWantTabs = v; }
    bool GetWantReturns() const { return FWantReturns; }
    void SetWantReturns(bool v) { FWantReturns = v; }
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    bool GetHideSelection() const { return FHideSelection; }
    void SetHideSelection(bool v);
    bool GetHideScrollBars() const { return FHideScrollBars; }
    void SetHideScrollBars(bool v);
    TScrollStyle GetScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle v);
    bool GetPlainText() const { return FPlainText; }
    void SetPlainText(bool v) { FPlainText = v; }
    TBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle v);
    // Alignment of the default paragraph; setting it aligns every paragraph.
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    int GetImeMode() const { return FImeMode; }
    void SetImeMode(int v) { FImeMode = v; }
    std::string GetImeName() const { return FImeName; }
    void SetImeName(const std::string& v) { FImeName = v; }
    bool GetModified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }

    // ---- queries on visual lines
    int LineFromChar(int pos);
    int LineIndex(int line);
    int LineCount();
    int FirstVisibleLine() const { return FTopLine; }
    void LineScroll(int chars, int lines);
    int CharFromPos(TPoint p);
    TPoint PosFromChar(int pos);
    TRect GetFormatRect() const;
    void SetFormatRect(const TRect* r, bool repaint = true);
    // Forward search in [start, start + length); -1 when not found or `text` is empty.
    int FindText(const std::string& text, int start, int length, TSearchTypes options);

    // ---- drawing on devices
    // Measures (render false) or draws the range on fr.hdc inside fr.rc (twips). Returns the first
    // character that did not fit; fr.rc.Bottom becomes the height used. Always advances by at least one
    // line. A null `fr` frees the cached layout.
    int FormatRange(TFormatRange* fr, bool render);
    // The printable area in printer pixels (empty: the printer's page inside its margins).
    TRect GetPageRect() const { return FPageRect; }
    void SetPageRect(const TRect& r) { FPageRect = r; }
    // Prints the whole text on the printer, as a document named `caption`, one page after another inside
    // PageRect. The printer's errors (no output file chosen, a file that cannot be written) come through
    // as EPrinter, with the document dropped.
    virtual void Print(const std::string& caption);

    void Dispatch(TMessage& message) override;

    // Screen layout, for tests and for the benchmark.
    TRichLayout& Layout() { return *FLayout; }

    QEL_EVENT(TNotifyEvent, OnChange)
    QEL_EVENT(TNotifyEvent, OnSelectionChange)
    QEL_EVENT(TRichEditResizeEvent, OnResizeRequest)
    QEL_EVENT(TRichEditProtectChange, OnProtectChange)
    QEL_EVENT(TRichEditSaveClipboard, OnSaveClipboard)

protected:
    friend class TTextAttributes;
    friend class TParaAttributes;
    friend class TRichEditStrings;

    std::string GetTextValue() const override;
    void SetTextValue(const std::string& v) override;
    virtual void Change();
    virtual void SelectionChange();
    void Paint() override;
    void Resize() override;
    void DoEnter() override;
    void DoExit() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

    // One edit: replaces [start, start + length) by `text` in `format`, or by `fragment` when given,
    // recording undo. Returns false when refused (limits).
    bool ReplaceRange(int start, int length, std::string_view text, const TRichCharFormat& format,
                      const TRichDocument* fragment = nullptr, bool typing = false);
    // Changes the formats of a range as one undoable edit.
    void FormatRangeChars(int start, int length, const std::function<void(TRichCharFormat&)>& charChange,
                          const std::function<void(TRichParaFormat&)>& paraChange);
    void ApplyCharFormat(TAttributeType type, const std::function<void(TRichCharFormat&)>& change);
    void ApplyParaFormat(const std::function<void(TRichParaFormat&)>& change);
    // Takes the newest step of `from` back and records the way back on `to`.
    struct TUndo;
    void UndoStep(std::vector<TUndo>& from, std::vector<TUndo>& to);
    // A new step for an edit: redo steps are forgotten, and the oldest step beyond the limit.
    TUndo& PushUndo();
    // Replaces the document without undo (loads), keeping Modified.
    void LoadDocument(TRichDocument document);
    // Replaces paragraphs in code (the lines), without undo.
    void ReplaceParagraphs(int first, int count, std::vector<TRichParagraph> paragraphs);
    void PaintTo(HDC dc);
    void CopySelection();
    void PasteClipboard();
    bool ClipboardCanPaste();
    int TextLength();
    int MaxTopLine();
    // `top` limited to the lines that may be the first one shown.
    int ClampTopLine(int top);
    std::u32string CharsAround(int from, int to) const;
    // After any change of the text: layout, scroll bars, caret, repaint, OnChange.
    void TextChanged(bool userEdit);
    void Typed(std::string_view text);
    void DeleteBackward(bool word);
    void DeleteForward(bool word);
    void MoveCaret(int pos, bool extend);
    void ScrollCaretIntoView();
    void UpdateCaret();
    void UpdateScrollBars();
    void UpdateLayoutWidth();
    int VisibleLineCount();
    int WordStart(int pos);
    int WordEnd(int pos);
    std::string PlainTextRange(int start, int length) const;
    TRect TextArea() const;
    TRichCharFormat FontFormat() const;

    TRichDocument FDoc;
    std::unique_ptr<TRichLayout> FLayout;
    std::unique_ptr<TRichEditStrings> FLines;
    std::unique_ptr<TTextAttributes> FSelAttributes;
    std::unique_ptr<TTextAttributes> FDefAttributes;
    std::unique_ptr<TParaAttributes> FParagraph;
    int FAnchor = 0;
    int FCaret = 0;
    // Typing format set through SelAttributes with an empty selection, valid while the caret stays.
    bool FTypingSet = false;
    TRichCharFormat FTyping;
    TRichCharFormat FDefFormat;
    int FTopLine = 0;
    int FScrollX = 0;
    int FCaretX = -1; // kept while moving up and down
    bool FMouseSelecting = false;
    bool FWordSelecting = false;
    int FWordAnchorStart = 0, FWordAnchorEnd = 0;
    // Dragging the selection to move it (or copy it, with Ctrl) elsewhere in the text.
    bool FDragPending = false; // pressed inside the selection
    bool FDragging = false;    // and moved far enough
    TPoint FDragStart{};
    int FDropPos = -1;
    void DropSelection(int pos, bool copy);
    bool FCaretCreated = false;
    int FCaretHeight = 0;

    bool FReadOnly = false;
    int FMaxLength = 0;
    bool FWantTabs = false;
    bool FWantReturns = true;
    bool FWordWrap = true;
    bool FHideSelection = true;
    bool FHideScrollBars = true;
    TScrollStyle FScrollBars = ssBoth;
    bool FPlainText = false;
    TBorderStyle FBorderStyle = bsSingle;
    TAlignment FAlignment = taLeftJustify;
    int FImeMode = 0;
    std::string FImeName;
    bool FModified = false;
    bool FFormatRectSet = false;
    TRect FFormatRect{};
    TRect FPageRect{};
    bool FUpdatingScrollBars = false;

    // Undo and redo steps: the paragraphs an edit replaced, and where they went. Taking a step back
    // swaps them in again, and the replaced ones become the step that goes the other way.
    struct TUndo {
        int First = 0;
        int Count = 0; // paragraphs that now stand where the saved ones were
        std::vector<TRichParagraph> Saved;
        int Anchor = 0, Caret = 0;
        bool Typing = false; // typing goes on in the same step while the caret stays at TypingEnd
        int TypingEnd = 0;
    };
    std::vector<TUndo> FUndoStack;
    std::vector<TUndo> FRedoStack;
    int FUndoLimit = 100;

    // Layout for FormatRange, kept between calls until the text changes or the cache is freed.
    std::unique_ptr<TRichLayout> FPrintLayout;
    int FPrintDpi = 0;
    int FPrintWidth = 0;
    uint64_t FVersion = 0;
    uint64_t FPrintVersion = ~0ull;
};

class TRichEdit : public TCustomRichEdit {
    QEL_CLASS(TRichEdit, TCustomRichEdit)
    using TCustomRichEdit::TCustomRichEdit;
};

} // namespace qel
