/*
 * Implements the field objects that read and write one column of a TDataSet's current record, plus
 * field definitions and the ordered field list. A TField finds its value in the dataset's state
 * record at slot FSlot and fetches unloaded blobs on demand. It writes through
 * TDataSet::SetFieldData. Typed subclasses override the GetAs/SetAs family to convert between the
 * stored TFieldValue kinds and strings, numbers, dates, booleans and bytes. Setters that change
 * structure refuse while the dataset is open, and display changes are reported through DataEvent.
 * TFieldDef::CreateField builds and attaches fields, and TFields keeps the order that indices and
 * name lookups use.
 */
#include "platform/data/fields.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/core/strutils.h"
#include "platform/data/dataset.h"
#include "platform/graphics/picture.h"

namespace qel {

// Values of different kinds never compare equal, so an Int 1 and a Float 1.0 differ. Null and
// Unloaded carry no payload, so two values of the same such kind are equal.
bool TFieldValue::operator==(const TFieldValue& o) const {
    if (Kind != o.Kind) return false;
    switch (Kind) {
    case Null:
    case Unloaded: return true;
    case Int: return I == o.I;
    case Float: return F == o.F;
    case Text: return S == o.S;
    }
    // Reached only for a Kind outside the listed cases.
    return false;
}

// Always throws EDatabaseError. A non-empty component name becomes a prefix, e.g. "Orders: Field
// 'Qty' not found".
void DatabaseError(const std::string& message, const std::string& componentName) {
    if (componentName.empty()) throw EDatabaseError(message);
    throw EDatabaseError(componentName + ": " + message);
}

// ---- TField --------------------------------------------------------------------------------------

TField::TField(TComponent* owner) : TComponent(owner) {}

// Detaches from the dataset so its field list does not keep a pointer to a destroyed field.
TField::~TField() {
    if (FDataSet) FDataSet->RemoveField(this);
}

// Both the old and the new dataset must be closed. Both are checked before anything changes, so a
// refused move leaves the field where it was. Passing the current dataset does nothing.
void TField::SetDataSet(TDataSet* dataset) {
    if (dataset == FDataSet) return;
    if (FDataSet && FDataSet->GetActive())
        DatabaseError("Cannot perform this operation on an open dataset", FDataSet->GetName());
    if (dataset && dataset->GetActive())
        DatabaseError("Cannot perform this operation on an open dataset", dataset->GetName());
    if (FDataSet) FDataSet->RemoveField(this);
    // Cleared before AddField so nothing here still points at the old dataset; this method itself
    // never stores the new pointer.
    FDataSet = nullptr;
    if (dataset) dataset->AddField(this);
}

// Pairs with the FreeNotification registered in SetLookupDataSet, so the lookup link is dropped
// when that dataset is removed.
void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FLookupDataSet) FLookupDataSet = nullptr;
}

// Only an open dataset is told. Layout changes such as width, label, visibility and alignment send
// deLayoutChange; format and read-only changes send deDataSetChange.
void TField::PropertyChanged(bool layout) {
    if (FDataSet && FDataSet->GetActive()) FDataSet->DataEvent(layout ? deLayoutChange : deDataSetChange, 0);
}

// The same-value check comes first, so reassigning the current name is allowed even on an open
// dataset.
void TField::SetFieldName(const std::string& v) {
    if (v == FFieldName) return;
    if (FDataSet && FDataSet->GetActive())
        DatabaseError("Cannot perform this operation on an open dataset", FDataSet->GetName());
    FFieldName = v;
}

void TField::SetFieldKind(TFieldKind v) {
    if (v == FFieldKind) return;
    if (FDataSet && FDataSet->GetActive())
        DatabaseError("Cannot perform this operation on an open dataset", FDataSet->GetName());
    FFieldKind = v;
}

// Unlike the name and kind setters there is no same-value shortcut, so even setting the current
// size throws on an open dataset. Negative sizes clamp to 0.
void TField::SetSize(int v) {
    if (FDataSet && FDataSet->GetActive())
        DatabaseError("Cannot perform this operation on an open dataset", FDataSet->GetName());
    FSize = v < 0 ? 0 : v;
}

int TField::DataSize() const {
    return 0;
}

// A label equal to the field name is stored as empty, so only a label that differs from the name
// is kept.
void TField::SetDisplayLabel(const std::string& v) {
    std::string value = v == FFieldName ? std::string() : v;
    if (value == FDisplayLabel) return;
    FDisplayLabel = value;
    PropertyChanged(true);
}

// An explicit width above 0 wins; otherwise the data type decides. E.g. an ftString field of size
// 0 falls back to 20 characters, and an ftInteger field gets 11.
int TField::GetDisplayWidth() const {
    if (FDisplayWidth > 0) return FDisplayWidth;
    switch (FDataType) {
    case ftString:
    case ftFixedChar:
    case ftWideString: return FSize > 0 ? FSize : 20;
    case ftSmallint:
    case ftWord: return 6;
    case ftInteger:
    case ftAutoInc: return 11;
    case ftLargeint: return 15;
    case ftBoolean: return 5;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return 10;
    case ftDate:
    case ftTime: return 10;
    case ftDateTime: return 18;
    default: return 10;
    }
}

// A stored width of 0 makes GetDisplayWidth fall back to the type default; negative requests clamp
// to 0.
void TField::SetDisplayWidth(int v) {
    if (v == FDisplayWidth) return;
    FDisplayWidth = v < 0 ? 0 : v;
    PropertyChanged(true);
}

void TField::SetVisible(bool v) {
    if (v == FVisible) return;
    FVisible = v;
    PropertyChanged(true);
}

// -1 when the field belongs to no dataset.
int TField::GetIndex() const {
    return FDataSet ? FDataSet->Fields().IndexOf(this) : -1;
}

// SetFieldIndex clamps the position. Listeners always get deFieldListChange, and an open dataset
// also gets deLayoutChange so bound views redraw. Without a dataset there is no list and the call
// does nothing.
void TField::SetIndex(int v) {
    if (!FDataSet) return;
    FDataSet->Fields().SetFieldIndex(this, v);
    FDataSet->DataEvent(deFieldListChange, 0);
    if (FDataSet->GetActive()) FDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    FReadOnly = v;
    PropertyChanged(false);
}

void TField::SetAlignment(TFieldAlignment v) {
    if (v == FAlignment) return;
    FAlignment = v;
    PropertyChanged(true);
}

void TField::SetEditMask(const std::string& v) {
    if (v == FEditMask) return;
    FEditMask = v;
    PropertyChanged(false);
}

// A field may not look up into its own dataset. The old lookup dataset's free notification is
// removed before the new one is registered, so Notification clears FLookupDataSet only for the
// dataset currently linked.
void TField::SetLookupDataSet(TDataSet* v) {
    if (v == FLookupDataSet) return;
    if (v == FDataSet && v) DatabaseError("Circular datalinks are not allowed");
    if (FLookupDataSet) FLookupDataSet->RemoveFreeNotification(this);
    FLookupDataSet = v;
    if (v) v->FreeNotification(this);
}

