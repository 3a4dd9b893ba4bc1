/*
 * Turns the paragraphs of a rich text document into measured lines for one resolution.
 * TRichFontCache realises one GDI font per distinct font key and remembers each character's width
 * per font, so every measurement after the first is a lookup. TRichLayout lays out paragraphs on
 * demand and keeps three prefix-sum indexes (character start, pixel top, first line) with one
 * extra end entry. Entries are exact for the laid-out prefix and rest on per-paragraph estimates
 * after it. Every query first calls Sync or one of the Extend variants, which lays out only as far
 * as that query needs. WalkLine replays a line's measurement for LinePositions and DrawLines, so
 * caret, hit-testing and drawing share one set of positions.
 */
#include "platform/controls/richtext_layout.h"

#include <algorithm>
#include <climits>

#include "platform/graphics/color.h"

namespace qel {

namespace {

// Ends a line inside a paragraph without ending the paragraph; the layout marks such a line as
// forced.
constexpr char32_t kSoftBreak = 0x0B;
constexpr char32_t kBullet = 0x2022;

// Decodes valid UTF-8 (the document keeps its runs valid).
template <typename Fn>
void ForEachCodePoint(std::string_view s, Fn&& fn) {
    // Each decoded code point counts as one character of the paragraph, so offsets in the layout
    // are code point counts, not byte counts.
    for (size_t i = 0; i < s.size();) {
        uint32_t cp = 0;
        size_t n = Utf8SequenceAt(s, i, cp);
        // An undecodable byte becomes U+FFFD and consumes exactly one byte, so decoding always
        // advances.
        if (n == 0) {
            cp = 0xFFFD;
            n = 1;
        }
        fn(static_cast<char32_t>(cp));
        i += n;
    }
}

// Computes v * num / den, rounded half away from zero, with a 64-bit product so large inputs don't
// overflow. Example: 11 points at 96 dpi is 1056 / 72 = 14.67, and (1056 + 36) / 72 gives 15; for
// -11 the result is -15. A zero denominator returns v unchanged.
int MulDivRound(int v, int num, int den) {
    if (den == 0) return v;
    int64_t r = int64_t(v) * num;
    return static_cast<int>(r >= 0 ? (r + den / 2) / den : (r - den / 2) / den);
}

} // namespace

// ---- TRichFontCache ----------------------------------------------------------------------------------

bool TRichFontCache::Key::operator<(const Key& o) const {
    // Orders keys over every field that shapes the realised font; formats that differ only in
    // other fields, such as Color, share one font.
    return std::tie(Name, Size, Bold, Italic, Underline, StrikeOut, Charset, Pitch) <
           std::tie(o.Name, o.Size, o.Bold, o.Italic, o.Underline, o.StrikeOut, o.Charset, o.Pitch);
}

// A non-positive dpi falls back to 96. The memory DC is used only for selecting fonts and
// measuring, never for drawing.
TRichFontCache::TRichFontCache(int dpi, bool antialias) : FDpi(dpi > 0 ? dpi : 96), FAntialias(antialias) {
    FDC = CreateCompatibleDC(nullptr);
}

// The DC's original font is put back before the DC is deleted, so none of the cached fonts is
// still selected when it is deleted below.
TRichFontCache::~TRichFontCache() {
    if (FDC) {
        if (FOldFont) SelectObject(FDC, FOldFont);
        DeleteDC(FDC);
    }
    for (auto& [key, font] : FFonts)
        if (font->Font) DeleteObject(font->Font);
}

TRichFont& TRichFontCache::Get(const TRichCharFormat& f) {
    // Runs in a row mostly share a format: the last one found is checked first.
    if (FLastFont && FLastFormat == f) return *FLastFont;
    // A cache miss builds the key from the format; a hit on the map reuses the realised font and
    // its width tables.
    Key key{f.Name, f.Size, f.Bold, f.Italic, f.Underline, f.StrikeOut, f.Charset, f.Pitch};
    auto it = FFonts.find(key);
    if (it == FFonts.end()) {
        auto font = std::make_unique<TRichFont>();
        LOGFONT lf;
        // The size is clamped before conversion, and a negative lfHeight asks GDI for the
        // character height. Example: 11 points at 96 dpi gives -15. The value is at least 1 pixel
        // in magnitude.
        int size = std::clamp(f.Size, RichMinFontSize, RichMaxFontSize);
        lf.lfHeight = -std::max(MulDivRound(size, FDpi, 72), 1);
        lf.lfWeight = f.Bold ? FW_BOLD : FW_NORMAL;
        lf.lfItalic = f.Italic;
        lf.lfUnderline = f.Underline;
        lf.lfStrikeOut = f.StrikeOut;
        lf.lfQuality = FAntialias ? DEFAULT_QUALITY : NONANTIALIASED_QUALITY;
        // Pitch 1 asks for fixed pitch and 2 for variable; any other value leaves the choice to
        // GDI.
        lf.lfPitchAndFamily = static_cast<BYTE>(f.Pitch == 1   ? FIXED_PITCH
                                                : f.Pitch == 2 ? VARIABLE_PITCH
                                                               : 0);
        SetLogFontFaceName(lf, f.Name);
        font->Font = CreateFontIndirect(&lf);
        // -1 marks each narrow width as not yet measured; 0 is a real width.
        font->Narrow.fill(-1);
        // Selecting the new font is needed to read its metrics. The first selection ever made
        // records the DC's original font for the destructor, and FSelected lets Width skip
        // reselecting.
        HGDIOBJ old = SelectObject(FDC, font->Font);
        if (!FOldFont) FOldFont = old;
        FSelected = font->Font;
        TEXTMETRIC tm{};
        GetTextMetrics(FDC, &tm);
        // Ascent is kept at least 1 so that a line of this font never has zero height.
        font->Ascent = std::max<int>(tm.tmAscent, 1);
        font->Descent = std::max<int>(tm.tmDescent, 0);
        it = FFonts.emplace(std::move(key), std::move(font)).first;
        // The space width goes through Width so it is also cached in Narrow; it is at least 1
        // because it feeds selection painting and bullet widths.
        it->second->SpaceWidth = std::max(Width(*it->second, U' '), 1);
        it->second->AverageWidth = std::max<int>(tm.tmAveCharWidth, 1);
    }
    // Remembering the last format lets the next Get for the same format skip building a key and
    // searching the map.
    FLastFormat = f;
    FLastFont = it->second.get();
    return *it->second;
}

// Widths of code points below 256 live in a flat array and others in a hash map, so each character
// is measured once per font.
int TRichFontCache::Width(TRichFont& font, char32_t c) {
    if (c < 256) {
        int w = font.Narrow[c];
        if (w >= 0) return w;
    } else {
        auto it = font.Wide.find(c);
        if (it != font.Wide.end()) return it->second;
    }
    // The DC holds at most one font; it is reselected only when a different font was measured
    // last.
    if (FSelected != font.Font) {
        HGDIOBJ old = SelectObject(FDC, font.Font);
        if (!FOldFont) FOldFont = old;
        FSelected = font.Font;
    }
    int w = 0;
    // w starts at 0, so a measurement that returns nothing counts as zero width, and negatives are
    // clamped to 0 before caching.
    GetCharWidth32(FDC, c, c, &w);
    w = std::max(w, 0);
    if (c < 256)
        font.Narrow[c] = w;
    else
        font.Wide.emplace(c, w);
    return w;
}

// ---- TRichLayout -------------------------------------------------------------------------------------

TRichLayout::TRichLayout(const TRichDocument& document)
    : FDoc(document), FFonts(std::make_unique<TRichFontCache>(96, true)) {}

TRichLayout::~TRichLayout() = default;

// Widths depend on resolution, so a change builds a fresh font cache and Reset discards every
// layout. An unchanged device returns early and keeps all layouts.
void TRichLayout::SetDevice(int dpi, bool antialias) {
    dpi = dpi > 0 ? dpi : 96;
    if (dpi == FDpi && antialias == FAntialias) return;
    FDpi = dpi;
    FAntialias = antialias;
    FFonts = std::make_unique<TRichFontCache>(dpi, antialias);
    Reset();
}

// Every paragraph must wrap again, but Lines, lengths and estimates stay; Estimate notices the new
// width by itself through EstimateFor.
void TRichLayout::SetWidth(int width) {
    if (width == FWidth) return;
    FWidth = width;
    for (TPara& p : FParas) p.Valid = false;
    FIndexesValid = false;
}

void TRichLayout::SetWordWrap(bool wrap) {
    if (wrap == FWordWrap) return;
    FWordWrap = wrap;
    for (TPara& p : FParas) p.Valid = false;
    FIndexesValid = false;
}

// One fresh entry per document paragraph, each with Length -1, so IndexFrom recounts every length.
void TRichLayout::Reset() {
    FParas.assign(static_cast<size_t>(FDoc.ParagraphCount()), TPara{});
    FIndexesValid = false;
}

// Only the replaced range gets fresh entries; the others keep their layouts. Example: with 10
// paragraphs, Replaced(3, 1, 2) drops entry 3 and inserts two new ones, leaving 11. Out-of-range
// arguments are clamped to the current entries.
void TRichLayout::Replaced(int first, int oldCount, int newCount) {
    int n = static_cast<int>(FParas.size());
    first = std::clamp(first, 0, n);
    oldCount = std::clamp(oldCount, 0, n - first);
    FParas.erase(FParas.begin() + first, FParas.begin() + first + oldCount);
    FParas.insert(FParas.begin() + first, static_cast<size_t>(std::max(newCount, 0)), TPara{});
    FIndexesValid = false;
    // A caller that lost count gets a full layout rather than a wrong one.
    if (static_cast<int>(FParas.size()) != FDoc.ParagraphCount()) Reset();
}

// The range is clipped to the existing entries. Length is kept, so this suits only changes that
// leave each paragraph's character count alone.
void TRichLayout::Invalidate(int first, int count) {
    int n = static_cast<int>(FParas.size());
    for (int i = std::max(first, 0); i < std::min(first + count, n); ++i)
        FParas[static_cast<size_t>(i)].Valid = false;
    FIndexesValid = false;
}

// Example: 36 points at 96 dpi is 48 pixels.
int TRichLayout::PointsToPixels(int points) const {
    return MulDivRound(points, FDpi, 72);
}

// The bullet is measured in the first run's format, or the mark format of an empty paragraph, with
// two spaces of that font after it.
int TRichLayout::BulletWidth(const TRichParagraph& p) {
    const TRichCharFormat& f = p.Runs.empty() ? p.MarkFormat : p.Runs.front().Format;
    TRichFont& font = FFonts->Get(f);
    return FFonts->Width(font, kBullet) + 2 * font.SpaceWidth;
}

// Lays out greedily, one line at a time. Each character is paired with its run's font, then filled
// into lines until the next character would cross the right edge. Each line then gets height,
// alignment and justification.
void TRichLayout::LayoutParagraph(int index, TPara& para) {
    ++FLaidOut;
    const TRichParagraph& p = FDoc.Paragraph(index);
    struct Ch {
        char32_t C;
        TRichFont* Font;
    };
    std::vector<Ch> chars;
    for (const TRichRun& run : p.Runs) {
        TRichFont* font = &FFonts->Get(run.Format);
        ForEachCodePoint(run.Text, [&](char32_t c) { chars.push_back({c, font}); });
    }
    TRichFont& markFont = FFonts->Get(p.MarkFormat);
    const int n = static_cast<int>(chars.size());
    // The first line starts at FirstIndent; later lines add LeftIndent to it. Negative results are
    // treated as 0.
    const int firstX = std::max(PointsToPixels(p.Format.FirstIndent), 0);
    const int restX = std::max(PointsToPixels(p.Format.FirstIndent + p.Format.LeftIndent), 0);
    const int rightIndent = std::max(PointsToPixels(p.Format.RightIndent), 0);
    int textFirstX = firstX;
    // A bulleted first line starts after the bullet, or at the later lines' indent if that is
    // further right. Example: restX 24 and bullet 20 at firstX 0 give 24.
    if (p.Format.Numbering == nsBullet) textFirstX = std::max(restX, firstX + BulletWidth(p));
    const bool wrap = FWordWrap && FWidth > 0;
    // Without wrapping the right edge is unreachable, so each line runs to a soft break or the
    // paragraph's end.
    const int right = wrap ? std::max(FWidth - rightIndent, 1) : INT_MAX;
    // Tab stops fall every half inch, measured from x 0 of the layout: 48 pixels at 96 dpi.
    const int tabWidth = std::max(FDpi / 2, 1);

    para.Lines.clear();
    para.Length = n;
    para.Width = 0;
    int y = 0;
    int i = 0;
    // The do-while gives an empty paragraph exactly one empty line.
    do {
        TRichLine line;
        line.Start = i;
        const int indent = para.Lines.empty() ? textFirstX : restX;
        int x = indent;
        int lastBreak = -1; // index after the last space of the line
        int xAtBreak = 0;
        int end = i;
        bool forced = false;
        while (end < n) {
            const Ch& ch = chars[static_cast<size_t>(end)];
            // The soft break belongs to the line it ends and adds no width.
            if (ch.C == kSoftBreak) {
                ++end;
                forced = true;
                break;
            }
            // A tab reaches the next stop after x. Example: at x 50 with stops every 48, the tab
            // is (1 + 1) * 48 - 50 = 46 pixels wide.
            int w = ch.C == U'\t' ? ((x - 0) / tabWidth + 1) * tabWidth - x : FFonts->Width(*ch.Font, ch.C);
            // Spaces may run past the right edge; anything else wraps (a line takes at least one
            // character).
            if (x + w > right && ch.C != U' ' && end > i) {
                // The line goes back to just after its last space or tab. Without one, it breaks
                // before the overflowing character, so a word wider than the line is split.
                if (lastBreak > i) {
                    end = lastBreak;
                    x = xAtBreak;
                }
                break;
            }
            x += w;
            ++end;
            // A space or tab is a break opportunity; the line may end right after it.
            if (ch.C == U' ' || ch.C == U'\t') {
                lastBreak = end;
                xAtBreak = x;
            }
        }
        line.Length = end - i;
        int ascent = 0, descent = 0;
        // The line is as tall as its tallest font above and below the baseline.
        for (int k = i; k < end; ++k) {
            const TRichFont* f = chars[static_cast<size_t>(k)].Font;
            ascent = std::max(ascent, f->Ascent);
            descent = std::max(descent, f->Descent);
        }
        // A line holding no character, or only a soft break, takes its height from that
        // character's font, from the previous one, or from the paragraph mark's format.
        if (line.Length == 0 || (forced && line.Length == 1)) {
            const TRichFont& f = end > i ? *chars[static_cast<size_t>(i)].Font
                                         : (i > 0 ? *chars[static_cast<size_t>(i - 1)].Font : markFont);
            ascent = std::max(ascent, f.Ascent);
            descent = std::max(descent, f.Descent);
        }
        line.Ascent = ascent;
        line.Height = std::max(ascent + descent, 1);
        line.Top = y;
        // Width is measured from the indent and includes trailing spaces.
        line.Width = x - indent;
        // Alignment places the characters without the trailing spaces.
        int visible = line.Width;
        // Trailing spaces are subtracted, and a trailing soft break is passed over; it added
        // nothing. A trailing tab stops the scan and stays counted.
        for (int k = end - 1; k >= i; --k) {
            char32_t c = chars[static_cast<size_t>(k)].C;
            if (c != U' ' && c != kSoftBreak) break;
            if (c == U' ') visible -= FFonts->Width(*chars[static_cast<size_t>(k)].Font, c);
        }
        line.Left = indent;
        // Alignment works only when wrapping, since otherwise right is INT_MAX. Example: right
        // 400, indent 10, visible 290 give room 100; centred Left is 60, right-aligned Left is
        // 110.
        const int room = right - indent - visible;
        if (wrap && room > 0 && (p.Format.Alignment == taCenter || p.Format.Alignment == taRightJustify)) {
            line.Left = indent + (p.Format.Alignment == taCenter ? room / 2 : room);
        } else if (wrap && room > 0 && p.Format.Alignment == taJustify && !forced && end < n) {
            // A line the text wrapped at reaches the right margin; the paragraph's last line and a line
            // ended by a line break stay as they are. Tab positions keep their places: only the spaces
            // after the last tab stretch.
            int last = end - 1;
            while (last >= i && chars[static_cast<size_t>(last)].C == U' ') --last;
            // Counts spaces strictly before the last visible character, starting over at each tab;
            // WalkLine picks out the same spaces.
            int spaces = 0;
            for (int k = i; k < last; ++k) {
                const char32_t c = chars[static_cast<size_t>(k)].C;
                if (c == U'\t') spaces = 0;
                if (c == U' ') ++spaces;
            }
            if (spaces > 0) {
                line.Spaces = spaces;
                // All the room is handed to the spaces, and the paragraph width counts the line as
                // filled to the right edge.
                line.Extra = room;
                visible += room;
            }
        }
        // The paragraph's width runs from x 0 to the end of its widest line plus the right indent;
        // this becomes ContentWidth.
        para.Width = std::max(para.Width, line.Left + visible + rightIndent);
        para.Lines.push_back(line);
        y += line.Height;
        i = end;
        // A soft break at the very end still opens an empty last line.
        if (i == n && forced) {
            TRichLine last;
            last.Start = n;
            last.Top = y;
            last.Ascent = line.Ascent;
            last.Height = line.Height;
            // The empty line after a trailing soft break has Length 0 and starts at the later
            // lines' indent.
            last.Left = restX;
            para.Lines.push_back(last);
            y += last.Height;
        }
    } while (i < n);
    para.Height = y;
    para.Valid = true;
}

// Estimates from the first font's average width with no layout. Example: 200 characters at average
// width 7 are 1400 pixels; on a 400-pixel line without indents that is 4 lines of that font's
// height. The result is cached per wrap width.
void TRichLayout::Estimate(int index, TPara& para) {
    const int key = FWordWrap && FWidth > 0 ? FWidth : 0;
    if (para.EstimateFor == key) return;
    const TRichParagraph& p = FDoc.Paragraph(index);
    TRichFont& font = FFonts->Get(p.Runs.empty() ? p.MarkFormat : p.Runs.front().Format);
    // para.Length must already be counted; IndexFrom sets it before calling here.
    const int64_t textWidth = int64_t(std::max(para.Length, 0)) * std::max(font.AverageWidth, 1);
    int64_t lines = 1;
    if (key > 0) {
        const int indents = std::max(PointsToPixels(p.Format.FirstIndent + p.Format.LeftIndent), 0) +
                            std::max(PointsToPixels(p.Format.RightIndent), 0);
        // The usable width is at least one average character, so heavy indents can't cause
        // division by zero or huge line counts; lines are capped at 65536.
        const int64_t room = std::max(key - indents, std::max(font.AverageWidth, 1));
        lines = std::clamp<int64_t>((textWidth + room - 1) / room, 1, 1 << 16);
    }
    para.EstLines = static_cast<int>(lines);
    para.EstHeight = static_cast<int>(lines) * std::max(font.Ascent + font.Descent, 1);
    para.EstWidth = static_cast<int>(
        std::min<int64_t>(key > 0 ? std::min<int64_t>(textWidth, key) : textWidth, INT_MAX / 4));
    para.EstimateFor = key;
}

// Rebuilds the prefix sums from `from` to the end: starts from lengths plus one for each paragraph
// break, tops and line counts from layouts or estimates. Example: lengths 5, 0, 12 give starts 0,
// 6, 7, 20.
int TRichLayout::IndexFrom(int from) {
    const int n = static_cast<int>(FParas.size());
    int firstInvalid = n;
    int width = FPrefixWidth;
    for (int i = from; i < n; ++i) {
        TPara& p = FParas[static_cast<size_t>(i)];
        if (p.Length < 0) p.Length = FDoc.Paragraph(i).Length();
        int height, lines, w;
        if (p.Valid) {
            height = p.Height;
            lines = static_cast<int>(p.Lines.size());
            w = p.Width;
            // Valid paragraphs that directly follow `from` before any invalid one join the
            // laid-out prefix, so their width counts as exact.
            if (firstInvalid == n) FPrefixWidth = std::max(FPrefixWidth, w);
        } else {
            if (firstInvalid == n) firstInvalid = i;
            Estimate(i, p);
            height = p.EstHeight;
            lines = p.EstLines;
            w = p.EstWidth;
        }
        const size_t k = static_cast<size_t>(i);
        FStart[k + 1] = FStart[k] + p.Length + 1;
        FTop[k + 1] = FTop[k] + height;
        FFirstLine[k + 1] = FFirstLine[k] + lines;
        width = std::max(width, w);
    }
    // The content width includes estimated widths of paragraphs not laid out yet.
    FContentWidth = std::max(width, FPrefixWidth);
    return firstInvalid;
}

void TRichLayout::Sync() {
    // A changed paragraph count that nobody reported leads to a full Reset, not indexes over the
    // wrong paragraphs.
    if (static_cast<int>(FParas.size()) != FDoc.ParagraphCount()) Reset();
    if (FIndexesValid) return;
    const size_t n = FParas.size();
    FStart.assign(n + 1, 0);
    FTop.assign(n + 1, 0);
    FFirstLine.assign(n + 1, 0);
    FPrefixWidth = 0;
    // A full rebuild from paragraph 0; it lays nothing out, so FPrefix ends at the first paragraph
    // that is not valid.
    FPrefix = IndexFrom(0);
    FIndexesValid = true;
}

// Each step first tests need(i) against entries made exact by laying out everything before i, then
// lays out paragraph i. IndexFrom then re-estimates the rest and moves FPrefix past any valid
// paragraphs that follow.
template <typename Need>
void TRichLayout::Extend(Need&& need) {
    Sync();
    const int n = static_cast<int>(FParas.size());
    int i = FPrefix;
    // When the first paragraph after the prefix isn't needed, nothing is laid out and the indexes
    // Sync built stay as they are.
    if (i >= n || !need(i)) return;
    // The entries of paragraph i are exact: everything before it is laid out.
    while (i < n && need(i)) {
        TPara& p = FParas[static_cast<size_t>(i)];
        if (!p.Valid) LayoutParagraph(i, p);
        const size_t k = static_cast<size_t>(i);
        FStart[k + 1] = FStart[k] + p.Length + 1;
        FTop[k + 1] = FTop[k] + p.Height;
        FFirstLine[k + 1] = FFirstLine[k] + static_cast<int>(p.Lines.size());
        FPrefixWidth = std::max(FPrefixWidth, p.Width);
        ++i;
    }
    FPrefix = IndexFrom(i);
}

void TRichLayout::ExtendAll() {
    Extend([](int) { return true; });
}

void TRichLayout::ExtendThroughParagraph(int paragraph) {
    Extend([paragraph](int i) { return i <= paragraph; });
}

// Lays out every paragraph whose first line is at or before `line`, which includes the paragraph
// containing it.
void TRichLayout::ExtendThroughLine(int line) {
    Extend([this, line](int i) { return FFirstLine[static_cast<size_t>(i)] <= line; });
}

// Lays out every paragraph whose top is at or above `y`, which includes the paragraph under it.
void TRichLayout::ExtendThroughY(int y) {
    Extend([this, y](int i) { return FTop[static_cast<size_t>(i)] <= y; });
}

void TRichLayout::Update() {
    ExtendAll();
}

// Lays out the paragraphs that start before character `chars`; starts are exact even beyond the
// prefix.
void TRichLayout::LayOutAhead(int chars) {
    Extend([this, chars](int i) { return FStart[static_cast<size_t>(i)] < chars; });
}

int TRichLayout::LineCount() {
    ExtendAll();
    return FFirstLine.back();
}

int TRichLayout::Height() {
    ExtendAll();
    return FTop.back();
}

int TRichLayout::ContentWidth() {
    ExtendAll();
    return FContentWidth;
}

// These three only Sync, so they mix exact values for the prefix with estimates after it and lay
// out nothing.
int TRichLayout::EstimatedLineCount() {
    Sync();
    return FFirstLine.back();
}

int TRichLayout::EstimatedHeight() {
    Sync();
    return FTop.back();
}

int TRichLayout::EstimatedContentWidth() {
    Sync();
    return FContentWidth;
}

bool TRichLayout::ReachesY(int y) {
    ExtendThroughY(y);
    // If paragraphs remain beyond the prefix, the Extend stopped at one whose exact top is already
    // below y, so the text reaches y.
    return FPrefix < static_cast<int>(FParas.size()) || FTop.back() >= y;
}

bool TRichLayout::HasLine(int line) {
    if (line < 0) return false;
    ExtendThroughLine(line);
    // As with ReachesY, a remaining paragraph starts after `line`, so the line exists.
    return FPrefix < static_cast<int>(FParas.size()) || line < FFirstLine.back();
}

int TRichLayout::ParagraphOfLine(int line) {
    ExtendThroughLine(line);
    // Once everything is laid out, a line past the end maps to the last paragraph.
    if (FPrefix >= static_cast<int>(FParas.size()))
        line = std::clamp(line, 0, std::max(FFirstLine.back() - 1, 0));
    line = std::max(line, 0);
    auto it = std::upper_bound(FFirstLine.begin(), FFirstLine.end() - 1, line);
    return std::max(static_cast<int>(it - FFirstLine.begin()) - 1, 0);
}

int TRichLayout::ParagraphStart(int paragraph) {
    Sync();
    // Starts are exact without layout; passing the paragraph count returns the end entry, past the
    // last paragraph break.
    return FStart[static_cast<size_t>(std::clamp(paragraph, 0, static_cast<int>(FParas.size())))];
}

int TRichLayout::ParagraphTop(int paragraph) {
    paragraph = std::clamp(paragraph, 0, FDoc.ParagraphCount());
    // Laying out paragraphs before `paragraph` makes its own top entry exact. Example:
    // ParagraphTop(5) lays out paragraphs 0 to 4.
    ExtendThroughParagraph(paragraph - 1);
    return FTop[static_cast<size_t>(paragraph)];
}

int TRichLayout::ParagraphFirstLine(int paragraph) {
    paragraph = std::clamp(paragraph, 0, FDoc.ParagraphCount());
    ExtendThroughParagraph(paragraph - 1);
    return FFirstLine[static_cast<size_t>(paragraph)];
}

int TRichLayout::ParagraphLength(int paragraph) {
    Sync();
    return FParas[static_cast<size_t>(std::clamp(paragraph, 0, static_cast<int>(FParas.size()) - 1))].Length;
}

int TRichLayout::ParagraphOfChar(int pos) {
    Sync();
    // A paragraph's break position belongs to that paragraph. Example: starts 0, 6, 7 put position
    // 5 in paragraph 0 and 6 in paragraph 1.
    auto it = std::upper_bound(FStart.begin(), FStart.end() - 1, std::max(pos, 0));
    return std::clamp(static_cast<int>(it - FStart.begin()) - 1, 0, static_cast<int>(FParas.size()) - 1);
}

const TRichLine& TRichLayout::Line(int line) {
    int p = ParagraphOfLine(line);
    const TPara& para = FParas[static_cast<size_t>(p)];
    // A line number past the paragraph's lines is clamped to its last line.
    int k = std::clamp(line - FFirstLine[static_cast<size_t>(p)], 0, static_cast<int>(para.Lines.size()) - 1);
    return para.Lines[static_cast<size_t>(k)];
}

int TRichLayout::LineTop(int line) {
    int p = ParagraphOfLine(line);
    return FTop[static_cast<size_t>(p)] + Line(line).Top;
}

int TRichLayout::LineStart(int line) {
    int p = ParagraphOfLine(line);
    return FStart[static_cast<size_t>(p)] + Line(line).Start;
}

// The position is mapped to the last line whose Start is at or before it. A position equal to a
// wrapped line's end is therefore the next line's start. The paragraph break belongs to the last
// line.
int TRichLayout::LineFromChar(int pos) {
    int p = ParagraphOfChar(pos);
    ExtendThroughParagraph(p);
    const TPara& para = FParas[static_cast<size_t>(p)];
    int offset = std::clamp(pos - FStart[static_cast<size_t>(p)], 0, para.Length);
    int k = 0;
    for (size_t j = 1; j < para.Lines.size(); ++j)
        if (para.Lines[j].Start <= offset) k = static_cast<int>(j);
    return FFirstLine[static_cast<size_t>(p)] + k;
}

int TRichLayout::LineAtY(int y) {
    if (y <= 0) return 0;
    ExtendThroughY(y);
    auto it = std::upper_bound(FTop.begin(), FTop.end() - 1, y);
    int p = std::clamp(static_cast<int>(it - FTop.begin()) - 1, 0, static_cast<int>(FParas.size()) - 1);
    const TPara& para = FParas[static_cast<size_t>(p)];
    int rel = y - FTop[static_cast<size_t>(p)];
    int k = 0;
    for (size_t j = 0; j < para.Lines.size(); ++j)
        if (para.Lines[j].Top <= rel) k = static_cast<int>(j);
    return FFirstLine[static_cast<size_t>(p)] + k;
}

// Replays the layout's measurement of one line and reports each character's drawn x and width,
// with alignment shift and justification stretch applied.
template <typename Fn>
void TRichLayout::WalkLine(int paragraph, const TRichLine& line, Fn&& fn) {
    const TRichParagraph& p = FDoc.Paragraph(paragraph);
    const int tabWidth = std::max(FDpi / 2, 1);
    // The line was measured from its indent; alignment shifted it to Left.
    int indent = line.Left;
    // Tabs must be measured from the unaligned x used by LayoutParagraph, so for centred or
    // right-aligned lines the indent is recomputed; shift then moves each character to Left.
    if (p.Format.Alignment != taLeftJustify && FWordWrap && FWidth > 0) {
        const int firstX = std::max(PointsToPixels(p.Format.FirstIndent), 0);
        const int restX = std::max(PointsToPixels(p.Format.FirstIndent + p.Format.LeftIndent), 0);
        indent = line.Start == 0
                     ? (p.Format.Numbering == nsBullet ? std::max(restX, firstX + BulletWidth(p)) : firstX)
                     : restX;
    }
    const int shift = line.Left - indent;
    int x = indent;
    int k = 0;
    const int end = line.Start + line.Length;
    // Justification: the stretchable spaces are those after the last tab, up to the last visible character.
    int stretchFrom = line.Start, stretchTo = line.Start, spaceIndex = 0, added = 0;
    if (line.Spaces > 0) {
        int at = 0;
        // A first pass over the line finds the stretch range: after the last tab up to the last
        // visible character, as LayoutParagraph counted.
        for (const TRichRun& run : p.Runs) {
            if (at >= end) break;
            ForEachCodePoint(run.Text, [&](char32_t c) {
                if (at >= line.Start && at < end) {
                    if (c == U'\t') stretchFrom = at + 1;
                    if (c != U' ' && c != kSoftBreak) stretchTo = at;
                }
                ++at;
            });
        }
    }
    for (const TRichRun& run : p.Runs) {
        if (k >= end) break;
        int runLen = Utf8Length(run.Text);
        // Runs that end before the line are skipped by counting their characters, without
        // measuring.
        if (k + runLen <= line.Start) {
            k += runLen;
            continue;
        }
        TRichFont& font = FFonts->Get(run.Format);
        bool stop = false;
        ForEachCodePoint(run.Text, [&](char32_t c) {
            if (stop) return;
            if (k >= end) {
                stop = true;
                return;
            }
            if (k >= line.Start) {
                int w = c == U'\t'        ? (x / tabWidth + 1) * tabWidth - x
                        : c == kSoftBreak ? 0
                                          : FFonts->Width(font, c);
                int stretch = 0;
                if (c == U' ' && k >= stretchFrom && k < stretchTo && spaceIndex < line.Spaces) {
                    // Extra pixels are spread over the spaces, the first Extra % Spaces getting
                    // one more. Example: Extra 10 over 4 spaces gives 3, 3, 2, 2.
                    stretch = line.Extra / line.Spaces + (spaceIndex < line.Extra % line.Spaces ? 1 : 0);
                    ++spaceIndex;
                }
                // The callback gets the paragraph offset, character, run format, font, x including
                // shift and stretch so far, and width with this character's stretch.
                fn(k, c, run.Format, font, x + shift + added, w + stretch);
                x += w;
                added += stretch;
            }
            ++k;
        });
    }
}

std::vector<int> TRichLayout::LinePositions(int lineIndex) {
    int p = ParagraphOfLine(lineIndex);
    const TRichLine& line = Line(lineIndex);
    std::vector<int> out;
    out.reserve(static_cast<size_t>(line.Length) + 1);
    // An empty line yields one boundary at Left.
    int last = line.Left;
    WalkLine(p, line, [&](int, char32_t, const TRichCharFormat&, TRichFont&, int x, int w) {
        out.push_back(x);
        last = x + w;
    });
    out.push_back(last);
    return out;
}

// Picks the boundary nearest to x by comparing with each character's midpoint. Example: boundaries
// 10, 18, 30 put x 13 at column 0 and x 20 at column 1.
int TRichLayout::CharFromPoint(int x, int y) {
    int lineIndex = LineAtY(y);
    int p = ParagraphOfLine(lineIndex);
    const TRichLine& line = Line(lineIndex);
    std::vector<int> pos = LinePositions(lineIndex);
    int start = FStart[static_cast<size_t>(p)] + line.Start;
    int col = line.Length;
    for (int i = 0; i < line.Length; ++i)
        if (x < (pos[static_cast<size_t>(i)] + pos[static_cast<size_t>(i + 1)]) / 2) {
            col = i;
            break;
        }
    // Past the end of a wrapped line the caret stays on that line, before its last character (the
    // position after it is the start of the next line).
    bool lastOfParagraph = line.Start + line.Length >= FParas[static_cast<size_t>(p)].Length;
    if (col == line.Length && line.Length > 0 && !lastOfParagraph) col = line.Length - 1;
    return start + col;
}

TRect TRichLayout::CaretRect(int pos) {
    int lineIndex = LineFromChar(pos);
    int p = ParagraphOfLine(lineIndex);
    const TRichLine& line = Line(lineIndex);
    std::vector<int> xs = LinePositions(lineIndex);
    // The caret is a 1-pixel-wide rectangle at the boundary before the character, as tall as the
    // line.
    int col = std::clamp(pos - FStart[static_cast<size_t>(p)] - line.Start, 0, line.Length);
    int top = FTop[static_cast<size_t>(p)] + line.Top;
    int x = xs[static_cast<size_t>(col)];
    return {x, top, x + 1, top + line.Height};
}

void TRichLayout::DrawLines(HDC dc, TPoint origin, int firstLine, int lastLine, const TDrawOptions& o) {
    firstLine = std::max(firstLine, 0);
    if (firstLine >= lastLine || !HasLine(firstLine)) return;
    // Scaling is used only when the ratio isn't written 1:1 and the denominator is positive; the
    // draw fonts are then realised at the scaled resolution.
    const bool scaled = o.ScaleNum != o.ScaleDen && o.ScaleDen > 0;
    auto sc = [&](int v) { return scaled ? MulDivRound(v, o.ScaleNum, o.ScaleDen) : v; };
    std::unique_ptr<TRichFontCache> scaledFonts;
    if (scaled)
        scaledFonts = std::make_unique<TRichFontCache>(MulDivRound(FDpi, o.ScaleNum, o.ScaleDen), FAntialias);
    TRichFontCache& drawFonts = scaled ? *scaledFonts : *FFonts;

    int saved = SaveDC(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    // Positions are taken relative to firstLine's top, so that line lands at origin.
    const int top0 = LineTop(firstLine);
    const COLORREF highlight = ColorToColorRef(o.HighlightColor);
    const COLORREF highlightText = ColorToColorRef(o.HighlightTextColor);

    struct Batch {
        std::string Text;
        std::vector<int> Dx;
        int X = 0;
        const TRichCharFormat* Format = nullptr;
        bool Selected = false;
    } batch;
    int baseline = 0;
    // Draws the collected characters in one call at the baseline. Each character's advance comes
    // from the layout, not from the draw font, so the text lines up with the layout's positions.
    auto flush = [&]() {
        if (batch.Text.empty()) return;
        TRichFont& f = drawFonts.Get(*batch.Format);
        SelectObject(dc, f.Font);
        SetTextColor(dc, batch.Selected ? highlightText : ColorToColorRef(batch.Format->Color));
        ExtTextOut(dc, batch.X, baseline, 0, nullptr, batch.Text.data(), static_cast<int>(batch.Text.size()),
                   batch.Dx.data());
        batch.Text.clear();
        batch.Dx.clear();
    };

    for (int li = firstLine; li < lastLine && HasLine(li); ++li) {
        const int p = ParagraphOfLine(li);
        const TRichLine& line = Line(li);
        const int pstart = FStart[static_cast<size_t>(p)];
        const int ly = origin.Y + sc(FTop[static_cast<size_t>(p)] + line.Top - top0);
        // Both edges are scaled and subtracted, so rounding never leaves gaps or overlaps between
        // lines.
        const int lh = sc(FTop[static_cast<size_t>(p)] + line.Top + line.Height - top0) -
                       sc(FTop[static_cast<size_t>(p)] + line.Top - top0);
        baseline = ly + sc(line.Ascent);
        if (o.FillBackground) {
            TRect r{origin.X, ly, origin.X + sc(std::max(FWidth, FContentWidth)), ly + lh};
            FillSolidRect(dc, r, o.Background);
        }
        // Selection background, with a little extra for a selected paragraph break.
        const int lineStart = pstart + line.Start, lineEnd = lineStart + line.Length;
        const bool lastOfParagraph = line.Start + line.Length >= FParas[static_cast<size_t>(p)].Length;
        if (o.SelEnd > o.SelStart && o.SelStart <= lineEnd && o.SelEnd > lineStart) {
            std::vector<int> xs = LinePositions(li);
            int a = std::clamp(o.SelStart - lineStart, 0, line.Length);
            int b = std::clamp(o.SelEnd - lineStart, 0, line.Length);
            int x1 = xs[static_cast<size_t>(a)], x2 = xs[static_cast<size_t>(b)];
            // When the selection runs past this paragraph's end, the highlight grows by a space of
            // the mark's font to show the selected break.
            if (lastOfParagraph && o.SelEnd > lineEnd)
                x2 += FFonts->Get(FDoc.Paragraph(p).MarkFormat).SpaceWidth;
            if (x2 > x1)
                FillSolidRect(dc, TRect{origin.X + sc(x1), ly, origin.X + sc(x2), ly + lh}, highlight);
        }
        // The bullet of a bulleted paragraph's first line.
        const TRichParagraph& para = FDoc.Paragraph(p);
        if (line.Start == 0 && para.Format.Numbering == nsBullet) {
            const TRichCharFormat& bf = para.Runs.empty() ? para.MarkFormat : para.Runs.front().Format;
            TRichFont& f = drawFonts.Get(bf);
            SelectObject(dc, f.Font);
            SetTextColor(dc, ColorToColorRef(bf.Color));
            std::string bullet;
            AppendUtf8(bullet, kBullet);
            // The bullet sits at the first-line indent, before the text start LayoutParagraph
            // moved past it.
            int bx = origin.X + sc(std::max(PointsToPixels(para.Format.FirstIndent), 0));
            TextOut(dc, bx, baseline, bullet);
        }
        WalkLine(p, line, [&](int k, char32_t c, const TRichCharFormat& format, TRichFont&, int x, int w) {
            const int pos = pstart + k;
            // Tabs, soft breaks and characters outside [FirstChar, LastChar) are not drawn and end
            // the current batch.
            const bool drawn = pos >= o.FirstChar && pos < o.LastChar && c != U'\t' && c != kSoftBreak;
            const bool selected = pos >= o.SelStart && pos < o.SelEnd;
            if (!drawn) {
                flush();
                return;
            }
            // Formats are compared by address, so a batch never spans two runs; a change in
            // selection also starts a new one.
            if (!batch.Text.empty() && (batch.Format != &format || batch.Selected != selected)) flush();
            if (batch.Text.empty()) {
                batch.X = origin.X + sc(x);
                batch.Format = &format;
                batch.Selected = selected;
            }
            AppendUtf8(batch.Text, static_cast<uint32_t>(c));
            // Each advance is the difference of the scaled edges, so the scaled positions don't
            // drift along the line.
            batch.Dx.push_back(sc(x + w) - sc(x));
        });
        flush();
    }
    RestoreDC(dc, saved);
}

} // namespace qel
