// The rich text control: editing, selection, undo, clipboard, queries, painting and FormatRange.
#include "platform/controls/richedit.h"

#include <algorithm>
#include <climits>

#include "platform/controls/clipbrd.h"
#include "platform/controls/publish.h"
#include "platform/controls/richtext_rtf.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/printer/printers.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

namespace {

// Texts up to this many characters are laid out whole as soon as they are shown (exact scroll bars); the
// rest of a longer text is laid out as it is reached.
constexpr int kEagerLayoutChars = 32768;

// Decides what word moves, word deletes and double-click selection treat as part of a word: ASCII
// letters, digits, the underscore, and every code point above 127 except the two listed, so
// accented and non-Latin letters join the words around them.
bool IsWordChar(char32_t c) {
    return c == U'_' || (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c > 127 && c != 0xA0 && c != 0x2022);
}

// Used only by FindText's whole-word test. Unlike IsWordChar the underscore is not a letter here,
// so "bar" in "foo_bar" counts as a whole word; code points from 0xC0 up count as letters apart
// from the three excluded ones.
bool IsLetterOrDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c != 0xA0);
}

// Case folding for search: ASCII and the Latin-1 letters.
char32_t FoldCase(char32_t c) {
    // ASCII capitals sit 32 below their lowercase forms, so 'A' (65) becomes 'a' (97).
    if (c >= U'A' && c <= U'Z') return c + 32;
    // The Latin-1 capitals from 0xC0 to 0xDE are folded the same way, with 0xD7 left as it is;
    // code points above 0xFF are compared as they stand.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

// Counts characters the way document positions do: UTF-8 continuation bytes and NUL bytes add
// nothing. For example "é\r\n" is the bytes C3 A9 0D 0A: C3 counts, A9 is a continuation, the CR
// of the pair is skipped and the LF counts, giving 2.
int CountChars(std::string_view text) {
    // Line breaks count as one character each (CR LF included), as the document stores them.
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == 0) continue;
        // Bytes of the form 10xxxxxx continue a multibyte character, so only its lead byte is
        // counted.
        if ((c & 0xC0) != 0x80) ++n;
    }
    return n;
}

// The first `count` characters of `text` (line breaks as one).
std::string TakeChars(std::string_view text, int count) {
    // Walks the bytes counting characters as CountChars does and stops at the lead byte of the
    // character after the last one wanted, so a multibyte character is never cut in half.
    // TakeChars("ab\r\nc", 3) counts a, b, then the LF (the CR is skipped), stops at c and returns
    // "ab\r\n". A count beyond the text returns all of it.
    int n = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == 0 || (c & 0xC0) == 0x80) continue;
        if (n == count) break;
        ++n;
    }
    return std::string(text.substr(0, i));
}

// Converts a font into the document's character format. The size is clamped into the range the
// rich text accepts, and the pitch is coded 1 for fixed, 2 for variable and 0 otherwise, the same
// coding FormatToFont and TTextAttributes read back.
TRichCharFormat FontToFormat(TFont* font) {
    TRichCharFormat f;
    f.Name = font->GetName();
    f.Size = std::clamp(font->GetSize(), RichMinFontSize, RichMaxFontSize);
    f.Color = font->GetColor();
    TFontStyles st = font->GetStyle();
    f.Bold = st.Contains(fsBold);
    f.Italic = st.Contains(fsItalic);
    f.Underline = st.Contains(fsUnderline);
    f.StrikeOut = st.Contains(fsStrikeOut);
    f.Charset = font->GetCharset();
    f.Pitch = font->GetPitch() == fpFixed ? 1 : font->GetPitch() == fpVariable ? 2 : 0;
    return f;
}

// The reverse of FontToFormat; the Protected flag has no counterpart in a font and is left out.
void FormatToFont(const TRichCharFormat& f, TFont* font) {
    font->SetName(f.Name);
    font->SetSize(f.Size);
    font->SetColor(f.Color);
    TFontStyles st;
    if (f.Bold) st.Include(fsBold);
    if (f.Italic) st.Include(fsItalic);
    if (f.Underline) st.Include(fsUnderline);
    if (f.StrikeOut) st.Include(fsStrikeOut);
    font->SetStyle(st);
    font->SetCharset(f.Charset);
    font->SetPitch(f.Pitch == 1 ? fpFixed : f.Pitch == 2 ? fpVariable : fpDefault);
}

// Asks the screen device for its vertical resolution on every call; a result of zero or less falls
// back to 96.
int ScreenDpi() {
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

// A function-local static, created on first use. While it is empty Print falls back to a
// TPrinterJob over the program's printer.
TRichEditPrinterProvider& PrinterProvider() {
    static TRichEditPrinterProvider provider;
    return provider;
}

// A print job on the program's printer.
class TPrinterJob : public TRichPrintJob {
public:
    // Forwards each job call to the printer it was given, without owning it; the printable area is
    // the printer's margin rectangle.
    explicit TPrinterJob(TPrinter* printer) : FPrinter(printer) {}
    void SetTitle(const std::string& title) override { FPrinter->SetTitle(title); }
    void BeginDoc() override { FPrinter->BeginDoc(); }
    void NewPage() override { FPrinter->NewPage(); }
    void EndDoc() override { FPrinter->EndDoc(); }
    void Abort() override { FPrinter->Abort(); }
    HDC Handle() override { return FPrinter->GetHandle(); }
    int PageWidth() override { return FPrinter->GetPageWidth(); }
    int PageHeight() override { return FPrinter->GetPageHeight(); }
    TRect PrintableRect() override { return FPrinter->GetMarginRect(); }

private:
    TPrinter* FPrinter;
};

} // namespace

// Replaces the provider for every rich edit in the process, since all of them read the one static;
// an empty provider brings back printing on the program's printer.
void SetRichEditPrinterProvider(TRichEditPrinterProvider provider) {
    PrinterProvider() = std::move(provider);
}

// ---- TTextAttributes ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TTextAttributes)

TTextAttributes::TTextAttributes(TCustomRichEdit* owner, TAttributeType type)
    : FRichEdit(owner), FType(type) {}

// Without an owner the result is a default-constructed format. Default-text attributes report the
// control's FDefFormat; selection attributes report the typing format when nothing is selected,
// otherwise the format read at GetSelStart() + 1, the same position TypingFormat reads for a
// selection.
TRichCharFormat TTextAttributes::Get() const {
    if (!FRichEdit) return {};
    if (FType == atDefaultText) return FRichEdit->FDefFormat;
    const TCustomRichEdit& re = *FRichEdit;
    if (re.GetSelLength() == 0) return re.TypingFormat();
    // A mixed selection reports its first character.
    return re.FDoc.CharFormatAt(re.GetSelStart() + 1);
}

// Compares the wanted format with what Get reports and passes ApplyCharFormat a change that writes
// only the differing fields. With "ab" selected, a bold and b italic, Get reports a (bold, not
// italic); SetStyle({fsBold, fsUnderline}) differs only in Underline, so both characters gain
// underline and b stays italic.
void TTextAttributes::Set(const TRichCharFormat& f) {
    if (!FRichEdit) return;
    TRichCharFormat old = Get();
    // Only the attributes that change are applied, so one attribute set on a mixed selection leaves
    // the others of each run alone.
    auto change = [old, f](TRichCharFormat& x) {
        if (f.Name != old.Name) x.Name = f.Name;
        if (f.Size != old.Size) x.Size = f.Size;
        if (f.Color != old.Color) x.Color = f.Color;
        if (f.Bold != old.Bold) x.Bold = f.Bold;
        if (f.Italic != old.Italic) x.Italic = f.Italic;
        if (f.Underline != old.Underline) x.Underline = f.Underline;
        if (f.StrikeOut != old.StrikeOut) x.StrikeOut = f.StrikeOut;
        if (f.Protected != old.Protected) x.Protected = f.Protected;
        if (f.Charset != old.Charset) x.Charset = f.Charset;
        if (f.Pitch != old.Pitch) x.Pitch = f.Pitch;
    };
    FRichEdit->ApplyCharFormat(FType, change);
}

// A font supplies every attribute, but the lambda keeps each run's own Protected flag, so
// assigning a font never protects or unprotects text. Another TTextAttributes is copied whole,
// Protected included; any other source goes to TPersistent::Assign.
void TTextAttributes::Assign(TPersistent* source) {
    if (auto* font = dynamic_cast<TFont*>(source)) {
        TRichCharFormat f = FontToFormat(font);
        f.Protected = Get().Protected;
        if (!FRichEdit) return;
        FRichEdit->ApplyCharFormat(FType, [f](TRichCharFormat& x) {
            bool prot = x.Protected;
            x = f;
            x.Protected = prot;
        });
        return;
    }
    if (auto* ta = dynamic_cast<TTextAttributes*>(source)) {
        TRichCharFormat f = ta->Get();
        if (FRichEdit) FRichEdit->ApplyCharFormat(FType, [f](TRichCharFormat& x) { x = f; });
        return;
    }
    TPersistent::Assign(source);
}

// A font receives the current format through FormatToFont; another TTextAttributes is filled by
// its own Assign from this one.
void TTextAttributes::AssignTo(TPersistent* dest) {
    if (auto* font = dynamic_cast<TFont*>(dest)) {
        FormatToFont(Get(), font);
        return;
    }
    if (auto* ta = dynamic_cast<TTextAttributes*>(dest)) {
        ta->Assign(this);
        return;
    }
    TPersistent::AssignTo(dest);
}

std::string TTextAttributes::GetName() const {
    return Get().Name;
}
void TTextAttributes::SetName(const std::string& v) {
    // An empty name is ignored and the current one kept.
    if (v.empty()) return;
    TRichCharFormat f = Get();
    f.Name = v;
    Set(f);
}
int TTextAttributes::GetSize() const {
    return Get().Size;
}
void TTextAttributes::SetSize(int v) {
    // Sizes below one point are ignored; larger ones are clamped to the largest the text can take.
    if (v < RichMinFontSize) return;
    TRichCharFormat f = Get();
    f.Size = std::min(v, RichMaxFontSize);
    Set(f);
}
int TTextAttributes::GetHeight() const {
    // Points to pixels at the screen resolution, rounded: 36 is half of the 72 points per inch. At
    // 96 dpi, 10 points gives (960 + 36) / 72 = 13 pixels.
    return (Get().Size * ScreenDpi() + 36) / 72;
}
// Heights are taken by magnitude and zero is ignored; pixels become points rounded half up and at
// least 1. At 96 dpi, 13 pixels gives (936 + 48) / 96 = 10 points, the inverse of the GetHeight
// example.
void TTextAttributes::SetHeight(int v) {
    v = std::abs(v);
    if (v == 0) return;
    SetSize(std::max((v * 72 + ScreenDpi() / 2) / ScreenDpi(), 1));
}
TColor TTextAttributes::GetColor() const {
    return Get().Color;
}
void TTextAttributes::SetColor(TColor v) {
    TRichCharFormat f = Get();
    // clDefault is stored as clWindowText, so this setter never puts clDefault into the text.
    f.Color = v == clDefault ? clWindowText : v;
    Set(f);
}
TFontStyles TTextAttributes::GetStyle() const {
    TRichCharFormat f = Get();
    TFontStyles st;
    if (f.Bold) st.Include(fsBold);
    if (f.Italic) st.Include(fsItalic);
    if (f.Underline) st.Include(fsUnderline);
    if (f.StrikeOut) st.Include(fsStrikeOut);
    return st;
}
void TTextAttributes::SetStyle(TFontStyles v) {
    TRichCharFormat f = Get();
    f.Bold = v.Contains(fsBold);
    f.Italic = v.Contains(fsItalic);
    f.Underline = v.Contains(fsUnderline);
    f.StrikeOut = v.Contains(fsStrikeOut);
    Set(f);
}
TFontPitch TTextAttributes::GetPitch() const {
    int p = Get().Pitch;
    return p == 1 ? fpFixed : p == 2 ? fpVariable : fpDefault;
}
void TTextAttributes::SetPitch(TFontPitch v) {
    TRichCharFormat f = Get();
    f.Pitch = v == fpFixed ? 1 : v == fpVariable ? 2 : 0;
    Set(f);
}
TFontCharset TTextAttributes::GetCharset() const {
    return Get().Charset;
}
void TTextAttributes::SetCharset(TFontCharset v) {
    TRichCharFormat f = Get();
    // Charsets outside 0..255 are clamped into that range.
    f.Charset = std::clamp(v, 0, 255);
    Set(f);
}
bool TTextAttributes::GetProtected() const {
    return Get().Protected;
}
void TTextAttributes::SetProtected(bool v) {
    TRichCharFormat f = Get();
    f.Protected = v;
    Set(f);
}