// Reads from whichever record the dataset's current state selects, e.g. the old-value buffer while
// OldValue has switched to dsOldValue. Returns nullptr when there is no dataset, no slot, no
// record, or the slot lies past the record's values. An Unloaded value makes the dataset fetch the
// blob into the same slot before the pointer is returned.
const TFieldValue* TField::GetFieldValue() const {
    if (!FDataSet || FSlot < 0) return nullptr;
    TRecordBuffer* r = FDataSet->GetStateRecord();
    if (!r || FSlot >= static_cast<int>(r->Values.size())) return nullptr;
    TFieldValue& v = r->Values[static_cast<size_t>(FSlot)];
    if (v.Kind == TFieldValue::Unloaded) FDataSet->FetchBlob(const_cast<TField*>(this), *r);
    return &v;
}

// Writes go through the dataset rather than the record buffer; without a dataset this always
// throws.
void TField::SetFieldValue(const TFieldValue& value) {
    if (!FDataSet) DatabaseError("Field '" + DisplayName() + "' has no dataset");
    FDataSet->SetFieldData(this, value);
}

// A missing value counts as null, so detached fields read as null.
bool TField::IsNull() const {
    const TFieldValue* v = GetFieldValue();
    return !v || v->IsNull();
}

// Goes through SetFieldValue, so clearing needs a dataset like any other write.
void TField::Clear() {
    SetFieldValue(TFieldValue{});
}

void TField::Change() {
    if (FOnChange) FOnChange(this);
}

void TField::Validate() {
    if (FOnValidate) FOnValidate(this);
}

// Calculated and lookup fields are never writable. Otherwise the result comes from the dataset.
bool TField::CanModify() const {
    if (FReadOnly || !FDataSet) return false;
    if (FFieldKind == fkCalculated || FFieldKind == fkLookup) return false;
    return FDataSet->CanModify();
}

bool TField::IsIndexField() const {
    return FDataSet && FDataSet->IsIndexField(this);
}

// The event argument is the address of a local pointer to this field, so receivers may dereference
// it only during this DataEvent call.
void TField::FocusControl() {
    if (!FDataSet || !FDataSet->GetActive()) return;
    TField* self = this;
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&self));
}

// Builds messages such as "Invalid type conversion for field 'Qty' (Boolean)". It always throws
// through DatabaseError.
void TField::AccessError(const char* typeName) const {
    DatabaseError("Invalid type conversion for field '" + DisplayName() + "'" +
                  (typeName ? std::string(" (") + typeName + ")" : ""));
}

// Switches the dataset to dsOldValue so GetFieldValue reads the old record. The previous state is
// restored on both normal return and exception, so a failed read cannot leave the dataset in the
// temporary state.
Variant TField::OldValue() const {
    if (!FDataSet) return Variant::Null();
    TDataSetState s = FDataSet->SetTempState(dsOldValue);
    Variant r;
    try {
        r = GetAsVariant();
    } catch (...) {
        FDataSet->RestoreState(s);
        throw;
    }
    FDataSet->RestoreState(s);
    return r;
}

// Reads in whatever state the dataset is in now, with no state switch.
Variant TField::NewValue() const {
    return GetAsVariant();
}

// Int values go through to_string, Float through FloatToText, and any other kind returns the text
// payload.
std::string TField::GetAsString() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return {};
    switch (v->Kind) {
    case TFieldValue::Int: return std::to_string(v->I);
    case TFieldValue::Float: return dbconv::FloatToText(v->F);
    default: return v->S;
    }
}
// Apart from string reading and variants, the base class supports no typed access. Each accessor
// below raises an invalid-conversion error naming the requested type, and subclasses override the
// ones they support.
void TField::SetAsStringValue(const std::string&) {
    AccessError("String");
}
int64_t TField::GetAsInteger() const {
    AccessError("Integer");
}
void TField::SetAsIntegerValue(int64_t) {
    AccessError("Integer");
}
double TField::GetAsFloat() const {
    AccessError("Float");
}
void TField::SetAsFloatValue(double) {
    AccessError("Float");
}
TDateTime TField::GetAsDateTime() const {
    AccessError("DateTime");
}
void TField::SetAsDateTimeValue(TDateTime) {
    AccessError("DateTime");
}
bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}
void TField::SetAsBooleanValue(bool) {
    AccessError("Boolean");
}
// Any non-null base value becomes a string variant.
Variant TField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(GetAsString());
}
// A null variant clears. Anything else goes through SetAsStringValue, which throws in the base
// class.
void TField::SetAsVariantValue(const Variant& v) {
    if (v.IsNull())
        Clear();
    else
        SetAsStringValue(v.AsString());
}

// An OnGetText handler replaces GetTextValue entirely; false asks for edit text rather than
// display text.
std::string TField::GetText() const {
    std::string s;
    if (FOnGetText) {
        FOnGetText(const_cast<TField*>(this), s, false);
        return s;
    }
    return GetTextValue(false);
}

// An OnSetText handler replaces SetTextValue entirely, so any parsing is left to the handler.
void TField::SetText(const std::string& text) {
    if (FOnSetText)
        FOnSetText(this, text);
    else
        SetTextValue(text);
}

// Same as GetText but asks for display text (true).
std::string TField::DisplayText() const {
    std::string s;
    if (FOnGetText) {
        FOnGetText(const_cast<TField*>(this), s, true);
        return s;
    }
    return GetTextValue(true);
}

// Copying from another field goes through variants, so the source's GetAsVariant and this field's
// SetAsVariantValue both apply their conversion rules. A null source field or a null pointer
// clears; any other source goes to TComponent::Assign.
void TField::Assign(TPersistent* source) {
    if (auto* f = dynamic_cast<TField*>(source)) {
        if (f->IsNull())
            Clear();
        else
            SetAsVariant(f->AsVariant());
        return;
    }
    if (!source) {
        Clear();
        return;
    }
    TComponent::Assign(source);
}

// ---- text ----------------------------------------------------------------------------------------

namespace {
// Cuts UTF-8 text to at most `size` bytes without splitting a character.
std::string CutUtf8(const std::string& s, int size) {
    // A size of 0 or less means no limit. Walking back from byte `size` past continuation bytes
    // (10xxxxxx) lands on the lead byte of the character that would be split, and cutting there
    // drops that whole character. E.g. "aé" (61 C3 A9) cut to 2 bytes gives "a".
    if (size <= 0 || static_cast<int>(s.size()) <= size) return s;
    size_t n = static_cast<size_t>(size);
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}
} // namespace

// New string fields start at 20 bytes, matching the published default.
TStringField::TStringField(TComponent* owner) : TField(owner) {
    FDataType = ftString;
    FSize = 20;
}

