/*
 * Converts between RTF text and TRichDocument in both directions. TRtfReader walks the data once
 * and keeps a stack of TState, one per open group plus a root. Runs of printable ASCII go straight
 * into the current run. Control words are looked up in the TKeywords table, and Word dispatches
 * them by the group's destination, which can fill the font or colour table, set bullet numbering,
 * skip content, or format and emit text. Characters flow through Character, Emit and CurrentRun,
 * which opens a new run whenever the format has changed; EndParagraph closes paragraphs at \par
 * and at the end. WriteRtf builds the body first, so the font and colour tables it collects can be
 * written ahead of the body.
 */
#include "platform/controls/richtext_rtf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/core/exceptions.h"

namespace qel {

namespace {

// Numbers in control words are clamped to this magnitude: large enough for every real value (twips of a
// page, colour components, font indices), small enough that arithmetic on them cannot overflow.
constexpr int64_t kMaxParam = 1'000'000'000;
// Indents beyond this many twips (over 13 m) are clamped.
constexpr int kMaxTwips = 31'680'000;
// Longest control word kept; longer ones are consumed and ignored.
constexpr size_t kMaxWordLength = 32;
// Longest face name kept.
constexpr size_t kMaxFontName = 255;

// Where the characters and control words of the current group go: into the document text, into the
// font or colour table, into paragraph numbering, or nowhere.
enum class TDest { Text, Skip, FontTable, ColorTable, Bullet, BulletText };

// One font table entry. FontTableWord and the name characters fill it, and it is stored under its
// \f number when the closing ';' arrives.
struct TFontEntry {
    std::string Name;
    int Charset = RichDefaultCharset;
    int Pitch = 0;
};

// Per-group reader state. Opening a group pushes a copy of its parent, and closing it pops that
// copy, so every change made inside a group is undone at its '}'.
struct TState {
    TDest Dest = TDest::Text;
    TRichCharFormat Char;
    TRichParaFormat Para;
    int FirstTwips = 0; // \fi
    int LeftTwips = 0;  // \li
    int RightTwips = 0; // \ri
    int UnicodeSkip = 1;
    bool FontSet = false; // \f or \plain seen, so the default font no longer applies
};

// Divides by a positive d and rounds halves away from zero, symmetrically for negative values:
// RoundDiv(30, 20) = 2, RoundDiv(-30, 20) = -2, RoundDiv(21, 2) = 11.
int RoundDiv(int64_t v, int d) {
    return static_cast<int>(v >= 0 ? (v + d / 2) / d : -((-v + d / 2) / d));
}

// Returns the value of one hex digit, or -1 so that a malformed \' escape can be rejected.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ASCII letters only, so a control word's name ends at a digit, a '-', a space or any other byte.
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The control words the reader acts on. Each control word is looked up once, in a small open-addressing
// table, instead of being compared with every name it might be.
enum class TKw : uint8_t {
    // Marks an empty table slot and any word the reader does not know.
    None,
    FontTbl,
    ColorTbl,
    Pn,
    PnText,
    SkipDest, // a destination whose content is not text of the document
    Bin,
    U,
    Uc,
    Red,
    Green,
    Blue,
    PnLvlBlt,
    PnLvlBody,
    Par,
    Line,
    Tab,
    Plain,
    F,
    Fs,
    Cf,
    B,
    I,
    Ul,
    UlNone,
    Strike,
    Protect,
    Pard,
    Ql,
    Qj,
    Qc,
    Qr,
    Fi,
    Li,
    Ri,
    Deff,
    EmDash,
    EnDash,
    Bullet,
    LQuote,
    RQuote,
    LDblQuote,
    RDblQuote,
    FCharset,
    Fprq,
};

// A fixed open-addressing hash table with linear probing, built once. The hundred entries fit in
// 512 slots, so probes stay short and Find always reaches an empty slot.
class TKeywords {
public:
    TKeywords() {
        // Several names share one keyword: \sect and \page end a paragraph like \par, every
        // underline style sets plain underline, and \pnlvlcont behaves as \pnlvlbody.
        const std::pair<std::string_view, TKw> words[] = {
            {"fonttbl", TKw::FontTbl},
            {"colortbl", TKw::ColorTbl},
            {"pn", TKw::Pn},
            {"pntext", TKw::PnText},
            {"bin", TKw::Bin},
            {"u", TKw::U},
            {"uc", TKw::Uc},
            {"red", TKw::Red},
            {"green", TKw::Green},
            {"blue", TKw::Blue},
            {"pnlvlblt", TKw::PnLvlBlt},
            {"pnlvlbody", TKw::PnLvlBody},
            {"pnlvlcont", TKw::PnLvlBody},
            {"par", TKw::Par},
            {"sect", TKw::Par},
            {"page", TKw::Par},
            {"line", TKw::Line},
            {"tab", TKw::Tab},
            {"plain", TKw::Plain},
            {"f", TKw::F},
            {"fs", TKw::Fs},
            {"cf", TKw::Cf},
            {"b", TKw::B},
            {"i", TKw::I},
            {"ul", TKw::Ul},
            {"uld", TKw::Ul},
            {"uldb", TKw::Ul},
            {"ulw", TKw::Ul},
            {"uldash", TKw::Ul},
            {"ulth", TKw::Ul},
            {"ulwave", TKw::Ul},
            {"ulnone", TKw::UlNone},
            {"strike", TKw::Strike},
            {"protect", TKw::Protect},
            {"pard", TKw::Pard},
            {"ql", TKw::Ql},
            {"qj", TKw::Qj},
            {"qc", TKw::Qc},
            {"qr", TKw::Qr},
            {"fi", TKw::Fi},
            {"li", TKw::Li},
            {"ri", TKw::Ri},
            {"deff", TKw::Deff},
            {"emdash", TKw::EmDash},
            {"endash", TKw::EnDash},
            {"bullet", TKw::Bullet},
            {"lquote", TKw::LQuote},
            {"rquote", TKw::RQuote},
            {"ldblquote", TKw::LDblQuote},
            {"rdblquote", TKw::RDblQuote},
            {"fcharset", TKw::FCharset},
            {"fprq", TKw::Fprq},
        };
        // Destinations whose whole group is discarded, because their content is not document text.
        const std::string_view skipped[] = {"info",         "stylesheet",
                                            "pict",         "object",
                                            "header",       "headerl",
                                            "headerr",      "headerf",
                                            "footer",       "footerl",
                                            "footerr",      "footerf",
                                            "footnote",     "fldinst",
                                            "listtable",    "listoverridetable",
                                            "revtbl",       "filetbl",
                                            "rsidtbl",      "xmlnstbl",
                                            "themedata",    "colorschememapping",
                                            "latentstyles", "datastore",
                                            "falt",         "panose",
                                            "annotation",   "atnid",
                                            "atnauthor",    "txe",
                                            "xe",           "tc",
                                            "bkmkstart",    "bkmkend",
                                            "generator",    "nonshppict",
                                            "shp",          "shpinst",
                                            "objdata",      "result",
                                            "pgdsctbl",     "mmathPr",
                                            "template",     "docvar",
                                            "fchars",       "lchars",
                                            "pnseclvl",     "userprops"};
        for (const auto& [word, kw] : words) Add(word, kw);
        // The names are string literals, so the string_views stored in the slots stay valid for
        // the life of the program.
        for (std::string_view word : skipped) Add(word, TKw::SkipDest);
    }
    // Probes from the word's hash until it finds a matching slot or an empty one; the empty slot
    // means the word is unknown.
    TKw Find(std::string_view w) const {
        const uint64_t head = Head(w);
        for (size_t i = Hash(head, w.size());; i = (i + 1) & kMask) {
            const TSlot& slot = FSlots[i];
            if (slot.Kw == TKw::None) return TKw::None;
            // Head and length decide words of up to eight letters on their own. Only longer words
            // compare their remaining bytes.
            if (slot.Head == head && slot.Word.size() == w.size() && SameTail(slot.Word, w)) return slot.Kw;
        }
    }

private:
    // A power of two, so '& kMask' wraps the probe index.
    static constexpr size_t kSize = 512, kMask = kSize - 1; // well over twice the number of words
    struct TSlot {
        std::string_view Word;
        uint64_t Head = 0; // the first eight letters
        TKw Kw = TKw::None;
    };
    // The first eight letters of a word as a number (zero-padded): most words are compared by it alone.
    static uint64_t Head(std::string_view w) {
        uint64_t h = 0;
        const size_t n = std::min<size_t>(w.size(), 8);
        // Packs byte i into bits 8i to 8i+7, so "pn" becomes 0x6E70 and shorter words are padded
        // with zeros.
        for (size_t i = 0; i < n; ++i) h |= uint64_t(static_cast<uint8_t>(w[i])) << (8 * i);
        return h;
    }
    // The caller has already checked that the lengths are equal. Only bytes from index 8 on are
    // compared, because Head already covers the first eight.
    static bool SameTail(std::string_view a, std::string_view b) {
        for (size_t i = 8; i < a.size(); ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    static size_t Hash(uint64_t head, size_t length) {
        // Multiplicative hashing: the top nine bits of the product give 512 possible slot indices.
        const uint64_t h = (head ^ length) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 55) & kMask;
    }
    // Puts the word in the first free slot at or after its hash. This is the same probe order that
    // Find follows.
    void Add(std::string_view w, TKw kw) {
        size_t i = Hash(Head(w), w.size());
        while (FSlots[i].Kw != TKw::None) i = (i + 1) & kMask;
        FSlots[i] = {w, Head(w), kw};
    }
    std::array<TSlot, kSize> FSlots{};
};

TKw FindKeyword(std::string_view w) {
    // Built on the first lookup and shared by every reader after that.
    static const TKeywords keywords;
    return keywords.Find(w);
}

// Equal formats; the face name, the costly part, is compared last.
bool SameFormat(const TRichCharFormat& a, const TRichCharFormat& b) {
    return a.Size == b.Size && a.Color == b.Color && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.StrikeOut == b.StrikeOut && a.Protected == b.Protected &&
           a.Charset == b.Charset && a.Pitch == b.Pitch && a.Name == b.Name;
}

// Characters that are text as they stand: printable ASCII other than the three RTF specials.
constexpr bool IsPlainChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && c != '{' && c != '}' && c != '\\';
}

// A single pass over the data with all parse state held in members. A reader serves one Read, and
// the data it views must outlive that call.
class TRtfReader {
public:
    TRtfReader(std::string_view data, const TRichCharFormat& defaults) : FData(data), FDefaults(defaults) {}