// ---- TParaAttributes ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TParaAttributes)

TParaAttributes::TParaAttributes(TCustomRichEdit* owner) : FRichEdit(owner) {}

// Reports the format of the paragraph holding the selection start; a selection over several
// paragraphs reports its first, and the offset inside that paragraph is not used.
TRichParaFormat TParaAttributes::Get() const {
    if (!FRichEdit) return {};
    const TCustomRichEdit& re = *FRichEdit;
    int p, offset;
    re.FDoc.Locate(re.GetSelStart(), p, offset);
    return re.FDoc.Paragraph(p).Format;
}

// Wraps the change in a std::function for ApplyParaFormat, which applies it to every paragraph the
// selection touches; without an owner nothing happens.
template <typename Fn>
void TParaAttributes::Change(Fn&& fn) {
    if (FRichEdit) FRichEdit->ApplyParaFormat(std::function<void(TRichParaFormat&)>(std::forward<Fn>(fn)));
}

// Another TParaAttributes hands over its whole paragraph format; any other source goes to
// TPersistent::Assign.
void TParaAttributes::Assign(TPersistent* source) {
    if (auto* pa = dynamic_cast<TParaAttributes*>(source)) {
        TRichParaFormat f = pa->Get();
        Change([f](TRichParaFormat& x) { x = f; });
        return;
    }
    TPersistent::Assign(source);
}

TAlignment TParaAttributes::GetAlignment() const {
    return Get().Alignment;
}
void TParaAttributes::SetAlignment(TAlignment v) {
    Change([v](TRichParaFormat& f) { f.Alignment = v; });
}
TNumberingStyle TParaAttributes::GetNumbering() const {
    return Get().Numbering;
}
void TParaAttributes::SetNumbering(TNumberingStyle v) {
    // A bullet without an indent of its own gets the usual one, so the text does not sit on the bullet.
    Change([v](TRichParaFormat& f) {
        f.Numbering = v;
        // Only an indent of 0 is replaced; an existing indent is kept, and turning numbering off
        // leaves the indent as it is.
        if (v == nsBullet && f.LeftIndent == 0) f.LeftIndent = 18;
    });
}
int TParaAttributes::GetFirstIndent() const {
    return Get().FirstIndent;
}
void TParaAttributes::SetFirstIndent(int v) {
    Change([v](TRichParaFormat& f) { f.FirstIndent = v; });
}
int TParaAttributes::GetLeftIndent() const {
    return Get().LeftIndent;
}
void TParaAttributes::SetLeftIndent(int v) {
    Change([v](TRichParaFormat& f) { f.LeftIndent = v; });
}
int TParaAttributes::GetRightIndent() const {
    return Get().RightIndent;
}
void TParaAttributes::SetRightIndent(int v) {
    // Negative right indents become 0.
    Change([v](TRichParaFormat& f) { f.RightIndent = std::max(v, 0); });
}

// ---- TRichEditStrings --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TRichEditStrings)

int TRichEditStrings::Count() const {
    // Without an owner the list has no lines.
    if (!FRichEdit) return 0;
    const TRichDocument& d = FRichEdit->FDoc;
    // An empty text has no lines.
    if (d.ParagraphCount() == 1 && d.Paragraph(0).Runs.empty()) return 0;
    return d.ParagraphCount();
}

std::string TRichEditStrings::Get(int index) const {
    // The index is checked against Count(), so on an empty text every index is out of bounds.
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    return FRichEdit->FDoc.Paragraph(index).Text();
}

// The line is rebuilt as one run holding s, in the format of its first run or, for an empty
// paragraph, of its paragraph mark; the paragraph format stays, but mixed character formats in
// that line are lost. ReplaceParagraphs clears the undo history.
void TRichEditStrings::Put(int index, const std::string& s) {
    if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
    const TRichDocument& d = FRichEdit->FDoc;
    TRichParagraph p = d.Paragraph(index);
    TRichCharFormat f = p.Runs.empty() ? p.MarkFormat : p.Runs.front().Format;
    p.Runs.clear();
    p.Runs.push_back({f, s});
    FRichEdit->ReplaceParagraphs(index, 1, {std::move(p)});
}

void TRichEditStrings::Insert(int index, const std::string& s) {
    int n = Count();
    if (index < 0 || index > n) Error("List index out of bounds (%d)", index);
    const TRichDocument& d = FRichEdit->FDoc;
    // Each line of `s` is a paragraph of its own, formatted as the neighbouring one.
    TRichParagraph model = n == 0 ? TRichParagraph{} : d.Paragraph(std::min(index, n - 1));
    // On an empty text the new lines take the default format. Otherwise the model is the line at
    // index, or the last line when appending, and the format is its first run's, its last run's
    // when appending, or its mark's when it has no runs. With 3 lines, Insert(3, "x") takes
    // paragraph 2's last run.
    TRichCharFormat f =
        n == 0 ? FRichEdit->FDefFormat
               : (model.Runs.empty() ? model.MarkFormat
                                     : (index >= n ? model.Runs.back().Format : model.Runs.front().Format));
    // An empty control has no paragraph to copy, so the control's own alignment is used.
    if (n == 0) model.Format.Alignment = FRichEdit->FAlignment;
    TRichDocument lines;
    lines.SetPlainText(s, f, model.Format);
    std::vector<TRichParagraph> added = lines.Paragraphs();
    // On an empty text the single empty paragraph is replaced, so no blank line is left next to
    // the inserted ones; otherwise the new paragraphs go in before index without removing any.
    if (n == 0)
        FRichEdit->ReplaceParagraphs(0, 1, std::move(added));
    else
        FRichEdit->ReplaceParagraphs(index, 0, std::move(added));
}

void TRichEditStrings::Delete(int index) {
    int n = Count();
    if (index < 0 || index >= n) Error("List index out of bounds (%d)", index);
    // Deleting the only line goes through Clear, leaving the document with its single empty
    // paragraph, which Count reports as no lines.
    if (n == 1) {
        Clear();
        return;
    }
    FRichEdit->ReplaceParagraphs(index, 1, {});
}

void TRichEditStrings::Clear() {
    if (FRichEdit) FRichEdit->Clear();
}

std::string TRichEditStrings::GetText() const {
    // Every line, the last included, is followed by CR LF; an empty text gives an empty string.
    std::string out;
    for (int i = 0, n = Count(); i < n; ++i) {
        out += FRichEdit->FDoc.Paragraph(i).Text();
        out += "\r\n";
    }
    return out;
}

