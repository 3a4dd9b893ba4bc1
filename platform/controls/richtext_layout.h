#pragma once
// Lays out a rich text document in lines for one device: the control's screen view and the pages drawn by
// FormatRange share it. Paragraphs are laid out one by one and kept until they change, so an edit in a long
// document re-lays only the paragraphs it touched.
//
// Layout is lazy: a query lays out the paragraphs from the start of the document up to the one it is about
// and no further, so showing the top of a long document after loading it costs a screenful of layout, not
// the whole text. Paragraphs not laid out yet count with an estimate (from their length and the average
// character width of their font) in the Estimated... totals meant for scroll bars; every other query
// answers exactly (LineCount, Height and ContentWidth lay out the whole text).
//
//   TRichLayout layout(doc);
//   layout.SetDevice(96, true);
//   layout.SetWidth(400);
//   layout.Update();                       // lays out what is not yet laid out
//   doc.Insert(pos, "x", format);           // an edit inside paragraph p...
//   layout.Replaced(p, 1, 1);               // ...re-lays that paragraph alone at the next Update
//   layout.Draw(dc, {0, 0}, 0, 0, 480, {}); // draws the lines from y 0 to 480
//
// Widths are measured once per character and font, so laying out never calls the font engine per
// character twice.
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/controls/richtext_document.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"

namespace qel {

// A realised font of a character format at one resolution, with its measured widths.
struct TRichFont {
    HFONT Font = nullptr;
    int Ascent = 0;
    int Descent = 0;
    int SpaceWidth = 1;
    int AverageWidth = 1;          // of a character, for estimates
    std::array<int, 256> Narrow{}; // widths of code points below 256, -1 until measured
    std::unordered_map<char32_t, int> Wide;
};

// Fonts for the character formats of a document at one vertical resolution.
class TRichFontCache {
public:
    TRichFontCache(int dpi, bool antialias);
    ~TRichFontCache();
    TRichFontCache(const TRichFontCache&) = delete;
    TRichFontCache& operator=(const TRichFontCache&) = delete;
    int Dpi() const { return FDpi; }
    TRichFont& Get(const TRichCharFormat& format);
    int Width(TRichFont& font, char32_t c);

private:
    struct Key {
        std::string Name;
        int Size;
        bool Bold, Italic, Underline, StrikeOut;
        int Charset, Pitch;
        bool operator<(const Key& o) const;
    };
    int FDpi;
    bool FAntialias;
    HDC FDC = nullptr;
    HGDIOBJ FOldFont = nullptr;
    HFONT FSelected = nullptr;
    std::map<Key, std::unique_ptr<TRichFont>> FFonts;
    TRichCharFormat FLastFormat;
    TRichFont* FLastFont = nullptr;
};

// One visual line of a paragraph.
struct TRichLine {
    int Start = 0;  // first character, offset in the paragraph
    int Length = 0; // characters, without the break that ends the paragraph
    int Top = 0;    // relative to the paragraph's top
    int Height = 0;
    int Ascent = 0;
    int Left = 0;  // where the first character starts, alignment and indents applied
    int Width = 0; // of the characters, trailing spaces included
    // A justified line spreads Extra pixels over its Spaces stretchable spaces (those after the last tab
    // and before the last visible character), one pixel more for each of the first Extra % Spaces.
    int Spaces = 0;
    int Extra = 0;
};

class TRichLayout {
public:
    explicit TRichLayout(const TRichDocument& document);
    ~TRichLayout();

    // Resolution (pixels per inch, both directions) and whether text is drawn smoothed.
    void SetDevice(int dpi, bool antialias);
    int Dpi() const { return FDpi; }
    // The width lines wrap at; 0 or less: no wrapping.
    void SetWidth(int width);
    int GetWidth() const { return FWidth; }
    void SetWordWrap(bool wrap);
    // Default paragraph format of an empty document (its alignment is used for empty text).
    // Everything is laid out again (after a load).
    void Reset();
    // `oldCount` paragraphs from `first` were replaced by `newCount` new ones.
    void Replaced(int first, int oldCount, int newCount);
    // The paragraphs were changed in place (formatting).
    void Invalidate(int first, int count);
    // Lays out what is not laid out yet and brings the indexes up to date.
    void Update();
    // Lays out the paragraphs that start within the first `chars` characters (a short document whole, so
    // that its scroll bars are exact from the start).
    void LayOutAhead(int chars);