    // Reads the whole input into paragraphs. It throws EReadError if groups nest deeper than
    // RtfMaxGroupDepth.
    TRichDocument Read() {
        FStack.reserve(16);
        TState root;
        // The font table has not been read yet, so the root starts in the caller's default face.
        // CloseGroup swaps in the \deff font once the table closes.
        root.Char = PlainFormat();
        FStack.push_back(root);
        while (FPos < FData.size()) {
            // Text goes into the current run a stretch at a time.
            if (IsPlainChar(FData[FPos]) && FSkip == 0 && FHighSurrogate == 0 &&
                State().Dest == TDest::Text) {
                const size_t start = FPos;
                while (FPos < FData.size() && IsPlainChar(FData[FPos])) ++FPos;
                EmitText(FData.substr(start, FPos - start));
                continue;
            }
            char c = FData[FPos++];
            // Groups and control words may change the character format; plain characters never do.
            if (c == '{' || c == '}' || c == '\\') ++FEpoch;
            if (c == '{') {
                // FStack holds the root plus one state per open group, so at most RtfMaxGroupDepth
                // groups can be open; opening one more throws.
                if (FStack.size() > static_cast<size_t>(RtfMaxGroupDepth)) // the root state is no group
                    throw EReadError("RTF groups are nested too deeply");
                FStack.push_back(FStack.back());
                FSkip = 0;
                FStarPending = false;
            } else if (c == '}') {
                FSkip = 0;
                FStarPending = false;
                // Size 2 is the root plus the {\rtf group, so its '}' ends reading, and anything
                // after it is ignored. A stray '}' at the root level also ends reading.
                if (FStack.size() <= 2) break; // the document's own group is closed
                TState closed = std::move(FStack.back());
                FStack.pop_back();
                // The closed state is popped first, so CloseGroup sees the parent at
                // FStack.back().
                CloseGroup(closed);
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                // line breaks in the file carry no meaning
            } else if (c == '\t') {
                Character('\t');
            } else {
                // Any other byte, including bytes 0x80 and above, is converted by Cp1252ToUnicode.
                Character(Cp1252ToUnicode(static_cast<uint8_t>(c)));
            }
        }
        // The last paragraph has no \par; it ends with the document (or the data).
        EndParagraph();
        // The paragraphs keep the document's invariants by construction: runs are started only for text,
        // in a format other than the previous run's, and hold only what AppendUtf8 and EmitText put there.
        TRichDocument doc;
        doc.AdoptParagraphs(std::move(FParagraphs));
        return doc;
    }

private:
    std::string_view FData;
    size_t FPos = 0;
    // Counts braces and backslashes read so far. CurrentRun compares formats only when this count
    // differs from FEmitEpoch, the value it held at the last emitted character.
    uint64_t FEpoch = 0;
    // Starts at all ones, so it cannot equal FEpoch when the first character arrives.
    uint64_t FEmitEpoch = ~uint64_t(0);
    TRichCharFormat FDefaults;
    std::vector<TState> FStack;
    // Font table entries keyed by \f number; a later entry with the same number replaces an
    // earlier one.
    std::map<int, TFontEntry> FFonts;
    // Colour table entries in order; the position is the \cf number.
    std::vector<TColor> FColors;
    int FDefaultFont = 0;
    // The font table entry being read.
    int FFontId = 0;
    TFontEntry FFont;
    // The colour table entry being read.
    int FRed = 0, FGreen = 0, FBlue = 0;
    bool FColorSet = false;
    // Fallback characters still to skip after \uN.
    int FSkip = 0;
    uint32_t FHighSurrogate = 0;
    // Set by \* and consumed by the very next control word, which then turns its group into a
    // skipped destination unless it is a known destination.
    bool FStarPending = false;
    std::vector<TRichParagraph> FParagraphs;
    TRichParagraph FCurrent;
    // Capacity hint for the next paragraph's runs, taken from the last paragraph.
    size_t FRunsPerParagraph = 1;

