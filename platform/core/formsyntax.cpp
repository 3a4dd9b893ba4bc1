/*
 * Reads a form text, a tree of object, inherited and inline blocks holding name = value
 * properties, into a TFormDocument and writes it back in two ways. TFormParser walks the text with
 * one cursor and a Mark. Each object header, top-level property and end line records the raw slice
 * since the previous piece, so PrintForm can reproduce the input by joining those slices and the
 * Trailing text. FormatForm and FormatFormObject ignore the raw text and print a canonical layout
 * from the values alone. FormDocumentDifference compares two parsed trees, such as a text and the
 * reparse of its printed form, and names the first difference with its line.
 */
#include "platform/core/formsyntax.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/core/strutils.h"
#include "platform/core/utf8.h"

namespace qel {

EFormReadError::EFormReadError(std::string fileName, int line, std::string detail)
    : EReadError((fileName.empty() ? std::string("Line ") + std::to_string(line)
                                   : fileName + "(" + std::to_string(line) + ")") +
                 ": " + detail),
      FFileName(std::move(fileName)), FLine(line), FDetail(std::move(detail)) {}

// ---- values ----------------------------------------------------------------------------------------

TFormValue TFormValue::MakeInteger(int64_t v) {
    // Each factory sets Kind and only the field that kind reads; the other fields keep their
    // defaults.
    TFormValue r;
    r.Kind = TFormValueKind::Integer;
    r.Int = v;
    return r;
}
TFormValue TFormValue::MakeFloat(double v, char suffix) {
    TFormValue r;
    r.Kind = TFormValueKind::Float;
    r.Float = v;
    r.FloatSuffix = suffix;
    return r;
}
TFormValue TFormValue::MakeString(std::string s) {
    TFormValue r;
    r.Kind = TFormValueKind::String;
    r.Str = std::move(s);
    return r;
}
TFormValue TFormValue::MakeIdent(std::string s) {
    TFormValue r;
    r.Kind = TFormValueKind::Ident;
    r.Str = std::move(s);
    return r;
}
TFormValue TFormValue::MakeSet(std::vector<std::string> elements) {
    TFormValue r;
    r.Kind = TFormValueKind::Set;
    r.Elements = std::move(elements);
    return r;
}
TFormValue TFormValue::MakeList(std::vector<TFormValue> items) {
    TFormValue r;
    r.Kind = TFormValueKind::List;
    r.Items = std::move(items);
    return r;
}
TFormValue TFormValue::MakeList() {
    return MakeList(std::vector<TFormValue>());
}
TFormValue TFormValue::MakeCollection() {
    return MakeCollection(std::vector<TFormCollectionItem>());
}
TFormValue TFormValue::MakeBinary(std::string bytes) {
    TFormValue r;
    r.Kind = TFormValueKind::Binary;
    r.Str = std::move(bytes);
    return r;
}
TFormValue TFormValue::MakeCollection(std::vector<TFormCollectionItem> items) {
    TFormValue r;
    r.Kind = TFormValueKind::Collection;
    r.CollItems = std::move(items);
    return r;
}

// Line numbers are not compared. Floats compare by their bits and suffix, so 0.0 and -0.0 differ.
// Identifiers and set elements compare without regard to case, while strings and binary data must
// match byte for byte.
bool TFormValue::operator==(const TFormValue& o) const {
    if (Kind != o.Kind) return false;
    switch (Kind) {
    case TFormValueKind::Integer: return Int == o.Int;
    case TFormValueKind::Float:
        return FloatSuffix == o.FloatSuffix && std::memcmp(&Float, &o.Float, sizeof Float) == 0;
    case TFormValueKind::String:
    case TFormValueKind::Binary: return Str == o.Str;
    case TFormValueKind::Ident: return SameText(Str, o.Str);
    case TFormValueKind::Set:
        if (Elements.size() != o.Elements.size()) return false;
        for (size_t i = 0; i < Elements.size(); ++i)
            if (!SameText(Elements[i], o.Elements[i])) return false;
        return true;
    case TFormValueKind::List: return Items == o.Items;
    case TFormValueKind::Collection:
        if (CollItems.size() != o.CollItems.size()) return false;
        for (size_t i = 0; i < CollItems.size(); ++i)
            if (CollItems[i].Index != o.CollItems[i].Index ||
                !(CollItems[i].Properties == o.CollItems[i].Properties))
                return false;
        return true;
    }
    return false;
}

// Returns the first property whose name matches without regard to case, or nullptr. Dotted names
// such as "Font.Size" are matched as whole names.
const TFormProperty* TFormObject::FindProperty(std::string_view name) const {
    for (const auto& p : Properties)
        if (SameText(p.Name, name)) return &p;
    return nullptr;
}

// ---- parser ----------------------------------------------------------------------------------------

namespace {

inline bool IsIdentStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
inline int HexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// P is the read position, Mark is the start of text not yet handed to a raw slice, and Line is the
// 1-based line at P. Every skip that crosses a '\n' must advance Line, or errors and recorded
// lines drift.
class TFormParser {
public:
    TFormParser(std::string_view text, const std::string& fileName) : S(text), File(fileName) {}

