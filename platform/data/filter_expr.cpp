/*
 * Compiles a textual filter expression into a typed tree of TFilterNode objects, evaluates that
 * tree against one record at a time, and, where every node allows it, turns it into an SQLite
 * condition with bound parameters. TCompiler reads one token of lookahead through Next and parses
 * by recursive descent from ParseOr down to ParsePrimary. While building nodes it coerces literals
 * to the kinds they meet and throws EFilterError with a 1-based character position on any syntax
 * or type error. CompileFilter wraps the checked root in a TFilterExpr, whose Evaluate walks it
 * with TEvaluator; there a comparison involving null yields false. FilterExprToSQL walks the same
 * tree with TSqlWriter and returns nullopt as soon as one node cannot be written with the same
 * meaning, so the caller must then fall back to Evaluate. Shared helpers decode UTF-8, fold a
 * limited set of letters and count dates in days since 1899-12-30.
 */
#include "platform/data/filter_expr.h"
#include "platform/data/filter_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace qel {

// ---------------------------------------------------------------------------------------------------
// Values

TFilterValue TFilterValue::Integer(std::int64_t v) {
    // Each factory sets Kind and only the payload member belonging to that kind, leaving the
    // others untouched, so readers must check Kind before reading a payload.
    TFilterValue r;
    r.Kind = TFilterValueKind::Integer;
    r.AsInteger = v;
    return r;
}

TFilterValue TFilterValue::Float(double v) {
    TFilterValue r;
    r.Kind = TFilterValueKind::Float;
    r.AsFloat = v;
    return r;
}

TFilterValue TFilterValue::String(std::string v) {
    TFilterValue r;
    r.Kind = TFilterValueKind::String;
    r.AsString = std::move(v);
    return r;
}

TFilterValue TFilterValue::Boolean(bool v) {
    TFilterValue r;
    r.Kind = TFilterValueKind::Boolean;
    r.AsBoolean = v;
    return r;
}

// DateTime shares AsFloat with Float and only Kind tells them apart, so a Float and a DateTime
// holding the same number are unequal under operator==.
TFilterValue TFilterValue::DateTime(double days) {
    TFilterValue r;
    r.Kind = TFilterValueKind::DateTime;
    r.AsFloat = days;
    return r;
}

// Equality is strict about kind: Integer 1 and Float 1.0 differ here, whereas CompareValues
// compares across numeric kinds. Doubles are compared with ==, so a NaN never equals itself.
bool TFilterValue::operator==(const TFilterValue& other) const {
    if (Kind != other.Kind) return false;
    switch (Kind) {
    case TFilterValueKind::Null: return true;
    case TFilterValueKind::Integer: return AsInteger == other.AsInteger;
    case TFilterValueKind::Float:
    case TFilterValueKind::DateTime: return AsFloat == other.AsFloat;
    case TFilterValueKind::String: return AsString == other.AsString;
    case TFilterValueKind::Boolean: return AsBoolean == other.AsBoolean;
    }
    return false;
}

TFilterRecord::~TFilterRecord() = default;

// Produces, for example, "Filter expression error at position 3: Unterminated string"; the
// position is in characters, not bytes.
static std::string ErrorText(int position, const std::string& reason) {
    return "Filter expression error at position " + std::to_string(position) + ": " + reason;
}

// Position and reason are also kept apart so a caller can point at the spot without parsing the
// message text.
EFilterError::EFilterError(int position, const std::string& reason)
    : EDatabaseError(ErrorText(position, reason)), FPosition(position), FReason(reason) {}

namespace {

// ---------------------------------------------------------------------------------------------------
// UTF-8 and case folding

constexpr char32_t kInvalidBase = 0x110000; // undecodable bytes map above the Unicode range

// Decodes the code point at s[i] and advances i; a malformed sequence yields one byte.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    // The lead byte's high bits select a 2-, 3- or 4-byte sequence, and its remaining low bits
    // start the code point; each continuation byte then adds six bits.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++i;
        return kInvalidBase + b0;
    }
    // A sequence cut short by the end of the text, like a bad continuation byte below, consumes
    // only its lead byte, so the following bytes are decoded again on their own.
    if (i + len > s.size()) {
        ++i;
        return kInvalidBase + b0;
    }
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return kInvalidBase + b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and UTF-16 surrogate values are rejected; for example
    // the pair C0 80 decodes to 0, below the two-byte minimum 0x80, so only the lead byte is taken
    // and flagged invalid.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kInvalidBase + b0;
    }
    i += len;
    return cp;
}

// Inverse of NextCodePoint: a value at or above kInvalidBase is written back as the single byte it
// came from, so decoding then re-encoding leaves malformed bytes exactly as they were.
void AppendCodePoint(std::string& out, char32_t cp) {
    if (cp >= kInvalidBase) {
        out.push_back(static_cast<char>(cp - kInvalidBase));
    } else if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Simple one-to-one case mapping for ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic. Non-ASCII
// letters never map to ASCII ones, so folding keeps ASCII and non-ASCII text apart.
char32_t ToLowerCP(char32_t c) {
    // The Latin-1 capitals from 0xC0 to 0xDE sit 32 below their small letters, 0xD7 excepted. In
    // Latin Extended-A a capital is followed by its small letter, e.g. U+0100 to U+0101, with the
    // capital on even code points except in the 0x139–0x148 and 0x179–0x17E runs; 0x130 stays and
    // 0x178 pairs with 0xFF. Greek and the main Cyrillic block shift by 32, the first sixteen
    // Cyrillic code points by 80.
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
    if (c >= 0x100 && c <= 0x137) return (c % 2 == 0 && c != 0x130) ? c + 1 : c;
    if (c >= 0x139 && c <= 0x148) return c % 2 == 1 ? c + 1 : c;
    if (c >= 0x14A && c <= 0x177) return c % 2 == 0 ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return c % 2 == 1 ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3A9) return c == 0x3A2 ? c : c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Mirrors ToLowerCP range by range, so every letter ToLowerCP changes maps back to itself here;
// 0x131 and 0x3C2 are left as they are because ToLowerCP produces neither.
char32_t ToUpperCP(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0xE0) return c;
    if (c <= 0xFE) return c == 0xF7 ? c : c - 32;
    if (c == 0xFF) return 0x178;
    if (c >= 0x101 && c <= 0x137) return (c % 2 == 1 && c != 0x131) ? c - 1 : c;
    if (c >= 0x13A && c <= 0x148) return c % 2 == 0 ? c - 1 : c;
    if (c >= 0x14B && c <= 0x177) return c % 2 == 1 ? c - 1 : c;
    if (c >= 0x17A && c <= 0x17E) return c % 2 == 0 ? c - 1 : c;
    if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? c : c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

// Every mapping, upward or downward, stays between U+00C0 and U+045F, that is within two-byte
// UTF-8, and ASCII maps to ASCII, so the result always has the same byte length as the input.
std::string MapCase(std::string_view s, bool upper) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = NextCodePoint(s, i);
        AppendCodePoint(out, upper ? ToUpperCP(c) : ToLowerCP(c));
    }
    return out;
}