    TState& State() { return FStack.back(); }

    // The format that \plain resets to: 12 pt in the \deff font's face, or in the caller's face
    // when that font is not in the table. The other fields keep TRichCharFormat's defaults.
    TRichCharFormat PlainFormat() const {
        TRichCharFormat f;
        f.Size = 12;
        auto it = FFonts.find(FDefaultFont);
        if (it != FFonts.end()) {
            f.Name = it->second.Name;
            f.Charset = it->second.Charset;
            f.Pitch = it->second.Pitch;
        } else {
            f.Name = FDefaults.Name;
            f.Charset = FDefaults.Charset;
            f.Pitch = FDefaults.Pitch;
        }
        return f;
    }

    // Parses a name of letters, an optional '-' only when a digit follows, the digits, and one
    // delimiting space. For example, "\fs24 x" gives "fs" with 24, and "\b0" gives "b" with 0.
    void ControlWord() {
        // A lone backslash at the end of the data is dropped.
        if (FPos >= FData.size()) return; // a lone backslash at the end
        char c = FData[FPos];
        if (!IsLetter(c)) {
            ++FPos;
            ControlSymbol(c);
            return;
        }
        size_t start = FPos;
        while (FPos < FData.size() && IsLetter(FData[FPos])) ++FPos;
        std::string_view word = FData.substr(start, FPos - start);
        bool hasParam = false;
        int64_t param = 0;
        bool negative = false;
        if (FPos < FData.size() && FData[FPos] == '-' && FPos + 1 < FData.size() && FData[FPos + 1] >= '0' &&
            FData[FPos + 1] <= '9') {
            negative = true;
            ++FPos;
        }
        while (FPos < FData.size() && FData[FPos] >= '0' && FData[FPos] <= '9') {
            hasParam = true;
            // Clamping at every step keeps the value within kMaxParam, so it never overflows and
            // later fits in an int.
            param = std::min(param * 10 + (FData[FPos] - '0'), kMaxParam);
            ++FPos;
        }
        if (negative) param = -param;
        if (FPos < FData.size() && FData[FPos] == ' ') ++FPos;
        bool star = FStarPending;
        FStarPending = false;
        // An overlong word has already been consumed, parameter included, and it also used up any
        // pending \*.
        if (word.size() > kMaxWordLength) return;
        Word(word, FindKeyword(word), hasParam, static_cast<int>(param), star);
    }