// Together with GetText this keeps the line count: "a\r\nb\r\n" loses its last break and loads as
// the two paragraphs "a" and "b".
void TRichEditStrings::SetText(const std::string& text) {
    if (!FRichEdit) return;
    std::string_view t = text;
    // The break after the last line does not open another one.
    if (t.size() >= 2 && t.substr(t.size() - 2) == "\r\n")
        t.remove_suffix(2);
    else if (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.remove_suffix(1);
    TRichDocument doc;
    TRichParaFormat para;
    para.Alignment = FRichEdit->FAlignment;
    // The whole text takes the default format and the control's alignment; LoadDocument then
    // resets the selection, scroll position and undo history.
    doc.SetPlainText(t, FRichEdit->FDefFormat, para);
    FRichEdit->LoadDocument(std::move(doc));
}

void TRichEditStrings::LoadFromStream(TStream& stream) {
    if (!FRichEdit) return;
    // Reads from the stream's current position to its end; a position past the end gives an empty
    // buffer.
    int64_t size = std::max<int64_t>(stream.Size() - stream.Position(), 0);
    std::string buf(static_cast<size_t>(size), '\0');
    if (!buf.empty()) stream.ReadBuffer(buf.data(), size);
    if (FRichEdit->FPlainText) {
        SetText(buf);
        return;
    }
    // The buffer is parsed as RTF with the default format as the base; an EReadError from ReadRtf
    // is not caught here, and the document stays as it was since LoadDocument is never reached.
    FRichEdit->LoadDocument(ReadRtf(buf, FRichEdit->FDefFormat));
}

void TRichEditStrings::LoadFromFile(const std::string& fileName) {
    // The stream is closed when f goes out of scope, after loading has finished or thrown.
    TFileStream f(fileName, fmOpenRead);
    LoadFromStream(f);
}

void TRichEditStrings::SaveToFile(const std::string& fileName) const {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

void TRichEditStrings::SaveToStream(TStream& stream) const {
    if (!FRichEdit) return;
    // Plain-text controls write the lines with a CR LF after each, others the whole document as
    // RTF; empty data writes nothing.
    std::string data = FRichEdit->FPlainText ? GetText() : FRichEdit->GetRtf();
    if (!data.empty()) stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

// ---- TCustomRichEdit ---------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomRichEdit)
QEL_IMPLEMENT_CLASS(TRichEdit, [](auto& c) {
    // Publish calls alternate with the control's own registrations so the whole table stays in
    // alphabetical order, properties first and then events.
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomRichEdit::GetAlignment, &TCustomRichEdit::SetAlignment)
        .Default(taLeftJustify);
    Publish(c, {"Anchors", "BiDiMode"});
    c.Property("BorderStyle", &TCustomRichEdit::GetBorderStyle, &TCustomRichEdit::SetBorderStyle)
        .Default(bsSingle);
    Publish(c, {"BorderWidth", "Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode",
                "Enabled", "Font"});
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
    c.Property("ReadOnly", &TCustomRichEdit::GetReadOnly, &TCustomRichEdit::SetReadOnly).Default(false);
    c.Property("ScrollBars", &TCustomRichEdit::GetScrollBars, &TCustomRichEdit::SetScrollBars)
        .Default(ssNone);
    Publish(c, {"ShowHint", "TabOrder"});
    // TabStop is registered here rather than through Publish because its default is true, matching
    // the constructor.
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Property("WantTabs", &TCustomRichEdit::GetWantTabs, &TCustomRichEdit::SetWantTabs).Default(false);
    c.Property("WantReturns", &TCustomRichEdit::GetWantReturns, &TCustomRichEdit::SetWantReturns)
        .Default(true);
    c.Property("WordWrap", &TCustomRichEdit::GetWordWrap, &TCustomRichEdit::SetWordWrap).Default(true);
    c.Event("OnChange", &TCustomRichEdit::GetOnChange, &TCustomRichEdit::SetOnChange);
    Publish(c, {"OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit",
                "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
    c.Event("OnProtectChange", &TCustomRichEdit::GetOnProtectChange, &TCustomRichEdit::SetOnProtectChange);
    c.Event("OnResizeRequest", &TCustomRichEdit::GetOnResizeRequest, &TCustomRichEdit::SetOnResizeRequest);
    c.Event("OnSaveClipboard", &TCustomRichEdit::GetOnSaveClipboard, &TCustomRichEdit::SetOnSaveClipboard);
    c.Event("OnSelectionChange", &TCustomRichEdit::GetOnSelectionChange,
            &TCustomRichEdit::SetOnSelectionChange);
    Publish(c, {"OnStartDock", "OnStartDrag"});
})

TCustomRichEdit::TCustomRichEdit(TComponent* owner)
    : TCustomControl(owner), FLayout(std::make_unique<TRichLayout>(FDoc)),
      FLines(std::make_unique<TRichEditStrings>(this)),
      FSelAttributes(std::make_unique<TTextAttributes>(this, atSelected)),
      FDefAttributes(std::make_unique<TTextAttributes>(this, atDefaultText)),
      FParagraph(std::make_unique<TParaAttributes>(this)) {
    // The control starts at 185 by 89 pixels, takes focus by tab, and shows the window colour with
    // an I-beam cursor.
    FControlStyle = {csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque};
    DoSetBounds(0, 0, 185, 89);
    FTabStop = true;
    FColor = clWindow;
    FParentColor = false;
    FCursor = crIBeam;
    // The default format comes from the control's font, and the document starts as one empty
    // paragraph in that format.
    FDefFormat = FontToFormat(FFont.get());
    FDoc.Clear(FDefFormat);
    // The screen layout is measured at the screen's resolution with the flag FormatRange turns off
    // for its own layout, so on-screen text is smoothed.
    FLayout->SetDevice(ScreenDpi(), true);
    FLayout->Reset();
}

TCustomRichEdit::~TCustomRichEdit() = default;

TRichCharFormat TCustomRichEdit::FontFormat() const {
    return FontToFormat(FFont.get());
}

int TCustomRichEdit::TextLength() {
    // ParagraphStart past the last paragraph is the position after its mark; the -1 leaves out the
    // final mark, so an empty text with its one paragraph gives 1 - 1 = 0.
    return FLayout->ParagraphStart(FDoc.ParagraphCount()) - 1;
}

TRichCharFormat TCustomRichEdit::TypingFormat() const {
    // A format set while nothing was selected wins until the selection moves or the text changes
    // (both clear FTypingSet); otherwise the first selected character's format, or the one at the
    // caret.
    if (FTypingSet) return FTyping;
    if (GetSelLength() > 0) return FDoc.CharFormatAt(GetSelStart() + 1);
    return FDoc.CharFormatAt(FCaret);
}

std::string TCustomRichEdit::GetTextValue() const {
    // Paragraphs are separated by CR LF.
    return FDoc.Text("\r\n");
}

// The text is loaded with the default format and control alignment; unlike
// TRichEditStrings::SetText, a trailing break is passed on to SetPlainText as it is.
void TCustomRichEdit::SetTextValue(const std::string& v) {
    TRichDocument doc;
    TRichParaFormat para;
    para.Alignment = FAlignment;
    doc.SetPlainText(v, FDefFormat, para);
    LoadDocument(std::move(doc));
}

void TCustomRichEdit::SetDocument(TRichDocument document) {
    LoadDocument(std::move(document));
}

// Builds an empty document in the default format and the control's alignment; going through
// LoadDocument clears undo and fires OnChange without marking the text modified.
void TCustomRichEdit::Clear() {
    TRichDocument doc;
    doc.Clear(FDefFormat);
    TRichParaFormat para;
    para.Alignment = FAlignment;
    doc.ModifyParaFormat(0, 0, [&](TRichParaFormat& f) { f = para; });
    LoadDocument(std::move(doc));
}

std::string TCustomRichEdit::GetRtf() const {
    // The colour mapper turns system colours into plain RGB values before they are written into
    // the RTF.
    return WriteRtf(FDoc, [](TColor c) { return static_cast<TColor>(ColorToRGB(c)); });
}

void TCustomRichEdit::SetRtf(std::string_view rtf) {
    LoadDocument(ReadRtf(rtf, FDefFormat));
}

void TCustomRichEdit::LoadDocument(TRichDocument document) {
    // Replacing the whole document resets the layout, drops undo and redo and any typing format,
    // puts the caret at 0 and scrolls to the top. TextChanged(false) leaves Modified alone, and
    // OnSelectionChange fires only when the selection was not already 0,0.
    int oldAnchor = FAnchor, oldCaret = FCaret;
    FDoc = std::move(document);
    FLayout->Reset();
    ClearUndo();
    FTypingSet = false;
    FAnchor = FCaret = 0;
    FTopLine = 0;
    FScrollX = 0;
    TextChanged(false);
    if (oldAnchor != FAnchor || oldCaret != FCaret) SelectionChange();
}

void TCustomRichEdit::ReplaceParagraphs(int first, int count, std::vector<TRichParagraph> paragraphs) {
    const int before = FDoc.ParagraphCount();
    FDoc.ReplaceParagraphRange(first, count, std::move(paragraphs));
    // The layout learns how many paragraphs now stand where count stood: replacing 1 paragraph
    // with 3 in a 5-paragraph text gives 7 - 5 = 2 more, so 1 + 2 = 3.
    FLayout->Replaced(first, count, count + FDoc.ParagraphCount() - before);
    // Line-list edits are not undoable, and older undo steps would no longer match the paragraphs,
    // so the history is dropped.
    ClearUndo();
    FTypingSet = false;
    TextChanged(false);
}

void TCustomRichEdit::ClearUndo() {
    FUndoStack.clear();
    FRedoStack.clear();
}

void TCustomRichEdit::SetUndoLimit(int v) {
    // The limit is at least 1; each stack keeps its newest entries, so with a limit of 2 and 5
    // undo steps the 3 oldest are erased.
    FUndoLimit = std::max(v, 1);
    if (static_cast<int>(FUndoStack.size()) > FUndoLimit)
        FUndoStack.erase(FUndoStack.begin(), FUndoStack.end() - FUndoLimit);
    if (static_cast<int>(FRedoStack.size()) > FUndoLimit)
        FRedoStack.erase(FRedoStack.begin(), FRedoStack.end() - FUndoLimit);
}

// A new step makes the redo stack meaningless, so it is cleared; when the stack is full the oldest
// step is dropped first. The returned reference lasts until FUndoStack next changes.
TCustomRichEdit::TUndo& TCustomRichEdit::PushUndo() {
    FRedoStack.clear();
    if (static_cast<int>(FUndoStack.size()) >= FUndoLimit) FUndoStack.erase(FUndoStack.begin());
    FUndoStack.emplace_back();
    return FUndoStack.back();
}

// ---- edits -------------------------------------------------------------------------------------------

bool TCustomRichEdit::ReplaceRange(int start, int length, std::string_view text,
                                   const TRichCharFormat& format, const TRichDocument* fragment,
                                   bool typing) {
    // Every text edit goes through here: typing, deleting, cut, paste and drag-and-drop. Start and
    // length are clamped into the text, so out-of-range requests shrink rather than fail.
    const int total = TextLength();
    start = std::clamp(start, 0, total);
    length = std::clamp(length, 0, total - start);
    std::string limited;
    // The inserted size in characters: a fragment's own length or the text's character count.
    int ins = fragment ? fragment->Length() : CountChars(text);
    // With a length limit, room is what is left once the range is deleted. A fragment is all or
    // nothing and is refused with a beep; plain text is cut to fit. With MaxLength 10, 8
    // characters and 1 selected, typing "abcd" gives 8 - 1 + 4 = 11, room 10 - 7 = 3, and "abc" is
    // inserted.
    if (FMaxLength > 0 && total - length + ins > FMaxLength) {
        int room = FMaxLength - (total - length);
        if (fragment || room <= 0) {
            // No room and nothing to delete means no edit at all; with a selection and no room the
            // selection is still deleted and nothing is inserted.
            if (length == 0 || fragment) {
                MessageBeep(0);
                return false;
            }
            room = std::max(room, 0);
        }
        limited = TakeChars(text, room);
        text = limited;
        ins = room;
    }
    // Nothing to delete or insert: no undo step, no change event, and false.
    if (ins == 0 && length == 0) return false;
    // The undo snapshot covers the paragraphs from the one holding the start to the one holding
    // the end of the range, as they were before the edit.
    const int pa = FLayout->ParagraphOfChar(start);
    const int pb = FLayout->ParagraphOfChar(start + length);
    const int before = FDoc.ParagraphCount();
    TUndo* top = FUndoStack.empty() ? nullptr : &FUndoStack.back();
    // Plain typing joins the top undo step when that step was also typing, redo is empty, the
    // caret is where the last typing ended and the edit stays inside the step's paragraphs. Typing
    // "a" at 5 and then "b" at 6 is one step; moving the caret in between ends the step (see
    // SetSelection).
    const bool merge = typing && length == 0 && top && FRedoStack.empty() && top->Typing &&
                       top->TypingEnd == start && pa >= top->First && pb < top->First + top->Count;
    if (!merge) {
        TUndo& u = PushUndo();
        u.First = pa;
        u.Saved.assign(FDoc.Paragraphs().begin() + pa, FDoc.Paragraphs().begin() + pb + 1);
        u.Count = pb - pa + 1;
        u.Anchor = FAnchor;
        u.Caret = FCaret;
        u.Typing = typing;
    }
    // Either the step just pushed or the merged one; its Count grows by the change in paragraph
    // count so it keeps covering the edited paragraphs in their new form, e.g. typing a break in a
    // one-paragraph step makes it 2.
    TUndo& step = FUndoStack.back();
    if (length > 0) FDoc.Delete(start, length);
    int inserted = 0;
    if (fragment)
        inserted = FDoc.InsertDocument(start, *fragment);
    else if (!text.empty())
        inserted = FDoc.Insert(start, text, format);
    const int delta = FDoc.ParagraphCount() - before;
    step.Count += delta;
    // Where this typing ended, so the next keystroke can join this step.
    step.TypingEnd = start + inserted;
    // The layout re-measures only the edited paragraphs, pb - pa + 1 of them before and that plus
    // delta after.
    FLayout->Replaced(pa, pb - pa + 1, pb - pa + 1 + delta);
    int oldAnchor = FAnchor, oldCaret = FCaret;
    FAnchor = FCaret = start + inserted;
    FTypingSet = false;
    // A typed or deleted character forgets the column kept for Up and Down.
    FCaretX = -1;
    // A user edit sets Modified and brings the caret into view.
    TextChanged(true);
    if (oldAnchor != FAnchor || oldCaret != FCaret) SelectionChange();
    return true;
}

void TCustomRichEdit::ApplyCharFormat(TAttributeType type,
                                      const std::function<void(TRichCharFormat&)>& change) {
    // The default format only changes the existing text when there is no text yet or the control
    // is plain text; otherwise it is kept for later use.
    if (type == atDefaultText) {
        change(FDefFormat);
        // An empty text takes the default format at once; plain text has only that one format.
        if (TextLength() == 0 || FPlainText) {
            // The copy is reformatted whole, characters and the last paragraph's mark, then
            // swapped in; the selection is put back by hand because the layout and undo are reset
            // as for a new document.
            TRichDocument doc = FDoc;
            doc.ModifyCharFormat(0, INT32_MAX, [&](TRichCharFormat& f) { f = FDefFormat; });
            TRichParagraph& last = const_cast<TRichParagraph&>(doc.Paragraph(doc.ParagraphCount() - 1));
            last.MarkFormat = FDefFormat;
            int a = FAnchor, c = FCaret;
            FDoc = std::move(doc);
            FLayout->Reset();
            ClearUndo();
            FAnchor = a;
            FCaret = c;
            FTypingSet = false;
            TextChanged(false);
        }
        return;
    }
    // With nothing selected the change becomes the typing format, used by the next characters
    // typed, and the document itself is not edited.
    if (GetSelLength() == 0) {
        FTyping = TypingFormat();
        change(FTyping);
        FTypingSet = true;
        // An empty paragraph shows the new format at once (its caret height and mark).
        return;
    }
    // A selection is reformatted as one undoable step.
    FormatRangeChars(GetSelStart(), GetSelLength(), change, nullptr);
}

void TCustomRichEdit::ApplyParaFormat(const std::function<void(TRichParaFormat&)>& change) {
    // Even an empty selection reaches the paragraph that holds the caret, so paragraph settings
    // work without selecting anything.
    FormatRangeChars(GetSelStart(), GetSelLength(), nullptr, change);
}

void TCustomRichEdit::FormatRangeChars(int start, int length,
                                       const std::function<void(TRichCharFormat&)>& charChange,
                                       const std::function<void(TRichParaFormat&)>& paraChange) {
    // The paragraphs the range touches are copied before the change so the result can be compared
    // and undone.
    const int pa = FLayout->ParagraphOfChar(start);
    const int pb = FLayout->ParagraphOfChar(start + length);
    std::vector<TRichParagraph> saved(FDoc.Paragraphs().begin() + pa, FDoc.Paragraphs().begin() + pb + 1);
    if (charChange) FDoc.ModifyCharFormat(start, length, charChange);
    if (paraChange) FDoc.ModifyParaFormat(start, length, paraChange);
    bool changed = false;
    for (int i = pa; i <= pb && !changed; ++i)
        changed = !(FDoc.Paragraph(i) == saved[static_cast<size_t>(i - pa)]);
    // A change that leaves every paragraph as it was pushes no undo step and fires no change
    // event.
    if (!changed) return;
    TUndo& u = PushUndo();
    u.First = pa;
    // Formatting never adds or removes paragraphs, so the step covers the same count before and
    // after.
    u.Count = pb - pa + 1;
    u.Saved = std::move(saved);
    u.Anchor = FAnchor;
    u.Caret = FCaret;
    // Only these paragraphs are re-measured; their count in the layout does not change.
    FLayout->Invalidate(pa, pb - pa + 1);
    TextChanged(true);
}

// Serves both undo and redo with the stacks swapped. The step's saved paragraphs replace the
// current ones, and the paragraphs taken out, with the current selection, are pushed on the other
// stack, so applying that step reverses this one. Typing "x" in paragraph 2 leaves {First 2, Count
// 1, Saved: old paragraph 2}; undo restores it and pushes {First 2, Count 1, Saved: the typed
// version}.
void TCustomRichEdit::UndoStep(std::vector<TUndo>& from, std::vector<TUndo>& to) {
    if (from.empty()) return;
    TUndo u = std::move(from.back());
    from.pop_back();
    const int first = u.First, count = u.Count;
    std::vector<TRichParagraph> current(FDoc.Paragraphs().begin() + first,
                                        FDoc.Paragraphs().begin() + first + count);
    int restored = static_cast<int>(u.Saved.size());
    FDoc.ReplaceParagraphRange(first, count, std::move(u.Saved));
    FLayout->Replaced(first, count, restored);
    u.Saved = std::move(current);
    u.Count = restored;
    // A redone or undone step never takes later typing into it.
    u.Typing = false;
    int a = u.Anchor, c = u.Caret;
    u.Anchor = FAnchor;
    u.Caret = FCaret;
    to.push_back(std::move(u));
    int total = TextLength();
    // The saved selection is clamped, since the restored text may be shorter than when it was
    // recorded.
    FAnchor = std::clamp(a, 0, total);
    FCaret = std::clamp(c, 0, total);
    FTypingSet = false;
    TextChanged(true);
    SelectionChange();
}

void TCustomRichEdit::TextChanged(bool userEdit) {
    // The version number tells FormatRange its cached print layout is out of date.
    ++FVersion;
    if (userEdit) FModified = true;
    int total = TextLength();
    // The selection and top line are clamped before the scroll bars and caret are updated, since
    // both read the layout at those positions.
    FAnchor = std::clamp(FAnchor, 0, total);
    FCaret = std::clamp(FCaret, 0, total);
    FTopLine = ClampTopLine(FTopLine);
    UpdateScrollBars();
    if (userEdit) ScrollCaretIntoView();
    UpdateCaret();
    Invalidate();
    Change();
}

void TCustomRichEdit::Change() {
    FOnChange(this);
}

void TCustomRichEdit::SelectionChange() {
    FOnSelectionChange(this);
}

void TCustomRichEdit::Typed(std::string_view text) {
    if (FReadOnly) return;
    // Only an insertion at a bare caret counts as typing for undo merging; typing over a selection
    // is a step of its own.
    ReplaceRange(GetSelStart(), GetSelLength(), text, TypingFormat(), nullptr, GetSelLength() == 0);
}

void TCustomRichEdit::DeleteBackward(bool word) {
    if (FReadOnly) return;
    if (GetSelLength() > 0) {
        ReplaceRange(GetSelStart(), GetSelLength(), {}, TypingFormat());
        return;
    }
    // At the very start there is nothing before the caret to delete.
    if (FCaret == 0) return;
    int from = word ? WordStart(FCaret) : FCaret - 1;
    ReplaceRange(from, FCaret - from, {}, TypingFormat());
}

void TCustomRichEdit::DeleteForward(bool word) {
    if (FReadOnly) return;
    if (GetSelLength() > 0) {
        ReplaceRange(GetSelStart(), GetSelLength(), {}, TypingFormat());
        return;
    }
    int total = TextLength();
    if (FCaret >= total) return;
    int to = word ? WordEnd(FCaret) : FCaret + 1;
    // At least one character goes, even when WordEnd reports no movement.
    ReplaceRange(FCaret, std::max(to - FCaret, 1), {}, TypingFormat());
}

// ---- selection ---------------------------------------------------------------------------------------

void TCustomRichEdit::SetSelection(int anchor, int caret) {
    int total = TextLength();
    anchor = std::clamp(anchor, 0, total);
    caret = std::clamp(caret, 0, total);
    if (anchor == FAnchor && caret == FCaret) {
        // Setting the selection brings it into view even when it stays where it was.
        ScrollCaretIntoView();
        UpdateCaret();
        return;
    }
    // A repaint is needed only if a highlighted selection existed before or exists now; moving a
    // bare caret needs only the caret update.
    bool hadSel = FAnchor != FCaret;
    FAnchor = anchor;
    FCaret = caret;
    FTypingSet = false;
    // Typing after the caret moved is a step of its own, even back where it was.
    if (!FUndoStack.empty()) FUndoStack.back().Typing = false;
    ScrollCaretIntoView();
    UpdateCaret();
    if (hadSel || anchor != caret) Invalidate();
    SelectionChange();
}

void TCustomRichEdit::SetSelStart(int v) {
    v = std::clamp(v, 0, TextLength());
    SetSelection(v, v);
}

void TCustomRichEdit::SetSelLength(int v) {
    int start = GetSelStart();
    // Computed in 64 bits so a huge length cannot overflow start + v; a negative length becomes 0.
    // With start 5 and v = INT_MAX the end is simply the text length.
    int end = static_cast<int>(std::clamp<int64_t>(int64_t(start) + std::max(v, 0), 0, TextLength()));
    SetSelection(start, end);
}

std::string TCustomRichEdit::GetSelText() const {
    // Paragraph breaks come out as CR LF.
    return FDoc.TextRange(GetSelStart(), GetSelLength(), "\r\n");
}

void TCustomRichEdit::SetSelText(const std::string& v) {
    ReplaceRange(GetSelStart(), GetSelLength(), v, TypingFormat());
}

void TCustomRichEdit::SelectAll() {
    SetSelection(0, TextLength());
}

void TCustomRichEdit::MoveCaret(int pos, bool extend) {
    // Extending keeps the anchor and moves only the caret.
    SetSelection(extend ? FAnchor : pos, pos);
}

std::u32string TCustomRichEdit::CharsAround(int from, int to) const {
    // Breaks are single '\n' code points, so index i of the result is document position from + i,
    // matching the character counting elsewhere.
    return Utf8ToCodePoints(FDoc.TextRange(from, to - from, "\n"));
}

// Looks back at most 256 characters. Non-word characters are skipped backward, but not across a
// break; a caret just after a break returns the break's position, so Ctrl+Left and Ctrl+Backspace
// cross one break at a time. In "foo bar  " with the caret at 9 the spaces are skipped to 7, then
// "bar" to 4, and 4 is returned.
int TCustomRichEdit::WordStart(int pos) {
    int from = std::max(pos - 256, 0);
    std::u32string s = CharsAround(from, pos);
    int p = static_cast<int>(s.size());
    while (p > 0 && !IsWordChar(s[static_cast<size_t>(p - 1)]) && s[static_cast<size_t>(p - 1)] != U'\n') --p;
    if (p > 0 && s[static_cast<size_t>(p - 1)] == U'\n' && p == static_cast<int>(s.size()))
        return from + p - 1;
    while (p > 0 && IsWordChar(s[static_cast<size_t>(p - 1)])) --p;
    return from + p;
}

// Looks ahead at most 256 characters. At a break the end is just after it; otherwise the word and
// the non-word characters after it are skipped, so in "foo  bar" from 0 the result is 5. The
// result is at least pos + 1, which can pass the text's end, so callers cap it.
int TCustomRichEdit::WordEnd(int pos) {
    int total = TextLength();
    int to = std::min(pos + 256, total);
    std::u32string s = CharsAround(pos, to);
    int p = 0, n = static_cast<int>(s.size());
    if (n > 0 && s[0] == U'\n') return pos + 1;
    while (p < n && IsWordChar(s[static_cast<size_t>(p)])) ++p;
    while (p < n && !IsWordChar(s[static_cast<size_t>(p)]) && s[static_cast<size_t>(p)] != U'\n') ++p;
    return pos + std::max(p, 1);
}

// ---- properties --------------------------------------------------------------------------------------

void TCustomRichEdit::SetWordWrap(bool v) {
    if (v == FWordWrap) return;
    FWordWrap = v;
    // Wrapped text never scrolls sideways, so the horizontal offset starts over either way.
    FScrollX = 0;
    UpdateLayoutWidth();
    Invalidate();
}

void TCustomRichEdit::SetHideSelection(bool v) {
    if (v == FHideSelection) return;
    FHideSelection = v;
    Invalidate();
}

void TCustomRichEdit::SetHideScrollBars(bool v) {
    if (v == FHideScrollBars) return;
    FHideScrollBars = v;
    UpdateScrollBars();
}

void TCustomRichEdit::SetScrollBars(TScrollStyle v) {
    if (v == FScrollBars) return;
    FScrollBars = v;
    UpdateScrollBars();
    Invalidate();
}

void TCustomRichEdit::SetBorderStyle(TBorderStyle v) {
    if (v == FBorderStyle) return;
    FBorderStyle = v;
    UpdateLayoutWidth();
    Invalidate();
}

void TCustomRichEdit::SetAlignment(TAlignment v) {
    // The control's own alignment is streamed with the form, so it is one of the three values a form file
    // can name; paragraphs are justified through Paragraph.
    if (v < taLeftJustify || v > taCenter) v = taLeftJustify;
    if (v == FAlignment) return;
    FAlignment = v;
    // While the form is loading only the property is stored; the paragraphs are not rewritten.
    if (IsLoading()) return;
    int a = FAnchor, c = FCaret;
    TRichDocument doc = FDoc;
    // Every paragraph is realigned; the undo history is dropped, the selection kept and the text
    // not marked modified.
    doc.ModifyParaFormat(0, INT32_MAX, [v](TRichParaFormat& f) { f.Alignment = v; });
    FDoc = std::move(doc);
    FLayout->Reset();
    ClearUndo();
    FAnchor = a;
    FCaret = c;
    TextChanged(false);
}

// ---- layout, scrolling and queries -------------------------------------------------------------------

TRect TCustomRichEdit::TextArea() const {
    // An explicit format rectangle wins. Otherwise the client area is shrunk by the border (2
    // pixels for a 3D single border, 1 for a flat one, 0 for none) plus a 1-pixel margin: a 185 by
    // 89 client with a 3D border gives 179 by 83.
    if (FFormatRectSet) return FFormatRect;
    TRect r = GetClientRect();
    int inset = FBorderStyle == bsSingle ? (FCtl3D ? 2 : 1) : 0;
    r = InflateRect(r, -(inset + 1), -(inset + 1));
    // A client area too small for the insets yields an empty rectangle rather than a negative one.
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

TRect TCustomRichEdit::GetFormatRect() const {
    return TextArea();
}

void TCustomRichEdit::SetFormatRect(const TRect* r, bool repaint) {
    // A null rectangle goes back to the computed text area.
    FFormatRectSet = r != nullptr;
    if (r) FFormatRect = *r;
    UpdateLayoutWidth();
    UpdateCaret();
    if (repaint) Invalidate();
}

void TCustomRichEdit::UpdateLayoutWidth() {
    FLayout->SetWordWrap(FWordWrap);
    // Unwrapped text gets width 0; wrapped text at least 1 pixel, so a collapsed control still has
    // a layout width.
    FLayout->SetWidth(FWordWrap ? std::max(TextArea().Width(), 1) : 0);
    // Changing the width changes the number of lines, so the top line is clamped again.
    FTopLine = ClampTopLine(FTopLine);
    UpdateScrollBars();
}

void TCustomRichEdit::Resize() {
    UpdateLayoutWidth();
    TCustomControl::Resize();
}

// Finds the first line whose top is at or below the point where the last screenful starts, so the
// last line sits at the bottom without a partial line at the top. With a layout 500 high and a
// text area 200 high, y is 300; if the line there starts at 290, the next line is taken.
int TCustomRichEdit::MaxTopLine() {
    int lines = FLayout->LineCount();
    int y = FLayout->Height() - TextArea().Height();
    // Text that fits the area never scrolls.
    if (y <= 0) return 0;
    int l = FLayout->LineAtY(y);
    if (FLayout->LineTop(l) < y) ++l;
    return std::clamp(l, 0, std::max(lines - 1, 0));
}

int TCustomRichEdit::ClampTopLine(int top) {
    if (top <= 0) return 0;
    // A top line with a whole page of text below it needs no limit: the rest of a long text is not laid
    // out just to find where its last page starts.
    if (FLayout->HasLine(top) && FLayout->ReachesY(FLayout->LineTop(top) + TextArea().Height())) return top;
    return std::min(top, MaxTopLine());
}

int TCustomRichEdit::VisibleLineCount() {
    int h = TextArea().Height();
    int top = FLayout->LineTop(FTopLine);
    int last = FLayout->LineAtY(top + h);
    // Lines from the top line up to the one crossing the bottom edge; at least 1, so paging always
    // moves.
    int n = last - FTopLine;
    // The last line counts when it shows whole.
    if (FLayout->LineTop(last) + FLayout->Line(last).Height <= top + h) ++n;
    return std::max(n, 1);
}

void TCustomRichEdit::UpdateScrollBars() {
    // A call that arrives while the bars are being set returns at once; the width follow-up below
    // runs after the flag is cleared.
    if (FUpdatingScrollBars) return;
    FUpdatingScrollBars = true;
    const bool vert = FScrollBars == ssVertical || FScrollBars == ssBoth;
    const bool horz = FScrollBars == ssHorizontal || FScrollBars == ssBoth;
    TScrollBarInfo v = GetScrollBarInfo(SB_VERT), h = GetScrollBarInfo(SB_HORZ);
    bool changed = false;
    // The bars of a long text count what is not laid out yet by estimate; a short one is laid out whole.
    FLayout->LayOutAhead(kEagerLayoutChars);
    if (vert) {
        int lines = FLayout->EstimatedLineCount();
        v.Max = std::max(lines - 1, 0);
        v.Page = VisibleLineCount();
        v.Pos = FTopLine;
        // The bar shows when HideScrollBars is off or the text is taller than the area; its range
        // is counted in lines, with the top line as position and a screenful of lines as page.
        bool show = !FHideScrollBars || FLayout->EstimatedHeight() > TextArea().Height();
        changed |= show != v.Visible;
        v.Visible = show;
    } else {
        changed |= v.Visible;
        v.Visible = false;
    }
    if (horz) {
        // The horizontal bar is counted in pixels, with the area width as page and the scroll
        // offset as position.
        int content = FLayout->EstimatedContentWidth();
        int w = std::max(TextArea().Width(), 1);
        h.Max = std::max(content, 0);
        h.Page = w;
        h.Pos = FScrollX;
        bool show = !FHideScrollBars || content > w;
        changed |= show != h.Visible;
        h.Visible = show;
    } else {
        changed |= h.Visible;
        h.Visible = false;
    }
    SetScrollBarInfo(SB_VERT, v);
    SetScrollBarInfo(SB_HORZ, h);
    FUpdatingScrollBars = false;
    // A bar that appears or goes changes the text's width.
    if (changed && FWordWrap && !FFormatRectSet) {
        // Only the vertical range is refreshed after the rewrap, under the guard, since the new
        // width changes the line count.
        int width = std::max(TextArea().Width(), 1);
        if (width != FLayout->GetWidth()) {
            FLayout->SetWidth(width);
            FUpdatingScrollBars = true;
            TScrollBarInfo v2 = GetScrollBarInfo(SB_VERT);
            v2.Max = std::max(FLayout->EstimatedLineCount() - 1, 0);
            SetScrollBarInfo(SB_VERT, v2);
            FUpdatingScrollBars = false;
        }
    }
}

void TCustomRichEdit::ScrollCaretIntoView() {
    // A caret above the view makes its line the top line; one below advances the top line until
    // the caret line's bottom fits inside the area.
    int line = FLayout->LineFromChar(FCaret);
    if (line < FTopLine)
        FTopLine = line;
    else {
        int h = TextArea().Height();
        int bottom = FLayout->LineTop(line) + FLayout->Line(line).Height;
        while (FTopLine < line && bottom - FLayout->LineTop(FTopLine) > h) ++FTopLine;
    }
    // Unwrapped text also scrolls sideways. Past the right edge the caret is put at the last
    // pixel; past the left edge the view jumps back a quarter width so text left of the caret
    // shows: with width 200, caret at 150 and offset 300, the offset becomes 150 - 50 = 100.
    if (!FWordWrap) {
        TRect c = FLayout->CaretRect(FCaret);
        int w = std::max(TextArea().Width(), 1);
        if (c.Left - FScrollX > w - 1) FScrollX = c.Left - w + 1;
        if (c.Left - FScrollX < 0) FScrollX = std::max(c.Left - w / 4, 0);
    } else
        FScrollX = 0;
    UpdateScrollBars();
    Invalidate();
}

void TCustomRichEdit::UpdateCaret() {
    // Without a created caret or focus there is nothing to place.
    if (!FCaretCreated || !Focused()) return;
    TRect c = FLayout->CaretRect(FCaret);
    TRect area = TextArea();
    int height = std::max(c.Height(), 1);
    HWND wnd = GetHandle();
    // Lines of different heights need a caret of their own height, so the system caret is
    // recreated only when the height changes.
    if (height != FCaretHeight) {
        DestroyCaret();
        CreateCaret(wnd, nullptr, 1, height);
        FCaretHeight = height;
        ShowCaret(wnd);
    }
    // Caret position in client coordinates: text-area origin plus the layout position, minus the
    // horizontal offset and the top line's offset.
    SetCaretPos(area.Left + c.Left - FScrollX, area.Top + c.Top - FLayout->LineTop(FTopLine));
}

int TCustomRichEdit::LineFromChar(int pos) {
    // A negative position means the caret's line.
    return FLayout->LineFromChar(pos < 0 ? FCaret : pos);
}

int TCustomRichEdit::LineIndex(int line) {
    // -1 means the caret's line; a line that does not exist gives -1.
    if (line == -1) line = FLayout->LineFromChar(FCaret);
    if (!FLayout->HasLine(line)) return -1;
    return FLayout->LineStart(line);
}

int TCustomRichEdit::LineCount() {
    return FLayout->LineCount();
}

void TCustomRichEdit::LineScroll(int chars, int lines) {
    FTopLine = ClampTopLine(FTopLine + lines);
    // Characters become pixels at the default format's space width; wrapped text ignores the
    // sideways part.
    if (chars != 0 && !FWordWrap) {
        int avg = FLayout->Fonts().Get(FDefFormat).SpaceWidth;
        FScrollX = std::clamp(FScrollX + chars * avg, 0, std::max(FLayout->EstimatedContentWidth(), 0));
    }
    UpdateScrollBars();
    UpdateCaret();
    Invalidate();
}

int TCustomRichEdit::CharFromPos(TPoint p) {
    TRect area = TextArea();
    // Client coordinates become layout coordinates by removing the text-area origin and adding
    // back the scroll offsets.
    return FLayout->CharFromPoint(p.X - area.Left + FScrollX, p.Y - area.Top + FLayout->LineTop(FTopLine));
}

// The inverse of CharFromPos for a position clamped into the text.
TPoint TCustomRichEdit::PosFromChar(int pos) {
    TRect c = FLayout->CaretRect(std::clamp(pos, 0, TextLength()));
    TRect area = TextArea();
    return {area.Left + c.Left - FScrollX, area.Top + c.Top - FLayout->LineTop(FTopLine)};
}

// Returns the document position of the first match that starts in [start, start + length), or -1;
// an empty search text or a length of 0 or less finds nothing.
int TCustomRichEdit::FindText(const std::string& text, int start, int length, TSearchTypes options) {
    if (text.empty() || length <= 0) return -1;
    int total = TextLength();
    start = std::clamp(start, 0, total);
    int end = static_cast<int>(std::min<int64_t>(int64_t(start) + length, total));
    // Breaks come out as single '\n', so an index into hay plus start is a document position.
    std::u32string hay = Utf8ToCodePoints(FDoc.TextRange(start, end - start, "\n"));
    std::u32string needle;
    // A line break in the search text matches a paragraph break.
    std::u32string raw = Utf8ToCodePoints(text);
    for (size_t i = 0; i < raw.size(); ++i) {
        // CR LF and a lone CR both become '\n', so "a\r\nb" and "a\rb" each match across a
        // paragraph break.
        if (raw[i] == U'\r' && i + 1 < raw.size() && raw[i + 1] == U'\n') continue;
        needle += raw[i] == U'\r' ? U'\n' : raw[i];
    }
    const bool matchCase = options.Contains(stMatchCase);
    const bool whole = options.Contains(stWholeWord);
    // Both sides are folded, so case is ignored only for ASCII and the Latin-1 letters FoldCase
    // handles.
    if (!matchCase) {
        for (char32_t& c : hay) c = FoldCase(c);
        for (char32_t& c : needle) c = FoldCase(c);
    }
    // The characters just outside the range decide whole words at its edges.
    char32_t before = 0, after = 0;
    if (whole) {
        // Characters before the text start or after its end are read as 0, which is neither letter
        // nor digit.
        std::u32string b = Utf8ToCodePoints(FDoc.TextRange(std::max(start - 1, 0), start > 0 ? 1 : 0, "\n"));
        std::u32string a = Utf8ToCodePoints(FDoc.TextRange(end, 1, "\n"));
        before = b.empty() ? 0 : b[0];
        after = a.empty() ? 0 : a[0];
    }
    size_t from = 0;
    while (true) {
        size_t at = hay.find(needle, from);
        if (at == std::u32string::npos) return -1;
        if (!whole) return start + static_cast<int>(at);
        char32_t l = at > 0 ? hay[at - 1] : before;
        size_t e = at + needle.size();
        char32_t r = e < hay.size() ? hay[e] : after;
        // A match is a whole word when neither neighbour is a letter or digit. Searching "an" in
        // "ban an" rejects position 1 (after 'b') and returns start + 4.
        if (!IsLetterOrDigit(l) && !IsLetterOrDigit(r)) return start + static_cast<int>(at);
        // Starting one past the rejected match tries every later position, overlapping ones
        // included.
        from = at + 1;
    }
}

// ---- FormatRange and printing ------------------------------------------------------------------------

int TCustomRichEdit::FormatRange(TFormatRange* fr, bool render) {
    // A null range frees the cached print layout; callers end a sequence of calls this way, as
    // Print does.
    if (!fr) {
        FPrintLayout.reset();
        return 0;
    }
    // The target device measures the layout; the other device, which defaults to the target, is
    // drawn on.
    HDC target = fr->hdcTarget ? fr->hdcTarget : fr->hdc;
    if (!target) throw EInvalidOperation("FormatRange needs a device context");
    HDC dc = fr->hdc ? fr->hdc : target;
    // Resolutions are at least 1, so the conversions below never divide by zero.
    const int tdpiX = std::max(GetDeviceCaps(target, LOGPIXELSX), 1);
    const int tdpiY = std::max(GetDeviceCaps(target, LOGPIXELSY), 1);
    const int ddpiX = std::max(GetDeviceCaps(dc, LOGPIXELSX), 1);
    const int ddpiY = std::max(GetDeviceCaps(dc, LOGPIXELSY), 1);
    // Rectangles arrive in twips (1/1440 inch): a 9360-twip width at 600 dpi is 9360 * 600 / 1440
    // = 3900 pixels.
    const int widthPx = std::max(static_cast<int>(int64_t(fr->rc.Right - fr->rc.Left) * tdpiX / 1440), 1);
    // One layout is kept across calls while the target resolution and the document version stay
    // the same, so a page loop measures the text once.
    if (!FPrintLayout || FPrintDpi != tdpiY || FPrintVersion != FVersion) {
        FPrintLayout = std::make_unique<TRichLayout>(FDoc);
        // Text drawn by FormatRange is not smoothed: it is often masked by a key colour afterwards.
        FPrintLayout->SetDevice(tdpiY, false);
        FPrintLayout->SetWordWrap(true);
        FPrintLayout->Reset();
        FPrintDpi = tdpiY;
        FPrintVersion = FVersion;
    }
    TRichLayout& layout = *FPrintLayout;
    layout.SetWidth(widthPx);
    const int total = TextLength();
    const int cpMin = std::clamp(fr->chrg.cpMin, 0, total);
    // A negative or too-large end means the end of the text; an end before the start is raised to
    // the start.
    const int cpMax = fr->chrg.cpMax < 0 || fr->chrg.cpMax > total ? total : std::max(fr->chrg.cpMax, cpMin);
    const int firstLine = layout.LineFromChar(cpMin);
    const int availPx = static_cast<int>(int64_t(std::max(fr->rc.Bottom - fr->rc.Top, 0)) * tdpiY / 1440);
    const int top = layout.LineTop(firstLine);
    const int lineCount = layout.LineCount();
    int lastLine = firstLine; // exclusive
    // Lines are taken from the one holding cpMin until one begins at or after cpMax or would pass
    // the available height, measured from the first line's top.
    for (int l = firstLine; l < lineCount; ++l) {
        if (l > firstLine && layout.LineStart(l) >= cpMax) break;
        int bottom = layout.LineTop(l) + layout.Line(l).Height - top;
        // The first line is always taken, so that every call advances.
        if (bottom > availPx && l > firstLine) break;
        lastLine = l + 1;
    }
    int next = lastLine < lineCount ? layout.LineStart(lastLine) : total + (cpMax >= total ? 0 : 0);
    // When every remaining line was taken the next position is the end of the range.
    if (lastLine >= lineCount) next = cpMax;
    next = std::min(next, cpMax);
    // A range that still has text always advances at least one character, so a page loop cannot
    // stand still.
    if (next <= cpMin && cpMin < cpMax) next = std::min(cpMin + 1, cpMax);
    // The height of the taken lines, turned back into twips and written to rc.Bottom, tells the
    // caller how much of the rectangle was used.
    const int usedPx = layout.LineTop(lastLine - 1) + layout.Line(lastLine - 1).Height - top;
    const int usedTwips = static_cast<int>(int64_t(usedPx) * 1440 / tdpiY);
    if (render) {
        // The drawing origin and clip are in the drawing device's pixels.
        TPoint origin{static_cast<int>(int64_t(fr->rc.Left) * ddpiX / 1440),
                      static_cast<int>(int64_t(fr->rc.Top) * ddpiY / 1440)};
        TRichLayout::TDrawOptions o;
        // The layout, measured at the target resolution, is scaled to the drawing device: a
        // 600-dpi layout drawn on a 96-dpi preview is scaled by 96/600.
        o.ScaleNum = ddpiY;
        o.ScaleDen = tdpiY;
        o.FirstChar = cpMin;
        o.LastChar = cpMax;
        // The background is filled only when the device is in opaque mode, in its current
        // background colour.
        o.FillBackground = GetBkMode(dc) == OPAQUE;
        o.Background = GetBkColor(dc);
        // The clip region is saved and restored so it does not stay on the caller's device.
        int saved = SaveDC(dc);
        TRect clip{origin.X, origin.Y, static_cast<int>(int64_t(fr->rc.Right) * ddpiX / 1440),
                   static_cast<int>(int64_t(fr->rc.Bottom) * ddpiY / 1440)};
        IntersectClipRect(dc, clip.Left, clip.Top, clip.Right, clip.Bottom);
        layout.DrawLines(dc, origin, firstLine, lastLine, o);
        RestoreDC(dc, saved);
    }
    fr->rc.Bottom = fr->rc.Top + usedTwips;
    return next;
}

void TCustomRichEdit::Print(const std::string& caption) {
    TRichEditPrinterProvider& provider = PrinterProvider();
    // A provider may build its own job; otherwise the program's printer is used.
    std::unique_ptr<TRichPrintJob> job = provider ? provider() : std::make_unique<TPrinterJob>(Printer());
    if (!job) throw EInvalidOperation("There is no default printer currently selected");
    job->SetTitle(caption);
    job->BeginDoc();
    try {
        HDC dc = job->Handle();
        const int dpiX = std::max(GetDeviceCaps(dc, LOGPIXELSX), 1);
        const int dpiY = std::max(GetDeviceCaps(dc, LOGPIXELSY), 1);
        // FPageRect is in the printer's pixels; an empty one means the printer's printable area.
        TRect page = FPageRect;
        if (page.IsEmpty()) page = job->PrintableRect();
        TFormatRange fr;
        fr.hdc = dc;
        fr.hdcTarget = dc;
        TRect twips{static_cast<int>(int64_t(page.Left) * 1440 / dpiX),
                    static_cast<int>(int64_t(page.Top) * 1440 / dpiY),
                    static_cast<int>(int64_t(page.Right) * 1440 / dpiX),
                    static_cast<int>(int64_t(page.Bottom) * 1440 / dpiY)};
        fr.rcPage = twips;
        const int total = TextLength();
        int pos = 0;
        bool first = true;
        // Each page starts with a fresh rectangle and asks FormatRange for the text from pos to
        // the end; the returned position starts the next page.
        do {
            if (!first) job->NewPage();
            first = false;
            fr.rc = twips;
            fr.chrg = {pos, -1};
            int next = FormatRange(&fr, true);
            // A call that does not advance ends the loop.
            if (next <= pos) break;
            pos = next;
        } while (pos < total);
        // Releases the cached print layout after the last page.
        FormatRange(nullptr, false);
        job->EndDoc();
    } catch (...) {
        FormatRange(nullptr, false);
        job->Abort();
        throw;
    }
}

// ---- painting ----------------------------------------------------------------------------------------

void TCustomRichEdit::PaintTo(HDC dc) {
    TRect r = GetClientRect();
    // Background first, then the border: a sunken edge for 3D, a frame in the window-frame colour
    // otherwise.
    FillSolidRect(dc, r, ColorToColorRef(FColor));
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            DrawEdge(dc, &r, EDGE_SUNKEN, BF_RECT);
        else {
            HBRUSH fb = CreateSolidBrush(ColorToColorRef(clWindowFrame));
            FrameRect(dc, &r, fb);
            DeleteObject(fb);
        }
    }
    TRect area = TextArea();
    int saved = SaveDC(dc);
    IntersectClipRect(dc, area.Left, area.Top, area.Right, area.Bottom);
    TRichLayout::TDrawOptions o;
    // The selection is highlighted only with focus or when HideSelection is off.
    if (Focused() || !FHideSelection) {
        o.SelStart = GetSelStart();
        o.SelEnd = GetSelStart() + GetSelLength();
    }
    const int top = FLayout->LineTop(FTopLine);
    // The line crossing the bottom edge is included (the end is exclusive), so a partly visible
    // line is still drawn.
    const int last = FLayout->LineAtY(top + area.Height()) + 1;
    FLayout->DrawLines(dc, {area.Left - FScrollX, area.Top}, FTopLine, last, o);
    RestoreDC(dc, saved);
}

void TCustomRichEdit::Paint() {
    PaintTo(Canvas()->GetHandle());
}

void TCustomRichEdit::DoEnter() {
    HWND wnd = GetHandle();
    // The caret is created at the current caret line's height, remembered so UpdateCaret recreates
    // it only when the height changes.
    FCaretHeight = std::max(FLayout->CaretRect(FCaret).Height(), 1);
    CreateCaret(wnd, nullptr, 1, FCaretHeight);
    FCaretCreated = true;
    UpdateCaret();
    ShowCaret(wnd);
    // Repainting shows a selection that was hidden while the control lacked focus.
    Invalidate();
    TCustomControl::DoEnter();
}

void TCustomRichEdit::DoExit() {
    if (FCaretCreated) {
        // The caret belongs to the focused window, so it goes with the focus.
        DestroyCaret();
        FCaretCreated = false;
    }
    Invalidate();
    TCustomControl::DoExit();
}

// ---- mouse and keys ----------------------------------------------------------------------------------

void TCustomRichEdit::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        int pos = CharFromPos({x, y});
        FCaretX = -1;
        if (shift.Contains(ssDouble)) {
            // A double click selects the word under the mouse; dragging on extends by words.
            int a = pos, b = pos;
            // Only 256 characters either side of the click are read.
            std::u32string s = CharsAround(std::max(pos - 256, 0), std::min(pos + 256, TextLength()));
            int base = std::max(pos - 256, 0);
            int i = pos - base;
            int n = static_cast<int>(s.size());
            // On a word character the word and the spaces after it are selected: a click in "hello
            // world" selects "hello ". On another character only that character is selected; on a
            // break the selection is empty.
            if (i < n && IsWordChar(s[static_cast<size_t>(i)])) {
                int l = i, r = i;
                while (l > 0 && IsWordChar(s[static_cast<size_t>(l - 1)])) --l;
                while (r < n && IsWordChar(s[static_cast<size_t>(r)])) ++r;
                while (r < n && s[static_cast<size_t>(r)] == U' ') ++r;
                a = base + l;
                b = base + r;
            } else if (i < n && s[static_cast<size_t>(i)] != U'\n') {
                b = pos + 1;
            }
            SetSelection(a, b);
            FMouseSelecting = true;
            FWordSelecting = true;
            // The first word stays selected while dragging extends by words.
            FWordAnchorStart = a;
            FWordAnchorEnd = b;
        } else if (!shift.Contains(ssShift) && GetSelLength() > 0 && pos >= GetSelStart() &&
                   pos < GetSelStart() + GetSelLength()) {
            // Pressed on the selection: it may be dragged away; a click without moving places the caret.
            FDragPending = true;
            FDragging = false;
            FDragStart = {x, y};
            FDropPos = -1;
        } else {
            FMouseSelecting = true;
            FWordSelecting = false;
            MoveCaret(pos, shift.Contains(ssShift));
        }
    }
    TCustomControl::MouseDown(button, shift, x, y);
}

void TCustomRichEdit::MouseMove(TShiftState shift, int x, int y) {
    if (FDragPending && shift.Contains(ssLeft)) {
        // The mouse must move more than 4 pixels on either axis before a press on the selection
        // becomes a drag.
        constexpr int threshold = 4;
        if (!FDragging && (std::abs(x - FDragStart.X) > threshold || std::abs(y - FDragStart.Y) > threshold))
            FDragging = true;
        if (FDragging) {
            // The caret shows where the text would go.
            FDropPos = CharFromPos({x, y});
            if (FCaretCreated && Focused()) {
                TPoint p = PosFromChar(FDropPos);
                SetCaretPos(p.X, p.Y);
            }
        }
    } else if (FMouseSelecting && shift.Contains(ssLeft)) {
        int pos = CharFromPos({x, y});
        // Dragging before the first word keeps its end as anchor and selects back to a word start;
        // pos + 1 keeps a word whose first character is under the mouse. Dragging after it keeps
        // its start and never selects less than the first word.
        if (FWordSelecting) {
            if (pos < FWordAnchorStart)
                SetSelection(FWordAnchorEnd, WordStart(pos + 1 <= TextLength() ? pos + 1 : pos));
            else
                SetSelection(FWordAnchorStart, std::max(WordEnd(pos), FWordAnchorEnd));
        } else
            MoveCaret(pos, true);
    }
    TCustomControl::MouseMove(shift, x, y);
}

void TCustomRichEdit::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) {
        FMouseSelecting = false;
        FWordSelecting = false;
        if (FDragPending) {
            // Released after moving: the selection is dropped, copied with Ctrl; released in
            // place: the caret goes to the click point.
            const bool dragged = FDragging;
            FDragPending = FDragging = false;
            if (dragged)
                DropSelection(CharFromPos({x, y}), shift.Contains(ssCtrl));
            else
                MoveCaret(CharFromPos({x, y}), false);
            // Puts the caret back from the drop indicator.
            UpdateCaret();
        }
    }
    TCustomControl::MouseUp(button, shift, x, y);
}