std::string TStringField::GetAsString() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return {};
    if (v->Kind == TFieldValue::Int) return std::to_string(v->I);
    if (v->Kind == TFieldValue::Float) return dbconv::FloatToText(v->F);
    return v->S;
}
// Text longer than Size bytes is cut on a character boundary before it is stored.
void TStringField::SetAsStringValue(const std::string& v) {
    TFieldValue fv;
    fv.SetText(CutUtf8(v, FSize));
    SetFieldValue(fv);
}
// Empty text reads as 0 instead of being handed to the parser. Parse errors from non-empty text
// propagate to the caller.
int64_t TStringField::GetAsInteger() const {
    std::string s = GetAsString();
    return s.empty() ? 0 : dbconv::TextToInt(s);
}
void TStringField::SetAsIntegerValue(int64_t v) {
    SetAsStringValue(std::to_string(v));
}
double TStringField::GetAsFloat() const {
    std::string s = GetAsString();
    return s.empty() ? 0 : dbconv::TextToFloat(s);
}
void TStringField::SetAsFloatValue(double v) {
    SetAsStringValue(dbconv::FloatToText(v));
}
bool TStringField::GetAsBoolean() const {
    std::string s = GetAsString();
    // Empty text is false without parsing; otherwise TextToBool decides and its errors propagate.
    return !s.empty() && dbconv::TextToBool(s);
}
void TStringField::SetAsBooleanValue(bool v) {
    // Booleans are stored as "T" or "F", and these go through the same Size cut as any other text.
    SetAsStringValue(v ? "T" : "F");
}
TDateTime TStringField::GetAsDateTime() const {
    std::string s = GetAsString();
    return s.empty() ? 0 : dbconv::TextToDateTime(s);
}
void TStringField::SetAsDateTimeValue(TDateTime v) {
    SetAsStringValue(dbconv::DateTimeToText(v));
}
Variant TStringField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(GetAsString());
}

// ---- numbers -------------------------------------------------------------------------------------

TNumericField::TNumericField(TComponent* owner) : TField(owner) {
    // Numeric fields start right-justified.
    FAlignment = taRightJustify;
}

void TNumericField::SetDisplayFormat(const std::string& v) {
    if (v == FDisplayFormat) return;
    FDisplayFormat = v;
    PropertyChanged(false);
}
void TNumericField::SetEditFormat(const std::string& v) {
    if (v == FEditFormat) return;
    FEditFormat = v;
    PropertyChanged(false);
}
// Accepts only digits, signs, the decimal point and exponent letters, one character at a time,
// with no check of their order.
bool TNumericField::IsValidChar(char ch) const {
    return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.' || ch == 'e' || ch == 'E';
}

TIntegerField::TIntegerField(TComponent* owner) : TNumericField(owner) {
    FDataType = ftInteger;
}

// A MinValue/MaxValue pair of 0/0 means no user range, so the type limits apply. If either is
// nonzero, both replace the type limits. E.g. a TSmallintField allows -32768..32767, but with
// MinValue 1 and MaxValue 10 the value 11 is rejected.
void TIntegerField::CheckRange(int64_t v) const {
    int64_t lo = FTypeMin, hi = FTypeMax;
    if (FMinValue != 0 || FMaxValue != 0) lo = FMinValue, hi = FMaxValue;
    if (v < lo || v > hi)
        DatabaseError(std::to_string(v) + " is not a valid value for field '" + DisplayName() +
                      "'. The allowed range is " + std::to_string(lo) + " to " + std::to_string(hi));
}
// Reformats through GetAsInteger, so a stored float shows in its rounded integer form.
std::string TIntegerField::GetAsString() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return {};
    return std::to_string(GetAsInteger());
}
// Blank text clears, and unparsable text raises EConvertError. A parsed value goes through
// SetAsIntegerValue, so the range check applies.
void TIntegerField::SetAsStringValue(const std::string& v) {
    if (Trim(v).empty()) {
        Clear();
        return;
    }
    int64_t i;
    if (!dbconv::TryTextToInt(v, i)) throw EConvertError("'" + v + "' is not a valid integer value");
    SetAsIntegerValue(i);
}
// Float payloads round with nearbyint in the current rounding mode (nearest-even by default, so
// 2.5 gives 2). Text that fails to parse reads as 0.
int64_t TIntegerField::GetAsInteger() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return 0;
    if (v->Kind == TFieldValue::Int) return v->I;
    if (v->Kind == TFieldValue::Float) return static_cast<int64_t>(std::nearbyint(v->F));
    int64_t i = 0;
    dbconv::TryTextToInt(v->S, i);
    return i;
}
// The range check runs before the write, so an out-of-range value never reaches the dataset.
void TIntegerField::SetAsIntegerValue(int64_t v) {
    CheckRange(v);
    TFieldValue fv;
    fv.SetInt(v);
    SetFieldValue(fv);
}
double TIntegerField::GetAsFloat() const {
    return static_cast<double>(GetAsInteger());
}
// Rounds first, then rejects NaN (which fails both comparisons) and magnitudes past ±9.2e18 before
// the cast to int64_t. E.g. 3.6 becomes 4 and then goes through CheckRange.
void TIntegerField::SetAsFloatValue(double v) {
    double r = std::nearbyint(v);
    if (!(r >= -9.2e18 && r <= 9.2e18))
        DatabaseError(dbconv::FloatToText(v) + " is not a valid value for field '" + DisplayName() + "'");
    SetAsIntegerValue(static_cast<int64_t>(r));
}
Variant TIntegerField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(static_cast<long long>(GetAsInteger()));
}
// Float, currency and date variants take the rounding path through SetAsFloatValue; strings are
// parsed; every other type is read as an integer.
void TIntegerField::SetAsVariantValue(const Variant& v) {
    if (v.IsNull())
        Clear();
    else if (v.Type() == TVarType::String)
        SetAsStringValue(v.AsString());
    else if (v.Type() == TVarType::Float || v.Type() == TVarType::Currency || v.Type() == TVarType::DateTime)
        SetAsFloatValue(v.AsFloat());
    else
        SetAsIntegerValue(v.AsInteger());
}
// Display text uses DisplayFormat. Edit text uses EditFormat, or the plain decimal number when
// EditFormat is empty, never DisplayFormat. E.g. with DisplayFormat "#,##0" and no EditFormat,
// editing 1234 shows "1234".
std::string TIntegerField::GetTextValue(bool displayText) const {
    if (IsNull()) return {};
    const std::string& fmt = displayText || FEditFormat.empty() ? FDisplayFormat : FEditFormat;
    if (fmt.empty() || (!displayText && FEditFormat.empty())) return std::to_string(GetAsInteger());
    return dbconv::FormatFloat(fmt, static_cast<double>(GetAsInteger()));
}

// These type limits are what CheckRange uses while MinValue and MaxValue are both 0.
TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner) {
    FDataType = ftSmallint;
    FTypeMin = -32768;
    FTypeMax = 32767;
}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner) {
    FDataType = ftWord;
    FTypeMin = 0;
    FTypeMax = 65535;
}
// The full int64_t range, so with no user range CheckRange never rejects.
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner) {
    FDataType = ftAutoInc;
    FTypeMin = std::numeric_limits<int64_t>::min();
    FTypeMax = std::numeric_limits<int64_t>::max();
}
TLargeintField::TLargeintField(TComponent* owner) : TIntegerField(owner) {
    FDataType = ftLargeint;
    FTypeMin = std::numeric_limits<int64_t>::min();
    FTypeMax = std::numeric_limits<int64_t>::max();
}

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner) {
    FDataType = ftFloat;
}