    // Handles a backslash followed by a non-letter.
    void ControlSymbol(char c) {
        switch (c) {
        case '\'': {
            if (FPos + 2 > FData.size()) {
                FPos = FData.size(); // truncated escape at the end
                return;
            }
            int hi = Hex(FData[FPos]), lo = Hex(FData[FPos + 1]);
            // FPos stays in place here, so the two characters are read again as ordinary input.
            if (hi < 0 || lo < 0) return; // not an escape: the characters are read as text
            FPos += 2;
            uint8_t b = static_cast<uint8_t>(hi * 16 + lo);
            // In the font table an escaped ';' becomes part of the face name instead of ending the
            // entry. It still counts as a fallback character.
            if (State().Dest == TDest::FontTable && b == ';') {
                if (FSkip > 0) {
                    --FSkip;
                    return;
                }
                AppendFontName(";");
                return;
            }
            Character(Cp1252ToUnicode(b));
            return;
        }
        case '*': FStarPending = true; return;
        case '\\':
        case '{':
        // Escaped braces and backslashes are literal characters.
        case '}': Character(static_cast<uint8_t>(c)); return;
        // \~ is a non-breaking space and \_ a non-breaking hyphen.
        case '~': Character(0x00A0); return;
        case '_': Character(0x2011); return;
        case '\r':
        // A backslash right before a line break acts as \par.
        case '\n': Word("par", TKw::Par, false, 0, false); return;
        case '\t': Character('\t'); return;
        default: // \- optional hyphen, \| \: and unknown symbols are ignored, but count as one fallback
                 // character
            if (FSkip > 0) --FSkip;
            return;
        }
    }