// Case-insensitive three-way comparison by folded code point.
int CompareFolded(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t ca = ToLowerCP(NextCodePoint(a, i));
        const char32_t cb = ToLowerCP(NextCodePoint(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// An empty prefix matches any text, including an empty one; a text that runs out before the prefix
// does fails.
bool StartsWithFolded(std::string_view s, std::string_view prefix) {
    size_t i = 0, j = 0;
    while (j < prefix.size()) {
        if (i >= s.size()) return false;
        if (ToLowerCP(NextCodePoint(s, i)) != ToLowerCP(NextCodePoint(prefix, j))) return false;
    }
    return true;
}

// Normalises std::string::compare to -1, 0 or 1 so both string branches of CompareValues return
// the same range.
int CompareBytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Yields one element per code point, or per malformed byte, optionally folded; this is what lets
// '_' in LikeMatch consume a whole character instead of a single byte.
std::vector<char32_t> Decode(std::string_view s, bool fold) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const char32_t c = NextCodePoint(s, i);
        out.push_back(fold ? ToLowerCP(c) : c);
    }
    return out;
}

// LIKE with % (any run) and _ (one character); iterative, linear memory, no exponential backtracking.
bool LikeMatch(std::string_view text, std::string_view pattern, bool fold) {
    // starP and starT remember the latest '%' and the text position it currently stops at; on a
    // mismatch matching resumes just after that '%' with it covering one more character. Tracing
    // 'abcd' LIKE 'a%d': 'a' matches, '%' is saved at ti=1, 'd' fails against 'b' and 'c', so ti
    // moves to 2 then 3, where 'd' matches and the pattern is used up. There is no escape
    // character, so '%' and '_' in the pattern act as wildcards wherever they appear.
    const auto t = Decode(text, fold);
    const auto p = Decode(pattern, fold);
    size_t ti = 0, pi = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (ti < t.size()) {
        if (pi < p.size() && p[pi] == U'%') {
            starP = pi++;
            starT = ti;
        } else if (pi < p.size() && (p[pi] == U'_' || p[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (starP != std::string_view::npos) {
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'%') ++pi;
    // Trailing '%' signs may match nothing, so 'ab' LIKE 'ab%' is true once the loop above skips
    // them.
    return pi == p.size();
}

bool IsAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Text that SQLite's character functions and C-string pattern matching see exactly as QEL does.
bool IsCleanText(std::string_view s) {
    // Any NUL byte or undecodable byte makes the text unclean; an empty string passes.
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] == '\0' || NextCodePoint(s, i) >= kInvalidBase) return false;
    }
    return true;
}

// Counts each malformed byte as one character, the same way Substring and MapCase step through
// text.
size_t CodePointCount(std::string_view s) {
    size_t n = 0, i = 0;
    while (i < s.size()) {
        NextCodePoint(s, i);
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------------
// Dates: days since 1899-12-30

constexpr std::int64_t kDaysFromCivilTo18991230 = -25569; // 1970-01-01 is day 25569

// Day count with 1970-01-01 as day 0 on the proleptic Gregorian calendar, worked in 400-year eras
// of 146097 days with March as the first month so a leap day falls at the end of a year. For
// 2000-01-01: y becomes 1999, era 4, yoe 399, doy 306, doe 146037, and the result is 584388 +
// 146037 - 719468 = 10957.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil; day 10957 gives 2000-01-01. The era division rounds toward minus
// infinity, so days before 1970 come out right as well.
void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool IsLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1 to 12 because it indexes kDays; ParseDefaultDateTime checks the month range earlier
// in the same condition, and || stops before this call when it is out of range.
unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Cursor over a string view: a failed Char leaves i where it was, while Number keeps whatever
// digits it consumed even when it then reports too few.
struct TTextScanner {
    std::string_view s;
    size_t i = 0;
    // Reads at most maxDigits digits, so Number(1, 2) on "123" yields 12 and leaves '3' unread;
    // out receives the value read even on failure, and with at most four digits v cannot overflow.
    bool Number(int minDigits, int maxDigits, int& out) {
        size_t start = i;
        int v = 0;
        while (i < s.size() && i - start < static_cast<size_t>(maxDigits) && s[i] >= '0' && s[i] <= '9')
            v = v * 10 + (s[i++] - '0');
        out = v;
        return static_cast<int>(i - start) >= minDigits;
    }
    bool Char(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    bool AtEnd() const { return i == s.size(); }
};

// Accepts H:MM, H:MM:SS and H:MM:SS.f with one to three fraction digits scaled to milliseconds, so
// ".5" means 500 ms. Hours take one or two digits, minutes and seconds exactly two.
bool ScanTime(TTextScanner& sc, double& fraction) {
    int h = 0, mi = 0, se = 0, ms = 0;
    if (!sc.Number(1, 2, h) || !sc.Char(':') || !sc.Number(2, 2, mi)) return false;
    if (sc.Char(':')) {
        if (!sc.Number(2, 2, se)) return false;
        if (sc.Char('.')) {
            const size_t start = sc.i;
            if (!sc.Number(1, 3, ms)) return false;
            for (size_t n = sc.i - start; n < 3; ++n) ms *= 10;
        }
    }
    if (h > 23 || mi > 59 || se > 59) return false;
    // The fraction of a day, e.g. 12:30 gives 45000000 / 86400000 = 0.5208333.
    fraction = (((h * 60.0 + mi) * 60.0 + se) * 1000.0 + ms) / 86400000.0;
    return true;
}

// Fallback date reader used by Coerce: surrounding spaces are ignored, a date is Y-M-D or M/D/YYYY
// with an optional time after it, and a time may also stand alone. Returns nullopt for anything
// else.
std::optional<double> ParseDefaultDateTime(std::string_view text) {
    std::string trimmed(text);
    while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
    size_t lead = 0;
    while (lead < trimmed.size() && trimmed[lead] == ' ') ++lead;
    TTextScanner sc{std::string_view(trimmed).substr(lead)};
    int a = 0;
    if (!sc.Number(1, 4, a)) return std::nullopt;
    // With no date part the value is the day fraction alone (day 0). The scan restarts at 0 so
    // ScanTime rereads the hour under its own two-digit limit.
    if (sc.Char(':')) { // a time alone
        sc.i = 0;
        double f = 0;
        if (ScanTime(sc, f) && sc.AtEnd()) return f;
        return std::nullopt;
    }
    int y = 0, m = 0, d = 0;
    // Year first with one to four digits, month and day of one or two digits each: "2000-1-5" is
    // accepted.
    if (sc.Char('-')) {
        y = a;
        if (!sc.Number(1, 2, m) || !sc.Char('-') || !sc.Number(1, 2, d)) return std::nullopt;
    } else if (sc.Char('/')) {
        m = a;
        if (!sc.Number(1, 2, d) || !sc.Char('/') || !sc.Number(4, 4, y)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Rejects impossible dates such as 2001-02-29 or month 13 rather than rolling them over.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || static_cast<unsigned>(d) > DaysInMonth(y, m))
        return std::nullopt;
    // Shifts the 1970-based count to the 1899-12-30 base: 2000-01-01 gives 10957 + 25569 = 36526.
    double result = static_cast<double>(DaysFromCivil(y, m, d) - kDaysFromCivilTo18991230);
    if (!sc.AtEnd()) {
        // One space or 'T' separates date and time, and any further spaces are skipped.
        if (!sc.Char(' ') && !sc.Char('T')) return std::nullopt;
        while (sc.Char(' ')) {
        }
        double f = 0;
        if (!ScanTime(sc, f) || !sc.AtEnd()) return std::nullopt;
        // For dates before the base the time is added to the magnitude, so day -1 at 06:00 becomes
        // -1.25; SplitDateTime reads it back the same way.
        result = result >= 0 ? result + f : result - f;
    }
    return result;
}

// Splits a date-time into its day number and milliseconds of the day (the platform's convention:
// the integral part is the day, the fraction's magnitude the time). False for unusable values.
bool SplitDateTime(double v, std::int64_t& day, std::int64_t& msOfDay) {
    // The 1e8 bound keeps the truncated day well inside int64 range. Examples: 36526.75 splits
    // into day 36526 and 64800000 ms, and -1.25 into day -1 and 21600000 ms.
    if (!std::isfinite(v) || std::fabs(v) > 1.0e8) return false;
    const double whole = std::trunc(v);
    day = static_cast<std::int64_t>(whole);
    msOfDay = static_cast<std::int64_t>(std::llround(std::fabs(v - whole) * 86400000.0));
    // Rounding a fraction just below 1 can reach a full day; clamping keeps HOUR at most 23 and
    // the day number unchanged.
    if (msOfDay >= 86400000) msOfDay = 86399999;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Lexer

enum class TTok {
    End,
    Ident,
    // A Bracket token is a [name]; it can hold any characters and is never read as a keyword or
    // function name.
    Bracket,
    String,
    Integer,
    Float,
    LParen,
    RParen,
    Comma,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    Plus,
    Minus,
    Star,
    Slash,
    KwAnd,
    KwOr,
    KwNot,
    KwIs,
    KwNull,
    KwLike,
    KwIn,
    KwTrue,
    KwFalse
};

struct TToken {
    TTok Kind = TTok::End;
    size_t Offset = 0; // byte offset in the text
    std::string Text;  // identifier, string literal value, number as written
    // Int and Float are filled only for Integer and Float tokens respectively; Text keeps the
    // spelling for messages and for comparisons with text.
    std::int64_t Int = 0;
    double Float = 0;
};

// Shared bound for the parser's recursion (TDepthGuard) and for the height of the finished tree
// (CheckDepth).
constexpr int kMaxDepth = 128;

// Single-use parser: FTok always holds the current lookahead, each Parse method is entered with
// FTok on its first token and returns with FTok on the first token it did not consume.
class TCompiler {
public:
    TCompiler(std::string_view text, const TFilterFieldResolver& resolver,
              const TFilterCompileOptions& options)
        : FText(text), FResolver(resolver), FOptions(options) {}

    std::unique_ptr<TFilterNode> Compile();

private:
    std::string_view FText;
    // Held by reference, so the compiler must not outlive the resolver and options passed to
    // CompileFilter.
    const TFilterFieldResolver& FResolver;
    const TFilterCompileOptions& FOptions;
    // Byte offset of the next unread character; FTok.Offset is where the current token began.
    size_t FPos = 0;
    TToken FTok;
    // Number of TDepthGuard objects currently alive.
    int FDepth = 0;

    // Converts a byte offset into a 1-based character position by counting bytes that are not
    // UTF-8 continuation bytes: in "é = 1" the '=' at byte 3 is reported at position 3.
    int CharPos(size_t offset) const {
        int n = 1;
        for (size_t k = 0; k < offset && k < FText.size(); ++k)
            if ((static_cast<unsigned char>(FText[k]) & 0xC0) != 0x80) ++n;
        return n;
    }
    // Takes a byte offset; FailNode below uses the position a node already stores in characters.
    [[noreturn]] void Fail(size_t offset, const std::string& reason) const {
        throw EFilterError(CharPos(offset), reason);
    }
    [[noreturn]] void FailNode(const TFilterNode& n, const std::string& reason) const {
        throw EFilterError(n.Position, reason);
    }

    // Bytes from 0x80 up count as letters so UTF-8 names work unbracketed; IdentChar also takes
    // '.', '$' and '#', which makes "Order.Total" a single identifier.
    static bool IdentStart(unsigned char c) { return std::isalpha(c) || c == '_' || c >= 0x80; }
    static bool IdentChar(unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '#' || c >= 0x80;
    }

    void Next();
    std::string TokenDescription(const TToken& t) const;

    // Depth guard for the recursive descent.
    struct TDepthGuard {
        TCompiler& c;
        // RAII counter: the destructor undoes the increment on every exit from the guarded parse,
        // exceptions included, and the check fails once more than kMaxDepth guards are nested.
        TDepthGuard(TCompiler& compiler, size_t offset) : c(compiler) {
            if (++c.FDepth > kMaxDepth) c.Fail(offset, "Expression is nested too deeply");
        }
        ~TDepthGuard() { --c.FDepth; }
    };

    std::unique_ptr<TFilterNode> ParseOr();
    std::unique_ptr<TFilterNode> ParseAnd();
    std::unique_ptr<TFilterNode> ParseNot();
    std::unique_ptr<TFilterNode> ParsePredicate();
    std::unique_ptr<TFilterNode> ParseAdditive();
    std::unique_ptr<TFilterNode> ParseMultiplicative();
    std::unique_ptr<TFilterNode> ParseUnary();
    std::unique_ptr<TFilterNode> ParsePrimary();
    std::unique_ptr<TFilterNode> ParseFunction(const TToken& name, TFilterFunction f);

    std::unique_ptr<TFilterNode> MakeNode(TFilterNodeKind kind, int position);
    std::unique_ptr<TFilterNode> MakeConstant(TFilterValue v, int position);
    void CheckDepth(const TFilterNode& n) const;
    std::unique_ptr<TFilterNode> AsPredicate(std::unique_ptr<TFilterNode> n) const;
    std::unique_ptr<TFilterNode> MakeLogic(TFilterNodeKind kind, std::unique_ptr<TFilterNode> a,
                                           std::unique_ptr<TFilterNode> b, int position);
    std::unique_ptr<TFilterNode> MakeComparison(TToken op, std::unique_ptr<TFilterNode> a,
                                                std::unique_ptr<TFilterNode> b);
    std::unique_ptr<TFilterNode> MakeArithmetic(const TToken& op, std::unique_ptr<TFilterNode> a,
                                                std::unique_ptr<TFilterNode> b);
    void Coerce(TFilterNode& constant, TFilterValueKind target) const;
    void MakeComparable(TFilterNode& a, TFilterNode& b) const;
};

// String literals are described without their content; other tokens quote their text.
std::string TCompiler::TokenDescription(const TToken& t) const {
    switch (t.Kind) {
    case TTok::End: return "end of expression";
    case TTok::String: return "string";
    case TTok::Integer:
    case TTok::Float: return "number " + t.Text;
    default: return "'" + t.Text + "'";
    }
}

// Skips whitespace before recording Offset so errors point at the token itself; at the end Kind
// stays End and Offset equals the text length.
void TCompiler::Next() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\r' ||
                                   FText[FPos] == '\n' || FText[FPos] == '\f' || FText[FPos] == '\v'))
        ++FPos;
    FTok = TToken{};
    FTok.Offset = FPos;
    if (FPos >= FText.size()) return;
    const auto c = static_cast<unsigned char>(FText[FPos]);
    // Operator tokens keep their spelling in Text for use in messages such as MakeArithmetic's
    // mismatch.
    auto single = [&](TTok kind, size_t len) {
        FTok.Kind = kind;
        FTok.Text = std::string(FText.substr(FPos, len));
        FPos += len;
    };
    switch (c) {
    case '(': return single(TTok::LParen, 1);
    case ')': return single(TTok::RParen, 1);
    case ',': return single(TTok::Comma, 1);
    case '+': return single(TTok::Plus, 1);
    case '-': return single(TTok::Minus, 1);
    case '*': return single(TTok::Star, 1);
    case '/': return single(TTok::Slash, 1);
    // "==" is accepted as a synonym for "=".
    case '=': return single(TTok::Eq, FPos + 1 < FText.size() && FText[FPos + 1] == '=' ? 2 : 1);
    case '<':
        // Both "<>" and "!=" produce Ne; a '!' not followed by '=' is an error.
        if (FPos + 1 < FText.size() && FText[FPos + 1] == '>') return single(TTok::Ne, 2);
        if (FPos + 1 < FText.size() && FText[FPos + 1] == '=') return single(TTok::Le, 2);
        return single(TTok::Lt, 1);
    case '>':
        if (FPos + 1 < FText.size() && FText[FPos + 1] == '=') return single(TTok::Ge, 2);
        return single(TTok::Gt, 1);
    case '!':
        if (FPos + 1 < FText.size() && FText[FPos + 1] == '=') return single(TTok::Ne, 2);
        Fail(FPos, "Unexpected character '!'");
    // Either quote character delimits a string, and doubling it inside escapes it: 'It''s' is
    // It's. There are no backslash escapes, and an unterminated string is reported at its opening
    // quote.
    case '\'':
    case '"': {
        const char q = static_cast<char>(c);
        size_t k = FPos + 1;
        std::string value;
        for (;;) {
            if (k >= FText.size()) Fail(FPos, "Unterminated string");
            if (FText[k] == q) {
                if (k + 1 < FText.size() && FText[k + 1] == q) {
                    value.push_back(q);
                    k += 2;
                    continue;
                }
                break;
            }
            value.push_back(FText[k++]);
        }
        FTok.Kind = TTok::String;
        FTok.Text = std::move(value);
        FPos = k + 1;
        return;
    }
    // Inside brackets "]]" stands for one ']', so [a]]b] names the field a]b; [] is rejected.
    case '[': {
        size_t k = FPos + 1;
        std::string name;
        for (;;) {
            if (k >= FText.size()) Fail(FPos, "Unterminated field name");
            if (FText[k] == ']') {
                if (k + 1 < FText.size() && FText[k + 1] == ']') {
                    name.push_back(']');
                    k += 2;
                    continue;
                }
                break;
            }
            name.push_back(FText[k++]);
        }
        if (name.empty()) Fail(FPos, "Empty field name");
        FTok.Kind = TTok::Bracket;
        FTok.Text = std::move(name);
        FPos = k + 1;
        return;
    }
    default: break;
    }
    if (std::isdigit(c) ||
        (c == '.' && FPos + 1 < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos + 1])))) {
        // A number starts with a digit, or with '.' followed by a digit, so ".5" is a number while
        // a lone '.' ends up as an unexpected character.
        size_t k = FPos;
        bool isFloat = false;
        while (k < FText.size() && std::isdigit(static_cast<unsigned char>(FText[k]))) ++k;
        if (k < FText.size() && FText[k] == '.') {
            isFloat = true;
            ++k;
            while (k < FText.size() && std::isdigit(static_cast<unsigned char>(FText[k]))) ++k;
        }
        // An 'e' is consumed as an exponent only when digits follow, after an optional sign;
        // otherwise it stays and the check below rejects it, so "1e" is an invalid number.
        if (k < FText.size() && (FText[k] == 'e' || FText[k] == 'E')) {
            size_t e = k + 1;
            if (e < FText.size() && (FText[e] == '+' || FText[e] == '-')) ++e;
            if (e < FText.size() && std::isdigit(static_cast<unsigned char>(FText[e]))) {
                isFloat = true;
                k = e;
                while (k < FText.size() && std::isdigit(static_cast<unsigned char>(FText[k]))) ++k;
            }
        }
        // A number running straight into an identifier character is rejected, and the message
        // shows the text up to and including that character: "12abc" reports '12a'.
        if (k < FText.size() && IdentChar(static_cast<unsigned char>(FText[k])))
            Fail(FPos, "Invalid number '" + std::string(FText.substr(FPos, k + 1 - FPos)) + "'");
        FTok.Text = std::string(FText.substr(FPos, k - FPos));
        const char* first = FTok.Text.data();
        const char* last = first + FTok.Text.size();
        // Digit strings too large for int64 fall through to the double parse, so
        // 99999999999999999999 becomes the Float 1e20.
        if (!isFloat) {
            std::int64_t v = 0;
            auto [p, ec] = std::from_chars(first, last, v);
            if (ec == std::errc() && p == last) {
                FTok.Kind = TTok::Integer;
                FTok.Int = v;
                FPos = k;
                return;
            }
        }
        // strtod would follow the C locale; the text holds only digits, '.', 'e' and a sign here.
        double d = 0;
        auto [p, ec] = std::from_chars(first, last, d);
        // Anything from_chars cannot consume entirely is invalid; out-of-range results such as
        // "1e999" are reported separately below.
        if (p != last || (ec != std::errc() && ec != std::errc::result_out_of_range))
            Fail(FPos, "Invalid number '" + FTok.Text + "'");
        if (ec == std::errc::result_out_of_range || !std::isfinite(d))
            Fail(FPos, "Number out of range '" + FTok.Text + "'");
        FTok.Kind = TTok::Float;
        FTok.Float = d;
        FPos = k;
        return;
    }
    // Keywords are matched case-insensitively on ASCII letters, so "and" and "And" both give
    // KwAnd; bracketing a keyword, as in [And], keeps it a field name.
    if (IdentStart(c)) {
        size_t k = FPos;
        while (k < FText.size() && IdentChar(static_cast<unsigned char>(FText[k]))) ++k;
        FTok.Kind = TTok::Ident;
        FTok.Text = std::string(FText.substr(FPos, k - FPos));
        FPos = k;
        static const std::pair<const char*, TTok> kKeywords[] = {
            {"AND", TTok::KwAnd}, {"OR", TTok::KwOr},     {"NOT", TTok::KwNot},
            {"IS", TTok::KwIs},   {"NULL", TTok::KwNull}, {"LIKE", TTok::KwLike},
            {"IN", TTok::KwIn},   {"TRUE", TTok::KwTrue}, {"FALSE", TTok::KwFalse}};
        for (const auto& [word, kind] : kKeywords) {
            if (FTok.Text.size() == std::strlen(word) &&
                std::equal(FTok.Text.begin(), FTok.Text.end(), word,
                           [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; })) {
                FTok.Kind = kind;
                break;
            }
        }
        return;
    }
    // Control characters get their own message instead of being echoed into it.
    if (c < 0x20 || c == 0x7F) Fail(FPos, "Unexpected control character");
    Fail(FPos, std::string("Unexpected character '") + static_cast<char>(c) + "'");
}

// Type stays at its default until the caller sets it.
std::unique_ptr<TFilterNode> TCompiler::MakeNode(TFilterNodeKind kind, int position) {
    auto n = std::make_unique<TFilterNode>();
    n->Kind = kind;
    n->Position = position;
    return n;
}

// A NULL literal starts with Type Null; Coerce leaves it null, and the LIKE parsing may retype it
// as a string.
std::unique_ptr<TFilterNode> TCompiler::MakeConstant(TFilterValue v, int position) {
    auto n = MakeNode(TFilterNodeKind::Constant, position);
    n->Type = v.Kind;
    n->Value = std::move(v);
    return n;
}

// Depth 1 is n itself, so a chain of 128 levels passes and 129 fails; the walk uses its own stack
// so the check cannot itself recurse too deeply, and the error is reported at n's position.
void TCompiler::CheckDepth(const TFilterNode& n) const {
    // The evaluator recurses over the tree: keep it shallow whatever the text looks like.
    std::vector<std::pair<const TFilterNode*, int>> stack{{&n, 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxDepth) FailNode(n, "Expression is nested too deeply");
        for (const auto& a : node->Args) stack.push_back({a.get(), depth + 1});
    }
}

// Kinds whose result is already a truth value; any other node must be Boolean-typed to stand as a
// condition.
bool IsPredicateKind(TFilterNodeKind k) {
    switch (k) {
    case TFilterNodeKind::And:
    case TFilterNodeKind::Or:
    case TFilterNodeKind::Not:
    case TFilterNodeKind::Equal:
    case TFilterNodeKind::NotEqual:
    case TFilterNodeKind::Less:
    case TFilterNodeKind::LessEqual:
    case TFilterNodeKind::Greater:
    case TFilterNodeKind::GreaterEqual:
    case TFilterNodeKind::IsNull:
    case TFilterNodeKind::IsNotNull:
    case TFilterNodeKind::Like:
    case TFilterNodeKind::In:
    case TFilterNodeKind::BoolTest: return true;
    default: return false;
    }
}

// A Boolean field or TRUE on its own is wrapped in BoolTest; an integer field or an arithmetic
// expression used as a condition is a type error.
std::unique_ptr<TFilterNode> TCompiler::AsPredicate(std::unique_ptr<TFilterNode> n) const {
    if (IsPredicateKind(n->Kind)) return n;
    if (n->Type != TFilterValueKind::Boolean) FailNode(*n, "Type mismatch: a condition is expected");
    auto t = std::make_unique<TFilterNode>();
    t->Kind = TFilterNodeKind::BoolTest;
    t->Type = TFilterValueKind::Boolean;
    t->Position = n->Position;
    t->Args.push_back(std::move(n));
    return t;
}

// Same-kind children are flattened, so "a AND b AND c" becomes one And node with three arguments
// instead of a nested chain, which keeps long chains shallow. Parentheses add no node, so "(a AND
// b) AND c" flattens too, while an Or inside an And stays nested.
std::unique_ptr<TFilterNode> TCompiler::MakeLogic(TFilterNodeKind kind, std::unique_ptr<TFilterNode> a,
                                                  std::unique_ptr<TFilterNode> b, int position) {
    a = AsPredicate(std::move(a));
    b = AsPredicate(std::move(b));
    auto n = MakeNode(kind, position);
    n->Type = TFilterValueKind::Boolean;
    for (auto* side : {&a, &b}) {
        if ((*side)->Kind == kind) {
            for (auto& arg : (*side)->Args) n->Args.push_back(std::move(arg));
        } else {
            n->Args.push_back(std::move(*side));
        }
    }
    return n;
}

// DateTime is deliberately not numeric here; callers that allow dates test for it separately.
bool IsNumericKind(TFilterValueKind k) {
    return k == TFilterValueKind::Integer || k == TFilterValueKind::Float;
}

const char* KindName(TFilterValueKind k) {
    switch (k) {
    case TFilterValueKind::Null: return "null";
    case TFilterValueKind::Integer: return "integer";
    case TFilterValueKind::Float: return "float";
    case TFilterValueKind::String: return "string";
    case TFilterValueKind::Boolean: return "Boolean";
    case TFilterValueKind::DateTime: return "date-time";
    }
    return "?";
}

// Converts a literal to the kind of the value it is compared with.
void TCompiler::Coerce(TFilterNode& c, TFilterValueKind target) const {
    // Called only for Constant nodes. A null literal stays null whatever the target, and an
    // unchanged kind needs no work.
    const TFilterValueKind from = c.Value.Kind;
    if (from == target || from == TFilterValueKind::Null) return;
    auto mismatch = [&]() {
        FailNode(c, std::string("Type mismatch: cannot compare ") + KindName(target) + " with " +
                        KindName(from));
    };
    if (from == TFilterValueKind::String) {
        const std::string& s = c.Value.AsString;
        if (target == TFilterValueKind::DateTime) {
            std::optional<double> v;
            // The caller's parser is tried first; if it is absent or returns nullopt, the built-in
            // formats are tried.
            if (FOptions.ParseDateTime) v = FOptions.ParseDateTime(s);
            if (!v) v = ParseDefaultDateTime(s);
            if (!v) FailNode(c, "'" + s + "' is not a valid date and time");
            c.Value = TFilterValue::DateTime(*v);
        } else if (target == TFilterValueKind::Integer || target == TFilterValueKind::Float) {
            // Surrounding spaces are ignored and a leading '+' is skipped before from_chars; an
            // integer is tried first, then a finite double: ' +42 ' gives Integer 42, '4.5' gives
            // Float 4.5, while '' and '+' fail.
            std::string t = s;
            while (!t.empty() && t.back() == ' ') t.pop_back();
            size_t lead = 0;
            while (lead < t.size() && t[lead] == ' ') ++lead;
            t = t.substr(lead);
            const char* first = t.data();
            const char* last = first + t.size();
            if (!t.empty() && *first == '+') ++first;
            std::int64_t iv = 0;
            double dv = 0;
            if (auto [p, ec] = std::from_chars(first, last, iv);
                ec == std::errc() && p == last && first != last) {
                c.Value = TFilterValue::Integer(iv);
            } else if (auto [p2, ec2] = std::from_chars(first, last, dv);
                       ec2 == std::errc() && p2 == last && first != last && std::isfinite(dv)) {
                c.Value = TFilterValue::Float(dv);
            } else {
                FailNode(c, "'" + s + "' is not a valid number");
            }
        } else if (target == TFilterValueKind::Boolean) {
            // ASCII upper-casing followed by fixed word lists: 'yes' and 't' are true, 'No' and
            // '0' are false, anything else fails.
            std::string u;
            for (char ch : s) u.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
            if (u == "TRUE" || u == "1" || u == "T" || u == "Y" || u == "YES")
                c.Value = TFilterValue::Boolean(true);
            else if (u == "FALSE" || u == "0" || u == "F" || u == "N" || u == "NO")
                c.Value = TFilterValue::Boolean(false);
            else
                FailNode(c, "'" + s + "' is not a valid Boolean value");
        } else {
            mismatch();
        }
    } else if (IsNumericKind(from)) {
        // Numbers are left as they are against numbers and dates; CompareValues and Arithmetic
        // handle the mixed kinds at run time.
        if (IsNumericKind(target) || target == TFilterValueKind::DateTime) return; // compared as numbers
        // Only Integer 0 or 1 becomes Boolean; 2 or 1.0 is a mismatch. Against text an Integer is
        // printed, while a Float uses FieldName, which holds the literal as typed, so 1.50
        // compares as "1.50" rather than "1.5".
        if (target == TFilterValueKind::Boolean && from == TFilterValueKind::Integer &&
            (c.Value.AsInteger == 0 || c.Value.AsInteger == 1)) {
            c.Value = TFilterValue::Boolean(c.Value.AsInteger == 1);
        } else if (target == TFilterValueKind::String) {
            // A number compared with text means the digits as written.
            c.Value = TFilterValue::String(
                from == TFilterValueKind::Integer ? std::to_string(c.Value.AsInteger) : c.FieldName);
        } else {
            mismatch();
        }
    } else if (from == TFilterValueKind::Boolean && IsNumericKind(target)) {
        return;
    } else {
        mismatch();
    }
    // Type follows Value so the checks after coercion see the converted kind; the
    // Boolean-to-number branch returns before this and keeps its Boolean kind.
    c.Type = c.Value.Kind;
}

// Null matches anything; Integer, Float and DateTime all compare with each other, while String and
// Boolean compare only with themselves.
bool Comparable(TFilterValueKind a, TFilterValueKind b) {
    if (a == TFilterValueKind::Null || b == TFilterValueKind::Null || a == b) return true;
    const bool na = IsNumericKind(a) || a == TFilterValueKind::DateTime;
    const bool nb = IsNumericKind(b) || b == TFilterValueKind::DateTime;
    return na && nb;
}

// A literal takes the kind of the non-literal side: Price = '12' turns '12' into Integer 12, and
// '2000-01-01' = Born turns the text into a DateTime. Two non-literals are never converted, so a
// string field against an integer field fails the check below.
void TCompiler::MakeComparable(TFilterNode& a, TFilterNode& b) const {
    if (a.Kind == TFilterNodeKind::Constant && b.Kind != TFilterNodeKind::Constant) {
        Coerce(a, b.Type);
    } else if (b.Kind == TFilterNodeKind::Constant && a.Kind != TFilterNodeKind::Constant) {
        Coerce(b, a.Type);
    } else if (a.Kind == TFilterNodeKind::Constant && b.Kind == TFilterNodeKind::Constant &&
               a.Type != b.Type && b.Type == TFilterValueKind::String) {
        // Between two literals of different kinds, the string side is converted when the other is
        // not a string: 1 = '1' converts '1' to Integer here, and '1' = 1 converts the left side
        // in the next branch.
        Coerce(b, a.Type);
    } else if (a.Kind == TFilterNodeKind::Constant && b.Kind == TFilterNodeKind::Constant &&
               a.Type != b.Type) {
        Coerce(a, b.Type);
    }
    if (!Comparable(a.Type, b.Type))
        FailNode(b, std::string("Type mismatch: cannot compare ") + KindName(a.Type) + " with " +
                        KindName(b.Type));
}

std::unique_ptr<TFilterNode> TCompiler::MakeComparison(TToken op, std::unique_ptr<TFilterNode> a,
                                                       std::unique_ptr<TFilterNode> b) {
    const int position = CharPos(op.Offset);
    const bool aNull = a->Kind == TFilterNodeKind::Constant && a->Value.IsNull();
    const bool bNull = b->Kind == TFilterNodeKind::Constant && b->Value.IsNull();
    // Comparing with a literal NULL by = or <> becomes a null test; NULL = NULL keeps the left
    // NULL and so is true.
    if ((op.Kind == TTok::Eq || op.Kind == TTok::Ne) && (aNull || bNull)) {
        // "= NULL" and "<> NULL" test for null.
        auto n =
            MakeNode(op.Kind == TTok::Eq ? TFilterNodeKind::IsNull : TFilterNodeKind::IsNotNull, position);
        n->Type = TFilterValueKind::Boolean;
        // The non-null side becomes the single argument.
        n->Args.push_back(bNull ? std::move(a) : std::move(b));
        return n;
    }
    MakeComparable(*a, *b);
    TFilterNodeKind kind = TFilterNodeKind::Equal;
    switch (op.Kind) {
    case TTok::Eq: kind = TFilterNodeKind::Equal; break;
    case TTok::Ne: kind = TFilterNodeKind::NotEqual; break;
    case TTok::Lt: kind = TFilterNodeKind::Less; break;
    case TTok::Le: kind = TFilterNodeKind::LessEqual; break;
    case TTok::Gt: kind = TFilterNodeKind::Greater; break;
    default: kind = TFilterNodeKind::GreaterEqual; break;
    }
    auto n = MakeNode(kind, position);
    n->Type = TFilterValueKind::Boolean;
    // Case folding applies only when both sides are strings and the options request it.
    const bool strings = a->Type == TFilterValueKind::String && b->Type == TFilterValueKind::String;
    n->CaseInsensitive = strings && FOptions.CaseInsensitive;
    // A string literal ending in '*' compared by = or <> becomes a prefix test unless
    // NoPartialCompare is set: Name = 'Sm*' matches names starting with "Sm". A lone '*' leaves an
    // empty prefix, which matches every non-null string.
    if (strings && !FOptions.NoPartialCompare &&
        (kind == TFilterNodeKind::Equal || kind == TFilterNodeKind::NotEqual)) {
        auto partialLiteral = [](const TFilterNode& x) {
            return x.Kind == TFilterNodeKind::Constant && x.Value.Kind == TFilterValueKind::String &&
                   !x.Value.AsString.empty() && x.Value.AsString.back() == '*';
        };
        // Moves the partial literal to the right so the evaluator and the SQL writer can always
        // read the prefix from Args[1].
        if (!partialLiteral(*b) && partialLiteral(*a)) std::swap(a, b);
        if (partialLiteral(*b)) {
            n->Partial = true;
            b->Value.AsString.pop_back();
        }
    }
    n->Args.push_back(std::move(a));
    n->Args.push_back(std::move(b));
    return n;
}

// Result kinds: numbers give Integer unless a Float or '/' is involved; '+' also concatenates two
// strings and adds a number of days to a date, '-' subtracts days from a date, and date minus date
// gives Float days. Booleans are not accepted as operands.
std::unique_ptr<TFilterNode> TCompiler::MakeArithmetic(const TToken& op, std::unique_ptr<TFilterNode> a,
                                                       std::unique_ptr<TFilterNode> b) {
    const int position = CharPos(op.Offset);
    TFilterNodeKind kind = op.Kind == TTok::Plus    ? TFilterNodeKind::Add
                           : op.Kind == TTok::Minus ? TFilterNodeKind::Subtract
                           : op.Kind == TTok::Star  ? TFilterNodeKind::Multiply
                                                    : TFilterNodeKind::Divide;
    using K = TFilterValueKind;
    // A quoted date minus or plus a date-time: the literal is a date-time.
    if (a->Type == K::DateTime && b->Kind == TFilterNodeKind::Constant && b->Type == K::String)
        Coerce(*b, K::DateTime);
    if (b->Type == K::DateTime && a->Kind == TFilterNodeKind::Constant && a->Type == K::String)
        Coerce(*a, K::DateTime);
    K ta = a->Type, tb = b->Type;
    // A literal null takes the other operand's kind (the result is null anyway).
    if (ta == K::Null) ta = tb;
    // With one side a literal NULL, the other side alone decides the kind: NULL + 'x' types as a
    // String concatenation.
    if (tb == K::Null) tb = ta;
    K result = K::Null;
    auto mismatch = [&]() -> void {
        throw EFilterError(position, std::string("Type mismatch: cannot apply '") + op.Text + "' to " +
                                         KindName(a->Type) + " and " + KindName(b->Type));
    };
    // Only reached when both sides are null: NULL + NULL is typed Integer and NULL / NULL Float,
    // though both evaluate to null.
    if (ta == K::Null && tb == K::Null) {
        result = kind == TFilterNodeKind::Divide ? K::Float : K::Integer;
    } else if (IsNumericKind(ta) && IsNumericKind(tb)) {
        result =
            (kind == TFilterNodeKind::Divide || ta == K::Float || tb == K::Float) ? K::Float : K::Integer;
    } else if (kind == TFilterNodeKind::Add && ta == K::String && tb == K::String) {
        // A number minus a date is not accepted; only the date may come first in a subtraction.
        result = K::String;
    } else if (kind == TFilterNodeKind::Add &&
               ((ta == K::DateTime && IsNumericKind(tb)) || (IsNumericKind(ta) && tb == K::DateTime))) {
        result = K::DateTime;
    } else if (kind == TFilterNodeKind::Subtract && ta == K::DateTime && IsNumericKind(tb)) {
        result = K::DateTime;
    } else if (kind == TFilterNodeKind::Subtract && ta == K::DateTime && tb == K::DateTime) {
        result = K::Float;
    } else {
        mismatch();
    }
    auto n = MakeNode(kind, position);
    n->Type = result;
    n->Args.push_back(std::move(a));
    n->Args.push_back(std::move(b));
    return n;
}

// Empty or all-whitespace text is an error, as are tokens left over after the expression. The root
// must be a condition, so "Price + 1" alone is rejected.
std::unique_ptr<TFilterNode> TCompiler::Compile() {
    Next();
    if (FTok.Kind == TTok::End) Fail(FTok.Offset, "Filter expression is empty");
    auto root = ParseOr();
    if (FTok.Kind != TTok::End) {
        if (FTok.Kind == TTok::RParen) Fail(FTok.Offset, "Unbalanced ')'");
        Fail(FTok.Offset, "Unexpected " + TokenDescription(FTok));
    }
    root = AsPredicate(std::move(root));
    CheckDepth(*root);
    return root;
}

// Precedence from loosest to tightest: OR, AND, NOT, comparisons, + and -, * and /, unary signs,
// then primaries. Each binary loop is left-associative and records the operator's position.
std::unique_ptr<TFilterNode> TCompiler::ParseOr() {
    auto left = ParseAnd();
    while (FTok.Kind == TTok::KwOr) {
        const int position = CharPos(FTok.Offset);
        Next();
        auto right = ParseAnd();
        left = MakeLogic(TFilterNodeKind::Or, std::move(left), std::move(right), position);
    }
    return left;
}

std::unique_ptr<TFilterNode> TCompiler::ParseAnd() {
    auto left = ParseNot();
    while (FTok.Kind == TTok::KwAnd) {
        const int position = CharPos(FTok.Offset);
        Next();
        auto right = ParseNot();
        left = MakeLogic(TFilterNodeKind::And, std::move(left), std::move(right), position);
    }
    return left;
}

// NOT recurses on itself, so NOT NOT x is allowed; the guard bounds that recursion, and CheckDepth
// bounds the resulting tree.
std::unique_ptr<TFilterNode> TCompiler::ParseNot() {
    if (FTok.Kind == TTok::KwNot) {
        TDepthGuard guard(*this, FTok.Offset);
        const int position = CharPos(FTok.Offset);
        Next();
        auto operand = AsPredicate(ParseNot());
        auto n = MakeNode(TFilterNodeKind::Not, position);
        n->Type = TFilterValueKind::Boolean;
        n->Args.push_back(std::move(operand));
        CheckDepth(*n);
        return n;
    }
    return ParsePredicate();
}

// At most one comparison per predicate: in a = b = c the second '=' is left unconsumed and Compile
// reports "Unexpected '='".
std::unique_ptr<TFilterNode> TCompiler::ParsePredicate() {
    auto left = ParseAdditive();
    switch (FTok.Kind) {
    case TTok::Eq:
    case TTok::Ne:
    case TTok::Lt:
    case TTok::Le:
    case TTok::Gt:
    case TTok::Ge: {
        TToken op = FTok;
        Next();
        auto right = ParseAdditive();
        return MakeComparison(op, std::move(left), std::move(right));
    }
    // IS [NOT] NULL accepts an operand of any kind without coercion.
    case TTok::KwIs: {
        const int position = CharPos(FTok.Offset);
        Next();
        bool negated = false;
        if (FTok.Kind == TTok::KwNot) {
            negated = true;
            Next();
        }
        if (FTok.Kind != TTok::KwNull) Fail(FTok.Offset, "NULL expected after IS");
        Next();
        auto n = MakeNode(negated ? TFilterNodeKind::IsNotNull : TFilterNodeKind::IsNull, position);
        n->Type = TFilterValueKind::Boolean;
        n->Args.push_back(std::move(left));
        return n;
    }
    // NOT here is the infix form, as in x NOT LIKE p or x NOT IN (...); a leading NOT was already
    // taken by ParseNot.
    case TTok::KwNot:
    case TTok::KwLike:
    case TTok::KwIn: {
        bool negated = false;
        if (FTok.Kind == TTok::KwNot) {
            negated = true;
            Next();
            if (FTok.Kind != TTok::KwLike && FTok.Kind != TTok::KwIn)
                Fail(FTok.Offset, "LIKE or IN expected");
        }
        // The node's position is that of LIKE or IN, not of NOT.
        const int position = CharPos(FTok.Offset);
        if (FTok.Kind == TTok::KwLike) {
            Next();
            auto pattern = ParseAdditive();
            // NULL LIKE p is typed as a string test so it compiles; at run time it yields false
            // because both values must be strings.
            if (left->Type == TFilterValueKind::Null && left->Kind == TFilterNodeKind::Constant) {
                left->Type = TFilterValueKind::String;
            }
            // No coercion happens for LIKE: a numeric field LIKE '1%' is a type error.
            if (left->Type != TFilterValueKind::String) FailNode(*left, "Type mismatch: LIKE needs a string");
            if (pattern->Kind == TFilterNodeKind::Constant && pattern->Value.IsNull())
                pattern->Type = TFilterValueKind::String;
            if (pattern->Type != TFilterValueKind::String)
                FailNode(*pattern, "Type mismatch: LIKE needs a string pattern");
            auto n = MakeNode(TFilterNodeKind::Like, position);
            n->Type = TFilterValueKind::Boolean;
            n->Negated = negated;
            n->CaseInsensitive = FOptions.CaseInsensitive;
            n->Args.push_back(std::move(left));
            n->Args.push_back(std::move(pattern));
            return n;
        }
        Next();
        if (FTok.Kind != TTok::LParen) Fail(FTok.Offset, "'(' expected after IN");
        Next();
        auto n = MakeNode(TFilterNodeKind::In, position);
        n->Type = TFilterValueKind::Boolean;
        n->Negated = negated;
        n->Args.push_back(std::move(left));
        // Each item is made comparable with the left operand in turn; when both are literals the
        // left one may be converted, so '1' IN (1, 2) checks the later items against Integer. An
        // empty list fails, since "()" yields no operand.
        for (;;) {
            auto item = ParseAdditive();
            MakeComparable(*n->Args[0], *item);
            n->Args.push_back(std::move(item));
            if (FTok.Kind == TTok::Comma) {
                Next();
                continue;
            }
            if (FTok.Kind != TTok::RParen) Fail(FTok.Offset, "')' or ',' expected");
            Next();
            break;
        }
        // Case folding applies only when the left side is a string and every item is a string or
        // null.
        bool strings = n->Args[0]->Type == TFilterValueKind::String;
        for (size_t k = 1; k < n->Args.size(); ++k)
            strings = strings && (n->Args[k]->Type == TFilterValueKind::String ||
                                  n->Args[k]->Type == TFilterValueKind::Null);
        n->CaseInsensitive = strings && FOptions.CaseInsensitive;
        return n;
    }
    default: return left;
    }
}

std::unique_ptr<TFilterNode> TCompiler::ParseAdditive() {
    auto left = ParseMultiplicative();
    while (FTok.Kind == TTok::Plus || FTok.Kind == TTok::Minus) {
        TToken op = FTok;
        Next();
        auto right = ParseMultiplicative();
        left = MakeArithmetic(op, std::move(left), std::move(right));
        // A run of '+' or '-' grows a left-deep tree one level per operator, so a plain chain of
        // 128 operators already exceeds kMaxDepth.
        CheckDepth(*left);
    }
    return left;
}

std::unique_ptr<TFilterNode> TCompiler::ParseMultiplicative() {
    auto left = ParseUnary();
    while (FTok.Kind == TTok::Star || FTok.Kind == TTok::Slash) {
        TToken op = FTok;
        Next();
        auto right = ParseUnary();
        left = MakeArithmetic(op, std::move(left), std::move(right));
        CheckDepth(*left);
    }
    return left;
}

// A unary sign requires a numeric or null operand, so -Born on a date field is rejected.
std::unique_ptr<TFilterNode> TCompiler::ParseUnary() {
    if (FTok.Kind == TTok::Minus || FTok.Kind == TTok::Plus) {
        TDepthGuard guard(*this, FTok.Offset);
        const bool minus = FTok.Kind == TTok::Minus;
        const int position = CharPos(FTok.Offset);
        Next();
        auto operand = ParseUnary();
        if (operand->Type != TFilterValueKind::Null && !IsNumericKind(operand->Type))
            FailNode(*operand, "Type mismatch: a number is expected");
        // Unary plus adds no node.
        if (!minus) return operand;
        // Negative literals are folded into the constant: -5 becomes Integer -5. The minimum int64
        // is excluded because its negation does not fit.
        if (operand->Kind == TFilterNodeKind::Constant) {
            TFilterValue& v = operand->Value;
            if (v.Kind == TFilterValueKind::Integer &&
                v.AsInteger != std::numeric_limits<std::int64_t>::min()) {
                v.AsInteger = -v.AsInteger;
                operand->Position = position;
                return operand;
            }
            if (v.Kind == TFilterValueKind::Float) {
                v.AsFloat = -v.AsFloat;
                // The written text gets the sign as well, so a later comparison with text sees
                // "-1.5".
                operand->FieldName = "-" + operand->FieldName;
                operand->Position = position;
                return operand;
            }
        }
        auto n = MakeNode(TFilterNodeKind::Negate, position);
        // Negating a literal NULL is typed Integer; evaluation still yields null.
        n->Type = operand->Type == TFilterValueKind::Null ? TFilterValueKind::Integer : operand->Type;
        n->Args.push_back(std::move(operand));
        CheckDepth(*n);
        return n;
    }
    return ParsePrimary();
}

// Names in this table are matched after ASCII upper-casing of the identifier, so year(...) and
// Year(...) both work.
struct TFunctionInfo {
    const char* Name;
    TFilterFunction Function;
};

constexpr TFunctionInfo kFunctions[] = {{"UPPER", TFilterFunction::Upper},
                                        {"LOWER", TFilterFunction::Lower},
                                        {"TRIM", TFilterFunction::Trim},
                                        {"TRIMLEFT", TFilterFunction::TrimLeft},
                                        {"TRIMRIGHT", TFilterFunction::TrimRight},
                                        {"SUBSTRING", TFilterFunction::Substring},
                                        {"YEAR", TFilterFunction::Year},
                                        {"MONTH", TFilterFunction::Month},
                                        {"DAY", TFilterFunction::Day},
                                        {"HOUR", TFilterFunction::Hour},
                                        {"MINUTE", TFilterFunction::Minute},
                                        {"SECOND", TFilterFunction::Second},
                                        {"DATE", TFilterFunction::Date},
                                        {"TIME", TFilterFunction::Time}};

// Literals, parenthesised expressions, function calls and fields; any other token is reported as a
// missing operand.
std::unique_ptr<TFilterNode> TCompiler::ParsePrimary() {
    TToken t = FTok;
    const int position = CharPos(t.Offset);
    switch (t.Kind) {
    case TTok::String: Next(); return MakeConstant(TFilterValue::String(t.Text), position);
    case TTok::Integer: Next(); return MakeConstant(TFilterValue::Integer(t.Int), position);
    case TTok::Float: {
        Next();
        auto n = MakeConstant(TFilterValue::Float(t.Float), position);
        n->FieldName = t.Text; // the digits as written, for comparisons with text
        return n;
    }
    case TTok::KwTrue: Next(); return MakeConstant(TFilterValue::Boolean(true), position);
    case TTok::KwFalse: Next(); return MakeConstant(TFilterValue::Boolean(false), position);
    case TTok::KwNull: Next(); return MakeConstant(TFilterValue::Null(), position);
    // Parentheses produce no node of their own; only the parser's recursion depth is guarded.
    case TTok::LParen: {
        TDepthGuard guard(*this, t.Offset);
        Next();
        auto inner = ParseOr();
        if (FTok.Kind != TTok::RParen) {
            if (FTok.Kind == TTok::End) Fail(t.Offset, "Missing ')'");
            Fail(FTok.Offset, "')' expected instead of " + TokenDescription(FTok));
        }
        Next();
        return inner;
    }
    case TTok::Ident:
    case TTok::Bracket: {
        Next();
        // Only a bare identifier followed by '(' is a call; [Year] is always a field.
        if (t.Kind == TTok::Ident && FTok.Kind == TTok::LParen) {
            std::string upper;
            for (char ch : t.Text)
                upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
            for (const auto& f : kFunctions)
                if (upper == f.Name) return ParseFunction(t, f.Function);
            Fail(t.Offset, "Unknown function '" + t.Text + "'");
        }
        std::optional<TFilterFieldInfo> info;
        // Without a resolver every field is unknown. The resolver supplies the index and kind, and
        // the name is kept as written for messages.
        if (FResolver) info = FResolver(t.Text);
        if (!info) Fail(t.Offset, "Field '" + t.Text + "' not found");
        auto n = MakeNode(TFilterNodeKind::Field, position);
        n->FieldIndex = info->Index;
        n->FieldName = t.Text;
        n->Type = info->Kind;
        return n;
    }
    case TTok::End: Fail(t.Offset, "Operand expected at end of expression");
    default: Fail(t.Offset, "Operand expected instead of " + TokenDescription(t));
    }
}

// Arguments are full expressions, so UPPER(a = b) parses but then fails the type check; an empty
// list parses and then fails the argument count.
std::unique_ptr<TFilterNode> TCompiler::ParseFunction(const TToken& name, TFilterFunction f) {
    TDepthGuard guard(*this, name.Offset);
    const int position = CharPos(name.Offset);
    Next(); // '('
    auto n = MakeNode(TFilterNodeKind::Function, position);
    n->Function = f;
    if (FTok.Kind != TTok::RParen) {
        for (;;) {
            n->Args.push_back(ParseOr());
            if (FTok.Kind == TTok::Comma) {
                Next();
                continue;
            }
            break;
        }
    }
    if (FTok.Kind != TTok::RParen) {
        if (FTok.Kind == TTok::End) Fail(name.Offset, "Missing ')'");
        Fail(FTok.Offset, "')' expected instead of " + TokenDescription(FTok));
    }
    Next();
    const size_t count = n->Args.size();
    using K = TFilterValueKind;
    // Counts are checked before any kind, so a wrong count is reported at the function name.
    auto wantArgs = [&](size_t lo, size_t hi) {
        if (count < lo || count > hi) Fail(name.Offset, "Wrong number of arguments for " + name.Text);
    };
    // Literal arguments are coerced first: YEAR('2000-05-01') gets a DateTime and SUBSTRING(Name,
    // '2') an Integer. A numeric slot accepts either number kind, and null passes everywhere.
    auto want = [&](size_t i, K kind) {
        TFilterNode& a = *n->Args[i];
        if (a.Kind == TFilterNodeKind::Constant) Coerce(a, kind);
        if (a.Type == K::Null) return;
        const bool ok = a.Type == kind || (IsNumericKind(kind) && IsNumericKind(a.Type));
        if (!ok) FailNode(a, std::string("Type mismatch: ") + KindName(kind) + " expected");
    };
    switch (f) {
    case TFilterFunction::Upper:
    case TFilterFunction::Lower:
    case TFilterFunction::Trim:
    case TFilterFunction::TrimLeft:
    case TFilterFunction::TrimRight:
        wantArgs(1, 1);
        want(0, K::String);
        n->Type = K::String;
        break;
    case TFilterFunction::Substring:
        wantArgs(2, 3);
        want(0, K::String);
        for (size_t i = 1; i < count; ++i) want(i, K::Integer);
        n->Type = K::String;
        break;
    case TFilterFunction::Date:
    case TFilterFunction::Time:
        wantArgs(1, 1);
        want(0, K::DateTime);
        n->Type = K::DateTime;
        break;
    // YEAR, MONTH, DAY, HOUR, MINUTE and SECOND take one date and return an Integer.
    default:
        wantArgs(1, 1);
        want(0, K::DateTime);
        n->Type = K::Integer;
        break;
    }
    CheckDepth(*n);
    return n;
}

// ---------------------------------------------------------------------------------------------------
// Evaluation

// Compares an integer and a double exactly (no rounding of large integers).
int CompareIntDouble(std::int64_t i, double d) {
    // The bounds are plus and minus 2^63, the first double outside int64, so the cast below stays
    // defined. For i = 9007199254740993 and d = 9007199254740992.0 the truncated parts differ by
    // one and the result is 1, whereas converting i to double would call them equal.
    if (d >= 9223372036854775808.0) return -1;
    if (d < -9223372036854775808.0) return 1;
    const auto t = static_cast<std::int64_t>(d); // truncates toward zero, in range here
    if (i < t) return -1;
    if (i > t) return 1;
    const double frac = d - static_cast<double>(t);
    return frac > 0 ? -1 : (frac < 0 ? 1 : 0);
}

// Booleans count as 0 and 1; a NaN is not numeric, which makes any comparison with it unknown.
bool NumericOf(const TFilterValue& v, bool& isInt, std::int64_t& iv, double& dv) {
    switch (v.Kind) {
    case TFilterValueKind::Integer:
        isInt = true;
        iv = v.AsInteger;
        return true;
    case TFilterValueKind::Boolean:
        isInt = true;
        iv = v.AsBoolean ? 1 : 0;
        return true;
    case TFilterValueKind::Float:
    case TFilterValueKind::DateTime:
        if (std::isnan(v.AsFloat)) return false;
        isInt = false;
        dv = v.AsFloat;
        return true;
    default: return false;
    }
}

// Three-way comparison; nullopt when either side is null. Numbers sort before text.
std::optional<int> CompareValues(const TFilterValue& a, const TFilterValue& b, bool fold) {
    // Strings compare by bytes or by folded code points; a string against a number always orders
    // after it.
    if (a.IsNull() || b.IsNull()) return std::nullopt;
    const bool sa = a.Kind == TFilterValueKind::String, sb = b.Kind == TFilterValueKind::String;
    if (sa && sb) return fold ? CompareFolded(a.AsString, b.AsString) : CompareBytes(a.AsString, b.AsString);
    if (sa != sb) return sa ? 1 : -1;
    bool ia = false, ib = false;
    std::int64_t xa = 0, xb = 0;
    double da = 0, db = 0;
    if (!NumericOf(a, ia, xa, da) || !NumericOf(b, ib, xb, db)) return std::nullopt;
    if (ia && ib) return xa < xb ? -1 : (xa > xb ? 1 : 0);
    if (ia) return CompareIntDouble(xa, db);
    if (ib) return -CompareIntDouble(xb, da);
    return da < db ? -1 : (da > db ? 1 : 0);
}

// A NaN result, as from 0 times infinity, becomes null; infinities are kept.
TFilterValue FloatOrNull(double v, TFilterValueKind kind) {
    if (std::isnan(v)) return TFilterValue::Null();
    return kind == TFilterValueKind::DateTime ? TFilterValue::DateTime(v) : TFilterValue::Float(v);
}

// Strings, dates and null are never true; a NaN float is false.
bool TruthOf(const TFilterValue& v) {
    switch (v.Kind) {
    case TFilterValueKind::Boolean: return v.AsBoolean;
    case TFilterValueKind::Integer: return v.AsInteger != 0;
    case TFilterValueKind::Float: return v.AsFloat != 0 && !std::isnan(v.AsFloat);
    default: return false;
    }
}

// Every byte up to 0x20 is trimmed, control characters included, never bytes from 0x80 up.
std::string TrimText(std::string_view s, bool left, bool right) {
    size_t b = 0, e = s.size();
    if (left)
        while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    if (right)
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return std::string(s.substr(b, e - b));
}

// A Float truncates toward zero, so 2.9 gives 2; a non-finite Float or one beyond 9e18 is refused,
// and the function returns null.
bool IntegerOf(const TFilterValue& v, std::int64_t& out) {
    if (v.Kind == TFilterValueKind::Integer) {
        out = v.AsInteger;
        return true;
    }
    if (v.Kind == TFilterValueKind::Float && std::isfinite(v.AsFloat) && std::fabs(v.AsFloat) < 9.0e18) {
        out = static_cast<std::int64_t>(v.AsFloat);
        return true;
    }
    return false;
}

// Holds only the record; tree height was bounded at compile time, which bounds Eval's recursion.
class TEvaluator {
public:
    explicit TEvaluator(const TFilterRecord& record) : FRecord(record) {}
    TFilterValue Eval(const TFilterNode& n) const;
    bool Test(const TFilterNode& n) const { return TruthOf(Eval(n)); }

private:
    const TFilterRecord& FRecord;
    TFilterValue Arithmetic(const TFilterNode& n) const;
    TFilterValue Function(const TFilterNode& n) const;
};

// Null in either operand gives null. Both sides are also kept as doubles so the float path below
// can use them when integer arithmetic is not possible.
TFilterValue TEvaluator::Arithmetic(const TFilterNode& n) const {
    const TFilterValue a = Eval(*n.Args[0]);
    const TFilterValue b = Eval(*n.Args[1]);
    if (a.IsNull() || b.IsNull()) return TFilterValue::Null();
    // The node's type was fixed at compile time, but concatenation still needs both run-time
    // values to be strings.
    if (n.Type == TFilterValueKind::String) {
        if (a.Kind != TFilterValueKind::String || b.Kind != TFilterValueKind::String)
            return TFilterValue::Null();
        return TFilterValue::String(a.AsString + b.AsString);
    }
    bool ia = false, ib = false;
    std::int64_t xa = 0, xb = 0;
    double da = 0, db = 0;
    if (!NumericOf(a, ia, xa, da) || !NumericOf(b, ib, xb, db)) return TFilterValue::Null();
    if (ia) da = static_cast<double>(xa);
    if (ib) db = static_cast<double>(xb);
    const TFilterValueKind floatKind =
        n.Type == TFilterValueKind::DateTime ? TFilterValueKind::DateTime : TFilterValueKind::Float;
    switch (n.Kind) {
    case TFilterNodeKind::Add:
    case TFilterNodeKind::Subtract:
    case TFilterNodeKind::Multiply: {
        // Integer arithmetic is used only for an Integer-typed node; on overflow it falls back to
        // doubles, so INT64_MAX + 1 yields the Float 9.223372036854775808e18.
        if (ia && ib && n.Type == TFilterValueKind::Integer) {
            std::int64_t r = 0;
            bool overflow = n.Kind == TFilterNodeKind::Add        ? __builtin_add_overflow(xa, xb, &r)
                            : n.Kind == TFilterNodeKind::Subtract ? __builtin_sub_overflow(xa, xb, &r)
                                                                  : __builtin_mul_overflow(xa, xb, &r);
            if (!overflow) return TFilterValue::Integer(r);
        }
        const double r = n.Kind == TFilterNodeKind::Add        ? da + db
                         : n.Kind == TFilterNodeKind::Subtract ? da - db
                                                               : da * db;
        return FloatOrNull(r, floatKind);
    }
    default: // Divide
        // Division always yields a Float, 1 / 2 giving 0.5, and a zero divisor yields null.
        if (db == 0) return TFilterValue::Null();
        return FloatOrNull(da / db, TFilterValueKind::Float);
    }
}

// Arguments are evaluated in order and the first null ends the call with a null result, skipping
// the rest.
TFilterValue TEvaluator::Function(const TFilterNode& n) const {
    std::vector<TFilterValue> args;
    args.reserve(n.Args.size());
    for (const auto& a : n.Args) {
        args.push_back(Eval(*a));
        if (args.back().IsNull()) return TFilterValue::Null();
    }
    switch (n.Function) {
    case TFilterFunction::Upper:
    case TFilterFunction::Lower:
    case TFilterFunction::Trim:
    case TFilterFunction::TrimLeft:
    case TFilterFunction::TrimRight: {
        if (args[0].Kind != TFilterValueKind::String) return TFilterValue::Null();
        const std::string& s = args[0].AsString;
        switch (n.Function) {
        case TFilterFunction::Upper: return TFilterValue::String(MapCase(s, true));
        case TFilterFunction::Lower: return TFilterValue::String(MapCase(s, false));
        case TFilterFunction::Trim: return TFilterValue::String(TrimText(s, true, true));
        case TFilterFunction::TrimLeft: return TFilterValue::String(TrimText(s, true, false));
        default: return TFilterValue::String(TrimText(s, false, true));
        }
    }
    // Positions and length count code points: SUBSTRING('héllo', 2, 3) is 'éll'. A start before 1
    // counts from 1, and a start past the end gives an empty string.
    case TFilterFunction::Substring: {
        if (args[0].Kind != TFilterValueKind::String) return TFilterValue::Null();
        std::int64_t start = 0, len = std::numeric_limits<std::int64_t>::max();
        if (!IntegerOf(args[1], start)) return TFilterValue::Null();
        if (args.size() > 2 && !IntegerOf(args[2], len)) return TFilterValue::Null();
        // 1-based character positions; a start before 1 counts from 1, a negative length is empty.
        if (start < 1) start = 1;
        // The default length is the largest int64, so a two-argument call takes the rest of the
        // text.
        if (len <= 0) return TFilterValue::String({});
        const std::string& s = args[0].AsString;
        size_t i = 0;
        std::int64_t cp = 1;
        while (i < s.size() && cp < start) {
            NextCodePoint(s, i);
            ++cp;
        }
        const size_t from = i;
        std::int64_t taken = 0;
        while (i < s.size() && taken < len) {
            NextCodePoint(s, i);
            ++taken;
        }
        return TFilterValue::String(s.substr(from, i - from));
    }
    default: break;
    }
    bool isInt = false;
    std::int64_t iv = 0;
    double dv = 0;
    // Date functions also take plain numbers and Booleans, read as day numbers.
    if (!NumericOf(args[0], isInt, iv, dv)) return TFilterValue::Null();
    if (isInt) dv = static_cast<double>(iv);
    std::int64_t day = 0, ms = 0;
    if (!SplitDateTime(dv, day, ms)) return TFilterValue::Null();
    switch (n.Function) {
    // DATE keeps the integral day, and TIME the positive fraction: -1.25 gives 0.25 for TIME and
    // -1 for DATE.
    case TFilterFunction::Date: return TFilterValue::DateTime(static_cast<double>(day));
    case TFilterFunction::Time: return TFilterValue::DateTime(static_cast<double>(ms) / 86400000.0);
    case TFilterFunction::Hour: return TFilterValue::Integer(ms / 3600000);
    case TFilterFunction::Minute: return TFilterValue::Integer(ms / 60000 % 60);
    case TFilterFunction::Second: return TFilterValue::Integer(ms / 1000 % 60);
    default: break;
    }
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    // Shifts back to the 1970 base for CivilFromDays: day 36526 becomes 10957, that is 2000-01-01.
    CivilFromDays(day + kDaysFromCivilTo18991230, y, m, d);
    switch (n.Function) {
    case TFilterFunction::Year: return TFilterValue::Integer(y);
    case TFilterFunction::Month: return TFilterValue::Integer(m);
    default: return TFilterValue::Integer(d);
    }
}

// Results are two-valued: a comparison involving null yields false, so NOT over it yields true.
TFilterValue TEvaluator::Eval(const TFilterNode& n) const {
    using K = TFilterNodeKind;
    switch (n.Kind) {
    case K::Constant: return n.Value;
    case K::Field: return FRecord.FieldValue(n.FieldIndex);
    // And and Or stop at the first argument that decides the result, in written order.
    case K::And:
        for (const auto& a : n.Args)
            if (!Test(*a)) return TFilterValue::Boolean(false);
        return TFilterValue::Boolean(true);
    case K::Or:
        for (const auto& a : n.Args)
            if (Test(*a)) return TFilterValue::Boolean(true);
        return TFilterValue::Boolean(false);
    case K::Not: return TFilterValue::Boolean(!Test(*n.Args[0]));
    case K::BoolTest: return TFilterValue::Boolean(TruthOf(Eval(*n.Args[0])));
    case K::Negate: {
        const TFilterValue v = Eval(*n.Args[0]);
        if (v.Kind == TFilterValueKind::Integer) {
            // The minimum int64 has no positive counterpart, so its negation is returned as the
            // Float 9.223372036854775808e18.
            if (v.AsInteger == std::numeric_limits<std::int64_t>::min())
                return TFilterValue::Float(-static_cast<double>(v.AsInteger));
            return TFilterValue::Integer(-v.AsInteger);
        }
        if (v.Kind == TFilterValueKind::Float) return TFilterValue::Float(-v.AsFloat);
        if (v.Kind == TFilterValueKind::DateTime) return TFilterValue::DateTime(-v.AsFloat);
        return TFilterValue::Null();
    }
    case K::Add:
    case K::Subtract:
    case K::Multiply:
    case K::Divide: return Arithmetic(n);
    case K::Equal:
    case K::NotEqual:
    case K::Less:
    case K::LessEqual:
    case K::Greater:
    case K::GreaterEqual: {
        const TFilterValue a = Eval(*n.Args[0]);
        const TFilterValue b = Eval(*n.Args[1]);
        // Prefix test with Args[1] as the prefix (see MakeComparison); when case-sensitive it
        // compares bytes, and a text shorter than the prefix does not match.
        if (n.Partial) {
            if (a.Kind != TFilterValueKind::String || b.Kind != TFilterValueKind::String)
                return TFilterValue::Boolean(false);
            const bool starts = n.CaseInsensitive ? StartsWithFolded(a.AsString, b.AsString)
                                                  : a.AsString.compare(0, b.AsString.size(), b.AsString) == 0;
            return TFilterValue::Boolean(n.Kind == K::Equal ? starts : !starts);
        }
        // Any null or NaN makes the comparison false, for <> as well as for =.
        const auto c = CompareValues(a, b, n.CaseInsensitive);
        if (!c) return TFilterValue::Boolean(false);
        switch (n.Kind) {
        case K::Equal: return TFilterValue::Boolean(*c == 0);
        case K::NotEqual: return TFilterValue::Boolean(*c != 0);
        case K::Less: return TFilterValue::Boolean(*c < 0);
        case K::LessEqual: return TFilterValue::Boolean(*c <= 0);
        case K::Greater: return TFilterValue::Boolean(*c > 0);
        default: return TFilterValue::Boolean(*c >= 0);
        }
    }
    case K::IsNull: return TFilterValue::Boolean(Eval(*n.Args[0]).IsNull());
    case K::IsNotNull: return TFilterValue::Boolean(!Eval(*n.Args[0]).IsNull());
    case K::Like: {
        const TFilterValue a = Eval(*n.Args[0]);
        const TFilterValue p = Eval(*n.Args[1]);
        if (a.Kind != TFilterValueKind::String || p.Kind != TFilterValueKind::String)
            return TFilterValue::Boolean(false);
        const bool m = LikeMatch(a.AsString, p.AsString, n.CaseInsensitive);
        return TFilterValue::Boolean(n.Negated ? !m : m);
    }
    // A null left side is false for both IN and NOT IN; the loop stops at the first item that
    // compares equal.
    case K::In: {
        const TFilterValue a = Eval(*n.Args[0]);
        if (a.IsNull()) return TFilterValue::Boolean(false);
        bool found = false, sawNull = false;
        for (size_t k = 1; k < n.Args.size() && !found; ++k) {
            const TFilterValue v = Eval(*n.Args[k]);
            if (v.IsNull()) {
                sawNull = true;
                continue;
            }
            const auto c = CompareValues(a, v, n.CaseInsensitive);
            found = c && *c == 0;
        }
        // NOT IN over a list holding a null is unknown, hence false.
        if (n.Negated) return TFilterValue::Boolean(!found && !sawNull);
        // For NOT IN, a null item counts against the result only when no item matched.
        return TFilterValue::Boolean(found);
    }
    case K::Function: return Function(n);
    }
    return TFilterValue::Null();
}

// ---------------------------------------------------------------------------------------------------
// SQL translation

class TSqlWriter {
public:
    // Appends to out in place; after a false return out holds an unfinished fragment which
    // FilterExprToSQL discards. Parameters are pushed in the same order as their '?' placeholders.
    TSqlWriter(const TFilterColumnMapper& columns, std::vector<TFilterValue>& params)
        : FColumns(columns), FParams(params) {}
    bool Pred(const TFilterNode& n, std::string& out);
    bool Value(const TFilterNode& n, std::string& out);

private:
    const TFilterColumnMapper& FColumns;
    std::vector<TFilterValue>& FParams;

    // A Boolean is bound as the integer 1 or 0.
    void Bind(TFilterValue v, std::string& out) {
        if (v.Kind == TFilterValueKind::Boolean) v = TFilterValue::Integer(v.AsBoolean ? 1 : 0);
        FParams.push_back(std::move(v));
        out += '?';
    }
    // A null literal counts as ASCII text here.
    static bool AsciiConstant(const TFilterNode& n) {
        return n.Kind == TFilterNodeKind::Constant &&
               (n.Value.IsNull() || (n.Value.Kind == TFilterValueKind::String && IsAscii(n.Value.AsString) &&
                                     IsCleanText(n.Value.AsString)));
    }
};

bool TSqlWriter::Value(const TFilterNode& n, std::string& out) {
    using K = TFilterNodeKind;
    // Every DateTime-typed node stays with the C++ evaluator.
    if (n.Type == TFilterValueKind::DateTime) return false;
    switch (n.Kind) {
    case K::Constant:
        if (n.Value.IsNull()) {
            out += "NULL";
            return true;
        }
        // Non-finite floats are not bound as parameters; the whole translation is given up
        // instead.
        if (n.Value.Kind == TFilterValueKind::Float && !std::isfinite(n.Value.AsFloat)) return false;
        Bind(n.Value, out);
        return true;
    case K::Field: {
        // Fields need the column mapper to name them; a field without a column stops the
        // translation.
        if (!FColumns) return false;
        const auto name = FColumns(n.FieldIndex);
        if (!name) return false;
        out += QuoteSQLIdentifier(*name);
        return true;
    }
    case K::Negate:
        out += "(-";
        if (!Value(*n.Args[0], out)) return false;
        out += ')';
        return true;
    case K::Add:
    case K::Subtract:
    case K::Multiply: {
        // Arithmetic with a date operand is not translated, even date minus date, whose result is
        // Float.
        if (n.Args[0]->Type == TFilterValueKind::DateTime || n.Args[1]->Type == TFilterValueKind::DateTime)
            return false;
        const char* op = n.Kind == K::Add        ? (n.Type == TFilterValueKind::String ? " || " : " + ")
                         : n.Kind == K::Subtract ? " - "
                                                 : " * ";
        out += '(';
        if (!Value(*n.Args[0], out)) return false;
        out += op;
        if (!Value(*n.Args[1], out)) return false;
        out += ')';
        return true;
    }
    // CAST AS REAL makes SQLite divide as floating point, matching Arithmetic, which returns a
    // Float for '/': 1 / 2 is 0.5, not 0.
    case K::Divide:
        out += "(CAST(";
        if (!Value(*n.Args[0], out)) return false;
        out += " AS REAL) / ";
        if (!Value(*n.Args[1], out)) return false;
        out += ')';
        return true;
    case K::Function: {
        // Only SUBSTRING is translated, and only with constant positive start and length, where
        // SQLite's substr and the evaluator's rules agree.
        if (n.Function != TFilterFunction::Substring) return false;
        for (size_t k = 1; k < n.Args.size(); ++k) {
            const TFilterNode& a = *n.Args[k];
            if (a.Kind != K::Constant || a.Value.Kind != TFilterValueKind::Integer || a.Value.AsInteger < 1)
                return false;
        }
        out += "substr(";
        if (!Value(*n.Args[0], out)) return false;
        for (size_t k = 1; k < n.Args.size(); ++k) {
            out += ", ";
            Bind(n.Args[k]->Value, out);
        }
        out += ')';
        return true;
    }
    // Predicates used as values, as in (a = b) = TRUE, are written through Pred.
    default:
        if (IsPredicateKind(n.Kind)) return Pred(n, out);
        return false;
    }
}

// Each form written here yields 0 or 1, with a null result folded to 0 by COALESCE, so the SQL
// gives the same two-valued answers as Eval and NOT behaves the same on both sides.
bool TSqlWriter::Pred(const TFilterNode& n, std::string& out) {
    using K = TFilterNodeKind;
    switch (n.Kind) {
    case K::And:
    case K::Or: {
        out += '(';
        for (size_t k = 0; k < n.Args.size(); ++k) {
            if (k) out += n.Kind == K::And ? " AND " : " OR ";
            if (!Pred(*n.Args[k], out)) return false;
        }
        out += ')';
        return true;
    }
    case K::Not:
        out += "(NOT ";
        if (!Pred(*n.Args[0], out)) return false;
        out += ')';
        return true;
    // Only a Boolean operand is translated; a true Boolean is bound as 1, so "<> 0" makes it the
    // condition.
    case K::BoolTest:
        if (n.Args[0]->Type != TFilterValueKind::Boolean) return false;
        out += "COALESCE(";
        if (!Value(*n.Args[0], out)) return false;
        out += " <> 0, 0)";
        return true;
    case K::IsNull:
    case K::IsNotNull: {
        // A null test needs no value conversion, so date-time fields qualify here.
        const TFilterNode& a = *n.Args[0];
        out += '(';
        // A date field is written directly by its column name here, since Value refuses DateTime
        // nodes.
        if (a.Kind == K::Field && a.Type == TFilterValueKind::DateTime) {
            const auto name = FColumns ? FColumns(a.FieldIndex) : std::nullopt;
            if (!name) return false;
            out += QuoteSQLIdentifier(*name);
        } else if (!Value(a, out)) {
            return false;
        }
        out += n.Kind == K::IsNull ? " IS NULL)" : " IS NOT NULL)";
        return true;
    }
    case K::Equal:
    case K::NotEqual:
    case K::Less:
    case K::LessEqual:
    case K::Greater:
    case K::GreaterEqual: {
        const TFilterNode& a = *n.Args[0];
        const TFilterNode& b = *n.Args[1];
        // Written with an explicit COLLATE BINARY when not case-insensitive, so byte order
        // decides, as in CompareBytes.
        const bool strings = a.Type == TFilterValueKind::String || b.Type == TFilterValueKind::String;
        // Case folding matches SQLite's NOCASE only when one side is plain ASCII text.
        if (n.CaseInsensitive && !AsciiConstant(a) && !AsciiConstant(b)) return false;
        // Non-string comparisons get no collation.
        const char* collate = !strings ? "" : (n.CaseInsensitive ? " COLLATE NOCASE" : " COLLATE BINARY");
        const char* op = n.Kind == K::Equal       ? " = "
                         : n.Kind == K::NotEqual  ? " <> "
                         : n.Kind == K::Less      ? " < "
                         : n.Kind == K::LessEqual ? " <= "
                         : n.Kind == K::Greater   ? " > "
                                                  : " >= ";
        // Partial compares only the first characters: Name = 'Sm*' is written as
        // COALESCE(substr("Name", 1, ?) = ? COLLATE BINARY, 0) with parameters 2 and "Sm". The
        // length counts code points because substr counts characters.
        if (n.Partial && !IsCleanText(b.Value.AsString)) return false;
        out += "COALESCE(";
        if (n.Partial) {
            out += "substr(";
            if (!Value(a, out)) return false;
            out += ", 1, ";
            Bind(TFilterValue::Integer(static_cast<std::int64_t>(CodePointCount(b.Value.AsString))), out);
            out += ')';
        } else if (!Value(a, out)) {
            return false;
        }
        out += op;
        if (!Value(b, out)) return false;
        out += collate;
        out += ", 0)";
        return true;
    }
    case K::Like: {
        const TFilterNode& p = *n.Args[1];
        // Case-insensitive LIKE and patterns that are not literals stay with the evaluator.
        if (n.CaseInsensitive || p.Kind != K::Constant) return false;
        // A literal NULL pattern is false for LIKE and NOT LIKE alike, as in Eval.
        if (p.Value.IsNull()) {
            out += '0';
            return true;
        }
        if (!IsCleanText(p.Value.AsString)) return false;
        // LIKE becomes GLOB (case-sensitive, by character) with the wildcards translated.
        std::string glob;
        // GLOB is written with '*' and '?' as wildcards and brackets as literal sets, so 'A_%*'
        // becomes 'A?*[*]'; '[' itself must be bracketed so it is not read as the start of a set.
        for (char ch : p.Value.AsString) {
            switch (ch) {
            case '%': glob += '*'; break;
            case '_': glob += '?'; break;
            case '*': glob += "[*]"; break;
            case '?': glob += "[?]"; break;
            case '[': glob += "[[]"; break;
            default: glob += ch;
            }
        }
        // COALESCE turns a null text into 0 for both LIKE and NOT LIKE, matching Eval's false.
        out += n.Negated ? "COALESCE(NOT (" : "COALESCE((";
        if (!Value(*n.Args[0], out)) return false;
        out += " GLOB ";
        Bind(TFilterValue::String(std::move(glob)), out);
        out += "), 0)";
        return true;
    }
    case K::In: {
        const TFilterNode& a = *n.Args[0];
        const bool strings = a.Type == TFilterValueKind::String;
        if (n.CaseInsensitive)
            for (size_t k = 1; k < n.Args.size(); ++k)
                if (!AsciiConstant(*n.Args[k])) return false;
        // The collation is attached to the left operand of IN, so it applies to every list
        // comparison.
        const char* collate = !strings ? "" : (n.CaseInsensitive ? " COLLATE NOCASE" : " COLLATE BINARY");
        auto list = [&]() {
            for (size_t k = 1; k < n.Args.size(); ++k) {
                if (k > 1) out += ", ";
                if (!Value(*n.Args[k], out)) return false;
            }
            return true;
        };
        // For NOT IN, a null item with no match makes SQLite's IN yield null; COALESCE(..., 1)
        // followed by NOT turns that into 0, and the leading IS NOT NULL makes a null left operand
        // 0 as well, matching Eval.
        if (n.Negated) {
            // Unknown (a null in the list) counts as false, like a null left operand.
            out += '(';
            if (!Value(a, out)) return false;
            out += collate;
            out += " IS NOT NULL AND NOT COALESCE(";
            if (!Value(a, out)) return false;
            out += collate;
            out += " IN (";
            if (!list()) return false;
            out += "), 1))";
            return true;
        }
        // Plain IN: a null result, whether from a null left operand or from a null item without a
        // match, becomes 0.
        out += "COALESCE(";
        if (!Value(a, out)) return false;
        out += collate;
        out += " IN (";
        if (!list()) return false;
        out += "), 0)";
        return true;
    }
    default: return false;
    }
}

// Recursion depth follows the tree height bounded at compile time.
void CollectFields(const TFilterNode& n, std::set<int>& out) {
    if (n.Kind == TFilterNodeKind::Field) out.insert(n.FieldIndex);
    for (const auto& a : n.Args) CollectFields(*a, out);
}

} // namespace