void TFloatField::SetCurrency(bool v) {
    if (v == FCurrency) return;
    FCurrency = v;
    PropertyChanged(false);
}
// Clamped to 2..15 before the equality check, so a request that clamps to the current value does
// nothing.
void TFloatField::SetPrecision(int v) {
    if (v < 2) v = 2;
    if (v > 15) v = 15;
    if (v == FPrecision) return;
    FPrecision = v;
    PropertyChanged(false);
}
std::string TFloatField::GetAsString() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return {};
    return dbconv::FloatToText(GetAsFloat());
}
// Blank text clears, and unparsable text raises EConvertError. Parsed values go through
// SetAsFloatValue, so the finite and range checks apply.
void TFloatField::SetAsStringValue(const std::string& v) {
    if (Trim(v).empty()) {
        Clear();
        return;
    }
    double d;
    if (!dbconv::TryTextToFloat(v, d)) throw EConvertError("'" + v + "' is not a valid floating point value");
    SetAsFloatValue(d);
}
// NaN, infinities and magnitudes past ±9.2e18 raise an invalid-conversion error; other values
// round to nearest.
int64_t TFloatField::GetAsInteger() const {
    double d = GetAsFloat();
    if (!(d >= -9.2e18 && d <= 9.2e18)) AccessError("Integer");
    return static_cast<int64_t>(std::nearbyint(d));
}
void TFloatField::SetAsIntegerValue(int64_t v) {
    SetAsFloatValue(static_cast<double>(v));
}
// A text payload that fails to parse reads as 0.
double TFloatField::GetAsFloat() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return 0;
    if (v->Kind == TFieldValue::Float) return v->F;
    if (v->Kind == TFieldValue::Int) return static_cast<double>(v->I);
    double d = 0;
    dbconv::TryTextToFloat(v->S, d);
    return d;
}
// Non-finite values are always refused. As in TIntegerField::CheckRange, a 0/0 MinValue/MaxValue
// pair disables the range; otherwise the value must lie within MinValue..MaxValue inclusive.
void TFloatField::SetAsFloatValue(double v) {
    if (!std::isfinite(v)) DatabaseError("Invalid value for field '" + DisplayName() + "'");
    if ((FMinValue != 0 || FMaxValue != 0) && (v < FMinValue || v > FMaxValue))
        DatabaseError(dbconv::FloatToText(v) + " is not a valid value for field '" + DisplayName() +
                      "'. The allowed range is " + dbconv::FloatToText(FMinValue) + " to " +
                      dbconv::FloatToText(FMaxValue));
    TFieldValue fv;
    fv.SetFloat(v);
    SetFieldValue(fv);
}
// Either the Currency flag or the ftCurrency type yields a currency variant; other floats yield a
// plain float variant.
Variant TFloatField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return FCurrency || FDataType == ftCurrency ? Variant::FromCurrency(GetAsFloat()) : Variant(GetAsFloat());
}
void TFloatField::SetAsVariantValue(const Variant& v) {
    if (v.IsNull())
        Clear();
    else if (v.Type() == TVarType::String)
        SetAsStringValue(v.AsString());
    else
        SetAsFloatValue(v.AsFloat());
}
// An explicit format wins: DisplayFormat for display text, EditFormat for edit text. Without one,
// currency display formats the absolute value with thousands separators and two decimals, then
// prefixes "$" or "-$". Currency edit text keeps two decimals and no symbol. Other floats print
// with FPrecision significant digits through %g, e.g. 1e20 as "1e+20".
std::string TFloatField::GetTextValue(bool displayText) const {
    if (IsNull()) return {};
    double d = GetAsFloat();
    std::string fmt = displayText ? FDisplayFormat : FEditFormat;
    if (!displayText && fmt.empty()) fmt = FDisplayFormat.empty() ? std::string() : std::string();
    if (!fmt.empty()) return dbconv::FormatFloat(fmt, d);
    if (FCurrency || FDataType == ftCurrency) {
        if (displayText) {
            std::string s = dbconv::FormatFloat("#,##0.00", std::fabs(d));
            return d < 0 ? "-$" + s : "$" + s;
        }
        return dbconv::FormatFloat("0.00", d);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", FPrecision, d);
    return buf;
}

// The Currency flag starts on, matching the published default for this class.
TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner) {
    FDataType = ftCurrency;
    FCurrency = true;
}

// BCD fields start with size 4, matching the published default.
TBCDField::TBCDField(TComponent* owner) : TFloatField(owner) {
    FDataType = ftBCD;
    FSize = 4;
}

// ---- Boolean -------------------------------------------------------------------------------------

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) {
    FDataType = ftBoolean;
}

// The format is "true;false", e.g. "Yes;No" gives true text "Yes" and false text "No". Without a
// semicolon the whole text is the true text and the false text is empty. An empty string or a lone
// ";" throws before anything is stored.
void TBooleanField::SetDisplayValues(const std::string& v) {
    auto semi = v.find(';');
    if (v.empty() || (semi == 0 && v.size() == 1))
        DatabaseError("'" + v + "' is not a valid value for DisplayValues");
    FDisplayValues = v;
    if (semi == std::string::npos)
        FTrueText = v, FFalseText.clear();
    else
        FTrueText = v.substr(0, semi), FFalseText = v.substr(semi + 1);
    PropertyChanged(false);
}
// Nonzero numbers are true. Text is parsed, and unparsable text reads as false instead of
// throwing.
bool TBooleanField::GetAsBoolean() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return false;
    if (v->Kind == TFieldValue::Int) return v->I != 0;
    if (v->Kind == TFieldValue::Float) return v->F != 0;
    try {
        return dbconv::TextToBool(v->S);
    } catch (const EConvertError&) {
        return false;
    }
}
// Stored as Int 1 or 0 whatever the display values are.
void TBooleanField::SetAsBooleanValue(bool b) {
    TFieldValue fv;
    fv.SetInt(b ? 1 : 0);
    SetFieldValue(fv);
}
// Null gives empty text; otherwise the matching display text.
std::string TBooleanField::GetAsString() const {
    if (IsNull()) return {};
    return GetAsBoolean() ? FTrueText : FFalseText;
}
// A prefix means true only when it is not also a prefix of the false text. E.g. with DisplayValues
// "Yes;No", "y" sets true and "n" false. With "On;Off", "o" starts both, so the display texts
// decide nothing and TextToBool is tried.
void TBooleanField::SetAsStringValue(const std::string& v) {
    std::string t = Trim(v);
    if (t.empty()) {
        Clear();
        return;
    }
    // The display texts first (also their first letters), then the usual words and 1/0.
    if (SameText(t, FTrueText) || (!FTrueText.empty() && SameText(t, FTrueText.substr(0, t.size())) &&
                                   !(!FFalseText.empty() && SameText(t, FFalseText.substr(0, t.size())))))
        return SetAsBooleanValue(true);
    if (!FFalseText.empty() && (SameText(t, FFalseText) || SameText(t, FFalseText.substr(0, t.size()))))
        return SetAsBooleanValue(false);
    // TextToBool is the fallback. Its EConvertError becomes an EDatabaseError naming the field and
    // quoting the untrimmed input.
    try {
        SetAsBooleanValue(dbconv::TextToBool(t));
    } catch (const EConvertError&) {
        DatabaseError("'" + v + "' is not a valid boolean value for field '" + DisplayName() + "'");
    }
}
int64_t TBooleanField::GetAsInteger() const {
    return GetAsBoolean() ? 1 : 0;
}
// Any nonzero integer stores true.
void TBooleanField::SetAsIntegerValue(int64_t v) {
    SetAsBooleanValue(v != 0);
}
Variant TBooleanField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant(GetAsBoolean());
}
// String variants go through the display-text matching; every other variant is read as a boolean.
void TBooleanField::SetAsVariantValue(const Variant& v) {
    if (v.IsNull())
        Clear();
    else if (v.Type() == TVarType::String)
        SetAsStringValue(v.AsString());
    else
        SetAsBooleanValue(v.AsBoolean());
}