    // Order matters. Known destinations are matched first, so {\*\pn ...} is still read as bullet
    // numbering. Then come \* and the skip list, then \bin, which must step over its bytes even
    // inside skipped groups. Fallback counting follows, and only after that the
    // destination-specific handling.
    void Word(std::string_view w, TKw k, bool hasParam, int p, bool star) {
        TState& s = State();
        // Destinations first: they decide what the rest of the group is.
        switch (k) {
        case TKw::FontTbl: s.Dest = TDest::FontTable; return;
        case TKw::ColorTbl:
            s.Dest = TDest::ColorTable;
            FColorSet = false;
            FRed = FGreen = FBlue = 0;
            return;
        // \pn inside a text group reads the numbering. Anywhere else its content is skipped.
        case TKw::Pn: s.Dest = s.Dest == TDest::Text ? TDest::Bullet : TDest::Skip; return;
        case TKw::PnText: s.Dest = TDest::Skip; return;
        default: break;
        }
        if (star || k == TKw::SkipDest) {
            s.Dest = TDest::Skip;
            return;
        }
        if (k == TKw::Bin) {
            // Binary data: skipped as raw bytes whatever they hold.
            size_t n = hasParam && p > 0 ? static_cast<size_t>(p) : 0;
            FPos += std::min(n, FData.size() - FPos);
            return;
        }
        if (s.Dest == TDest::Skip) return;
        if (FSkip > 0) {
            // A control word standing for the fallback of \uN counts as one character.
            --FSkip;
            return;
        }
        if (k == TKw::U) {
            int v = p;
            if (v < 0) v += 65536;
            Unicode(v >= 0 && v <= 0xFFFF ? static_cast<uint32_t>(v) : 0xFFFD);
            FSkip = s.UnicodeSkip;
            return;
        }
        if (k == TKw::Uc) {
            s.UnicodeSkip = std::clamp(p, 0, 16);
            return;
        }
        if (s.Dest == TDest::FontTable) {
            FontTableWord(k, hasParam, p);
            return;
        }
        if (s.Dest == TDest::ColorTable) {
            // Only \red, \green and \blue matter here; each marks the entry as an explicit colour.
            int v = std::clamp(p, 0, 255);
            if (k == TKw::Red)
                FRed = v, FColorSet = true;
            else if (k == TKw::Green)
                FGreen = v, FColorSet = true;
            else if (k == TKw::Blue)
                FBlue = v, FColorSet = true;
            return;
        }
        if (s.Dest == TDest::Bullet) {
            if (k == TKw::PnLvlBlt)
                s.Para.Numbering = nsBullet;
            else if (k == TKw::PnLvlBody || (w.size() == 6 && w.substr(0, 5) == "pnlvl"))
                s.Para.Numbering = nsNone;
            return;
        }
        if (s.Dest != TDest::Text) return;
        // A missing parameter or a nonzero one switches the attribute on, so \b turns bold on and
        // \b0 turns it off.
        bool on = !hasParam || p != 0;
        TRichCharFormat& f = s.Char;
        switch (k) {
        case TKw::Par: EndParagraph(); break;
        case TKw::Line: Character(0x000B); break;
        case TKw::Tab: Character('\t'); break;
        case TKw::Plain:
            f = PlainFormat();
            s.FontSet = true;
            break;
        case TKw::F: {
            s.FontSet = true;
            auto it = FFonts.find(p);
            if (it != FFonts.end()) {
                f.Name = it->second.Name;
                f.Charset = it->second.Charset;
                f.Pitch = it->second.Pitch;
            }
            break;
        }
        case TKw::Fs:
            // \fs is in half-points: \fs21 gives 11 pt. Without a parameter the size is 12. The
            // result is kept within the allowed size range.
            f.Size = std::clamp(hasParam ? RoundDiv(p, 2) : 12, RichMinFontSize, RichMaxFontSize);
            break;
        case TKw::Cf:
            // An index outside the table gives clWindowText. \cf0 refers to the table's first
            // entry, which is clWindowText when the table starts with an empty entry.
            f.Color = p >= 0 && static_cast<size_t>(p) < FColors.size() ? FColors[static_cast<size_t>(p)]
                                                                        : clWindowText;
            break;
        case TKw::B: f.Bold = on; break;
        case TKw::I: f.Italic = on; break;
        case TKw::Ul: f.Underline = on; break;
        case TKw::UlNone: f.Underline = false; break;
        case TKw::Strike: f.StrikeOut = on; break;
        case TKw::Protect: f.Protected = on; break;
        // \pard resets only paragraph formatting and indents; the character format is left
        // unchanged.
        case TKw::Pard:
            s.Para = TRichParaFormat{};
            s.FirstTwips = s.LeftTwips = s.RightTwips = 0;
            break;
        case TKw::Ql: s.Para.Alignment = taLeftJustify; break;
        case TKw::Qj: s.Para.Alignment = taJustify; break;
        case TKw::Qc: s.Para.Alignment = taCenter; break;
        case TKw::Qr: s.Para.Alignment = taRightJustify; break;
        case TKw::Fi: s.FirstTwips = std::clamp(p, -kMaxTwips, kMaxTwips); break;
        case TKw::Li: s.LeftTwips = std::clamp(p, -kMaxTwips, kMaxTwips); break;
        case TKw::Ri: s.RightTwips = std::clamp(p, -kMaxTwips, kMaxTwips); break;
        case TKw::PnLvlBlt: s.Para.Numbering = nsBullet; break;
        // \deff usually comes before the font table. CloseGroup applies it once the table has been
        // read.
        case TKw::Deff: FDefaultFont = p; break;
        case TKw::EmDash: Character(0x2014); break;
        case TKw::EnDash: Character(0x2013); break;
        case TKw::Bullet: Character(0x2022); break;
        case TKw::LQuote: Character(0x2018); break;
        case TKw::RQuote: Character(0x2019); break;
        case TKw::LDblQuote: Character(0x201C); break;
        case TKw::RDblQuote: Character(0x201D); break;
        default: break; // everything else is ignored
        }
    }