// ---------------------------------------------------------------------------------------------------

TFilterExpr::TFilterExpr(std::string text, TFilterCompileOptions options, std::unique_ptr<TFilterNode> root)
    : FText(std::move(text)), FOptions(std::move(options)), FRoot(std::move(root)) {}

TFilterExpr::~TFilterExpr() = default;

// Each call builds a fresh evaluator over the given record; the compiled tree is only read.
bool TFilterExpr::Evaluate(const TFilterRecord& record) const {
    return TEvaluator(record).Test(*FRoot);
}

// Indices come back sorted and without duplicates because they pass through a std::set.
std::vector<int> TFilterExpr::FieldsUsed() const {
    std::set<int> s;
    CollectFields(*FRoot, s);
    return {s.begin(), s.end()};
}

// Throws EFilterError when the text is not a valid condition; the text and options are copied into
// the returned expression.
std::unique_ptr<TFilterExpr> CompileFilter(std::string_view text, const TFilterFieldResolver& resolver,
                                           const TFilterCompileOptions& options) {
    TCompiler compiler(text, resolver, options);
    auto root = compiler.Compile();
    return std::make_unique<TFilterExpr>(std::string(text), options, std::move(root));
}

std::optional<std::string> FilterExprToSQL(const TFilterExpr& expr, const TFilterColumnMapper& columns,
                                           std::vector<TFilterValue>& boundParams) {
    // SQLite's parser has a small stack, its expression trees a depth limit (long AND chains count)
    // and statements a limit on parameters: deep or large trees stay with the C++ evaluation.
    if (!FilterTreeFits(expr, 16, 400)) return std::nullopt;
    // Parameters are gathered locally and appended to boundParams only after success, so a failed
    // translation leaves the caller's vector untouched.
    std::vector<TFilterValue> params;
    std::string sql;
    TSqlWriter writer(columns, params);
    if (!writer.Pred(expr.Root(), sql)) return std::nullopt;
    for (auto& p : params) boundParams.push_back(std::move(p));
    return sql;
}

