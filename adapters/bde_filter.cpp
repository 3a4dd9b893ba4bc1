// The private engine filter of engine adapters.
#include <exception>

#include "adapters/bde_adapters.h"
#include "platform/controls/forms.h"

namespace qel {

namespace {

const char* const kInvalidFilterHandle = "Invalid filter handle.  Filter must be prepared before use";

// The first `count` characters (code points) of UTF-8 text.
std::string CutCharacters(const std::string& s, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == count) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

} // namespace

TqelBDEFilterObject::TqelBDEFilterObject(TBDEDataSet* dataset)
    : FDataset(dataset), FParam(std::make_unique<TParam>()) {}

TqelBDEFilterObject::~TqelBDEFilterObject() {
    // The engine keeps filters on the dataset object (they survive Close and Open), so they are
    // dropped whenever the dataset lives on: a filter left behind would call into freed memory.
    if (IsPrepared() && FDataset && !FDataset->IsDestroying()) {
        try {
            Unprepare();
        } catch (...) {
            // Destruction must not raise; the handles are gone with this object either way.
        }
    }
}

bool TqelBDEFilterObject::CanPrepare() const {
    return FDataset && FDataset->HasCursor() && FDataset->GetActive() &&
           (!FText.empty() || static_cast<bool>(FOnFilterRecord));
}

void TqelBDEFilterObject::Prepare() {
    if (!FDataset) throw Exception("DataSet required");
    if (!FDataset->HasCursor()) throw Exception("DataSet is not active");
    if (FText.empty() && !FOnFilterRecord) throw Exception("Filter expression is empty");
    Unprepare();
    if (!FText.empty()) {
        // The text goes through the filter compiler only: literals stay values, never SQL text.
        std::shared_ptr<const TFilterExpr> expr = FDataset->CompileCursorFilter(FText, FOptions);
        FExprFilter = 0;
        FExprFilter = FDataset->AddFilter(nullptr, FPriority, false, std::move(expr), nullptr);
    }
    if (FOnFilterRecord) {
        FFuncFilter = 0;
        try {
            FFuncFilter = FDataset->AddFilter(
                this, static_cast<uint16_t>(FPriority + 1), false, nullptr,
                [this](void*, const TRecordBuffer& record) { return FilterRecord(record); });
        } catch (...) {
            // Both or none: an expression filter added above would otherwise stay behind.
            if (FExprFilter) {
                FDataset->DropFilter(FExprFilter);
                FExprFilter = 0;
            }
            throw;
        }
    }
}

bool TqelBDEFilterObject::FilterRecord(const TRecordBuffer& record) {
    if (!FOnFilterRecord) return true;
    const TRecordBuffer* saved = FRecord;
    FRecord = &record;
    bool accept = true;
    try {
        FOnFilterRecord(FDataset, accept);
    } catch (...) {
        // The error is shown and the record let through.
        accept = true;
        EnsureApplication();
        Application->HandleException(this);
    }
    FRecord = saved;
    return accept;
}

TParam* TqelBDEFilterObject::ReadFieldValue(const std::string& FieldName) {
    if (!FFuncFilter || !FDataset) throw EqelInvalidFilterOperation(kInvalidFilterHandle);
    if (!FRecord)
        throw EqelInvalidFilterOperation(
            "Filter field values can only be read while a record is being tested");
    TField* field = FDataset->FieldByName(FieldName);
    if (field->IsBlob())
        throw EqelInvalidFilterOperation("Field '" + field->GetFieldName() +
                                         "' is a blob field; a filter cannot read its value");
    Variant value;
    bool present = FDataset->ReadRecordField(*FRecord, field->GetFieldName(), value);
    FParam->Clear();
    FParam->SetDataType(field->DataType());
    if (!present) {
        FParam->Clear();
        return FParam.get();
    }
    if (field->DataType() == ftString || field->DataType() == ftFixedChar ||
        field->DataType() == ftWideString)
        FParam->SetValue(Variant(CutCharacters(value.AsString(), 255)));
    else
        FParam->SetValue(value);
    return FParam.get();
}

void TqelBDEFilterObject::Resync() {
    if (!FDataset->GetActive()) return;
    FDataset->Refresh();
    if (FGoFirst) FDataset->First();
}

void TqelBDEFilterObject::DoActivate() {
    if (!IsPrepared()) throw EqelInvalidFilterOperation(kInvalidFilterHandle);
    if (FExprFilter) FDataset->ActivateFilter(FExprFilter);
    if (FFuncFilter) FDataset->ActivateFilter(FFuncFilter);
    Resync();
    if (FOnActivate) FOnActivate(this);
}

void TqelBDEFilterObject::DoDeactivate() {
    if (!IsPrepared()) return;
    // The engine keeps its filters on the dataset, so switching them off is valid on a closed
    // dataset too; only the refresh needs an open one.
    if (FExprFilter) FDataset->DeactivateFilter(FExprFilter);
    if (FFuncFilter) FDataset->DeactivateFilter(FFuncFilter);
    Resync();
    if (FOnDeactivate) FOnDeactivate(this);
}

void TqelBDEFilterObject::Unprepare() {
    if (!IsPrepared()) return;
    if (FActive) DoDeactivate();
    if (FExprFilter) {
        hDBIFilter h = FExprFilter;
        FExprFilter = 0;
        FDataset->DropFilter(h);
    }
    if (FFuncFilter) {
        hDBIFilter h = FFuncFilter;
        FFuncFilter = 0;
        FDataset->DropFilter(h);
    }
    FActive = false;
}

void TqelBDEFilterObject::SetActive(bool Value) {
    if (Value == FActive) return;
    if (Value) {
        if (!IsPrepared()) Prepare();
        DoActivate();
    } else {
        DoDeactivate();
    }
    FActive = Value;
}

void TqelBDEFilterObject::SetText(const std::string& Value) {
    FText = Value;
    Reprepare();
}

void TqelBDEFilterObject::SetOptions(TFilterOptions Value) {
    FOptions = Value;
    Reprepare();
}

void TqelBDEFilterObject::Reprepare() {
    if (FText.empty() && FActive) Unprepare();
    // An inactive filter must not keep an expression compiled from an earlier text or options: it
    // would be the one switched on by the next activation.
    if (IsPrepared() && !FActive && (FText.empty() || !CanPrepare())) Unprepare();
    if (CanPrepare()) {
        bool wasActive = FActive;
        Prepare(); // drops the old filters, deactivating them first
        if (wasActive) SetActive(true);
    }
}

void TqelBDEFilterObject::SetPriority(uint16_t Value) {
    if (Value == FPriority) return;
    FPriority = Value;
    bool wasActive = FActive;
    Unprepare();
    if (wasActive) SetActive(true);
}

void TqelBDEFilterObject::SetOnFilterRecord(TFilterRecordEvent Value) {
    if (FOnFilterRecord && FActive) SetActive(false);
    FOnFilterRecord = Value;
    // The engine callback reads the stored callback at every call, but a filter prepared without
    // one has no callback filter yet: prepare again on the next activation.
    if (IsPrepared() && !FActive && FOnFilterRecord && !FFuncFilter) Unprepare();
}

} // namespace qel