    // \fN starts a new entry and discards any unfinished one. A bare \f is ignored.
    void FontTableWord(TKw k, bool hasParam, int p) {
        if (k == TKw::F && hasParam) {
            FFontId = p;
            FFont = TFontEntry{};
        } else if (k == TKw::FCharset) {
            FFont.Charset = std::clamp(p, 0, 255);
        } else if (k == TKw::Fprq) {
            FFont.Pitch = std::clamp(p, 0, 2);
        }
    }

    void AppendFontName(std::string_view s) {
        // A piece that would push the name past kMaxFontName bytes is dropped whole. A character's
        // UTF-8 bytes arrive as one piece, so they are never split.
        if (FFont.Name.size() + s.size() <= kMaxFontName) FFont.Name += s;
    }

    void Unicode(uint32_t cp) {
        // A second high surrogate flushes the first one as U+FFFD and then waits for its own low
        // half.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            FlushHighSurrogate();
            FHighSurrogate = cp;
            return;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
            if (FHighSurrogate) {
                uint32_t full = 0x10000 + ((FHighSurrogate - 0xD800) << 10) + (cp - 0xDC00);
                FHighSurrogate = 0;
                Emit(full);
            } else {
                Emit(0xFFFD);
            }
            return;
        }
        FlushHighSurrogate();
        Emit(cp);
    }

    void FlushHighSurrogate() {
        if (FHighSurrogate) {
            FHighSurrogate = 0;
            Emit(0xFFFD);
        }
    }

    // A character of the input (literal or escaped), subject to the \uN fallback skip.
    void Character(uint32_t cp) {
        if (FSkip > 0) {
            --FSkip;
            return;
        }
        TState& s = State();
        switch (s.Dest) {
        case TDest::Text:
            FlushHighSurrogate();
            Emit(cp);
            return;
        case TDest::FontTable:
            if (cp == ';') {
                FFonts[FFontId] = FFont;
                FFont = TFontEntry{};
            } else {
                FlushHighSurrogate();
                Emit(cp);
            }
            return;
        case TDest::ColorTable:
            if (cp == ';') {
                FColors.push_back(FColorSet ? static_cast<TColor>(FRed | (FGreen << 8) | (FBlue << 16))
                                            : clWindowText);
                FColorSet = false;
                FRed = FGreen = FBlue = 0;
            }
            return;
        default: return;
        }
    }

    // Adds a character to the document text.
    void Emit(uint32_t cp) {
        if (State().Dest == TDest::FontTable) {
            std::string u;
            AppendUtf8(u, cp);
            AppendFontName(u);
            return;
        }
        if (State().Dest != TDest::Text) return;
        if (cp == 0 || cp == '\r' || cp == '\n') return;
        AppendUtf8(CurrentRun(), cp);
    }

    // Adds plain ASCII text (no control characters) to the document text; the state's destination is text.
    void EmitText(std::string_view text) { CurrentRun().append(text); }

    // The text of the run that characters in the current format go to.
    std::string& CurrentRun() {
        const TRichCharFormat& f = State().Char;
        // The format is compared only when something that may change it was read since the last character.
        if (FCurrent.Runs.empty() || (FEmitEpoch != FEpoch && !SameFormat(FCurrent.Runs.back().Format, f))) {
            // Reserves the last paragraph's run count, at least 1 and at most 64, so that typical
            // paragraphs do not reallocate.
            if (FCurrent.Runs.empty()) FCurrent.Runs.reserve(FRunsPerParagraph);
            FCurrent.Runs.push_back({f, {}});
        }
        FEmitEpoch = FEpoch;
        return FCurrent.Runs.back().Text;
    }

    // Called after a group's state has been popped. Only bullet numbering and the effect of the
    // font table reach beyond the closed group.
    void CloseGroup(const TState& closed) {
        TState& parent = FStack.back();
        if (closed.Dest == TDest::Bullet && parent.Dest == TDest::Text)
            parent.Para.Numbering = closed.Para.Numbering;
        // The parent test makes sure only the table's outer group triggers this. Each {\fN ...;}
        // entry group closes back into the table itself.
        if (closed.Dest == TDest::FontTable && parent.Dest != TDest::FontTable) {
            // Text that names no font is in the default font, which is only known now.
            auto it = FFonts.find(FDefaultFont);
            if (it == FFonts.end()) return;
            // Patches every state on the stack, the root included, unless it has already chosen a
            // font with \f or \plain.
            for (TState& s : FStack) {
                if (s.FontSet) continue;
                s.Char.Name = it->second.Name;
                s.Char.Charset = it->second.Charset;
                s.Char.Pitch = it->second.Pitch;
            }
        }
    }