// The drop position is clamped into the text; a read-only control or an empty selection drops
// nothing.
void TCustomRichEdit::DropSelection(int pos, bool copy) {
    const int s = GetSelStart(), len = GetSelLength(), e = s + len;
    pos = std::clamp(pos, 0, TextLength());
    if (FReadOnly || len == 0) return;
    // A copy inserts the selection's text and formats at the drop point and selects the new copy.
    if (copy) {
        TRichDocument part = FDoc.CopyRange(s, len);
        if (ReplaceRange(pos, 0, {}, TypingFormat(), &part)) SetSelection(pos, pos + len);
        return;
    }
    // Dropped on itself: nothing moves.
    if (pos >= s && pos <= e) return;
    // One edit over the stretch from the selection to the drop point, with the selection's text and
    // formats moved to the other end of it: a single undo step.
    TRichDocument moved;
    int start, length, selAt;
    // Dropping after the selection: the text between selection end and drop point moves in front
    // of the selection. In "ABcdE" with "AB" selected and a drop at 4, 0..4 becomes "cdAB", giving
    // "cdABE" with 2..4 selected.
    if (pos > e) {
        moved = FDoc.CopyRange(e, pos - e);
        moved.InsertDocument(moved.Length(), FDoc.CopyRange(s, len));
        start = s;
        length = pos - s;
        selAt = pos - len;
    } else {
        moved = FDoc.CopyRange(s, len);
        moved.InsertDocument(moved.Length(), FDoc.CopyRange(pos, s - pos));
        start = pos;
        length = e - pos;
        selAt = pos;
    }
    if (ReplaceRange(start, length, {}, TypingFormat(), &moved)) SetSelection(selAt, selAt + len);
}

