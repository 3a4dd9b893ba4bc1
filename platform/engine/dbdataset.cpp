/*
 * Private cursor filters of TBDEDataSet and the database binding of TDBDataSet are implemented
 * here. Filters live in a vector kept sorted by priority, with handles from an increasing counter;
 * activating, deactivating or dropping an active filter calls the CursorFiltersChanged hook. A
 * cursor can take the leading expressions from LeadingCursorFilterExprs and report them back
 * through SetCursorFiltersApplied, and CursorFiltersAccept then evaluates only the remaining
 * filters per record. TDBDataSet opens its database on demand through the session named by
 * SessionName, registers itself with it, and unregisters when closing or destroyed.
 */
#include "platform/engine/dbdataset.h"

#include <algorithm>

#include "platform/core/strutils.h"

namespace qel {

using namespace engine;

namespace {
// Lets a compiled filter expression read field values from a candidate buffer through a lambda.
class TRecordAdapter : public TFilterRecord {
public:
    TRecordAdapter(std::function<TFilterValue(int)> fn) : FFn(std::move(fn)) {}
    TFilterValue FieldValue(int index) const override { return FFn(index); }

private:
    std::function<TFilterValue(int)> FFn;
};
} // namespace

// ---- TBDEDataSet ---------------------------------------------------------------------------------

TBDEDataSet::TBDEDataSet(TComponent* owner) : TDataSet(owner) {}
TBDEDataSet::~TBDEDataSet() = default;

TBDEDataSet::TCursorFilter& TBDEDataSet::FindFilter(hDBIFilter h) {
    for (auto& f : FCursorFilters)
        if (f.Handle == h) return f;
    // Unknown or already dropped handles raise an ecInvalidHandle error.
    EngineError("Invalid filter handle", ecInvalidHandle);
}

hDBIFilter TBDEDataSet::AddFilter(void* clientData, uint16_t priority, bool canAbort,
                                  std::shared_ptr<const TFilterExpr> expr, TCursorFilterCallback callback) {
    // When both are given, CursorFiltersAccept evaluates only the expression.
    if (!expr && !callback) EngineError("A filter needs an expression or a callback", ecInvalidHandle);
    TCursorFilter f;
    // Handles start at 1 and are never reused, even after DropFilter; the handle is returned from
    // the counter because the sort below may move the new entry.
    f.Handle = FNextFilter++;
    f.ClientData = clientData;
    f.Priority = priority;
    f.CanAbort = canAbort;
    f.Expr = std::move(expr);
    f.Callback = std::move(callback);
    FCursorFilters.push_back(std::move(f));
    // stable_sort keeps filters of equal priority in the order they were added.
    std::stable_sort(FCursorFilters.begin(), FCursorFilters.end(),
                     [](const TCursorFilter& a, const TCursorFilter& b) { return a.Priority < b.Priority; });
    return FNextFilter - 1;
}

void TBDEDataSet::ActivateFilter(hDBIFilter filter) {
    TCursorFilter& f = FindFilter(filter);
    // Repeating the current state changes nothing and triggers no re-read.
    if (f.Active) return;
    f.Active = true;
    CursorFiltersChanged();
}

void TBDEDataSet::DeactivateFilter(hDBIFilter filter) {
    TCursorFilter& f = FindFilter(filter);
    if (!f.Active) return;
    f.Active = false;
    CursorFiltersChanged();
}

void TBDEDataSet::DropFilter(hDBIFilter filter) {
    TCursorFilter& f = FindFilter(filter);
    // Read before erasing, since f refers into the vector and is invalid afterwards.
    bool wasActive = f.Active;
    FCursorFilters.erase(std::remove_if(FCursorFilters.begin(), FCursorFilters.end(),
                                        [&](const TCursorFilter& x) { return x.Handle == filter; }),
                         FCursorFilters.end());
    if (wasActive) CursorFiltersChanged();
}

// Unlike the other handle methods, an unknown handle answers false instead of raising.
bool TBDEDataSet::FilterActive(hDBIFilter filter) const {
    for (auto& f : FCursorFilters)
        if (f.Handle == filter) return f.Active;
    return false;
}

bool TBDEDataSet::HasActiveCursorFilters() const {
    for (auto& f : FCursorFilters)
        if (f.Active) return true;
    return false;
}

// Empty in the base class; overrides re-read the records.
void TBDEDataSet::CursorFiltersChanged() {}

std::vector<std::shared_ptr<const TFilterExpr>> TBDEDataSet::LeadingCursorFilterExprs() const {
    std::vector<std::shared_ptr<const TFilterExpr>> out;
    for (auto& f : FCursorFilters) { // kept sorted by priority
        if (!f.Active) continue;
        // Stops at the first active callback filter: for active filters [expression p1, callback
        // p2, expression p3] only the p1 expression is returned.
        if (!f.Expr) break;
        out.push_back(f.Expr);
    }
    return out;
}

void TBDEDataSet::SetCursorFiltersApplied(std::vector<std::shared_ptr<const TFilterExpr>> applied) {
    FAppliedExprs = std::move(applied);
}

// Matches by pointer identity, so an equal expression held in another object counts as not
// applied.
bool TBDEDataSet::IsApplied(const TFilterExpr* expr) const {
    for (auto& e : FAppliedExprs)
        if (e.get() == expr) return true;
    return false;
}

bool TBDEDataSet::CursorFiltersNeedRecords() const {
    for (auto& f : FCursorFilters)
        if (f.Active && !(f.Expr && IsApplied(f.Expr.get()))) return true;
    return false;
}

bool TBDEDataSet::CursorFiltersAccept(TRecordBuffer& record) {
    if (FCursorFilters.empty()) return true;
    // A copy: a callback may add or drop filters.
    std::vector<TCursorFilter> filters = FCursorFilters;
    for (auto& f : filters) {
        if (!f.Active) continue;
        if (f.Expr && IsApplied(f.Expr.get())) continue; // already applied by the cursor's query
        bool accept = true;
        if (f.Expr) {
            TRecordAdapter rec([&](int index) { return FilterValueOf(record, index); });
            accept = f.Expr->Evaluate(rec);
        } else if (f.Callback) {
            // EvaluateOnRecord makes the dataset's fields read the candidate record while the
            // callback runs.
            accept = EvaluateOnRecord(record, [&] { return f.Callback(f.ClientData, record); });
        }
        // The first rejecting filter ends the check, so filters of higher priority values do not
        // run.
        if (!accept) return false;
    }
    return true;
}

std::unique_ptr<TFilterExpr> TBDEDataSet::CompileCursorFilter(const std::string& text,
                                                              TFilterOptions options) {
    CheckActive();
    // Fields without a slot, and blob fields other than memo types, are reported as unknown to the
    // compiler.
    TFilterFieldResolver resolver = [this](std::string_view name) -> std::optional<TFilterFieldInfo> {
        TField* f = FindField(name);
        if (!f || f->Slot() < 0) return std::nullopt;
        if (f->IsBlob() && f->DataType() != ftMemo && f->DataType() != ftFmtMemo) return std::nullopt;
        return TFilterFieldInfo{f->Slot(), FilterKindOf(f->DataType())};
    };
    return CompileFilter(text, resolver, TFilterCompileOptions::From(options));
}

bool TBDEDataSet::ReadRecordField(const TRecordBuffer& record, std::string_view fieldName, Variant& value) {
    TField* f = FieldByName(fieldName);
    bool blank = true;
    // EvaluateOnRecord takes a non-const buffer, hence the const_cast; the field then reads the
    // candidate record.
    EvaluateOnRecord(const_cast<TRecordBuffer&>(record), [&] {
        blank = f->IsNull();
        value = blank ? Variant::Null() : f->AsVariant();
        return true;
    });
    return !blank;
}

// ---- TDBDataSet ----------------------------------------------------------------------------------

TDBDataSet::TDBDataSet(TComponent* owner) : TBDEDataSet(owner) {}

TDBDataSet::~TDBDataSet() {
    // Unregisters so the database keeps no pointer to a destroyed dataset.
    if (FDatabase) FDatabase->RemoveDataSet(this);
}

void TDBDataSet::SetDatabaseName(const std::string& v) {
    if (v == FDatabaseName) return;
    // Setting the current value returns early even while open; any other value requires a closed
    // dataset.
    CheckInactive();
    FDatabaseName = v;
}

void TDBDataSet::SetSessionName(const std::string& v) {
    if (v == FSessionName) return;
    CheckInactive();
    FSessionName = v;
}

TSession* TDBDataSet::DBSession() const {
    return Sessions().OpenSession(FSessionName);
}

void* TDBDataSet::DBHandle() const {
    return FDatabase && FDatabase->GetConnected() ? FDatabase->Connection().NativeHandle() : nullptr;
}

void TDBDataSet::FlushBuffers() {
    if (FDatabase) FDatabase->FlushBuffers();
}

TDatabase* TDBDataSet::OpenDatabase() {
    if (FDatabase) return FDatabase;
    // A blank or whitespace-only name is rejected before any session lookup.
    if (Trim(FDatabaseName).empty()) Error("Missing DatabaseName property");
    TDatabase* db = DBSession()->OpenDatabase(FDatabaseName);
    FDatabase = db;
    db->AddDataSet(this);
    return db;
}

void TDBDataSet::CloseDatabase() {
    if (!FDatabase) return;
    TDatabase* db = FDatabase;
    // Cleared before the database is told, so during RemoveDataSet and CloseDatabase this dataset
    // no longer reports a database.
    FDatabase = nullptr;
    db->RemoveDataSet(this);
    DBSession()->CloseDatabase(db);
}

QEL_IMPLEMENT_CLASS(TBDEDataSet)
QEL_IMPLEMENT_CLASS(TDBDataSet, [](auto& c) {
    c.Property("DatabaseName", &TDBDataSet::GetDatabaseName, &TDBDataSet::SetDatabaseName);
    c.Property("SessionName", &TDBDataSet::GetSessionName, &TDBDataSet::SetSessionName);
})

} // namespace qel