    // Stores the current paragraph with the state's paragraph format, converting twips to points
    // by dividing by 20. For \fi-360\li720 this gives LeftIndent 18 and FirstIndent 36 - 18 = 18;
    // WriteRtf turns those back into -360 and 720.
    void EndParagraph() {
        FlushHighSurrogate();
        const TState& s = State();
        FCurrent.Format = s.Para;
        FCurrent.Format.LeftIndent = RoundDiv(-int64_t(s.FirstTwips), 20);
        FCurrent.Format.FirstIndent = RoundDiv(s.LeftTwips, 20) - FCurrent.Format.LeftIndent;
        FCurrent.Format.RightIndent = RoundDiv(s.RightTwips, 20);
        // The format in effect at the \par becomes the paragraph mark's format.
        FCurrent.MarkFormat = s.Char;
        // The next paragraph probably has about as many runs.
        FRunsPerParagraph = std::clamp<size_t>(FCurrent.Runs.size(), 1, 64);
        FParagraphs.push_back(std::move(FCurrent));
        FCurrent = TRichParagraph{};
    }
};

// ---- writer ------------------------------------------------------------------------------------------

void AppendEscaped(std::string& out, std::string_view utf8, bool fontName) {
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            cp = ((c & 0x1Fu) << 6) | (utf8[i + 1] & 0x3F);
            n = 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            cp = ((c & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
            cp = ((c & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) |
                 (utf8[i + 3] & 0x3F);
            n = 4;
        } else {
            cp = 0xFFFD;
            n = 1;
        }
        i += n;
        // In text, tabs and U+000B line breaks become \tab and \line. In a face name they go
        // through the code page path instead.
        if (!fontName && cp == '\t') {
            out += "\\tab ";
        } else if (!fontName && cp == 0x0B) {
            out += "\\line ";
        } else if (cp == '\\' || cp == '{' || cp == '}') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F && !(fontName && cp == ';')) {
            out += static_cast<char>(cp);
        } else if (int b = UnicodeToCp1252(cp); b >= 0) {
            static const char* digits = "0123456789abcdef";
            out += "\\'";
            out += digits[b >> 4];
            out += digits[b & 15];
        } else {
            auto unit = [&](uint32_t u) {
                out += "\\u";
                out += std::to_string(u >= 0x8000 ? static_cast<int>(u) - 65536 : static_cast<int>(u));
                out += '?';
            };
            // Code points above the BMP are written as two surrogate units.
            if (cp >= 0x10000) {
                uint32_t v = cp - 0x10000;
                unit(0xD800 + (v >> 10));
                unit(0xDC00 + (v & 0x3FF));
            } else {
                unit(cp);
            }
        }
    }
}

// Identifies a font table entry. Formats that match in face, charset and pitch share one \f
// number.
struct TFontKey {
    std::string Name;
    int Charset;
    int Pitch;
    bool operator==(const TFontKey&) const = default;
};

} // namespace

// A prefix test; substr shortens itself when the data is shorter than five bytes.
bool IsRtf(std::string_view data) {
    return data.substr(0, 5) == "{\\rtf";
}

// Input without the RTF prefix becomes plain text in the caller's default format.
TRichDocument ReadRtf(std::string_view data, const TRichCharFormat& defaults) {
    if (!IsRtf(data)) {
        TRichDocument doc;
        doc.SetPlainText(data, defaults);
        return doc;
    }
    return TRtfReader(data, defaults).Read();
}