void TCustomRichEdit::KeyDown(uint16_t& key, TShiftState shift) {
    // The base class runs first so an OnKeyDown handler can take the key by setting it to 0.
    TCustomControl::KeyDown(key, shift);
    if (key == 0) return;
    const bool ext = shift.Contains(ssShift);
    const bool ctrl = shift.Contains(ssCtrl);
    const int total = TextLength();
    // The column is remembered across repeated Up and Down, so passing a short line does not pull
    // the caret left. Up on the first line goes to the start of the text and Down on the last line
    // to its end; a target past the last line is the last line.
    auto vertical = [&](int lines) {
        int line = FLayout->LineFromChar(FCaret);
        if (FCaretX < 0) FCaretX = FLayout->CaretRect(FCaret).Left;
        int target = std::max(line + lines, 0);
        if (!FLayout->HasLine(target)) target = std::max(FLayout->LineCount() - 1, 0);
        int keepX = FCaretX;
        int pos = line == target && lines < 0   ? 0
                  : line == target && lines > 0 ? total
                                                : FLayout->CharFromPoint(keepX, FLayout->LineTop(target));
        MoveCaret(pos, ext);
        // Kept after the move so the next Up or Down uses the same column.
        FCaretX = keepX;
    };
    switch (key) {
    case VK_LEFT:
        FCaretX = -1;
        // Left with a selection and no Shift collapses to the selection's start; Ctrl moves by
        // words.
        if (!ext && GetSelLength() > 0)
            MoveCaret(GetSelStart(), false);
        else
            MoveCaret(ctrl ? WordStart(FCaret) : std::max(FCaret - 1, 0), ext);
        break;
    case VK_RIGHT:
        FCaretX = -1;
        // Right with a selection and no Shift collapses to the selection's end; Ctrl moves by
        // words.
        if (!ext && GetSelLength() > 0)
            MoveCaret(GetSelStart() + GetSelLength(), false);
        else
            MoveCaret(ctrl ? std::min(WordEnd(FCaret), total) : std::min(FCaret + 1, total), ext);
        break;
    case VK_UP: vertical(-1); break;
    case VK_DOWN: vertical(1); break;
    case VK_PRIOR:
    case VK_NEXT: {
        // A page is one line less than a screenful, at least 1. The view scrolls first and the
        // caret follows by as many lines as it scrolled, or by a full page when the view could not
        // move, as at either end.
        int page = std::max(VisibleLineCount() - 1, 1);
        int delta = key == VK_PRIOR ? -page : page;
        int oldTop = FTopLine;
        FTopLine = ClampTopLine(FTopLine + delta);
        int moved = FTopLine - oldTop;
        vertical(moved != 0 ? moved : delta);
        UpdateScrollBars();
        Invalidate();
        break;
    }
    case VK_HOME:
        FCaretX = -1;
        // Home goes to the start of the caret's line, Ctrl+Home to the start of the text.
        MoveCaret(ctrl ? 0 : FLayout->LineStart(FLayout->LineFromChar(FCaret)), ext);
        break;
    case VK_END: {
        FCaretX = -1;
        if (ctrl) {
            MoveCaret(total, ext);
            break;
        }
        int line = FLayout->LineFromChar(FCaret);
        const TRichLine& l = FLayout->Line(line);
        int p = FLayout->ParagraphOfLine(line);
        int end = FLayout->LineStart(line) + l.Length;
        // A wrapped line ends before its last character: the position after it is the next line's.
        if (l.Start + l.Length < FLayout->ParagraphLength(p) && l.Length > 0) --end;
        MoveCaret(end, ext);
        break;
    }
    case VK_BACK:
        // Ctrl+Backspace deletes the word before the caret (its character, 127, is ignored).
        if (!ctrl || ext) return;
        DeleteBackward(true);
        break;
    case VK_DELETE:
        // Shift+Delete cuts; Delete removes the next character, Ctrl+Delete the rest of the word.
        if (ext && !ctrl)
            Perform(WM_CUT);
        else
            DeleteForward(ctrl);
        break;
    case VK_INSERT:
        // Ctrl+Insert copies and Shift+Insert pastes; other combinations are consumed without
        // effect.
        if (ctrl && !ext)
            Perform(WM_COPY);
        else if (ext && !ctrl)
            Perform(WM_PASTE);
        break;
    // Other keys keep their code, so WM_CHAR and the base class still see them.
    default: return;
    }
    // A handled key is zeroed so nothing else acts on it.
    key = 0;
}