// ---- dates ---------------------------------------------------------------------------------------

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner) {
    FDataType = ftDateTime;
}

void TDateTimeField::SetDisplayFormat(const std::string& v) {
    if (v == FDisplayFormat) return;
    FDisplayFormat = v;
    PropertyChanged(false);
}
// A float payload is the date value itself, and an int is widened. Text that fails to parse reads
// as 0.
TDateTime TDateTimeField::GetAsDateTime() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return 0;
    if (v->Kind == TFieldValue::Float) return v->F;
    if (v->Kind == TFieldValue::Int) return static_cast<double>(v->I);
    TDateTime d = 0;
    dbconv::TryTextToDateTime(v->S, d);
    return d;
}
// Rejects non-finite values and magnitudes above 2958466.0. The value is then stored through
// Normalize, which the date and time subclasses override to keep only the day or only the time of
// day.
void TDateTimeField::SetAsDateTimeValue(TDateTime v) {
    if (!std::isfinite(v) || std::fabs(v) > 2958466.0)
        DatabaseError("Invalid value for field '" + DisplayName() + "'");
    TFieldValue fv;
    fv.SetFloat(Normalize(v));
    SetFieldValue(fv);
}
// Float access is the raw date value, so writing a float is checked and normalised like a date.
double TDateTimeField::GetAsFloat() const {
    return GetAsDateTime();
}
void TDateTimeField::SetAsFloatValue(double v) {
    SetAsDateTimeValue(v);
}
// DefaultText and ParseText are the hooks that the date and time subclasses override to change the
// text form.
std::string TDateTimeField::DefaultText(TDateTime v) const {
    return dbconv::DateTimeToText(v);
}
TDateTime TDateTimeField::ParseText(const std::string& s) const {
    return dbconv::TextToDateTime(s);
}
std::string TDateTimeField::GetAsString() const {
    if (IsNull()) return {};
    return DefaultText(GetAsDateTime());
}
// Blank text clears. Parse errors from ParseText propagate, and a parsed value gets the checks of
// SetAsDateTimeValue.
void TDateTimeField::SetAsStringValue(const std::string& v) {
    if (Trim(v).empty()) {
        Clear();
        return;
    }
    SetAsDateTimeValue(ParseText(v));
}
Variant TDateTimeField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant::FromDateTime(GetAsDateTime());
}
// String variants are parsed; every other variant is read as a date.
void TDateTimeField::SetAsVariantValue(const Variant& v) {
    if (v.IsNull())
        Clear();
    else if (v.Type() == TVarType::String)
        SetAsStringValue(v.AsString());
    else
        SetAsDateTimeValue(v.AsDateTime());
}
// DisplayFormat applies only to display text. Edit text always uses DefaultText, so it stays in a
// form ParseText can read back.
std::string TDateTimeField::GetTextValue(bool displayText) const {
    if (IsNull()) return {};
    if (displayText && !FDisplayFormat.empty())
        return dbconv::FormatDateTime(FDisplayFormat, GetAsDateTime());
    return DefaultText(GetAsDateTime());
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner) {
    FDataType = ftDate;
}
// Keeps the whole day by flooring, e.g. 45000.75 gives 45000 and -1.25 gives -2.
TDateTime TDateField::Normalize(TDateTime v) const {
    return std::floor(v);
}
std::string TDateField::DefaultText(TDateTime v) const {
    return dbconv::DateToText(v);
}
// Any time part in the parsed text is dropped.
TDateTime TDateField::ParseText(const std::string& s) const {
    return std::floor(dbconv::TextToDateTime(s));
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner) {
    FDataType = ftTime;
}
// Keeps the fraction, which is always in [0, 1), e.g. 45000.75 gives 0.75 and -1.25 gives 0.75.
TDateTime TTimeField::Normalize(TDateTime v) const {
    return v - std::floor(v);
}
std::string TTimeField::DefaultText(TDateTime v) const {
    return dbconv::TimeToText(v);
}
// Any date part in the parsed text is dropped, in the same way as Normalize.
TDateTime TTimeField::ParseText(const std::string& s) const {
    TDateTime d = dbconv::TextToDateTime(s);
    return d - std::floor(d);
}

// ---- binary --------------------------------------------------------------------------------------

TBinaryField::TBinaryField(TComponent* owner) : TField(owner) {}
std::string TBinaryField::AsBytes() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return {};
    // A text payload is returned as raw bytes.
    if (v->Kind == TFieldValue::Text) return v->S;
    return GetAsString();
}
// Truncates to Size bytes when Size is positive. ftBytes fields are also padded with zero bytes to
// exactly Size, while other binary types keep a shorter length. E.g. with Size 16, a 3-byte input
// stays 3 bytes in a TVarBytesField but becomes 16 in a TBytesField.
void TBinaryField::SetAsBytes(const std::string& bytes) {
    std::string b = bytes;
    if (FSize > 0 && static_cast<int>(b.size()) > FSize) b.resize(static_cast<size_t>(FSize));
    if (FDataType == ftBytes && FSize > 0 && static_cast<int>(b.size()) < FSize)
        b.resize(static_cast<size_t>(FSize), '\0');
    TFieldValue fv;
    fv.SetText(b);
    SetFieldValue(fv);
}
std::string TBinaryField::GetAsString() const {
    return AsBytes();
}
void TBinaryField::SetAsStringValue(const std::string& v) {
    SetAsBytes(v);
}
Variant TBinaryField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return Variant::FromBytes(AsBytes());
}
// Byte variants are taken as they are; any other variant goes through its string form.
void TBinaryField::SetAsVariantValue(const Variant& v) {
    if (v.IsNull())
        Clear();
    else
        SetAsBytes(v.Type() == TVarType::Bytes ? v.Bytes() : v.AsString());
}
// A non-null value shows as the class name minus its first character in parentheses, so a class
// named TBytesField shows "(BytesField)". Null shows empty text.
std::string TBinaryField::GetTextValue(bool) const {
    return IsNull() ? std::string() : "(" + ClassName().substr(1) + ")";
}

// Fixed-length binary fields start at 16 bytes, the published Size default.
TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner) {
    FDataType = ftBytes;
    FSize = 16;
}
TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner) {
    FDataType = ftVarBytes;
    FSize = 16;
}

// ---- blobs ---------------------------------------------------------------------------------------

TBlobField::TBlobField(TComponent* owner) : TField(owner) {
    FDataType = ftBlob;
}

