// Masked edits: parsing of edit masks, formatting values into them and extracting values back, typing
// and deleting through the mask, and validation.
#include "platform/controls/maskedit.h"

#include <algorithm>

#include "platform/controls/publish.h"
#include "platform/graphics/font.h"

namespace qel {

namespace {
// Any code point above 127 counts as a letter, so a 'L' or 'A' position accepts every non-ASCII
// character, punctuation and symbols included.
bool IsLetter(char32_t c) {
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c > 127;
}
bool IsDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}
// Case conversion touches ASCII letters only; 'é' passes through unchanged under '>' or '<'.
char32_t ToUpperChar(char32_t c) {
    return c >= U'a' && c <= U'z' ? c - 32 : c;
}
char32_t ToLowerChar(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}
// The message of the EDBEditError that ValidateEdit throws when a position fails the mask.
const char* const InvalidInput = "Invalid input value.  Use escape key to abandon changes";
} // namespace

// ---- TEditMaskInfo
// ---------------------------------------------------------------------------------------------------

TEditMaskInfo::TEditMaskInfo(const std::string& text) {
    // The mask is parsed by code point, so each mask position and each edit position is one
    // character even when the UTF-8 text is longer.
    std::u32string mask = Utf8ToCodePoints(text);
    // The fields after the mask: "save literals" (0 or 1) and the blank character. A ';' escaped with
    // '\' belongs to the mask.
    std::vector<size_t> seps;
    for (size_t i = 0; i < mask.size(); ++i) {
        // The character after a backslash is skipped, so an escaped ';' never counts as a field
        // separator.
        if (mask[i] == U'\\') {
            ++i;
            continue;
        }
        if (mask[i] == U';') seps.push_back(i);
    }
    size_t maskEnd = mask.size();
    // With two or more separators the last two count: "99/99;1;_" gives the mask "99/99", save
    // field "1" and blank '_'; earlier ';' belong to the mask.
    if (seps.size() >= 2) {
        maskEnd = seps[seps.size() - 2];
        std::u32string save = mask.substr(seps[seps.size() - 2] + 1, seps.back() - seps[seps.size() - 2] - 1);
        std::u32string blank = mask.substr(seps.back() + 1);
        // Any save field other than exactly "0" keeps the literals in the value.
        FSaveLiterals = !(save == U"0");
        if (!blank.empty()) FBlank = blank[0];
    } else if (seps.size() == 1) {
        // With one separator, "00;0" gives the mask "00" with literals not saved and the default
        // blank.
        maskEnd = seps[0];
        std::u32string save = mask.substr(seps[0] + 1);
        FSaveLiterals = !(save == U"0");
    }
    // The case mode set by '>' or '<' applies to every later input position until changed;
    // literals always get NoCase.
    TCase mode = NoCase;
    for (size_t i = 0; i < maskEnd; ++i) {
        char32_t c = mask[i];
        TPos p;
        p.Case = mode;
        switch (c) {
        // '!' only sets a flag and adds no position; Format and Extract then align the value to
        // the end.
        case U'!': FLeadingBlanks = true; continue;
        case U'>': mode = Upper; continue;
        case U'<':
            // "<>" ends the case conversion.
            if (i + 1 < maskEnd && mask[i + 1] == U'>') {
                mode = NoCase;
                ++i;
            } else
                mode = Lower;
            continue;
        case U'\\':
            // A trailing backslash with nothing after it adds no position.
            if (i + 1 < maskEnd) {
                p.Kind = Literal;
                p.Char = mask[++i];
                p.Case = NoCase;
                FPositions.push_back(p);
            }
            continue;
        case U'L':
            p.Kind = Letter;
            p.Required = true;
            break;
        case U'l': p.Kind = Letter; break;
        case U'A':
            p.Kind = AlphaNum;
            p.Required = true;
            break;
        case U'a': p.Kind = AlphaNum; break;
        case U'C':
            p.Kind = AnyChar;
            p.Required = true;
            break;
        case U'c': p.Kind = AnyChar; break;
        case U'0':
            p.Kind = Digit;
            p.Required = true;
            break;
        case U'9': p.Kind = Digit; break;
        case U'#': p.Kind = DigitOrSign; break;
        // '_' in the mask stands for a literal space in the edit text.
        case U'_':
            p.Kind = Literal;
            p.Char = U' ';
            p.Case = NoCase;
            break;
        default:
            p.Kind = Literal;
            p.Char = c;
            p.Case = NoCase;
            break;
        }
        FPositions.push_back(p);
    }
}