// ---- clipboard ---------------------------------------------------------------------------------------

void TCustomRichEdit::CopySelection() {
    // Nothing selected leaves the clipboard as it was.
    if (GetSelLength() == 0) return;
    std::string text = GetSelText();
    if (FPlainText) {
        Clipboard()->SetAsText(text);
        return;
    }
    // Rich text and the same text plain, put together: readers of either format get the selection.
    TRichDocument part = FDoc.CopyRange(GetSelStart(), GetSelLength());
    Clipboard()->SetRichText(WriteRtf(part, [](TColor c) { return static_cast<TColor>(ColorToRGB(c)); }),
                             text);
}

void TCustomRichEdit::PasteClipboard() {
    TClipboard* cb = Clipboard();
    const bool hasText = cb->HasFormat(CF_TEXT);
    // Plain-text controls ignore RTF on the clipboard.
    if (!FPlainText && cb->HasFormat(CF_RTF)) {
        std::string rtf = cb->GetRichText();
        // Rich text that does not read (not RTF at all, or broken) gives way to the plain text put with it;
        // with no plain text, the reader's error is raised and the document stays as it was.
        std::string failure;
        if (!IsRtf(rtf)) {
            failure = "The clipboard's rich text is not RTF";
        } else {
            TRichDocument fragment;
            try {
                // The pasted fragment takes the typing format as its base for anything it does not
                // set.
                fragment = ReadRtf(rtf, TypingFormat());
            } catch (const EReadError& e) {
                failure = e.Message();
            }
            // Rich text that reads but holds no characters falls through to the plain text.
            if (failure.empty() && fragment.Length() > 0) {
                // The pasted text has no break of its own at its end: its last paragraph joins the one
                // it is pasted into.
                ReplaceRange(GetSelStart(), GetSelLength(), {}, TypingFormat(), &fragment);
                return;
            }
        }
        if (!hasText && !failure.empty()) throw EReadError(failure);
    }
    // The plain text is inserted in the typing format.
    if (!hasText) return;
    ReplaceRange(GetSelStart(), GetSelLength(), cb->GetAsText(), TypingFormat());
}