// Accepts the types from ftBlob through ftTypedBinary in enum order, plus ftOraBlob and ftOraClob.
// Anything else throws and leaves the type unchanged.
void TBlobField::SetBlobType(TFieldType t) {
    if (t < ftBlob || (t > ftTypedBinary && t != ftOraBlob && t != ftOraClob))
        DatabaseError("Invalid blob type");
    FDataType = t;
}
// The size in bytes of the text payload, and 0 for null.
int64_t TBlobField::BlobSize() const {
    const TFieldValue* v = GetFieldValue();
    return !v || v->IsNull() ? 0 : static_cast<int64_t>(v->S.size());
}
std::string TBlobField::GetAsString() const {
    const TFieldValue* v = GetFieldValue();
    if (!v || v->IsNull()) return {};
    return v->S;
}
// An empty string stores null, so reading back still gives "" but IsNull becomes true. FModified
// is set after the write, so it stays unchanged if SetFieldValue throws.
void TBlobField::SetAsStringValue(const std::string& v) {
    TFieldValue fv;
    if (v.empty())
        fv.SetNull();
    else
        fv.SetText(v);
    SetFieldValue(fv);
    FModified = true;
}
// Memo types yield string variants; every other blob type yields a byte variant of the same
// content.
Variant TBlobField::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    return FDataType == ftMemo || FDataType == ftFmtMemo ? Variant(GetAsString())
                                                         : Variant::FromBytes(GetAsString());
}
void TBlobField::SetAsVariantValue(const Variant& v) {
    if (v.IsNull())
        Clear();
    else
        SetAsStringValue(v.Type() == TVarType::Bytes ? v.Bytes() : v.AsString());
}
// The placeholder is lowercase for null and uppercase when there is data, so grids can tell empty
// blobs at a glance.
std::string TBlobField::GetTextValue(bool) const {
    return IsNull() ? "(blob)" : "(BLOB)";
}
// Rewinds first, so the whole stream is read whatever its current position.
void TBlobField::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    SetAsStringValue(stream.ReadAll());
}
// Writes at the stream's current position without rewinding. A null field writes nothing.
void TBlobField::SaveToStream(TStream& stream) const {
    std::string s = GetAsString();
    stream.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}
// A string list stores its text. A picture with no graphic, or an empty graphic, clears the field.
// Otherwise the graphic saves itself into memory and those bytes become the value. Any other
// source goes to TField::Assign.
void TBlobField::Assign(TPersistent* source) {
    if (auto* strings = dynamic_cast<TStrings*>(source)) {
        SetAsStringValue(strings->GetText());
        return;
    }
    TGraphic* graphic = nullptr;
    if (auto* picture = dynamic_cast<TPicture*>(source)) {
        graphic = picture->GetGraphic();
        if (!graphic || graphic->Empty()) {
            Clear();
            return;
        }
    } else
        graphic = dynamic_cast<TGraphic*>(source);
    if (graphic) {
        if (graphic->Empty()) {
            Clear();
            return;
        }
        TMemoryStream bytes;
        graphic->SaveToStream(bytes);
        SetAsStringValue(std::string(bytes.Bytes()));
        return;
    }
    TField::Assign(source);
}

// String lists get the text. Pictures and graphics are cleared when the field is null or empty.
// Any other destination goes to TField::AssignTo.
void TBlobField::AssignTo(TPersistent* dest) {
    if (auto* strings = dynamic_cast<TStrings*>(dest)) {
        strings->SetText(GetAsString());
        return;
    }
    auto* picture = dynamic_cast<TPicture*>(dest);
    auto* graphic = dynamic_cast<TGraphic*>(dest);
    if (!picture && !graphic) {
        TField::AssignTo(dest);
        return;
    }
    std::string bytes = IsNull() ? std::string() : GetAsString();
    if (bytes.empty()) {
        if (picture)
            picture->SetGraphic(nullptr);
        else
            graphic->Assign(nullptr);
        return;
    }
    // The picture's class comes from the bytes; a graphic of another class takes the decoded pixels.
    TPicture loaded;
    TMemoryStream stream(bytes);
    loaded.LoadFromStream(stream);
    if (picture)
        picture->Assign(&loaded);
    else
        graphic->Assign(loaded.GetGraphic());
}

// Opens with fmShareDenyNone so files held open elsewhere can still be read.
void TBlobField::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(f);
}
// fmCreate creates the file or truncates an existing one before the content is written.
void TBlobField::SaveToFile(const std::string& fileName) const {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner) {
    FDataType = ftMemo;
}
// Edit text is the memo's full text; display text is only a placeholder, lowercase when null.
std::string TMemoField::GetTextValue(bool displayText) const {
    if (!displayText) return GetAsString();
    return IsNull() ? "(memo)" : "(MEMO)";
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner) {
    FDataType = ftGraphic;
}
std::string TGraphicField::GetTextValue(bool) const {
    return IsNull() ? "(graphic)" : "(GRAPHIC)";
}

// Write modes need an attached dataset in an edit state other than dsSetKey, and a writable field.
// These checks run before any data is copied. Every mode except bmWrite starts with the field's
// current contents, rewound so reads begin at the start; bmWrite starts empty.
TBlobStream::TBlobStream(TBlobField* field, TBlobStreamMode mode) : FField(field), FMode(mode) {
    if (!field) throw EDatabaseError("Blob stream needs a field");
    if (mode != bmRead) {
        TDataSet* ds = field->GetDataSet();
        if (!ds || !IsEditMode(ds->State()) || ds->State() == dsSetKey)
            DatabaseError("Dataset not in edit or insert mode", ds ? ds->GetName() : std::string());
        if (field->GetReadOnly()) DatabaseError("Field '" + field->DisplayName() + "' cannot be modified");
    }
    if (mode != bmWrite) {
        std::string s = field->AsString();
        TMemoryStream::Write(s.data(), static_cast<int64_t>(s.size()));
        Seek(0, soBeginning);
    }
}

// Writes back only when something was written or resized in a writable mode. The whole buffer then
// replaces the field value through SetAsString.
TBlobStream::~TBlobStream() {
    if (!FChanged || FMode == bmRead) return;
    try {
        FField->SetAsString(std::string(Bytes()));
    } catch (...) {
        // A destructor must not throw; the value stays as it was.
    }
}

// FChanged marks that the destructor must write the buffer back to the field.
int64_t TBlobStream::Write(const void* buffer, int64_t count) {
    if (FMode == bmRead) throw EStreamError("Can't write to a read-only stream");
    FChanged = true;
    return TMemoryStream::Write(buffer, count);
}

// A resize also counts as a change, so truncating the stream to 0 writes back an empty value,
// which a blob field stores as null.
void TBlobStream::SetSize(int64_t size) {
    if (FMode == bmRead) throw EStreamError("Can't write to a read-only stream");
    FChanged = true;
    TMemoryStream::SetSize(size);
}

// ---- type tables ---------------------------------------------------------------------------------