// Callers pass a valid position index; unlike Accepts, there is no range check here.
char32_t TEditMaskInfo::Convert(int i, char32_t c) const {
    const TPos& p = FPositions[static_cast<size_t>(i)];
    if (p.Case == Upper) return ToUpperChar(c);
    if (p.Case == Lower) return ToLowerChar(c);
    return c;
}

bool TEditMaskInfo::Accepts(int i, char32_t c) const {
    // Out-of-range positions reject every character, so TypeChars stops past the end of the mask.
    if (i < 0 || i >= Size()) return false;
    const TPos& p = FPositions[static_cast<size_t>(i)];
    switch (p.Kind) {
    case Literal: return c == p.Char;
    case Letter: return IsLetter(c);
    case AlphaNum: return IsLetter(c) || IsDigit(c);
    // AnyChar accepts everything except control characters below 32.
    case AnyChar: return c >= 32;
    case Digit: return IsDigit(c);
    case DigitOrSign: return IsDigit(c) || c == U'+' || c == U'-';
    }
    return false;
}

std::u32string TEditMaskInfo::Format(const std::u32string& value) const {
    std::u32string out;
    out.reserve(FPositions.size());
    size_t v = 0;
    // When literals are saved, each literal position also consumes one value character, whatever
    // it is: mask "(000)" with value "(123)" reads '(' as the literal slot, then 1, 2, 3, then
    // ')'.
    if (FSaveLiterals) {
        // The value holds the literals too: position by position.
        for (size_t i = 0; i < FPositions.size(); ++i) {
            const TPos& p = FPositions[i];
            if (p.Kind == Literal) {
                out.push_back(p.Char);
                if (v < value.size()) ++v;
                continue;
            }
            // A missing or space value character shows as the blank character, so a short value
            // leaves the remaining positions blank.
            char32_t c = v < value.size() ? value[v++] : U' ';
            out.push_back(c == U' ' ? FBlank : Convert(static_cast<int>(i), c));
        }
        return out;
    }
    // Only the input characters: they fill the input positions in order. With leading blanks the value
    // is aligned to the end of the mask.
    int inputs = 0;
    for (const TPos& p : FPositions) inputs += p.Kind == Literal ? 0 : 1;
    // Mask "!99999" (five inputs) with value "12" skips 3 positions: the edit shows three blanks,
    // then "12".
    int skip = FLeadingBlanks ? std::max(inputs - static_cast<int>(value.size()), 0) : 0;
    for (size_t i = 0; i < FPositions.size(); ++i) {
        const TPos& p = FPositions[i];
        if (p.Kind == Literal) {
            out.push_back(p.Char);
            continue;
        }
        if (skip > 0) {
            --skip;
            out.push_back(FBlank);
            continue;
        }
        char32_t c = v < value.size() ? value[v++] : U' ';
        out.push_back(c == U' ' ? FBlank : Convert(static_cast<int>(i), c));
    }
    return out;
}

std::u32string TEditMaskInfo::Extract(const std::u32string& edit) const {
    std::u32string out;
    // The loop stops at the shorter of mask and edit text, so a short edit yields a short value.
    for (size_t i = 0; i < FPositions.size() && i < edit.size(); ++i) {
        const TPos& p = FPositions[i];
        if (p.Kind == Literal) {
            if (FSaveLiterals) out.push_back(p.Char);
            continue;
        }
        // Blanks become spaces, the inverse of what Format does with them.
        out.push_back(edit[i] == FBlank ? U' ' : edit[i]);
    }
    if (!FSaveLiterals) {
        // Unfilled optional positions are blanks at the end (or, with '!', at the start) of the value.
        if (FLeadingBlanks) {
            size_t a = out.find_first_not_of(U' ');
            out = a == std::u32string::npos ? std::u32string() : out.substr(a);
        } else {
            size_t b = out.find_last_not_of(U' ');
            out = b == std::u32string::npos ? std::u32string() : out.substr(0, b + 1);
        }
    }
    return out;
}