    // Only blanks may follow the root's end. They stay in Trailing, which begins at Mark, after
    // the end line that the root's TakeRaw already took.
    TFormDocument Parse() {
        TFormDocument doc;
        doc.FileName = File;
        SkipBlanks();
        if (P >= S.size()) Error("Empty form file: 'object' expected");
        doc.Root = ParseObject(0);
        SkipBlanks();
        if (P < S.size()) Error("Unexpected text after the final 'end'");
        doc.Trailing = std::string(S.substr(Mark));
        return doc;
    }

private:
    // A line of 0 means the current line. Callers pass an earlier line when the error belongs
    // where a construct opened.
    [[noreturn]] void Error(const std::string& detail, int line = 0) {
        throw EFormReadError(File, line ? line : Line, detail);
    }

    // Peek returns '\0' at the end. No character test here accepts it, so the scanning loops stop
    // there.
    char Peek() const { return P < S.size() ? S[P] : '\0'; }
    bool AtEnd() const { return P >= S.size(); }

    void SkipBlanks() {
        while (P < S.size() && IsBlank(S[P])) {
            if (S[P] == '\n') ++Line;
            ++P;
        }
    }
    // Blanks within one line only.
    void SkipSpaces() {
        while (P < S.size() && (S[P] == ' ' || S[P] == '\t')) ++P;
    }

    // The raw text since the last piece, through the end of the current line when only blanks follow.
    std::string TakeRaw() {
        // When only spaces, tabs and '\r' remain before the '\n', they and the newline join this
        // slice, so "  Left = 8\r\n" is taken whole, along with the indentation and blank lines
        // before it. When other text follows on the line, P stays put and that text starts the
        // next slice. The slices thus cover the input from end to end.
        size_t q = P;
        while (q < S.size() && (S[q] == ' ' || S[q] == '\t' || S[q] == '\r')) ++q;
        if (q < S.size() && S[q] == '\n') {
            P = q + 1;
            ++Line;
        } else if (q >= S.size()) {
            P = q;
        }
        std::string raw(S.substr(Mark, P - Mark));
        Mark = P;
        return raw;
    }

    // Gives the identifier at P without moving, or empty when none starts there. Because the whole
    // word is read, "EndLine" is never mistaken for "end".
    std::string_view PeekWord() const {
        size_t q = P;
        if (q >= S.size() || !IsIdentStart(S[q])) return {};
        while (q < S.size() && IsIdentChar(S[q])) ++q;
        return S.substr(P, q - P);
    }

    std::string ReadIdent(bool dotted, const char* what) {
        if (!IsIdentStart(Peek())) Error(std::string(what) + " expected");
        size_t start = P;
        for (;;) {
            while (P < S.size() && IsIdentChar(S[P])) ++P;
            // In dotted mode a '.' joins two identifiers, so "Font.Name" is one name, but "a.1"
            // stops after "a".
            if (dotted && P + 1 < S.size() && S[P] == '.' && IsIdentStart(S[P + 1])) {
                ++P;
                continue;
            }
            break;
        }
        return std::string(S.substr(start, P - start));
    }

    // Rejects the end of input and any control character other than a blank, naming its code, as
    // in "Invalid character #7".
    void CheckCharacter() {
        unsigned char c = static_cast<unsigned char>(Peek());
        if (AtEnd()) Error("Unexpected end of file");
        if (c < 32 && !IsBlank(static_cast<char>(c))) Error("Invalid character #" + std::to_string(c));
    }