// Counts every node, leaves included, with the root at depth 1; it returns false as soon as either
// limit is exceeded.
bool FilterTreeFits(const TFilterExpr& expr, int maxDepth, size_t maxNodes) {
    size_t nodes = 0;
    std::vector<std::pair<const TFilterNode*, int>> stack{{&expr.Root(), 1}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > maxDepth || ++nodes > maxNodes) return false;
        for (const auto& a : node->Args) stack.push_back({a.get(), depth + 1});
    }
    return true;
}

// Exposes the private helpers above under public names.
bool FilterTextIsClean(std::string_view s) {
    return IsCleanText(s);
}

size_t FilterTextLength(std::string_view s) {
    return CodePointCount(s);
}

std::string FilterMapCase(std::string_view s, bool upper) {
    return MapCase(s, upper);
}

void FilterCaseTable(bool upper, std::string& from, std::string& to) {
    from.clear();
    to.clear();
    // Every mapping of the case functions lies below U+0460 (Cyrillic's basic block ends there).
    for (char32_t c = 0x80; c < 0x460; ++c) {
        // From and to receive code points in matching order, so the n-th character of from maps to
        // the n-th character of to; each character is two bytes long, and ASCII is left out
        // because the loop starts at 0x80.
        const char32_t m = upper ? ToUpperCP(c) : ToLowerCP(c);
        if (m == c) continue;
        AppendCodePoint(from, c);
        AppendCodePoint(to, m);
    }
}

// Wraps the name in double quotes and doubles any quote inside, so a"b becomes "a""b".
std::string QuoteSQLIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace qel