TClass FieldClassOf(TFieldType type) {
    // Several types share one class, e.g. ftDateTime and ftTimeStamp both use TDateTimeField.
    // Types with no class give nullptr.
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftGuid: return TStringField::StaticClass();
    case ftSmallint: return TSmallintField::StaticClass();
    case ftInteger: return TIntegerField::StaticClass();
    case ftWord: return TWordField::StaticClass();
    case ftBoolean: return TBooleanField::StaticClass();
    case ftFloat: return TFloatField::StaticClass();
    case ftCurrency: return TCurrencyField::StaticClass();
    case ftBCD:
    case ftFMTBcd: return TBCDField::StaticClass();
    case ftDate: return TDateField::StaticClass();
    case ftTime: return TTimeField::StaticClass();
    case ftDateTime:
    case ftTimeStamp: return TDateTimeField::StaticClass();
    case ftBytes: return TBytesField::StaticClass();
    case ftVarBytes: return TVarBytesField::StaticClass();
    case ftAutoInc: return TAutoIncField::StaticClass();
    case ftBlob:
    case ftTypedBinary:
    case ftOraBlob: return TBlobField::StaticClass();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob: return TMemoField::StaticClass();
    case ftGraphic: return TGraphicField::StaticClass();
    case ftLargeint: return TLargeintField::StaticClass();
    default: return nullptr;
    }
}

// Indexed by the enum value in declaration order. Values outside the table give "Unknown".
std::string FieldTypeName(TFieldType type) {
    static const char* const names[] = {
        "Unknown",     "String",    "Smallint",  "Integer",    "Word",     "Boolean",    "Float",
        "Currency",    "BCD",       "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
        "AutoInc",     "Blob",      "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor",    "FixedChar", "WideString", "Largeint", "ADT",        "Array",
        "Reference",   "DataSet",   "OraBlob",   "OraClob",    "Variant",  "Interface",  "IDispatch",
        "Guid",        "TimeStamp", "FMTBcd"};
    int i = static_cast<int>(type);
    if (i < 0 || i >= static_cast<int>(sizeof names / sizeof names[0])) return "Unknown";
    return names[i];
}

// ---- field definitions ---------------------------------------------------------------------------

TFieldDef::TFieldDef(TFieldDefs*, std::string name, TFieldType type, int size, bool required)
    : FName(std::move(name)), FDataType(type), FSize(size) {
    // Goes through the setter rather than a field initialiser.
    SetRequired(required);
}

// Builds a field of the class FieldClass reports and copies the definition onto it: name and type
// first, and size only for string, binary, BCD, blob, memo and graphic types. Then come required,
// read-only (always for ftAutoInc), hidden, and precision for float fields. The dataset is
// attached last because setters such as SetFieldName and SetSize throw once the field belongs to
// an open dataset.
TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataset) const {
    TClass cls = FieldClass();
    if (!cls || !cls->Create) DatabaseError("Field '" + FName + "' is of an unknown type");
    auto* f = dynamic_cast<TField*>(cls->Create(owner));
    if (!f) DatabaseError("Field '" + FName + "' is of an unknown type");
    f->SetFieldName(FName);
    f->SetDataTypeInternal(FDataType);
    if (FDataType == ftString || FDataType == ftFixedChar || FDataType == ftWideString ||
        FDataType == ftBytes || FDataType == ftVarBytes || FDataType == ftBCD ||
        FieldClassOf(FDataType) == TBlobField::StaticClass() ||
        FieldClassOf(FDataType) == TMemoField::StaticClass() || FDataType == ftGraphic)
        f->SetSize(FSize);
    f->SetRequired(GetRequired());
    if (FAttributes.Contains(faReadonly) || FDataType == ftAutoInc) f->SetReadOnly(true);
    if (FAttributes.Contains(faHiddenCol)) f->SetVisible(false);
    // A precision of 0 leaves the float field's own default.
    if (auto* ff = dynamic_cast<TFloatField*>(f); ff && FPrecision > 0) ff->SetPrecision(FPrecision);
    if (dataset) f->SetDataSet(dataset);
    return f;
}

// The field number is not copied, so a copy keeps the number its own list gave it.
void TFieldDef::Assign(TPersistent* source) {
    if (auto* d = dynamic_cast<TFieldDef*>(source)) {
        FName = d->FName;
        FDataType = d->FDataType;
        FSize = d->FSize;
        FPrecision = d->FPrecision;
        FAttributes = d->FAttributes;
        return;
    }
    TPersistent::Assign(source);
}

TFieldDefs::~TFieldDefs() = default;

TFieldDef* TFieldDefs::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)].get();
}
// Numbers are 1-based: Count() is read after push_back, so the first definition gets 1.
TFieldDef* TFieldDefs::AddFieldDef() {
    FItems.push_back(std::make_unique<TFieldDef>());
    FItems.back()->SetFieldNoInternal(Count());
    return FItems.back().get();
}
// An empty name and a name already present by IndexOf both throw before anything is added.
TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    if (name.empty()) DatabaseError("Field name missing");
    if (IndexOf(name) >= 0) DatabaseError("Duplicate field name '" + name + "'");
    FItems.push_back(std::make_unique<TFieldDef>(this, name, type, size, required));
    FItems.back()->SetFieldNoInternal(Count());
    return FItems.back().get();
}
void TFieldDefs::Clear() {
    FItems.clear();
}
// Linear search compared with SameText; the first match wins.
int TFieldDefs::IndexOf(std::string_view name) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[static_cast<size_t>(i)]->GetName(), name)) return i;
    return -1;
}
// Unlike IndexOf, a missing name throws instead of returning a sentinel.
TFieldDef* TFieldDefs::Find(std::string_view name) const {
    int i = IndexOf(name);
    if (i < 0) DatabaseError("Field '" + std::string(name) + "' not found");
    return Items(i);
}
// Self-assignment returns early because Clear would otherwise destroy the very items being copied.
// The items are renumbered by AddFieldDef in source order.
void TFieldDefs::Assign(TPersistent* source) {
    if (auto* d = dynamic_cast<TFieldDefs*>(source)) {
        if (d == this) return;
        Clear();
        for (auto& item : d->FItems) {
            TFieldDef* n = AddFieldDef();
            n->Assign(item.get());
        }
        return;
    }
    TPersistent::Assign(source);
}

// ---- field list ----------------------------------------------------------------------------------

TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FList[static_cast<size_t>(index)];
}
// Returns nullptr when no name matches; FieldByName is the throwing variant.
TField* TFields::FindField(std::string_view name) const {
    for (TField* f : FList)
        if (SameText(f->GetFieldName(), name)) return f;
    return nullptr;
}
TField* TFields::FieldByName(std::string_view name) const {
    TField* f = FindField(name);
    if (!f)
        DatabaseError("Field '" + std::string(name) + "' not found",
                      FDataSet ? FDataSet->GetName() : std::string());
    return f;
}
// Only data fields match, so calculated and lookup fields sharing a number are skipped.
TField* TFields::FieldByNumber(int fieldNo) const {
    for (TField* f : FList)
        if (f->FieldNo() == fieldNo && f->GetFieldKind() == fkData) return f;
    return nullptr;
}
int TFields::IndexOf(const TField* f) const {
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i] == f) return static_cast<int>(i);
    return -1;
}
// Adding a field that is already listed does nothing, so each field appears at most once.
void TFields::Add(TField* f) {
    if (IndexOf(f) < 0) FList.push_back(f);
}
void TFields::Remove(TField* f) {
    int i = IndexOf(f);
    if (i >= 0) FList.erase(FList.begin() + i);
}
// A field not in the list is ignored. The target is clamped to 0..Count()-1 and the field is moved
// by erase and insert; e.g. moving the first of four fields to index 9 lands it at index 3.
void TFields::SetFieldIndex(TField* f, int index) {
    int cur = IndexOf(f);
    if (cur < 0) return;
    if (index < 0) index = 0;
    if (index >= Count()) index = Count() - 1;
    if (index == cur) return;
    FList.erase(FList.begin() + cur);
    FList.insert(FList.begin() + index, f);
}