    TFormObject ParseObject(int depth) {
        // The depth limits stop deeply nested input from exhausting the stack through recursion.
        if (depth >= kMaxFormObjectDepth) Error("Objects nested too deeply");
        TFormObject obj;
        obj.Line = Line;
        std::string_view kw = PeekWord();
        if (SameText(kw, "object"))
            obj.Kind = TFormObjectKind::Object;
        else if (SameText(kw, "inherited"))
            obj.Kind = TFormObjectKind::Inherited;
        else if (SameText(kw, "inline"))
            obj.Kind = TFormObjectKind::Inline;
        else
            Error("'object' expected");
        P += kw.size();
        SkipSpaces();
        std::string first = ReadIdent(false, "Object name or class");
        SkipSpaces();
        // "object Form1: TForm1" names the object; "object TPanel" gives only a class and leaves
        // Name empty.
        if (Peek() == ':') {
            ++P;
            SkipSpaces();
            obj.Name = std::move(first);
            obj.ClassName = ReadIdent(false, "Class name");
        } else {
            obj.ClassName = std::move(first);
        }
        SkipSpaces();
        if (Peek() == '[') {
            ++P;
            SkipSpaces();
            // The child position takes digits only. An empty number, or one too large for int, is
            // rejected.
            size_t start = P;
            while (IsDigit(Peek())) ++P;
            int idx = -1;
            auto [ptr, ec] = std::from_chars(S.data() + start, S.data() + P, idx);
            if (start == P || ec != std::errc() || ptr != S.data() + P) Error("Child position expected");
            obj.Index = idx;
            SkipSpaces();
            if (Peek() != ']') Error("']' expected");
            ++P;
        }
        SkipSpaces();
        // The header must end its line, so TakeRaw takes the whole header line as one slice.
        if (!AtEnd() && Peek() != '\r' && Peek() != '\n')
            Error("End of line expected after the object header");
        obj.RawHeader = TakeRaw();

        bool seenChild = false;
        for (;;) {
            SkipBlanks();
            if (AtEnd())
                Error("'end' expected for " + (obj.Name.empty() ? obj.ClassName : obj.Name) +
                      " (started at line " + std::to_string(obj.Line) + ")");
            CheckCharacter();
            std::string_view w = PeekWord();
            if (w.empty()) Error("Property name expected");
            if (SameText(w, "end")) {
                obj.EndLine = Line;
                P += w.size();
                obj.RawEnd = TakeRaw();
                return obj;
            }
            if (SameText(w, "object") || SameText(w, "inherited") || SameText(w, "inline")) {
                obj.Children.push_back(ParseObject(depth + 1));
                seenChild = true;
                continue;
            }
            // Properties must come before nested objects. This keeps the raw slices, which are
            // printed properties first and children after, in the same order as the input.
            if (seenChild) Error("Property " + std::string(w) + " follows a nested object");
            // Only object-level properties keep a raw slice. Their values may span several lines,
            // and the slice covers them whole.
            obj.Properties.push_back(ParseProperty(true, 0));
        }
    }

    TFormProperty ParseProperty(bool raw, int depth) {
        TFormProperty prop;
        prop.Line = Line;
        prop.Name = ReadIdent(true, "Property name");
        // The blanks around '=' may cross lines, which lets a value begin on the next line.
        SkipBlanks();
        if (Peek() != '=') Error("'=' expected after " + prop.Name);
        ++P;
        SkipBlanks();
        // Reporting at prop.Line names the line of "Name =", not the line where the value was
        // looked for.
        if (AtEnd() || (Line != prop.Line && StartsPropertyOrKeyword()))
            Error("Property " + prop.Name + " has no value", prop.Line);
        prop.Value = ParseValue(depth, prop.Name);
        // Properties inside a collection pass raw as false, because their text belongs to the
        // enclosing property's slice.
        if (raw) prop.Raw = TakeRaw();
        return prop;
    }

    // A value may start on the line after "Name =" (long strings do), but what begins there may
    // instead be the next property or the end of the object: then the value is missing, and the
    // error must name that property rather than whatever the missing value made of the next line.
    bool StartsPropertyOrKeyword() const {
        // True for the keywords that end an object, start a child or start a collection item, and
        // for a name, dotted or not, followed on the same line by '='. A plain identifier value
        // such as "alClient" stays a value.
        std::string_view w = PeekWord();
        if (w.empty()) return false;
        if (SameText(w, "end") || SameText(w, "object") || SameText(w, "inherited") ||
            SameText(w, "inline") || SameText(w, "item"))
            return true;
        size_t q = P;
        for (;;) {
            while (q < S.size() && IsIdentChar(S[q])) ++q;
            if (q + 1 < S.size() && S[q] == '.' && IsIdentStart(S[q + 1])) {
                ++q;
                continue;
            }
            break;
        }
        while (q < S.size() && (S[q] == ' ' || S[q] == '\t')) ++q;
        return q < S.size() && S[q] == '=';
    }

    TFormValue ParseValue(int depth, const std::string& prop) {
        if (depth >= kMaxFormValueDepth) Error("Values nested too deeply in " + prop);
        CheckCharacter();
        // The starting line is captured first, because a multi-line value moves Line on before
        // v.Line is set.
        int line = Line;
        char c = Peek();
        TFormValue v;
        if (c == '\'' || c == '#')
            v = ParseString(prop);
        else if (c == '-' || c == '+' || c == '$' || IsDigit(c))
            v = ParseNumber(prop);
        else if (IsIdentStart(c))
            v = TFormValue::MakeIdent(ReadIdent(true, "Identifier"));
        else if (c == '[')
            v = ParseSet(prop);
        else if (c == '(')
            v = ParseList(depth, prop);
        else if (c == '<')
            v = ParseCollection(depth, prop);
        else if (c == '{')
            v = ParseBinary(prop);
        else
            Error("Invalid property value for " + prop);
        v.Line = line;
        return v;
    }