int TEditMaskInfo::FirstInvalid(const std::u32string& edit) const {
    for (size_t i = 0; i < FPositions.size(); ++i) {
        const TPos& p = FPositions[i];
        if (p.Kind == Literal) continue;
        // Text shorter than the mask reads as blanks, which fail only at required positions.
        char32_t c = i < edit.size() ? edit[i] : FBlank;
        // A space and the blank character both count as empty, since Format writes the blank for a
        // space.
        bool blank = c == FBlank || c == U' ';
        if (blank) {
            if (p.Required) return static_cast<int>(i);
            continue;
        }
        // Returns the index in the edit text, which ValidateEdit uses to place the caret.
        if (!Accepts(static_cast<int>(i), c)) return static_cast<int>(i);
    }
    return -1;
}

std::string FormatMaskText(const std::string& mask, const std::string& value) {
    TEditMaskInfo info(mask);
    // An empty mask formats nothing and returns the value unchanged.
    if (info.Empty()) return value;
    return CodePointsToUtf8(info.Format(Utf8ToCodePoints(value)));
}

// ---- TCustomMaskEdit
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TCustomMaskEdit)
QEL_IMPLEMENT_CLASS(TMaskEdit, [](auto& c) {
    // Registers the properties of TMaskEdit, with the default values stated for those that have
    // one; EditMask and Text have no default.
    Publish(c, {"Anchors"});
    c.Property("AutoSelect", &TCustomEdit::GetAutoSelect, &TCustomEdit::SetAutoSelect).Default(true);
    c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(true);
    Publish(c, {"BiDiMode"});
    c.Property("BorderStyle", &TCustomEdit::GetBorderStyle, &TCustomEdit::SetBorderStyle).Default(bsSingle);
    c.Property("CharCase", &TCustomEdit::GetCharCase, &TCustomEdit::SetCharCase).Default(ecNormal);
    Publish(c, {"Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("EditMask", &TCustomMaskEdit::GetEditMask, &TCustomMaskEdit::SetEditMask);
    Publish(c, {"Font"});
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
    PublishWinEvents(c);
})

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const std::string& v) {
    // Setting the same mask again does nothing, so the text and undo state are kept.
    if (v == FEditMask) return;
    // The value survives a change of mask.
    std::string value = GetTextValue();
    // The old size is remembered so that a MaxLength set by the old mask can be cleared when the
    // mask is removed; a MaxLength set by hand is kept.
    int oldSize = IsMasked() ? FMask.Size() : -1;
    FEditMask = v;
    FMask = TEditMaskInfo(v);
    if (IsMasked())
        FMaxLength = FMask.Size();
    else if (FMaxLength == oldSize)
        FMaxLength = 0;
    // The value read before the mask change is formatted into the new mask (or set as plain text
    // if there is none).
    SetTextValue(value);
}

std::string TCustomMaskEdit::GetEditText() const {
    return CodePointsToUtf8(FChars);
}

void TCustomMaskEdit::SetEditText(const std::string& v) {
    if (!IsMasked()) {
        TCustomEdit::SetTextValue(v);
        return;
    }
    std::u32string chars = Utf8ToCodePoints(v);
    // Edit text is padded with blanks or cut to the mask size, then each literal position is
    // forced back to its literal, so the text always matches the mask layout.
    chars.resize(static_cast<size_t>(FMask.Size()), FMask.Blank());
    for (int i = 0; i < FMask.Size(); ++i)
        if (FMask.Positions()[static_cast<size_t>(i)].Kind == TEditMaskInfo::Literal)
            chars[static_cast<size_t>(i)] = FMask.Positions()[static_cast<size_t>(i)].Char;
    ChangeText(std::move(chars));
    FAnchor = FCaret = 0;
}

std::string TCustomMaskEdit::GetTextValue() const {
    if (!IsMasked()) return TCustomEdit::GetTextValue();
    return CodePointsToUtf8(FMask.Extract(FChars));
}

void TCustomMaskEdit::SetTextValue(const std::string& v) {
    if (!IsMasked()) {
        TCustomEdit::SetTextValue(v);
        return;
    }
    ChangeText(FMask.Format(Utf8ToCodePoints(v)));
    FAnchor = FCaret = 0;
    FScrollX = 0;
    FUndoValid = false;
    FModified = false;
}

int TCustomMaskEdit::NextInput(int pos) const {
    // Returns the first input position at or after pos (negative pos counts as 0), or -1 if only
    // literals remain.
    for (int i = std::max(pos, 0); i < FMask.Size(); ++i)
        if (FMask.Positions()[static_cast<size_t>(i)].Kind != TEditMaskInfo::Literal) return i;
    return -1;
}

int TCustomMaskEdit::PrevInput(int pos) const {
    // Searches backward from pos, clamped to the last position; -1 when no input position lies at
    // or before it.
    for (int i = std::min(pos, FMask.Size() - 1); i >= 0; --i)
        if (FMask.Positions()[static_cast<size_t>(i)].Kind != TEditMaskInfo::Literal) return i;
    return -1;
}

void TCustomMaskEdit::BlankRange(int from, int to) {
    std::u32string chars = FChars;
    // Literals in the range are kept; only input positions are blanked, and `to` is exclusive.
    for (int i = std::max(from, 0); i < to && i < FMask.Size(); ++i)
        if (FMask.Positions()[static_cast<size_t>(i)].Kind != TEditMaskInfo::Literal)
            chars[static_cast<size_t>(i)] = FMask.Blank();
    // Undo is saved and the text changed only when something really changed, so blanking
    // already-empty positions leaves undo intact.
    if (chars != FChars) {
        SaveUndo();
        ChangeText(std::move(chars));
    }
}

bool TCustomMaskEdit::TypeChars(const std::u32string& typed) {
    if (FReadOnly) return false;
    int s = GetSelStart(), e = s + GetSelLength();
    int pos = s;
    // A selection is blanked first, so typing over it replaces the selected input characters.
    if (e > s) {
        BlankRange(s, e);
        SetSelection(s, s);
    }
    std::u32string chars = FChars;
    bool all = true;
    for (char32_t c : typed) {
        int at = NextInput(pos);
        // A literal typed where it stands just steps over it.
        if (pos < FMask.Size() &&
            FMask.Positions()[static_cast<size_t>(pos)].Kind == TEditMaskInfo::Literal &&
            FMask.Positions()[static_cast<size_t>(pos)].Char == c) {
            ++pos;
            continue;
        }
        // No input position left: the remaining typed characters are dropped and the call reports
        // failure.
        if (at < 0) {
            all = false;
            break;
        }
        const auto& p = FMask.Positions()[static_cast<size_t>(at)];
        char32_t conv = FMask.Convert(at, c);
        // A space leaves an optional position empty.
        if (c == U' ' && !p.Required) {
            chars[static_cast<size_t>(at)] = FMask.Blank();
            pos = at + 1;
            continue;
        }
        // The character is tested after case conversion, so under '>' a typed 'a' is checked as
        // 'A'.
        if (!FMask.Accepts(at, conv)) {
            all = false;
            break;
        }
        chars[static_cast<size_t>(at)] = conv;
        pos = at + 1;
    }
    // All accepted characters are applied as one change with one undo step, even when a later
    // character was rejected.
    if (chars != FChars) {
        SaveUndo();
        ChangeText(std::move(chars));
    }
    // The caret waits on the next input position.
    int next = NextInput(pos);
    // After the last input position the caret goes to the end of the text.
    SetSelection(next < 0 ? FMask.Size() : next, next < 0 ? FMask.Size() : next);
    if (!all) MessageBeep(0);
    return all;
}

void TCustomMaskEdit::ValidateEdit() {
    if (!IsMasked()) return;
    int bad = FMask.FirstInvalid(FChars);
    if (bad < 0) return;
    // Focus is moved to the edit first, so that the caret placed on the bad position is visible
    // when the error is shown.
    if (HandleAllocated() && CanFocus() && !Focused()) SetFocus();
    SetSelection(bad, bad);
    throw EDBEditError(InvalidInput, bad);
}

void TCustomMaskEdit::DoEnter() {
    // The text on entry is what Escape restores in KeyDown.
    FEnterText = FChars;
    TCustomEdit::DoEnter();
    // Entering a masked edit puts the caret on the first input position unless all is selected.
    if (IsMasked() && GetSelLength() == 0) {
        int first = NextInput(0);
        if (first >= 0) SetSelection(first, first);
    }
}

void TCustomMaskEdit::KeyDown(uint16_t& key, TShiftState shift) {
    if (!IsMasked()) {
        TCustomEdit::KeyDown(key, shift);
        return;
    }
    // Shift+Delete is left to the base edit; plain Delete blanks the selection, or with no
    // selection the one position at the caret, and never shifts characters left.
    if (key == VK_DELETE && !shift.Contains(ssShift)) {
        // OnKeyDown first, as the plain edit does.
        FOnKeyDown(this, key, shift);
        // An OnKeyDown handler that sets key to 0 cancels the delete.
        if (key == 0) return;
        if (!FReadOnly) {
            int s = GetSelStart(), e = s + GetSelLength();
            BlankRange(s, e > s ? e : s + 1);
            SetSelection(s, s);
        }
        key = 0;
        return;
    }
    // Escape restores the entry text only if it differs and has the same length, so text from
    // before a mask change with a different size is never put back.
    if (key == VK_ESCAPE && FChars != FEnterText && FEnterText.size() == FChars.size()) {
        // Escape abandons the changes made since the edit got the focus.
        FOnKeyDown(this, key, shift);
        if (key == 0) return;
        SaveUndo();
        ChangeText(FEnterText);
        // The restored text is selected whole.
        SetSelection(0, static_cast<int>(FChars.size()));
        key = 0;
        return;
    }
    TCustomEdit::KeyDown(key, shift);
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
    if (!IsMasked()) {
        TCustomEdit::Dispatch(m);
        return;
    }
    switch (m.Msg) {
    case WM_CHAR: {
        // A handled OnKeyPress consumes the character.
        if (DoKeyPress(m)) return;
        uint32_t ch = static_cast<uint32_t>(m.WParam);
        TShiftState shift = KeyboardStateToShiftState();
        // Ctrl with a control code (such as Ctrl+C, Ctrl+V or Ctrl+X) goes to the base edit, which
        // turns it into clipboard messages handled below.
        if (shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && ch < 32) break; // clipboard keys
        // Backspace blanks the selection, or else the nearest input position before the caret,
        // skipping literals, and moves the caret there.
        if (ch == 8) {
            if (FReadOnly) return;
            int s = GetSelStart(), e = s + GetSelLength();
            if (e > s) {
                BlankRange(s, e);
                SetSelection(s, s);
                return;
            }
            int prev = PrevInput(FCaret - 1);
            if (prev >= 0) {
                BlankRange(prev, prev + 1);
                SetSelection(prev, prev);
            }
            return;
        }
        // Other control characters and DEL are dropped, so they never reach the mask.
        if (ch < 32 || ch == 127) return;
        TypeChars(std::u32string(1, static_cast<char32_t>(ch)));
        return;
    }
    case WM_PASTE:
        // Pasted text goes through TypeChars like typing, so it is checked against the mask and
        // literals in it step over literal positions.
        if (!FReadOnly && ClipboardHasText()) TypeChars(Utf8ToCodePoints(GetClipboardText()));
        return;
    case WM_CUT:
        // Cut copies the selected text, literals included, then blanks only its input positions.
        if (GetSelLength() > 0) {
            SetClipboardText(GetSelText());
            if (!FReadOnly) {
                int s = GetSelStart();
                BlankRange(s, s + GetSelLength());
                SetSelection(s, s);
            }
        }
        return;
    case WM_CLEAR: {
        int s = GetSelStart();
        BlankRange(s, s + GetSelLength());
        SetSelection(s, s);
        return;
    }
    default: break;
    }
    TCustomEdit::Dispatch(m);
}

} // namespace qel