// ---- published properties ------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TField, [](auto& c) {
    c.Property("Alignment", &TField::GetAlignment, &TField::SetAlignment).Default(taLeftJustify);
    c.Property("DefaultExpression", &TField::GetDefaultExpression, &TField::SetDefaultExpression);
    c.Property("DisplayLabel", &TField::GetDisplayLabel, &TField::SetDisplayLabel)
        .Stored(&TField::IsDisplayLabelStored);
    c.Property("DisplayWidth", &TField::GetDisplayWidth, &TField::SetDisplayWidth)
        .Stored(&TField::IsDisplayWidthStored);
    c.Property("FieldKind", &TField::GetFieldKind, &TField::SetFieldKind).Default(fkData);
    c.Property("FieldName", &TField::GetFieldName, &TField::SetFieldName);
    c.Property("Index", &TField::GetIndex, &TField::SetIndex).Stored(false);
    c.Property("LookupDataSet", &TField::GetLookupDataSet, &TField::SetLookupDataSet);
    c.Property("LookupKeyFields", &TField::GetLookupKeyFields, &TField::SetLookupKeyFields);
    c.Property("LookupResultField", &TField::GetLookupResultField, &TField::SetLookupResultField);
    c.Property("KeyFields", &TField::GetKeyFields, &TField::SetKeyFields);
    c.Property("LookupCache", &TField::GetLookupCache, &TField::SetLookupCache).Default(false);
    c.Property("Origin", &TField::GetOrigin, &TField::SetOrigin);
    c.Property("ReadOnly", &TField::GetReadOnly, &TField::SetReadOnly).Default(false);
    c.Property("Required", &TField::GetRequired, &TField::SetRequired).Default(false);
    c.Property("Visible", &TField::GetVisible, &TField::SetVisible).Default(true);
    c.Event("OnChange", &TField::GetOnChange, &TField::SetOnChange);
    c.Event("OnGetText", &TField::GetOnGetText, &TField::SetOnGetText);
    c.Event("OnSetText", &TField::GetOnSetText, &TField::SetOnSetText);
    c.Event("OnValidate", &TField::GetOnValidate, &TField::SetOnValidate);
})
QEL_IMPLEMENT_CLASS(TStringField, [](auto& c) {
    c.Property("EditMask", &TStringField::GetEditMask, &TStringField::SetEditMask);
    c.Property("FixedChar", &TStringField::GetFixedChar, &TStringField::SetFixedChar).Default(false);
    // The default of 20 matches the size TStringField's constructor sets.
    c.Property("Size", &TStringField::GetSize, &TStringField::SetSize).Default(20);
    c.Property("Transliterate", &TStringField::GetTransliterate, &TStringField::SetTransliterate)
        .Default(true);
})
QEL_IMPLEMENT_CLASS(TNumericField, [](auto& c) {
    c.Property("DisplayFormat", &TNumericField::GetDisplayFormat, &TNumericField::SetDisplayFormat);
    c.Property("EditFormat", &TNumericField::GetEditFormat, &TNumericField::SetEditFormat);
})
QEL_IMPLEMENT_CLASS(TIntegerField, [](auto& c) {
    c.Property("MaxValue", &TIntegerField::GetMaxValue, &TIntegerField::SetMaxValue).Default(int64_t{0});
    c.Property("MinValue", &TIntegerField::GetMinValue, &TIntegerField::SetMinValue).Default(int64_t{0});
})
QEL_IMPLEMENT_CLASS(TSmallintField)
QEL_IMPLEMENT_CLASS(TWordField)
QEL_IMPLEMENT_CLASS(TAutoIncField)
QEL_IMPLEMENT_CLASS(TLargeintField)
QEL_IMPLEMENT_CLASS(TFloatField, [](auto& c) {
    c.Property("Currency", &TFloatField::GetCurrency, &TFloatField::SetCurrency).Default(false);
    c.Property("MaxValue", &TFloatField::GetMaxValue, &TFloatField::SetMaxValue);
    c.Property("MinValue", &TFloatField::GetMinValue, &TFloatField::SetMinValue);
    // The default of 15 is also the upper bound SetPrecision clamps to.
    c.Property("Precision", &TFloatField::GetPrecision, &TFloatField::SetPrecision).Default(15);
})
QEL_IMPLEMENT_CLASS(TCurrencyField, [](auto& c) {
    // Redeclared with a true default because TCurrencyField's constructor turns the flag on.
    c.Property("Currency", &TCurrencyField::GetCurrency, &TCurrencyField::SetCurrency).Default(true);
})
QEL_IMPLEMENT_CLASS(TBCDField,
                    [](auto& c) { c.Property("Size", &TBCDField::GetSize, &TBCDField::SetSize).Default(4); })
QEL_IMPLEMENT_CLASS(TBooleanField, [](auto& c) {
    c.Property("DisplayValues", &TBooleanField::GetDisplayValues, &TBooleanField::SetDisplayValues);
})
QEL_IMPLEMENT_CLASS(TDateTimeField, [](auto& c) {
    c.Property("DisplayFormat", &TDateTimeField::GetDisplayFormat, &TDateTimeField::SetDisplayFormat);
    c.Property("EditMask", &TDateTimeField::GetEditMask, &TDateTimeField::SetEditMask);
})
QEL_IMPLEMENT_CLASS(TDateField)
QEL_IMPLEMENT_CLASS(TTimeField)
QEL_IMPLEMENT_CLASS(TBinaryField, [](auto& c) {
    // The default of 16 matches the size set by the TBytesField and TVarBytesField constructors.
    c.Property("Size", &TBinaryField::GetSize, &TBinaryField::SetSize).Default(16);
})
QEL_IMPLEMENT_CLASS(TBytesField)
QEL_IMPLEMENT_CLASS(TVarBytesField)
QEL_IMPLEMENT_CLASS(TBlobField, [](auto& c) {
    c.Property("BlobType", &TBlobField::GetBlobType, &TBlobField::SetBlobType);
    // Blob fields keep size 0 unless a definition sets one, so SetAsBytes-style limits do not
    // apply to them.
    c.Property("Size", &TBlobField::GetSize, &TBlobField::SetSize).Default(0);
})
QEL_IMPLEMENT_CLASS(TMemoField)
QEL_IMPLEMENT_CLASS(TGraphicField)
QEL_IMPLEMENT_CLASS(TBlobStream)
QEL_IMPLEMENT_CLASS(TFieldDef)
QEL_IMPLEMENT_CLASS(TFieldDefs)

} // namespace qel