    void ParseStringPiece(std::string& out, const std::string& prop) {
        // A piece is any run of quoted parts and #codes with nothing between them: 'It''s'#13#10
        // gives It's followed by a CR and an LF. Quoted text may not cross a line end.
        while (Peek() == '\'' || Peek() == '#') {
            if (Peek() == '\'') {
                ++P;
                for (;;) {
                    if (AtEnd() || S[P] == '\n' || S[P] == '\r') Error("Unterminated string in " + prop);
                    char ch = S[P++];
                    if (ch == '\'') {
                        if (Peek() == '\'') {
                            out += '\'';
                            ++P;
                            continue;
                        }
                        break;
                    }
                    out += ch;
                }
            } else {
                ++P;
                uint32_t code = 0;
                size_t start = P;
                // #$ takes hex digits and # takes decimal ones, at most nine. A further digit or
                // letter right after them is an error, and so is a code above 0x10FFFF or in the
                // surrogate range. The code is stored as UTF-8.
                if (Peek() == '$') {
                    ++P;
                    start = P;
                    while (HexVal(Peek()) >= 0 && P - start < 9)
                        code = code * 16 + static_cast<uint32_t>(HexVal(S[P++]));
                } else {
                    while (IsDigit(Peek()) && P - start < 9)
                        code = code * 10 + static_cast<uint32_t>(S[P++] - '0');
                }
                if (P == start || IsIdentChar(Peek())) Error("Invalid character code in " + prop);
                if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
                    Error("Character code out of range in " + prop);
                AppendUtf8(out, code);
            }
        }
    }

    TFormValue ParseString(const std::string& prop) {
        std::string s;
        for (;;) {
            ParseStringPiece(s, prop);
            // Blanks and line ends may sit between a piece and '+'. Without a '+', the position
            // and line are restored, so the blanks after the string, including its newline, are
            // left to TakeRaw and the raw slice ends on this line.
            size_t saveP = P;
            int saveLine = Line;
            SkipBlanks();
            if (Peek() == '+') {
                ++P;
                SkipBlanks();
                if (Peek() != '\'' && Peek() != '#') Error("String expected after '+' in " + prop);
                continue;
            }
            P = saveP;
            Line = saveLine;
            break;
        }
        return TFormValue::MakeString(std::move(s));
    }

    TFormValue ParseNumber(const std::string& prop) {
        bool neg = false;
        // The sign is applied after the magnitude is read, so "-0.0" keeps its negative zero.
        if (Peek() == '-' || Peek() == '+') {
            neg = Peek() == '-';
            ++P;
        }
        if (Peek() == '$') {
            ++P;
            size_t start = P;
            uint64_t v = 0;
            // Up to 16 hex digits fill all 64 bits, and the bits are taken as two's complement:
            // "$FFFFFFFFFFFFFFFF" reads as -1, and so does "-$1".
            while (HexVal(Peek()) >= 0) {
                if (P - start >= 16) Error("Integer value out of range in " + prop);
                v = v * 16 + static_cast<uint64_t>(HexVal(S[P++]));
            }
            if (P == start || IsIdentChar(Peek())) Error("Invalid number in " + prop);
            int64_t i = static_cast<int64_t>(v);
            return TFormValue::MakeInteger(neg ? static_cast<int64_t>(0 - v) : i);
        }
        size_t start = P;
        if (!IsDigit(Peek())) Error("Invalid number in " + prop);
        while (IsDigit(Peek())) ++P;
        bool isFloat = false;
        // A '.' counts only when a digit follows it, and an 'e' only when digits follow its
        // optional sign. In "1.x" or "2e" the number therefore ends before them, and the check
        // below rejects the text that is left.
        if (Peek() == '.' && P + 1 < S.size() && IsDigit(S[P + 1])) {
            isFloat = true;
            ++P;
            while (IsDigit(Peek())) ++P;
        }
        if ((Peek() == 'e' || Peek() == 'E')) {
            size_t q = P + 1;
            if (q < S.size() && (S[q] == '+' || S[q] == '-')) ++q;
            if (q < S.size() && IsDigit(S[q])) {
                isFloat = true;
                P = q;
                while (IsDigit(Peek())) ++P;
            }
        }
        char suffix = 0;
        char sc = Peek();
        // A trailing s, c or d that is not followed by an identifier character marks a float and
        // is stored in lowercase: "12D" gives 12.0 with suffix 'd'. The suffix is not part of the
        // text handed to from_chars, which stops at end.
        if ((sc == 's' || sc == 'S' || sc == 'c' || sc == 'C' || sc == 'd' || sc == 'D') &&
            !(P + 1 < S.size() && IsIdentChar(S[P + 1]))) {
            suffix = static_cast<char>(sc | 0x20);
            isFloat = true;
        }
        size_t end = P;
        if (suffix) ++P;
        if (IsIdentChar(Peek()) || Peek() == '.') Error("Invalid number in " + prop);
        if (isFloat) {
            double d = 0;
            auto [ptr, ec] = std::from_chars(S.data() + start, S.data() + end, d);
            // Overflow to infinity is an error, so "1e999" is rejected.
            if (ec != std::errc() || ptr != S.data() + end || !std::isfinite(d))
                Error("Floating point value out of range in " + prop);
            return TFormValue::MakeFloat(neg ? -d : d, suffix);
        }
        uint64_t u = 0;
        auto [ptr, ec] = std::from_chars(S.data() + start, S.data() + end, u);
        // The limit is one larger for negatives, so "-9223372036854775808" reads as the smallest
        // int64 while "9223372036854775808" is out of range.
        if (ec != std::errc() || ptr != S.data() + end ||
            u > (neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1))
            Error("Integer value out of range in " + prop);
        return TFormValue::MakeInteger(neg ? static_cast<int64_t>(0 - u) : static_cast<int64_t>(u));
    }

