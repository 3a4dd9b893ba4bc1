/*
 * Converts between identifiers and values for enumerations, integer constants and colors, for code
 * that reads and writes values by name. TEnumInfo keeps an enumeration's names in ordinal order.
 * TIntegerIdents searches a name/value map in either direction. The color functions all scan one
 * table of named colors, and colors without a name fall back to hexadecimal text. Every name
 * comparison goes through SameText, so case is ignored.
 */
#include "platform/core/typeinfo.h"

#include "platform/core/colornames.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/core/exceptions.h"
#include "platform/core/strutils.h"

namespace qel {

// Splits the comma-separated list into trimmed names in order, so "A, B ,C" gives "A", "B", "C".
// An empty list gives one empty name, and a trailing comma adds an empty last name.
TEnumInfo::TEnumInfo(const char* typeName, const char* names) : FName(typeName) {
    std::string cur;
    for (const char* p = names;; ++p) {
        if (*p == ',' || *p == 0) {
            FNames.push_back(Trim(cur));
            cur.clear();
            if (*p == 0) break;
        } else {
            cur += *p;
        }
    }
}

TEnumInfo::TEnumInfo(std::string typeName, std::vector<std::string> names)
    : FName(std::move(typeName)), FNames(std::move(names)) {}

// An out-of-range ordinal answers a reference to a static empty string, so the returned reference
// never dangles.
const std::string& TEnumInfo::NameOf(int ordinal) const {
    static const std::string empty;
    if (ordinal < 0 || ordinal >= Count()) return empty;
    return FNames[static_cast<size_t>(ordinal)];
}

// The ordinal is the position of the first name that matches case-insensitively.
std::optional<int> TEnumInfo::ValueOf(std::string_view ident) const {
    for (size_t i = 0; i < FNames.size(); ++i)
        if (SameText(FNames[i], ident)) return static_cast<int>(i);
    return std::nullopt;
}

// The first matching entry wins; `value` is left untouched when none matches.
bool TIntegerIdents::ToInt(std::string_view ident, int64_t& value) const {
    for (const auto& [name, v] : Map)
        if (SameText(name, ident)) return value = v, true;
    return false;
}

// When several names share a value, the first one in the map's iteration order is returned.
bool TIntegerIdents::ToIdent(int64_t value, std::string& ident) const {
    for (const auto& [name, v] : Map)
        if (v == value) return ident = name, true;
    return false;
}

namespace {
struct ColorIdent {
    TColor Value;
    const char* Name;
};
// Every color lookup scans this table in order, and GetColorValues lists the names in this same
// order.
constexpr ColorIdent kColors[] = {
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
};
} // namespace

std::vector<std::string> GetColorValues() {
    std::vector<std::string> out;
    for (const auto& c : kColors) out.emplace_back(c.Name);
    return out;
}

bool IdentToColor(std::string_view ident, TColor& color) {
    for (const auto& c : kColors)
        if (SameText(c.Name, ident)) {
            color = c.Value;
            return true;
        }
    // The platform also accepts the grey aliases.
    if (SameText(ident, "clLtGray")) return color = clLtGray, true;
    if (SameText(ident, "clDkGray")) return color = clDkGray, true;
    return false;
}

std::string ColorToIdent(TColor color) {
    for (const auto& c : kColors)
        if (c.Value == color) return c.Name;
    return {};
}

std::string ColorToString(TColor color) {
    std::string s = ColorToIdent(color);
    if (!s.empty()) return s;
    // A color without a name is written as "$" and eight upper-case hex digits of its 32-bit
    // value, so 0x123456 gives "$00123456".
    char buf[16];
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(static_cast<uint32_t>(color)));
    return buf;
}

// Accepts a color name, or an integer in decimal, "$hex" or "0xhex" after an optional "-". For
// example "-$10" reads 16 in base 16 and passes -16 to ToColor. Names are matched on the untrimmed
// text, numbers on the trimmed text.
TColor StringToColor(std::string_view text) {
    TColor c;
    if (IdentToColor(text, c)) return c;
    std::string t = Trim(text);
    if (t.empty()) throw EConvertError("'' is not a valid integer value");
    const char* s = t.c_str();
    int base = 10;
    bool neg = false;
    if (*s == '-') neg = true, ++s;
    if (*s == '$')
        base = 16, ++s;
    else if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        base = 16, s += 2;
    char* end = nullptr;
    // errno is cleared so that an ERANGE left by an earlier call is not mistaken for an overflow
    // here.
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, base);
    // Rejected: no digits at all, characters after the number, overflow inside strtoull, or a
    // value wider than 32 bits.
    if (end == s || *end != 0 || errno != 0 || v > 0xFFFFFFFFull)
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    int64_t r = static_cast<int64_t>(v);
    if (neg) r = -r;
    return ToColor(r);
}

} // namespace qel