    // Queries; each lays out what it needs first.
    int LineCount();
    int Height();
    int ContentWidth(); // widest line with its indents
    // The same totals with the paragraphs not laid out yet estimated; exact once everything is laid out.
    int EstimatedLineCount();
    int EstimatedHeight();
    int EstimatedContentWidth();
    // True when the text reaches down to `y` (lays out no further than that).
    bool ReachesY(int y);
    // True when line `line` exists (lays out no further than that line).
    bool HasLine(int line);
    // Paragraphs laid out from the start without a gap: [0, LaidOutPrefix()).
    int LaidOutPrefix() const { return FIndexesValid ? FPrefix : 0; }
    int ParagraphOfLine(int line);
    int ParagraphStart(int paragraph); // character position
    int ParagraphTop(int paragraph);   // pixels
    int ParagraphFirstLine(int paragraph);
    int ParagraphLength(int paragraph);
    int ParagraphOfChar(int pos);
    const TRichLine& Line(int line);
    int LineTop(int line);
    int LineStart(int line); // character position
    int LineFromChar(int pos);
    int LineAtY(int y);
    // Document position of the point (x, y) in layout coordinates.
    int CharFromPoint(int x, int y);
    // Layout coordinates of the caret at `pos`: left edge, top and height of its line.
    TRect CaretRect(int pos);
    // The x offset of every character boundary of a line (Length + 1 values, absolute in layout).
    std::vector<int> LinePositions(int line);

    struct TDrawOptions {
        int SelStart = 0;
        int SelEnd = 0; // empty: no selection drawn
        TColor HighlightColor = clHighlight;
        TColor HighlightTextColor = clHighlightText;
        bool FillBackground = false;
        COLORREF Background = 0;
        // Scale from layout pixels to the DC's pixels (FormatRange on a device of another resolution).
        int ScaleNum = 1;
        int ScaleDen = 1;
        // Characters before this position are not drawn (a page starting inside a line).
        int FirstChar = 0;
        int LastChar = INT32_MAX; // and from this one on
    };
    // Draws the lines [firstLine, lastLine) with line `firstLine` at `origin` (DC coordinates).
    void DrawLines(HDC dc, TPoint origin, int firstLine, int lastLine, const TDrawOptions& options);

    TRichFontCache& Fonts() { return *FFonts; }
    // How many paragraphs were laid out so far (what an edit costs).
    int64_t ParagraphsLaidOut() const { return FLaidOut; }

private:
    struct TPara {
        bool Valid = false;
        int Length = -1; // characters; -1 until counted
        int Height = 0;
        int Width = 0;
        std::vector<TRichLine> Lines;
        // Estimate while not laid out, and the wrapping width it was made for.
        int EstimateFor = -1;
        int EstLines = 1;
        int EstHeight = 0;
        int EstWidth = 0;
    };
    void LayoutParagraph(int index, TPara& para);
    void Estimate(int index, TPara& para);
    // Brings the indexes up to date (paragraph starts exact, tops and first lines exact up to the laid-out
    // prefix, estimated after it) without laying anything out.
    void Sync();
    // Recomputes the indexes from paragraph `from` (whose own entries are right) to the end; returns the
    // first paragraph from `from` on that is not laid out.
    int IndexFrom(int from);
    // Lays out the paragraphs from the prefix's end for as long as `need(i)` holds of paragraph i (whose
    // index entries are exact when asked), then brings the indexes up to date.
    template <typename Need>
    void Extend(Need&& need);
    void ExtendAll();
    void ExtendThroughParagraph(int paragraph);
    void ExtendThroughLine(int line);
    void ExtendThroughY(int y);
    // Runs `fn(char, format, x, width)` over the characters of a line, with positions.
    template <typename Fn>
    void WalkLine(int paragraph, const TRichLine& line, Fn&& fn);
    int BulletWidth(const TRichParagraph& p);
    int PointsToPixels(int points) const;

    const TRichDocument& FDoc;
    std::unique_ptr<TRichFontCache> FFonts;
    int FDpi = 96;
    bool FAntialias = true;
    int FWidth = 0;
    bool FWordWrap = true;
    std::vector<TPara> FParas;
    bool FIndexesValid = false;
    std::vector<int> FStart;     // character start of each paragraph, one more at the end
    std::vector<int> FTop;       // top of each paragraph, one more at the end
    std::vector<int> FFirstLine; // first line of each paragraph, one more at the end
    int FPrefix = 0;             // paragraphs [0, FPrefix) are laid out
    int FPrefixWidth = 0;        // widest of them
    int FContentWidth = 0;       // widest paragraph, estimates included
    int64_t FLaidOut = 0;
};

} // namespace qel