    TFormValue ParseSet(const std::string& prop) {
        ++P; // [
        std::vector<std::string> elems;
        SkipBlanks();
        // "[]" is the empty set. Elements are plain, undotted identifiers separated by commas.
        if (Peek() == ']') {
            ++P;
            return TFormValue::MakeSet({});
        }
        for (;;) {
            SkipBlanks();
            CheckCharacter();
            if (!IsIdentStart(Peek())) Error("Set element expected in " + prop);
            elems.push_back(ReadIdent(false, "Set element"));
            SkipBlanks();
            if (Peek() == ',') {
                ++P;
                continue;
            }
            if (Peek() == ']') {
                ++P;
                break;
            }
            Error("',' or ']' expected in " + prop);
        }
        return TFormValue::MakeSet(std::move(elems));
    }

    TFormValue ParseList(int depth, const std::string& prop) {
        ++P; // (
        int open = Line;
        TFormValue v = TFormValue::MakeList();
        for (;;) {
            // List items are separated by blanks only, without commas. A missing ')' is reported
            // at the line of the '('.
            SkipBlanks();
            if (AtEnd()) Error("')' expected in " + prop, open);
            if (Peek() == ')') {
                ++P;
                break;
            }
            v.Items.push_back(ParseValue(depth + 1, prop));
        }
        return v;
    }

    TFormValue ParseCollection(int depth, const std::string& prop) {
        // A collection is '<', then items, each made of "item", an optional "[n]" index and
        // properties up to "end", then '>'.
        ++P; // <
        int open = Line;
        TFormValue v = TFormValue::MakeCollection();
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Error("'>' expected in " + prop, open);
            if (Peek() == '>') {
                ++P;
                break;
            }
            TFormCollectionItem item;
            item.Line = Line;
            // "item" is matched as a whole word, so the fixed step of 4 skips exactly that word.
            if (!SameText(PeekWord(), "item")) Error("'item' expected in " + prop);
            P += 4;
            SkipSpaces();
            if (Peek() == '[') {
                ++P;
                SkipSpaces();
                size_t start = P;
                while (IsDigit(Peek())) ++P;
                int idx = -1;
                auto [ptr, ec] = std::from_chars(S.data() + start, S.data() + P, idx);
                if (start == P || ec != std::errc()) Error("Item index expected in " + prop);
                item.Index = idx;
                SkipSpaces();
                if (Peek() != ']') Error("']' expected in " + prop);
                ++P;
            }
            for (;;) {
                SkipBlanks();
                if (AtEnd()) Error("'end' expected for an item of " + prop);
                CheckCharacter();
                std::string_view w = PeekWord();
                if (w.empty()) Error("Property name expected in an item of " + prop);
                if (SameText(w, "end")) {
                    P += 3;
                    break;
                }
                // Item properties count one nesting level deeper and share the value depth limit.
                item.Properties.push_back(ParseProperty(false, depth + 1));
            }
            v.CollItems.push_back(std::move(item));
        }
        return v;
    }

