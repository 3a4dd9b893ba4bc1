#pragma once
// Edits with an input mask: fixed literal characters, positions that accept only letters, digits or any
// character (required or optional), case conversion, and a check that everything required was typed.
//
//   auto* phone = new TMaskEdit(form);
//   phone->SetParent(form);
//   phone->SetEditMask("!\\(999\\)000-0000;1;_"); // mask; save literals (1) or not (0); blank character
//   phone->GetEditText();                         // "(___)___-____" while empty
//   phone->ValidateEdit();                        // EDBEditError when a required position is blank
//
// Mask characters: L letter, l optional letter, A letter or digit, a optional one, C any character, c an
// optional one, 0 digit, 9 optional digit, # optional digit or sign, > upper case and < lower case for what
// follows (<> stops converting), \ makes the next character a literal, _ a space literal, : and / the time
// and date separators, ! keeps the blanks of optional positions at the start of Text instead of the end.
// Any other character is a literal.
#include <string>
#include <vector>

#include "platform/controls/stdctrls.h"

namespace qel {

// The error of a masked edit whose text does not satisfy its mask.
class EDBEditError : public Exception {
public:
    EDBEditError(const std::string& message, int position) : Exception(message), FPosition(position) {}
    // The first position (0-based, in EditText) that fails the mask.
    int Position() const { return FPosition; }
    const char* ClassName() const noexcept override { return "EDBEditError"; }

private:
    int FPosition;
};

// One parsed edit mask.
class TEditMaskInfo {
public:
    enum TKind : uint8_t { Literal, Letter, AlphaNum, AnyChar, Digit, DigitOrSign };
    enum TCase : uint8_t { NoCase, Upper, Lower };
    struct TPos {
        TKind Kind = Literal;
        bool Required = false;
        TCase Case = NoCase;
        char32_t Char = 0; // the literal
    };
    explicit TEditMaskInfo(const std::string& mask = {});
    bool Empty() const { return FPositions.empty(); }
    const std::vector<TPos>& Positions() const { return FPositions; }
    int Size() const { return static_cast<int>(FPositions.size()); }
    bool SaveLiterals() const { return FSaveLiterals; }
    char32_t Blank() const { return FBlank; }
    bool LeadingBlanks() const { return FLeadingBlanks; }
    // Whether `c` may stand at position `i` (after case conversion).
    bool Accepts(int i, char32_t c) const;
    char32_t Convert(int i, char32_t c) const;
    // The edit text of a value (with or without literals, as SaveLiterals says).
    std::u32string Format(const std::u32string& value) const;
    // The value of an edit text: literals kept when SaveLiterals, blanks become spaces.
    std::u32string Extract(const std::u32string& editText) const;
    // The first position that fails (a required position left blank or a wrong character), or -1.
    int FirstInvalid(const std::u32string& editText) const;

private:
    std::vector<TPos> FPositions;
    bool FSaveLiterals = true;
    char32_t FBlank = U'_';
    bool FLeadingBlanks = false;
};

// Formats `value` with `mask` as the masked edit shows it with that text.
std::string FormatMaskText(const std::string& mask, const std::string& value);

class TCustomMaskEdit : public TCustomEdit {
    QEL_CLASS(TCustomMaskEdit, TCustomEdit)
    explicit TCustomMaskEdit(TComponent* owner);

    std::string GetEditMask() const { return FEditMask; }
    void SetEditMask(const std::string& v);
    // The text as shown: literals in place and the blank character in every empty position.
    std::string GetEditText() const;
    void SetEditText(const std::string& v);
    bool IsMasked() const { return !FMask.Empty(); }
    // Raises EDBEditError ("Invalid input value.  Use escape key to abandon changes") and puts the caret on
    // the first position that fails the mask.
    virtual void ValidateEdit();
    void Dispatch(TMessage& message) override;

protected:
    std::string GetTextValue() const override;
    void SetTextValue(const std::string& v) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void DoEnter() override;
    // The next (forward) or previous input position from `pos`; -1 when none.
    int NextInput(int pos) const;
    int PrevInput(int pos) const;
    // Blanks the input positions in [from, to).
    void BlankRange(int from, int to);
    // Types characters at the caret through the mask; false when one was refused.
    bool TypeChars(const std::u32string& chars);
    TEditMaskInfo FMask;
    std::string FEditMask;
    std::u32string FEnterText; // the edit text when the edit got the focus (Escape restores it)
};

class TMaskEdit : public TCustomMaskEdit {
    QEL_CLASS(TMaskEdit, TCustomMaskEdit)
    using TCustomMaskEdit::TCustomMaskEdit;
};

} // namespace qel