bool TCustomRichEdit::ClipboardCanPaste() {
    TClipboard* cb = Clipboard();
    // RTF counts only for a control that is not plain text.
    return cb->HasFormat(CF_TEXT) || (!FPlainText && cb->HasFormat(CF_RTF));
}

// ---- messages ----------------------------------------------------------------------------------------

void TCustomRichEdit::Dispatch(TMessage& m) {
    // Handled messages return from the switch; a WM_CHAR that no key press handler took breaks out
    // to the editing code after it.
    switch (m.Msg) {
    case WM_GETDLGCODE:
        // Arrows and characters are always wanted; all keys, Return included, only with
        // WantReturns, and Tab only with WantTabs.
        m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (FWantReturns) m.Result |= DLGC_WANTALLKEYS;
        if (FWantTabs) m.Result |= DLGC_WANTTAB;
        return;
    case WM_CHAR:
        if (DoKeyPress(m)) return;
        break;
    case WM_CUT:
        // Refused when read-only: nothing is copied either, so the clipboard keeps what it had.
        if (FReadOnly || GetSelLength() == 0) return;
        CopySelection();
        ReplaceRange(GetSelStart(), GetSelLength(), {}, TypingFormat());
        return;
    case WM_COPY: CopySelection(); return;
    case WM_PASTE:
        if (!FReadOnly) PasteClipboard();
        return;
    case WM_CLEAR:
        if (!FReadOnly && GetSelLength() > 0) ReplaceRange(GetSelStart(), GetSelLength(), {}, TypingFormat());
        return;
    case WM_UNDO:
    case EM_UNDO:
        // A read-only control refuses undo and reports 0.
        if (FReadOnly || FUndoStack.empty()) {
            m.Result = 0;
            return;
        }
        UndoStep(FUndoStack, FRedoStack);
        m.Result = 1;
        return;
    case EM_REDO:
        if (FReadOnly || FRedoStack.empty()) {
            m.Result = 0;
            return;
        }
        UndoStep(FRedoStack, FUndoStack);
        m.Result = 1;
        return;
    case EM_CANUNDO: m.Result = !FUndoStack.empty() && !FReadOnly ? 1 : 0; return;
    case EM_CANREDO: m.Result = !FRedoStack.empty() && !FReadOnly ? 1 : 0; return;
    case EM_EMPTYUNDOBUFFER: ClearUndo(); return;
    case EM_CANPASTE: m.Result = !FReadOnly && ClipboardCanPaste() ? 1 : 0; return;
    // Anchor from WParam, caret from LParam; SetSelection clamps both into the text.
    case EM_SETSEL: SetSelection(static_cast<int>(m.WParam), static_cast<int>(m.LParam)); return;
    // Start in the low word and end shifted into the high word: a selection from 3 to 7 gives 3 |
    // (7 << 16).
    case EM_GETSEL: m.Result = GetSelStart() | ((GetSelStart() + GetSelLength()) << 16); return;
    case EM_SETREADONLY:
        SetReadOnly(m.WParam != 0);
        m.Result = 1;
        return;
    // A null LParam replaces the selection with nothing, which deletes it.
    case EM_REPLACESEL: SetSelText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : ""); return;
    case EM_GETMODIFY: m.Result = FModified ? 1 : 0; return;
    case EM_SETMODIFY: FModified = m.WParam != 0; return;
    case EM_GETRECT:
        if (m.LParam) *reinterpret_cast<TRect*>(m.LParam) = TextArea();
        return;
    case EM_SETRECT:
    // A null rectangle returns to the computed area; EM_SETRECT repaints, EM_SETRECTNP does not.
    case EM_SETRECTNP: SetFormatRect(reinterpret_cast<const TRect*>(m.LParam), m.Msg == EM_SETRECT); return;
    case EM_GETLINECOUNT: m.Result = LineCount(); return;
    case EM_LINEFROMCHAR:
    case EM_EXLINEFROMCHAR:
        // EM_EXLINEFROMCHAR takes the position in LParam, EM_LINEFROMCHAR in WParam; a negative
        // position means the caret's line.
        m.Result = LineFromChar(
            static_cast<int>(static_cast<intptr_t>(m.Msg == EM_EXLINEFROMCHAR ? m.LParam : m.WParam)));
        return;
    case EM_LINEINDEX: m.Result = LineIndex(static_cast<int>(static_cast<intptr_t>(m.WParam))); return;
    case EM_LINELENGTH: {
        int pos = static_cast<int>(static_cast<intptr_t>(m.WParam));
        int line = LineFromChar(pos < 0 ? FCaret : pos);
        // The length of the layout line holding the position, or the caret's line when it is
        // negative.
        m.Result = FLayout->Line(line).Length;
        return;
    }
    case EM_GETFIRSTVISIBLELINE: m.Result = FTopLine; return;
    case EM_LINESCROLL:
        // WParam scrolls by characters, LParam by lines.
        LineScroll(static_cast<int>(static_cast<intptr_t>(m.WParam)), static_cast<int>(m.LParam));
        m.Result = 1;
        return;
    case EM_SCROLLCARET:
        ScrollCaretIntoView();
        UpdateCaret();
        m.Result = 1;
        return;
    case EM_CHARFROMPOS: {
        // LParam points to the client point, as the rich text control takes it.
        if (!m.LParam) return;
        const TPoint* p = reinterpret_cast<const TPoint*>(m.LParam);
        m.Result = CharFromPos(*p);
        return;
    }
    case EM_FORMATRANGE:
        m.Result = FormatRange(reinterpret_cast<TFormatRange*>(m.LParam), m.WParam != 0);
        return;
    case WM_PRINTCLIENT:
        // Paints into the device passed in WParam; a null device paints nothing.
        if (m.WParam) PaintTo(reinterpret_cast<HDC>(m.WParam));
        return;
    case WM_VSCROLL: {
        // A page is one line less than a screenful. The thumb position is the signed high word of
        // WParam; SB_BOTTOM asks for a line far past the end and ClampTopLine cuts it to the last
        // page.
        int page = std::max(VisibleLineCount() - 1, 1);
        int top = FTopLine;
        switch (m.WParamLo()) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: top = static_cast<int16_t>(m.WParamHi()); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = INT_MAX / 2; break;
        default: break;
        }
        FTopLine = ClampTopLine(top);
        UpdateScrollBars();
        UpdateCaret();
        Invalidate();
        return;
    }
    case WM_HSCROLL: {
        // A line is 16 pixels and a page the area width; wrapped text stays at 0, unwrapped text
        // is kept between 0 and the content width less the area width.
        int w = std::max(TextArea().Width(), 1);
        int x = FScrollX;
        switch (m.WParamLo()) {
        case SB_LINEUP: x -= 16; break;
        case SB_LINEDOWN: x += 16; break;
        case SB_PAGEUP: x -= w; break;
        case SB_PAGEDOWN: x += w; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: x = static_cast<int16_t>(m.WParamHi()); break;
        default: break;
        }
        FScrollX = FWordWrap ? 0 : std::clamp(x, 0, std::max(FLayout->EstimatedContentWidth() - w, 0));
        UpdateScrollBars();
        UpdateCaret();
        Invalidate();
        return;
    }
    case WM_MOUSEWHEEL: {
        // The wheel reports 120 per notch and each notch moves 3 lines; a positive delta scrolls
        // up, so 240 scrolls 6 lines up. Deltas below 120 move nothing.
        int delta = static_cast<int16_t>(m.WParamHi());
        LineScroll(0, -delta / 120 * 3);
        m.Result = 1;
        return;
    }
    case CM_FONTCHANGED: {
        // The base class updates the font first; the default format then follows it, reaching
        // existing text only when the text is empty or plain.
        TCustomControl::Dispatch(m);
        TRichCharFormat f = FontFormat();
        ApplyCharFormat(atDefaultText, [f](TRichCharFormat& x) { x = f; });
        return;
    }
    case CM_COLORCHANGED:
        TCustomControl::Dispatch(m);
        Invalidate();
        return;
    default: TCustomControl::Dispatch(m); return;
    }
    // WM_CHAR after the key press handlers: edit the text.
    uint32_t ch = static_cast<uint32_t>(m.WParam);
    TShiftState shift = KeyboardStateToShiftState();
    // Ctrl without Alt only, so Ctrl+Alt combinations reach ordinary typing. The control codes of
    // Ctrl+A, C, V, X, Z and Y select all, copy, paste, cut, undo and redo; Ctrl+Shift+Z also
    // redoes.
    if (shift.Contains(ssCtrl) && !shift.Contains(ssAlt)) {
        switch (ch) {
        case 1: SelectAll(); return;
        case 3: Perform(WM_COPY); return;
        case 22: Perform(WM_PASTE); return;
        case 24: Perform(WM_CUT); return;
        case 26: Perform(shift.Contains(ssShift) ? EM_REDO : EM_UNDO); return;
        case 25: Perform(EM_REDO); return;
        // The character of Ctrl+Backspace is ignored because KeyDown already deleted the word.
        case 8:
        case 127: return;
        default: break;
        }
    }
    if (ch == 8) {
        DeleteBackward(false);
        return;
    }
    if (ch == 13 || ch == 10) {
        // Return inserts a paragraph break only with WantReturns; character 10 always inserts one.
        if (FWantReturns || ch == 10) Typed("\r");
        return;
    }
    if (ch == 9) {
        if (FWantTabs) Typed("\t");
        return;
    }
    // Other control characters are dropped.
    if (ch < 32 || ch == 127) return;
    std::string s;
    // The code point is encoded as UTF-8 and typed like any other text.
    AppendUtf8(s, ch);
    Typed(s);
}

} // namespace qel