    TFormValue ParseBinary(const std::string& prop) {
        ++P; // {
        int open = Line;
        std::string bytes;
        int hi = -1;
        for (;;) {
            if (AtEnd()) Error("'}' expected in " + prop, open);
            char c = S[P];
            if (c == '}') {
                ++P;
                break;
            }
            // Blanks may fall anywhere, even between the two digits of a byte: "{0 A FF}" gives
            // the bytes 0x0A and 0xFF.
            if (IsBlank(c)) {
                if (c == '\n') ++Line;
                ++P;
                continue;
            }
            int h = HexVal(c);
            if (h < 0) Error("Invalid binary data in " + prop);
            ++P;
            if (hi < 0) {
                hi = h;
            } else {
                bytes += static_cast<char>(hi * 16 + h);
                hi = -1;
            }
        }
        // A single digit left over at '}' is an error.
        if (hi >= 0) Error("Odd number of hex digits in binary data of " + prop);
        return TFormValue::MakeBinary(std::move(bytes));
    }

    // S is only a view of the text, so the text passed to ParseForm must outlive the parse.
    std::string_view S;
    std::string File;
    size_t P = 0;
    size_t Mark = 0;
    int Line = 1;
};

// ---- canonical printer -----------------------------------------------------------------------------

constexpr size_t kStringChunk = 64;
// kStringChunk counts quoted characters and #codes alike; kBinaryChunk is the number of bytes per
// printed line, which is 64 hex digits.
constexpr size_t kBinaryChunk = 32;

void Indent(std::string& out, int level) {
    out.append(static_cast<size_t>(level) * 2, ' ');
}

std::vector<std::string> StringChunks(std::string_view s) {
    // Printable ASCII goes between quotes; control characters and every character outside ASCII are
    // written as #nnn codes (a well-formed UTF-8 sequence as its code point), so the file stays ASCII
    // whatever the text. Bytes that are not UTF-8 are kept as they are, which reads back the same.
    std::vector<std::string> chunks;
    // The empty string still needs its quotes.
    if (s.empty()) return {"''"};
    std::string cur;
    size_t i = 0, n = s.size(), k = 0;
    // A byte is quoted when it is printable ASCII, or when Utf8SequenceAt gives 0 for it, meaning
    // it starts no UTF-8 sequence; such a byte is kept as it is.
    auto quoted = [&](size_t at) {
        auto u = static_cast<unsigned char>(s[at]);
        uint32_t cp;
        return (u >= 32 && u < 127) || (u >= 128 && Utf8SequenceAt(s, at, cp) == 0);
    };
    while (i < n) {
        if (quoted(i)) {
            cur += '\'';
            while (i < n && quoted(i) && k < kStringChunk) {
                if (s[i] == '\'') cur += '\'';
                cur += s[i++];
                ++k;
            }
            cur += '\'';
        } else {
            // A byte of 128 or above that is not quoted starts a UTF-8 sequence, so the whole
            // sequence is consumed and one code point is written. A control character is written
            // as its byte value.
            uint32_t cp = static_cast<unsigned char>(s[i]);
            size_t len = cp >= 128 ? Utf8SequenceAt(s, i, cp) : 1;
            cur += '#';
            cur += std::to_string(cp);
            i += len;
            ++k;
        }
        // A chunk closes after 64 characters only when more text follows, so the last chunk is
        // never empty: 130 printable characters make chunks of 64, 64 and 2.
        if (k >= kStringChunk && i < n) {
            chunks.push_back(std::move(cur));
            cur.clear();
            k = 0;
        }
    }
    chunks.push_back(std::move(cur));
    return chunks;
}

void FormatValueTo(std::string& out, const TFormValue& v, int level, bool afterEquals);

void FormatPropertyTo(std::string& out, const TFormProperty& p, int level) {
    Indent(out, level);
    out += p.Name;
    out += " =";
    FormatValueTo(out, p.Value, level, true);
    out += '\n';
}

// afterEquals adds the single space after "Name ="; list items pass false because they are already
// indented on their own line.
void FormatValueTo(std::string& out, const TFormValue& v, int level, bool afterEquals) {
    switch (v.Kind) {
    case TFormValueKind::Integer:
        if (afterEquals) out += ' ';
        out += std::to_string(v.Int);
        return;
    case TFormValueKind::Float:
        if (afterEquals) out += ' ';
        out += FormatFormFloat(v.Float);
        if (v.FloatSuffix) out += v.FloatSuffix;
        return;
    case TFormValueKind::Ident:
        if (afterEquals) out += ' ';
        out += v.Str;
        return;
    case TFormValueKind::String: {
        auto chunks = StringChunks(v.Str);
        if (chunks.size() == 1) {
            if (afterEquals) out += ' ';
            out += chunks[0];
            return;
        }
        // A long string starts on its own line after "Name =" and continues one level deeper.
        int contLevel = level + 1;
        if (afterEquals) {
            out += '\n';
            Indent(out, contLevel);
        }
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (i) {
                // Pieces are joined by " +" at the line ends, which ParseString reads back as one
                // string.
                out += " +\n";
                Indent(out, contLevel);
            }
            out += chunks[i];
        }
        return;
    }
    case TFormValueKind::Set:
        if (afterEquals) out += ' ';
        out += '[';
        for (size_t i = 0; i < v.Elements.size(); ++i) {
            if (i) out += ", ";
            out += v.Elements[i];
        }
        out += ']';
        return;
    case TFormValueKind::List:
        if (afterEquals) out += ' ';
        out += '(';
        // Each item gets its own line one level deeper, and the closing ')' follows the last item
        // directly; an empty list prints "()".
        for (const auto& item : v.Items) {
            out += '\n';
            Indent(out, level + 1);
            FormatValueTo(out, item, level + 1, false);
        }
        out += ')';
        return;
    case TFormValueKind::Collection:
        if (afterEquals) out += ' ';
        out += '<';
        for (const auto& item : v.CollItems) {
            out += '\n';
            Indent(out, level + 1);
            out += "item";
            if (item.Index >= 0) out += " [" + std::to_string(item.Index) + "]";
            out += '\n';
            for (const auto& p : item.Properties) FormatPropertyTo(out, p, level + 2);
            Indent(out, level + 1);
            out += "end";
        }
        out += '>';
        return;
    case TFormValueKind::Binary: {
        if (afterEquals) out += ' ';
        out += '{';
        static const char* hex = "0123456789ABCDEF";
        const std::string& b = v.Str;
        // The reserve covers two hex digits per byte plus a newline and indentation for each line
        // of 32 bytes.
        out.reserve(out.size() + b.size() * 2 +
                    (b.size() / kBinaryChunk + 1) * (static_cast<size_t>(level) * 2 + 4));
        for (size_t i = 0; i < b.size(); i += kBinaryChunk) {
            out += '\n';
            Indent(out, level + 1);
            size_t end = std::min(b.size(), i + kBinaryChunk);
            for (size_t j = i; j < end; ++j) {
                auto u = static_cast<unsigned char>(b[j]);
                out += hex[u >> 4];
                out += hex[u & 15];
            }
        }
        out += '}';
        return;
    }
    }
}