// Writes the body first, because the font and colour tables fill up only as formats are written.
// The header is then built and placed in front of the body.
std::string WriteRtf(const TRichDocument& document, const TRtfColorResolver& resolve) {
    std::vector<TFontKey> fonts;
    std::vector<TColor> colors; // RGB colours; index + 1 is the \cf number
    // Colours with the high bit set go through resolve. Any that cannot be resolved, or whose
    // result still has the high bit set, become clWindowText. Other colours keep their low 24
    // bits.
    auto rgb = [&](TColor c) -> TColor {
        if (c == clWindowText) return clWindowText;
        if (static_cast<uint32_t>(c) & 0x80000000u) {
            TColor r = resolve ? resolve(c) : clWindowText;
            if (static_cast<uint32_t>(r) & 0x80000000u) return clWindowText;
            return static_cast<TColor>(r & 0xFFFFFF);
        }
        return static_cast<TColor>(c & 0xFFFFFF);
    };
    // Fonts are numbered in the order they are first used, so the first run's font is \f0, the one
    // \deff0 names.
    auto fontIndex = [&](const TRichCharFormat& f) {
        TFontKey key{f.Name, f.Charset, f.Pitch};
        auto it = std::find(fonts.begin(), fonts.end(), key);
        if (it != fonts.end()) return static_cast<int>(it - fonts.begin());
        fonts.push_back(key);
        return static_cast<int>(fonts.size()) - 1;
    };
    // Returns 0 for clWindowText, so no \cf is written. Other colours are numbered from 1, after
    // the empty first entry of the colour table.
    auto colorIndex = [&](TColor c) {
        TColor v = rgb(c);
        if (v == clWindowText) return 0;
        auto it = std::find(colors.begin(), colors.end(), v);
        if (it != colors.end()) return static_cast<int>(it - colors.begin()) + 1;
        colors.push_back(v);
        return static_cast<int>(colors.size());
    };

    std::string body;
    // The last format written. Equal formats are not written again, so consecutive runs with the
    // same format share one format sequence.
    const TRichCharFormat* written = nullptr;
    auto writeFormat = [&](const TRichCharFormat& f) {
        if (written && *written == f) return;
        written = &f;
        // \plain resets every attribute first, so only the attributes that are switched on need to
        // be written.
        body += "\\plain\\f" + std::to_string(fontIndex(f));
        // The size is written in half-points.
        body += "\\fs" + std::to_string(std::clamp(f.Size, RichMinFontSize, RichMaxFontSize) * 2);
        if (int ci = colorIndex(f.Color)) body += "\\cf" + std::to_string(ci);
        if (f.Bold) body += "\\b";
        if (f.Italic) body += "\\i";
        if (f.Underline) body += "\\ul";
        if (f.StrikeOut) body += "\\strike";
        if (f.Protected) body += "\\protect";
        // The space ends the last control word, so the text after it cannot run into it.
        body += ' ';
    };
    const auto& paragraphs = document.Paragraphs();
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const TRichParagraph& p = paragraphs[i];
        const TRichParaFormat& pf = p.Format;
        body += "\\pard";
        if (pf.Alignment == taCenter)
            body += "\\qc";
        else if (pf.Alignment == taRightJustify)
            body += "\\qr";
        else if (pf.Alignment == taJustify)
            body += "\\qj";
        // Turns the point indents back into twips, the inverse of EndParagraph. Zero values are
        // left out because \pard already resets indents to zero.
        int64_t li = (int64_t(pf.FirstIndent) + pf.LeftIndent) * 20;
        int64_t fi = -int64_t(pf.LeftIndent) * 20;
        if (fi) body += "\\fi" + std::to_string(std::clamp<int64_t>(fi, -kMaxTwips, kMaxTwips));
        if (li) body += "\\li" + std::to_string(std::clamp<int64_t>(li, -kMaxTwips, kMaxTwips));
        if (pf.RightIndent)
            body += "\\ri" +
                    std::to_string(std::clamp<int64_t>(int64_t(pf.RightIndent) * 20, -kMaxTwips, kMaxTwips));
        if (pf.Numbering == nsBullet)
            body += "{\\pntext\\'95\\tab}{\\*\\pn\\pnlvlblt\\pnindent0{\\pntxtb\\'95}}";
        else
            body += ' '; // ends the last control word; after a group a space would be text
        for (const TRichRun& run : p.Runs) {
            writeFormat(run.Format);
            AppendEscaped(body, run.Text, false);
        }
        // The mark format is written last, so the reader sees it as the format in effect when the
        // paragraph ends.
        writeFormat(p.MarkFormat);
        // There is no \par after the last paragraph, because the reader ends the final paragraph
        // at the end of the document; N paragraphs are read back as N.
        if (i + 1 < paragraphs.size()) body += "\\par\r\n";
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (size_t i = 0; i < fonts.size(); ++i) {
        // \fnil leaves the font family unspecified; the face name, charset and pitch identify the
        // font.
        out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" +
               std::to_string(std::clamp(fonts[i].Charset, 0, 255));
        out += "\\fprq" + std::to_string(std::clamp(fonts[i].Pitch, 0, 2)) + ' ';
        AppendEscaped(out, fonts[i].Name, true);
        out += ";}";
    }
    out += "}\r\n";
    if (!colors.empty()) {
        // The leading ';' is the empty entry 0, which the reader turns into clWindowText, so
        // colour i is written as entry i + 1.
        out += "{\\colortbl ;";
        for (TColor c : colors) {
            uint32_t v = static_cast<uint32_t>(c);
            out += "\\red" + std::to_string(v & 0xFF) + "\\green" + std::to_string((v >> 8) & 0xFF) +
                   "\\blue" + std::to_string((v >> 16) & 0xFF) + ';';
        }
        out += "}\r\n";
    }
    out += body;
    out += "}\r\n";
    return out;
}

} // namespace qel