// Writes the header in the form the parser reads: kind keyword, an optional "Name: ", the class
// and an optional " [n]".
void FormatHeaderTo(std::string& out, const TFormObject& o, int level) {
    Indent(out, level);
    out += o.Kind == TFormObjectKind::Inherited ? "inherited "
           : o.Kind == TFormObjectKind::Inline  ? "inline "
                                                : "object ";
    if (!o.Name.empty()) {
        out += o.Name;
        out += ": ";
    }
    out += o.ClassName;
    if (o.Index >= 0) out += " [" + std::to_string(o.Index) + "]";
    out += '\n';
}

// With useRaw, each node prints its recorded slice when it has one, and otherwise its canonical
// form at the level it would have. A parsed tree therefore prints back as its source text, and
// nodes built in code still print.
void FormatObjectTo(std::string& out, const TFormObject& o, int level, bool useRaw) {
    if (useRaw && !o.RawHeader.empty())
        out += o.RawHeader;
    else
        FormatHeaderTo(out, o, level);
    for (const auto& p : o.Properties) {
        if (useRaw && !p.Raw.empty())
            out += p.Raw;
        else
            FormatPropertyTo(out, p, level + 1);
    }
    // Children come after all properties, matching the order the parser requires.
    for (const auto& c : o.Children) FormatObjectTo(out, c, level + 1, useRaw);
    if (useRaw && !o.RawEnd.empty()) {
        out += o.RawEnd;
    } else {
        Indent(out, level);
        out += "end\n";
    }
}

} // namespace

TFormDocument ParseForm(std::string_view text, const std::string& fileName) {
    return TFormParser(text, fileName).Parse();
}

std::string PrintForm(const TFormDocument& doc) {
    std::string out;
    FormatObjectTo(out, doc.Root, 0, true);
    // The text after the root's end is appended, so blanks that follow the final "end" are kept as
    // well.
    out += doc.Trailing;
    return out;
}

std::string FormatForm(const TFormDocument& doc) {
    // Uses no raw text and no Trailing, so the result is the canonical layout of the values alone.
    return FormatFormObject(doc.Root, 0);
}

std::string FormatFormObject(const TFormObject& obj, int level) {
    std::string out;
    FormatObjectTo(out, obj, level, false);
    return out;
}

std::string FormatFormValue(const TFormValue& value, int level) {
    std::string out;
    FormatValueTo(out, value, level, false);
    return out;
}

std::string QuoteFormString(std::string_view s) {
    // Unlike StringChunks, this never splits the text into pieces. Quotes open and close around
    // each run of printable text, so "a", a tab and "b" give 'a'#9'b'.
    if (s.empty()) return "''";
    std::string out;
    bool inQuote = false;
    for (size_t i = 0; i < s.size();) {
        const auto u = static_cast<unsigned char>(s[i]);
        uint32_t cp = u;
        const size_t len = u >= 128 ? Utf8SequenceAt(s, i, cp) : 1;
        if ((u >= 32 && u < 127) || len == 0) {
            // Printable ASCII, or a byte that is not UTF-8 (kept as it is).
            if (!inQuote) out += '\'', inQuote = true;
            if (s[i] == '\'') out += '\'';
            out += s[i++];
        } else {
            if (inQuote) out += '\'', inQuote = false;
            out += '#';
            out += std::to_string(cp);
            i += len;
        }
    }
    if (inQuote) out += '\'';
    return out;
}

std::string FormatFormFloat(double v) {
    // Infinities and NaN have no form text, so they raise EWriteError.
    if (!std::isfinite(v)) throw EWriteError("Invalid floating point value");
    char buf[64];
    // to_chars gives the shortest text that reads back as the same double, and 'e' becomes 'E'.
    // ".0" is added when neither a point nor an exponent appears, so 3.0 prints as "3.0" and reads
    // back as a float rather than an integer.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, ptr);
    bool hasMark = false;
    for (char& c : s) {
        if (c == 'e') c = 'E';
        if (c == '.' || c == 'E') hasMark = true;
    }
    if (!hasMark) s += ".0";
    return s;
}

namespace {

// Gives the header as one line, without indentation or newline, for use in messages.
std::string ObjectTitle(const TFormObject& o) {
    std::string t = o.Kind == TFormObjectKind::Inherited ? "inherited "
                    : o.Kind == TFormObjectKind::Inline  ? "inline "
                                                         : "object ";
    if (!o.Name.empty()) t += o.Name + ": ";
    t += o.ClassName;
    if (o.Index >= 0) t += " [" + std::to_string(o.Index) + "]";
    return t;
}

std::string AtLine(int line) {
    return "line " + std::to_string(line) + ": ";
}

// Checks the header first, then the properties pair by pair by name and value, then their count,
// then the children recursively, and returns the first difference found; "" means the trees match.
// Lines come from a, so a is the source and b its reparse. Names compare without regard to case.
std::string ObjectDifference(const TFormObject& a, const TFormObject& b) {
    if (a.Kind != b.Kind || !SameText(a.Name, b.Name) || !SameText(a.ClassName, b.ClassName) ||
        a.Index != b.Index)
        return AtLine(a.Line) + ObjectTitle(a) + " reads back as " + ObjectTitle(b);
    const size_t n = std::min(a.Properties.size(), b.Properties.size());
    for (size_t i = 0; i < n; ++i) {
        const TFormProperty& pa = a.Properties[i];
        const TFormProperty& pb = b.Properties[i];
        if (!SameText(pa.Name, pb.Name))
            return AtLine(pa.Line) + "property " + pa.Name + " reads back as " + pb.Name;
        if (!(pa.Value == pb.Value))
            return AtLine(pa.Line) + "the value of " + pa.Name + " reads back as " +
                   FormatFormValue(pb.Value, 0);
    }
    if (a.Properties.size() != b.Properties.size()) {
        // A longer a means a property vanished, reported at its own line; a longer b means one
        // appeared, reported at a's header line.
        const TFormProperty& extra = a.Properties.size() > n ? a.Properties[n] : b.Properties[n];
        return AtLine(a.Properties.size() > n ? extra.Line : a.Line) + "property " + extra.Name +
               (a.Properties.size() > n ? " is lost" : " appears");
    }
    const size_t m = std::min(a.Children.size(), b.Children.size());
    for (size_t i = 0; i < m; ++i) {
        std::string d = ObjectDifference(a.Children[i], b.Children[i]);
        if (!d.empty()) return d;
    }
    if (a.Children.size() != b.Children.size()) {
        const TFormObject& extra = a.Children.size() > m ? a.Children[m] : b.Children[m];
        // An added child has no line in a, so it is reported at a's end line.
        return AtLine(a.Children.size() > m ? extra.Line : a.EndLine) + ObjectTitle(extra) +
               (a.Children.size() > m ? " is lost" : " appears");
    }
    return {};
}

} // namespace

// Only the root trees are compared; FileName and Trailing are not.
std::string FormDocumentDifference(const TFormDocument& a, const TFormDocument& b) {
    return ObjectDifference(a.Root, b.Root);
}

} // namespace qel
