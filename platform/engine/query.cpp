/*
 * Runs SQL queries as datasets over the engine's statement and connection layer, with a
 * stored-procedure dataset that only raises errors. TQuery parses its SQL lines into positional
 * parameters and translated text, then prepares a statement, adding a hidden row-id column when a
 * single-table SELECT may be edited. On open it runs the statement and buffers every row in
 * memory, or in unidirectional mode steps rows one at a time as they are fetched. Navigation,
 * bookmarks, record numbers and filtering all work on indexes into the buffered rows, and
 * bookmarks are those indexes packed into four bytes. Posts and deletes send INSERT, UPDATE or
 * DELETE to the live table keyed by the row id, then update the buffered row to match.
 */
#include "platform/engine/query.h"

#include <algorithm>

#include "platform/core/strutils.h"

namespace qel {

using namespace engine;

namespace {

// The record buffer this dataset allocates; it adds no members to TRecordBuffer.
struct TQueryRecord : TRecordBuffer {};

// Packs a row index into four bytes, most significant first; 258 becomes the bytes 00 00 01 02. A
// negative index wraps through uint32_t, so -1 becomes FF FF FF FF, which DecodeIndex rejects.
std::string EncodeIndex(int i) {
    std::string b(4, '\0');
    auto u = static_cast<uint32_t>(i);
    for (int k = 3; k >= 0; --k) {
        b[static_cast<size_t>(k)] = static_cast<char>(u & 0xFF);
        u >>= 8;
    }
    return b;
}

// Reverses EncodeIndex. A bookmark that is not exactly four bytes fails, and so does one whose top
// bit is set, because it decodes to a negative int; an empty bookmark therefore never names a row.
bool DecodeIndex(const std::string& b, int& i) {
    if (b.size() != 4) return false;
    uint32_t u = 0;
    for (char c : b) u = (u << 8) | static_cast<unsigned char>(c);
    i = static_cast<int>(u);
    return i >= 0;
}

// Letters, digits, underscore and every byte at or above 0x80 count as word characters, so the
// bytes of a non-ASCII character stay inside one word.
bool IsIdentChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Walks the SQL text outside quotes and comments, calling fn(word, start) for each word; fn may
// return a replacement.
template <typename F>
std::string MapWords(const std::string& sql, F fn) {
    std::string out;
    size_t i = 0;
    while (i < sql.size()) {
        char c = sql[i];
        // Quoted text is copied unchanged. Quotes and backticks close on the same character and
        // brackets close on ']'. A doubled closing quote counts as an escape and does not end the
        // span, but a doubled ']' does end it.
        if (c == '\'' || c == '"' || c == '[' || c == '`') {
            char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == close) {
                    if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated quote runs to the end of the text.
            size_t end = j < sql.size() ? j + 1 : sql.size();
            out.append(sql, i, end - i);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // A line comment stops before its newline; the newline is then copied as an ordinary
            // character.
            size_t j = sql.find('\n', i);
            if (j == std::string::npos) j = sql.size();
            out.append(sql, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            // An unterminated block comment takes the rest of the text.
            size_t j = sql.find("*/", i + 2);
            j = j == std::string::npos ? sql.size() : j + 2;
            out.append(sql, i, j - i);
            i = j;
        } else if (IsIdentChar(c) && !(c >= '0' && c <= '9')) {
            size_t j = i;
            while (j < sql.size() && IsIdentChar(sql[j])) ++j;
            std::string word = sql.substr(i, j - i);
            // The offset passed to fn is measured in the original sql, not in out. TryPrepareLive
            // relies on this when it splices text at that offset.
            out += fn(word, i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// The words of the local SQL dialect that SQLite spells differently.
std::string TranslateLocalSQL(const std::string& sql) {
    // Matching uses SameText, so "descending" and "Descending" are both replaced. A word inside
    // quotes or a comment is left as it is.
    return MapWords(sql, [](const std::string& w, size_t) -> std::string {
        if (SameText(w, "DESCENDING")) return "DESC";
        if (SameText(w, "ASCENDING")) return "ASC";
        return w;
    });
}

// Picks the binding from the variant's own type. The field type only matters for DateTime values,
// where it selects date, time or datetime storage form; any other field type is stored as
// ftDateTime. Booleans bind as integers, and any variant type not listed binds as text.
void BindVariant(TSqlStatement& st, int i, const Variant& v, TFieldType type) {
    switch (v.Type()) {
    case TVarType::Empty:
    case TVarType::Null: st.BindNull(i); return;
    case TVarType::Boolean:
    case TVarType::Integer: st.BindInt(i, v.AsInteger()); return;
    case TVarType::Float:
    case TVarType::Currency: st.BindFloat(i, v.AsFloat()); return;
    case TVarType::Bytes: st.BindBlob(i, v.Bytes()); return;
    case TVarType::DateTime: {
        TFieldValue in, out;
        in.SetFloat(v.AsDateTime());
        ToStorage(type == ftDate || type == ftTime ? type : ftDateTime, in, out);
        st.Bind(i, out);
        return;
    }
    default: st.BindText(i, v.AsString()); return;
    }
}

// Link to the master data source. Activation, dataset changes and scrolls all call OnChange, which
// TQuery sets to MasterChanged.
class TParamLink : public TDataLink {
public:
    std::function<void()> OnChange;

protected:
    void ActiveChanged() override { Fire(); }
    void DataSetChanged() override { Fire(); }
    void DataSetScrolled(int) override { Fire(); }

private:
    void Fire() {
        if (OnChange) OnChange();
    }
};

} // namespace

// Private state of TQuery. In buffered mode Rows, RowIds and Deleted run in parallel, one entry
// per fetched row, and Pos indexes all three. Cols lists the visible columns and leaves out the
// hidden row-id column.
struct TQuery::TImpl {
    TQuery& Q;
    explicit TImpl(TQuery& q) : Q(q) {}
    struct TCol {
        std::string Name, Decl, Table, Origin;
        TFieldType Type = ftUnknown;
        int Size = 0;
    };
    // Set by Prepare and cleared by Unprepare, or by a failed Prepare.
    TDatabase* Db = nullptr;
    std::unique_ptr<TSqlStatement> Stmt;
    bool Open = false;
    std::vector<TCol> Cols;
    // Statement column that holds the row id: 0 in live mode, -1 otherwise.
    int RowIdCol = -1;
    bool Live = false;
    std::string LiveTable;
    std::string RowIdExpr = "rowid"; // what keys a row of the live table
    std::vector<std::vector<TFieldValue>> Rows;
    // Key of each buffered row; 0 when the statement has no row-id column.
    std::vector<int64_t> RowIds;
    // A row deleted through this dataset stays in Rows with its flag set, so the indexes and
    // bookmarks of later rows do not shift.
    std::vector<bool> Deleted;
    int DeletedCount = 0; // rows of Deleted that are set
    int Pos = -1;         // -1: before the first row; Rows.size(): after the last
    // Unidirectional cursor state: whether UniRow holds the last stepped row, and whether stepping
    // has reached the end.
    bool UniHasRow = false;
    bool UniDone = false;
    std::vector<TFieldValue> UniRow;
    std::unique_ptr<TParamLink> Master;

    // Maps a Cols index to a statement column by skipping the row-id column. With RowIdCol 0, Cols
    // index 0 reads statement column 1.
    int DataCol(int i) const { return RowIdCol >= 0 && i >= RowIdCol ? i + 1 : i; }

    // Binds parameters by position in FParamOrder order, starting at 1. A parameter with no bound
    // value takes the master's field of the same name when there is one. A parameter that is still
    // missing or unbound raises DatabaseError naming it. An explicitly bound value always takes
    // precedence over the master.
    void Bind(TSqlStatement& st) {
        TDataSet* master = Master && Master->Active() ? Master->DataSet() : nullptr;
        for (size_t i = 0; i < Q.FParamOrder.size(); ++i) {
            TParam* p = Q.FParams->FindParam(Q.FParamOrder[i]);
            int idx = static_cast<int>(i + 1);
            if (p && !p->GetBound() && master) {
                if (TField* f = master->FindField(p->GetName())) {
                    BindVariant(st, idx, f->AsVariant(), f->DataType());
                    continue;
                }
            }
            if (!p || !p->GetBound())
                DatabaseError("No value for parameter '" + Q.FParamOrder[i] + "'", Q.GetName());
            BindVariant(st, idx, p->GetValue(), p->GetDataType());
        }
    }

    // A single-table SELECT gets the row id as an extra first column so it can be edited.
    bool TryPrepareLive() {
        std::string text = Q.FText;
        size_t start = std::string::npos;
        bool first = true, ok = true;
        // The first word outside quotes and comments must be SELECT, and start is set just past
        // it. Any of the listed words anywhere else, including in subqueries, rules out live mode.
        // The lambda returns each word unchanged, so text stays as it was.
        MapWords(text, [&](const std::string& w, size_t pos) -> std::string {
            std::string u = UpperCase(w);
            if (first) {
                first = false;
                if (u == "SELECT")
                    start = pos + w.size();
                else
                    ok = false;
            } else if (u == "DISTINCT" || u == "GROUP" || u == "UNION" || u == "INTERSECT" || u == "EXCEPT" ||
                       u == "JOIN" || u == "HAVING")
                ok = false;
            return w;
        });
        if (!ok || start == std::string::npos) return false;
        // The row's integer key rides along as an extra column: the row id where the driver has one,
        // else the table's single integer primary key column.
        TSqlConnection& conn = Db->Connection();
        std::string rowidExpr = "rowid";
        // With no driver row id, the plain statement is prepared only to check that all its
        // columns come from one table. The connection then supplies that table's key expression,
        // and an empty expression means the query cannot be edited.
        if (!conn.HasRowId()) {
            std::string plainTable;
            try {
                TSqlStatement plain(conn, text);
                for (int c = 0; c < plain.ColumnCount(); ++c) {
                    std::string t = plain.ColumnTableName(c);
                    if (t.empty() || (!plainTable.empty() && t != plainTable)) return false;
                    plainTable = t;
                }
            } catch (const EDatabaseError&) {
                return false;
            }
            if (plainTable.empty()) return false;
            rowidExpr = conn.RowIdExpr(plainTable);
            if (rowidExpr.empty()) return false;
        }
        // "SELECT a, b FROM t" becomes "SELECT rowid AS __qel_rowid, a, b FROM t", which puts the
        // key in column 0.
        std::string liveSql =
            text.substr(0, start) + " " + rowidExpr + " AS __qel_rowid," + text.substr(start);
        std::unique_ptr<TSqlStatement> st;
        try {
            st = std::make_unique<TSqlStatement>(Db->Connection(), liveSql);
        } catch (const EDatabaseError&) {
            return false;
        }
        std::string table;
        // Every column, the key included, must report the same non-empty table. A computed column,
        // which has no table name, turns live mode off. State is only changed after all checks
        // pass.
        for (int c = 0; c < st->ColumnCount(); ++c) {
            std::string t = st->ColumnTableName(c);
            if (t.empty() || (!table.empty() && t != table)) return false;
            table = t;
        }
        if (table.empty()) return false;
        Stmt = std::move(st);
        RowIdCol = 0;
        Live = true;
        LiveTable = table;
        RowIdExpr = rowidExpr;
        return true;
    }

    // Does nothing once a statement exists. Live mode is tried only when RequestLive is set and
    // UniDirectional is not. Blank SQL raises an error. On any failure the statement and database
    // are released before the error is rethrown, so a failed Prepare leaves nothing open.
    void Prepare() {
        if (Stmt) return;
        Db = Q.OpenDatabase();
        try {
            if (Trim(Q.FText).empty()) DatabaseError("No SQL statement available", Q.GetName());
            RowIdCol = -1;
            Live = false;
            if (!(Q.FRequestLive && !Q.FUniDirectional && TryPrepareLive()))
                Stmt = std::make_unique<TSqlStatement>(Db->Connection(), Q.FText);
        } catch (...) {
            Stmt.reset();
            Db = nullptr;
            Q.CloseDatabase();
            throw;
        }
    }

    // The database is released only when no cursor is open, so an open cursor keeps its
    // connection.
    void Unprepare() {
        Stmt.reset();
        if (Db && !Open) {
            Db = nullptr;
            Q.CloseDatabase();
        }
    }

    // Builds Cols from the statement's column metadata. An unnamed column is called COLUMN
    // followed by its 1-based statement position. Duplicate names, compared case-insensitively,
    // get suffixes: a second "ID" becomes "ID_1" and a third becomes "ID_2", because each
    // candidate is checked against every name already used.
    void ReadColumns() {
        Cols.clear();
        int n = Stmt->ColumnCount();
        std::vector<std::string> used;
        for (int c = 0; c < n; ++c) {
            if (c == RowIdCol) continue;
            TCol col;
            col.Name = Stmt->ColumnName(c);
            if (col.Name.empty()) col.Name = "COLUMN" + std::to_string(c + 1);
            std::string base = col.Name;
            for (int k = 1; std::any_of(used.begin(), used.end(),
                                        [&](const std::string& u) { return SameText(u, col.Name); });
                 ++k)
                col.Name = base + "_" + std::to_string(k);
            used.push_back(col.Name);
            col.Decl = Stmt->ColumnDeclType(c);
            col.Table = Stmt->ColumnTableName(c);
            col.Origin = Stmt->ColumnOriginName(c);
            // A column with no declared type, such as an expression, stays ftUnknown until
            // FinishTypes runs.
            if (!col.Decl.empty()) col.Type = FieldTypeOfDecl(col.Decl, col.Size, false);
            Cols.push_back(col);
        }
    }

    void ReadRow(std::vector<TFieldValue>& row) {
        row.resize(Cols.size());
        for (size_t i = 0; i < Cols.size(); ++i) {
            TCol& col = Cols[i];
            int c = DataCol(static_cast<int>(i));
            if (col.Type == ftUnknown) {
                // Computed columns take their type from the first value.
                TFieldValue raw;
                Stmt->ReadRaw(c, raw);
                row[i] = raw;
                continue;
            }
            FromStorage(col.Type, *Stmt, c, row[i]);
        }
    }

    // Gives each untyped column a type from its buffered values. If every non-null value is an Int
    // the column becomes ftLargeint; any other single non-text kind becomes ftFloat. Text, mixed
    // or all-null columns become ftString, sized to the longest text with a minimum of 20, or
    // ftMemo when that text exceeds 8192. Numbers in such a column are rewritten as text, so the
    // values 5 and "abc" give ftString of size 20, with 5 turned into "5".
    void FinishTypes() {
        for (size_t i = 0; i < Cols.size(); ++i) {
            TCol& col = Cols[i];
            if (col.Type != ftUnknown) continue;
            int maxLen = 1;
            TFieldValue::TKind kind = TFieldValue::Null;
            bool mixed = false;
            for (auto& r : Rows) {
                const TFieldValue& v = r[i];
                if (v.IsNull()) continue;
                if (kind == TFieldValue::Null)
                    kind = v.Kind;
                else if (kind != v.Kind)
                    mixed = true;
                if (v.Kind == TFieldValue::Text) maxLen = std::max(maxLen, static_cast<int>(v.S.size()));
            }
            if (mixed || kind == TFieldValue::Text || kind == TFieldValue::Null) {
                col.Type = maxLen > 8192 ? ftMemo : ftString;
                col.Size = maxLen > 8192 ? 0 : std::max(maxLen, 20);
                for (auto& r : Rows) {
                    TFieldValue& v = r[i];
                    if (v.Kind == TFieldValue::Int)
                        v.SetText(std::to_string(v.I));
                    else if (v.Kind == TFieldValue::Float)
                        v.SetText(dbconv::FloatToText(v.F));
                }
            } else if (kind == TFieldValue::Int)
                col.Type = ftLargeint;
            else
                col.Type = ftFloat;
        }
    }

    // Runs the statement from the start: clears the buffers, binds parameters and reads the
    // columns. In unidirectional mode no rows are read ahead, so untyped columns become
    // 255-character strings, and GetRecord steps rows later. Otherwise it buffers all rows with
    // their keys, resets the statement and infers the missing types.
    void Execute() {
        Rows.clear();
        RowIds.clear();
        Deleted.clear();
        DeletedCount = 0;
        Stmt->Reset();
        Bind(*Stmt);
        ReadColumns();
        UniHasRow = UniDone = false;
        if (Q.FUniDirectional) {
            for (auto& c : Cols)
                if (c.Type == ftUnknown) c.Type = ftString, c.Size = 255;
            return;
        }
        while (Stmt->Step()) {
            Rows.emplace_back();
            ReadRow(Rows.back());
            RowIds.push_back(RowIdCol >= 0 ? Stmt->ColumnInt(RowIdCol) : 0);
        }
        Deleted.assign(Rows.size(), false);
        Stmt->Reset();
        FinishTypes();
    }

    // Copies only data fields whose slot lies within the row, then stamps the buffer with the
    // row's encoded index.
    void Fill(TRecordBuffer& buf, int index) {
        Q.InitBuffer(buf);
        auto& row = Rows[static_cast<size_t>(index)];
        for (TField* f : Q.Fields().List())
            if (f->GetFieldKind() == fkData && f->Slot() >= 0 && f->Slot() < static_cast<int>(row.size()))
                buf.Values[static_cast<size_t>(f->Slot())] = row[static_cast<size_t>(f->Slot())];
        buf.Bookmark = EncodeIndex(index);
        buf.Flag = bfCurrent;
    }

    // Whether every row that is not deleted is visible: no filter of any kind is active, so counts and
    // record numbers follow from the row and deletion counts without visiting the rows.
    bool AllVisible() const {
        const bool filtered = Q.GetFiltered() && (Q.FilterExpr() || Q.GetOnFilterRecord());
        return !filtered && !Q.HasActiveCursorFilters();
    }

    // Visible rows before index `end` (exclusive) when AllVisible().
    int VisibleBefore(int end) const {
        // With nothing deleted, the count equals end. Otherwise unflagged rows are counted: with
        // Deleted {F,T,F} and end 3, the result is 2.
        if (DeletedCount == 0) return end;
        int n = 0;
        for (int i = 0; i < end; ++i) n += Deleted[static_cast<size_t>(i)] ? 0 : 1;
        return n;
    }

    // Fills buf as a side effect, so callers pass a scratch buffer. A row is visible when it is
    // not deleted and both PrepareFetchedRecord and the cursor filters accept it.
    bool Visible(int index, TRecordBuffer& buf) {
        if (Deleted[static_cast<size_t>(index)]) return false;
        Fill(buf, index);
        return Q.PrepareFetchedRecord(buf) && Q.CursorFiltersAccept(buf);
    }
};

// ---- TQuery --------------------------------------------------------------------------------------

TQuery::TQuery(TComponent* owner)
    : TDBDataSet(owner), FSQL(std::make_unique<TStringList>()), FParams(std::make_unique<TParams>()),
      FImpl(std::make_unique<TImpl>(*this)) {
    // Every edit to the SQL lines reparses through SQLChanged.
    FSQL->OnChange = TNotifyEvent(this, &TQuery::SQLChanged);
}

// Errors from Close are swallowed so destruction goes on. The master link and statement are
// released before the SQL list's change handler is cleared.
TQuery::~TQuery() {
    Destroying();
    try {
        Close();
    } catch (...) {
    }
    FImpl->Master.reset();
    FImpl->Stmt.reset();
    FSQL->OnChange = nullptr;
}

void TQuery::SetSQL(TStrings* v) {
    FSQL->Assign(v);
}

// Closes and unprepares, then parses the SQL into a fresh parameter list and FParamOrder, trims
// and translates the text, and stores it in FText. A parameter that keeps its name takes over its
// old value and settings through Assign; parameters whose names disappear are dropped.
void TQuery::SQLChanged(TObject*) {
    if (GetActive()) Close();
    SetPrepared(false);
    TParams old;
    old.Assign(FParams.get());
    FParams->Clear();
    FParamOrder.clear();
    std::string text = FParams->ParseSQL(FSQL->GetText(), true, &FParamOrder);
    FText = TranslateLocalSQL(Trim(text));
    for (int i = 0; i < FParams->Count(); ++i)
        if (TParam* p = old.FindParam(FParams->Items(i)->GetName())) FParams->Items(i)->Assign(p);
}

TDataSource* TQuery::GetDataSource() const {
    return FImpl->Master ? FImpl->Master->GetDataSource() : nullptr;
}

// Rejects a source that would link back to this dataset. A null source removes the master. The
// link is created once and reused, and its OnChange reopens the query.
void TQuery::SetDataSource(TDataSource* v) {
    if (v && IsLinkedTo(v)) Error("Circular datalinks are not allowed");
    if (!v) {
        FImpl->Master.reset();
        return;
    }
    if (!FImpl->Master) {
        FImpl->Master = std::make_unique<TParamLink>();
        FImpl->Master->OnChange = [this] { MasterChanged(); };
    }
    FImpl->Master->SetDataSource(v);
}

// Reopens the query so parameters taken from the master are bound again. It acts only while active
// and browsing, and not while the master is in SetKey state. Controls are re-enabled both on
// success and on failure.
void TQuery::MasterChanged() {
    if (!GetActive() || State() != dsBrowse) return;
    TDataSet* master = FImpl->Master ? FImpl->Master->DataSet() : nullptr;
    if (master && master->State() == dsSetKey) return;
    // A master that closes leaves the detail's rows as they are: it has no values to bind, and the
    // rows follow it again when it opens.
    if (master && !master->GetActive()) return;
    DisableControls();
    try {
        Close();
        Open();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

// Both settings change how Prepare builds the statement, so they may only change while the dataset
// is closed, and any prepared statement is dropped.
void TQuery::SetRequestLive(bool v) {
    if (v == FRequestLive) return;
    CheckInactive();
    FRequestLive = v;
    SetPrepared(false);
}

void TQuery::SetUniDirectional(bool v) {
    if (v == FUniDirectional) return;
    CheckInactive();
    FUniDirectional = v;
    SetPrepared(false);
}

// Unpreparing closes the dataset first, so an open cursor never outlives its statement.
void TQuery::SetPrepared(bool v) {
    if (v == FPrepared) return;
    if (v) {
        FImpl->Prepare();
        FPrepared = true;
    } else {
        if (GetActive()) Close();
        FImpl->Unprepare();
        FPrepared = false;
    }
}

// Runs the statement for its effect. If it was not prepared before, it is unprepared afterwards,
// on error as well, so a one-off call leaves no statement behind. FRowsAffected comes from the
// connection's change count, and the database is told that data changed.
void TQuery::ExecSQL() {
    CheckInactive();
    TImpl& m = *FImpl;
    bool wasPrepared = FPrepared;
    m.Prepare();
    try {
        m.Stmt->Reset();
        m.Bind(*m.Stmt);
        m.Stmt->Execute();
        FRowsAffected = static_cast<int>(m.Db->Connection().Changes());
        m.Stmt->Reset();
        m.Db->DataChanged(this);
    } catch (...) {
        if (!wasPrepared) m.Unprepare();
        throw;
    }
    if (!wasPrepared) m.Unprepare();
}

// Adds one field definition per column. A field is read-only unless the query is live and the
// column has an origin, so computed columns of a live query stay read-only.
void TQuery::InternalInitFieldDefs() {
    FieldDefs()->Clear();
    for (auto& c : FImpl->Cols) {
        TFieldDef* d = FieldDefs()->Add(c.Name, c.Type, c.Size, false);
        if (!FImpl->Live || c.Origin.empty()) d->SetAttributes(TFieldAttributes{faReadonly});
    }
}

// A statement with no result columns raises. On failure it unprepares only when the caller had not
// prepared, so an explicit Prepare survives a failed open.
void TQuery::InternalOpen() {
    TImpl& m = *FImpl;
    m.Prepare();
    try {
        if (m.Stmt->ColumnCount() == 0) DatabaseError("The SQL statement returns no result set", GetName());
        m.Execute();
        InternalInitFieldDefs();
        m.Pos = -1;
        m.Open = true;
        EngineCursorOpened();
    } catch (...) {
        if (!FPrepared) m.Unprepare();
        throw;
    }
}

// Clears the buffered rows but keeps the statement when the caller prepared it.
void TQuery::InternalClose() {
    TImpl& m = *FImpl;
    if (m.Open) EngineCursorClosed();
    m.Open = false;
    m.Rows.clear();
    m.RowIds.clear();
    m.Deleted.clear();
    m.DeletedCount = 0;
    if (m.Stmt) m.Stmt->Reset();
    if (!FPrepared) m.Unprepare();
}

bool TQuery::IsCursorOpen() const {
    return FImpl->Open;
}

std::unique_ptr<TRecordBuffer> TQuery::AllocRecordBuffer() const {
    return std::make_unique<TQueryRecord>();
}

// Rows can be edited only when live mode was both requested and achieved and the database is
// writable.
bool TQuery::GetCanModify() const {
    return FImpl->Live && FRequestLive && FImpl->Db && !FImpl->Db->GetReadOnly();
}

// Pos -1 lies before the first row, so the next gmNext lands on index 0.
void TQuery::InternalFirst() {
    FImpl->Pos = -1;
}

void TQuery::InternalLast() {
    FImpl->Pos = static_cast<int>(FImpl->Rows.size());
}

// Unidirectional mode: gmPrior always gives BOF. gmNext steps the statement past rows that the
// filters reject, and Pos counts only accepted rows, so the bookmark is an ordinal. gmCurrent
// refills from UniRow. Buffered mode: gmNext and gmPrior skip invisible rows and stop at n or -1,
// returning EOF or BOF with Pos left at that edge.
TGetResult TQuery::GetRecord(TRecordBuffer& buffer, TGetMode mode) {
    TImpl& m = *FImpl;
    if (FUniDirectional) {
        if (mode == gmPrior) return grBOF;
        if (mode == gmCurrent) {
            if (!m.UniHasRow) return m.UniDone ? grEOF : grBOF;
        } else {
            while (true) {
                if (m.UniDone || !m.Stmt->Step()) {
                    m.UniDone = true;
                    m.UniHasRow = false;
                    return grEOF;
                }
                m.ReadRow(m.UniRow);
                InitBuffer(buffer);
                for (TField* f : Fields().List())
                    if (f->GetFieldKind() == fkData && f->Slot() >= 0 &&
                        f->Slot() < static_cast<int>(m.UniRow.size()))
                        buffer.Values[static_cast<size_t>(f->Slot())] =
                            m.UniRow[static_cast<size_t>(f->Slot())];
                if (PrepareFetchedRecord(buffer) && CursorFiltersAccept(buffer)) break;
            }
            m.UniHasRow = true;
            ++m.Pos;
            buffer.Bookmark = EncodeIndex(m.Pos);
            return grOK;
        }
        InitBuffer(buffer);
        for (TField* f : Fields().List())
            if (f->GetFieldKind() == fkData && f->Slot() >= 0 &&
                f->Slot() < static_cast<int>(m.UniRow.size()))
                buffer.Values[static_cast<size_t>(f->Slot())] = m.UniRow[static_cast<size_t>(f->Slot())];
        PrepareFetchedRecord(buffer);
        buffer.Bookmark = EncodeIndex(m.Pos);
        return grOK;
    }
    int n = static_cast<int>(m.Rows.size());
    switch (mode) {
    case gmCurrent:
        if (m.Pos < 0) return grBOF;
        if (m.Pos >= n) return grEOF;
        // A current row that is deleted or filtered out gives grError.
        return m.Visible(m.Pos, buffer) ? grOK : grError;
    case gmNext:
        while (m.Pos < n) {
            ++m.Pos;
            if (m.Pos < n && m.Visible(m.Pos, buffer)) return grOK;
        }
        return grEOF;
    case gmPrior:
        while (m.Pos >= 0) {
            --m.Pos;
            if (m.Pos >= 0 && m.Visible(m.Pos, buffer)) return grOK;
        }
        return grBOF;
    }
    return grError;
}

// A valid bookmark sets the position directly. An inserted record with no valid bookmark moves to
// the end; otherwise Pos is left as it is.
void TQuery::InternalSetToRecord(const TRecordBuffer& buffer) {
    int i;
    if (DecodeIndex(buffer.Bookmark, i))
        FImpl->Pos = i;
    else if (buffer.Flag == bfInserted)
        FImpl->Pos = static_cast<int>(FImpl->Rows.size());
}

// Fails in unidirectional mode, and for a malformed, out-of-range or invisible row. Pos moves only
// on success.
bool TQuery::InternalGotoBookmark(const TBookmark& bookmark) {
    TImpl& m = *FImpl;
    int i;
    if (FUniDirectional || !DecodeIndex(bookmark, i) || i >= static_cast<int>(m.Rows.size())) return false;
    auto& scratch = ScratchBuffer();
    if (!m.Visible(i, scratch)) return false;
    m.Pos = i;
    return true;
}

// Tests with a local record so the cursor's buffers are not touched.
bool TQuery::BookmarkValid(const TBookmark& bookmark) const {
    TImpl& m = *FImpl;
    int i;
    if (!m.Open || FUniDirectional || !DecodeIndex(bookmark, i) || i >= static_cast<int>(m.Rows.size()))
        return false;
    TQueryRecord rec;
    return m.Visible(i, rec);
}

// Invalid bookmarks sort before valid ones, and two invalid bookmarks compare equal.
int TQuery::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    int x, y;
    bool okA = DecodeIndex(a, x), okB = DecodeIndex(b, y);
    if (!okA && !okB) return 0;
    if (!okA) return -1;
    if (!okB) return 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Returns -1 in unidirectional mode, where the total is not known. With no filters the count is
// rows minus deleted; otherwise every row is filled and tested.
int TQuery::GetRecordCount() const {
    TImpl& m = *FImpl;
    if (!m.Open) return 0;
    if (FUniDirectional) return -1;
    if (m.AllVisible()) return static_cast<int>(m.Rows.size()) - m.DeletedCount;
    TQueryRecord rec;
    int count = 0;
    for (int i = 0; i < static_cast<int>(m.Rows.size()); ++i)
        if (m.Visible(i, rec)) ++count;
    return count;
}

// Numbers are 1-based. In the fast path, with Deleted {F,T,F} and Pos 2, VisibleBefore(2) is 1 and
// the row itself adds 1, giving 2.
int TQuery::GetRecNoInternal() const {
    TImpl& m = *FImpl;
    if (FUniDirectional) return m.Pos + 1;
    if (m.Pos < 0 || m.Pos >= static_cast<int>(m.Rows.size())) return 0;
    if (m.AllVisible()) return m.VisibleBefore(m.Pos) + (m.Deleted[static_cast<size_t>(m.Pos)] ? 0 : 1);
    TQueryRecord rec;
    int n = 0;
    for (int i = 0; i <= m.Pos; ++i)
        if (m.Visible(i, rec)) ++n;
    return n;
}

// Walks the visible rows to the value-th one. A value of zero or less, or one past the last
// visible row, puts the cursor after the end.
void TQuery::SetRecNoInternal(int value) {
    TImpl& m = *FImpl;
    TQueryRecord rec;
    int n = 0;
    for (int i = 0; i < static_cast<int>(m.Rows.size()); ++i)
        if (m.Visible(i, rec) && ++n == value) {
            m.Pos = i;
            return;
        }
    m.Pos = static_cast<int>(m.Rows.size());
}

// Re-runs the query and keeps the position. The index is clamped to the new row count, then in
// live mode the row with the same key is searched for. A key of 0 counts as no key.
void TQuery::InternalRefresh() {
    TImpl& m = *FImpl;
    if (FUniDirectional) return;
    int64_t rowid =
        m.Pos >= 0 && m.Pos < static_cast<int>(m.RowIds.size()) ? m.RowIds[static_cast<size_t>(m.Pos)] : 0;
    int pos = m.Pos;
    m.Execute();
    m.Pos = std::min(pos, static_cast<int>(m.Rows.size()));
    if (m.Live && rowid)
        for (size_t i = 0; i < m.RowIds.size(); ++i)
            if (m.RowIds[i] == rowid) m.Pos = static_cast<int>(i);
}

// Only buffered mode resets, since it holds all its rows; a unidirectional statement is in the
// middle of stepping.
void TQuery::ResetCursorStatements() {
    if (FImpl->Stmt && !FUniDirectional) FImpl->Stmt->Reset();
}

// Writes the active record to the live table. Only columns whose origin lies in that table are
// written. An insert skips nulls and an edit skips values equal to the old record's. Values are
// converted to storage form before binding.
void TQuery::InternalPost() {
    TImpl& m = *FImpl;
    if (!CanModify()) Error("Cannot modify a read-only dataset");
    TRecordBuffer& rec = *ActiveBuffer();
    const TRecordBuffer* old = OldRecord();
    std::vector<std::pair<size_t, TFieldValue>> values;
    for (TField* f : Fields().List()) {
        if (f->GetFieldKind() != fkData || f->Slot() < 0) continue;
        size_t slot = static_cast<size_t>(f->Slot());
        const auto& col = m.Cols[slot];
        if (col.Origin.empty() || col.Table != m.LiveTable) continue;
        const TFieldValue& v = rec.Values[slot];
        if (State() == dsInsert) {
            if (v.IsNull()) continue;
        } else if (old && old->Values[slot] == v)
            continue;
        TFieldValue s;
        ToStorage(col.Type, v, s);
        values.emplace_back(slot, s);
    }
    auto& conn = m.Db->Connection();
    std::string qt = QuoteIdent(m.LiveTable);
    int index = m.Pos;
    if (State() == dsInsert) {
        std::string cols, qs;
        for (auto& [slot, v] : values) {
            cols += (cols.empty() ? "" : ", ") + QuoteIdent(m.Cols[slot].Origin);
            qs += qs.empty() ? "?" : ", ?";
        }
        // Without a driver row id, the new key is read back through RETURNING where the connection
        // supports it; otherwise it comes from the last insert row id.
        const bool returning = !conn.HasRowId() && conn.Returning();
        TSqlStatement st(conn,
                         (values.empty() ? "INSERT INTO " + qt + " DEFAULT VALUES"
                                         : "INSERT INTO " + qt + " (" + cols + ") VALUES (" + qs + ")") +
                             (returning ? " RETURNING " + m.RowIdExpr : std::string()));
        int i = 1;
        for (auto& [slot, v] : values)
            st.Bind(i++, v, m.Cols[slot].Type == ftBlob || m.Cols[slot].Type == ftGraphic);
        int64_t rowid = 0;
        if (returning && st.Step()) rowid = st.ColumnInt(0);
        st.Execute();
        if (!returning) rowid = conn.LastInsertRowId();
        // The new row goes at the end for an EOF record, at the front for a BOF record, and
        // otherwise at the clamped Pos; an inserted record's own bookmark takes precedence. With 5
        // rows and bookmark 2, the new row takes index 2 and the old row 2 moves to 3.
        int at = rec.Flag == bfEOF   ? static_cast<int>(m.Rows.size())
                 : rec.Flag == bfBOF ? 0
                                     : std::clamp(index, 0, static_cast<int>(m.Rows.size()));
        if (rec.Flag == bfInserted) {
            int b;
            if (DecodeIndex(rec.Bookmark, b)) at = std::clamp(b, 0, static_cast<int>(m.Rows.size()));
        }
        m.Rows.insert(m.Rows.begin() + at, std::vector<TFieldValue>(m.Cols.size()));
        m.RowIds.insert(m.RowIds.begin() + at, rowid);
        m.Deleted.insert(m.Deleted.begin() + at, false);
        index = at;
    } else {
        // An edit with no changed values sends no UPDATE, but the row is still read back.
        if (index < 0 || index >= static_cast<int>(m.Rows.size())) Error("Record not found");
        if (!values.empty()) {
            std::string sets;
            for (auto& [slot, v] : values)
                sets += (sets.empty() ? "" : ", ") + QuoteIdent(m.Cols[slot].Origin) + " = ?";
            TSqlStatement st(conn, "UPDATE " + qt + " SET " + sets + " WHERE " + m.RowIdExpr + " = ?");
            int i = 1;
            for (auto& [slot, v] : values)
                st.Bind(i++, v, m.Cols[slot].Type == ftBlob || m.Cols[slot].Type == ftGraphic);
            st.BindInt(i, m.RowIds[static_cast<size_t>(index)]);
            st.Execute();
        }
    }
    // Read the row back as stored (defaults, conversions).
    std::string cols;
    std::vector<size_t> slots;
    for (size_t i = 0; i < m.Cols.size(); ++i)
        if (!m.Cols[i].Origin.empty() && m.Cols[i].Table == m.LiveTable) {
            cols += (cols.empty() ? "" : ", ") + QuoteIdent(m.Cols[i].Origin);
            slots.push_back(i);
        }
    // Columns not stored in the live table, such as computed columns or those from other tables,
    // keep the values from the edited buffer. Table columns are selected again by key so that
    // stored defaults and conversions appear.
    auto& row = m.Rows[static_cast<size_t>(index)];
    for (size_t i = 0; i < row.size(); ++i)
        if (std::find(slots.begin(), slots.end(), i) == slots.end()) row[i] = rec.Values[i];
    if (!cols.empty()) {
        TSqlStatement st(conn, "SELECT " + cols + " FROM " + qt + " WHERE " + m.RowIdExpr + " = ?");
        st.BindInt(1, m.RowIds[static_cast<size_t>(index)]);
        if (st.Step())
            for (size_t k = 0; k < slots.size(); ++k)
                FromStorage(m.Cols[slots[k]].Type, st, static_cast<int>(k), row[slots[k]]);
    }
    m.Pos = index;
    m.Db->DataChanged(this);
}

// Deletes the row in the database but only flags it in the buffers, so indexes stay stable.
// DeletedCount rises only the first time a row is flagged.
void TQuery::InternalDelete() {
    TImpl& m = *FImpl;
    if (!CanModify()) Error("Cannot modify a read-only dataset");
    if (m.Pos < 0 || m.Pos >= static_cast<int>(m.Rows.size())) Error("Record not found");
    TSqlStatement st(m.Db->Connection(),
                     "DELETE FROM " + QuoteIdent(m.LiveTable) + " WHERE " + m.RowIdExpr + " = ?");
    st.BindInt(1, m.RowIds[static_cast<size_t>(m.Pos)]);
    st.Execute();
    if (!m.Deleted[static_cast<size_t>(m.Pos)]) ++m.DeletedCount;
    m.Deleted[static_cast<size_t>(m.Pos)] = true;
    m.Db->DataChanged(this);
}

// ---- TStoredProc ---------------------------------------------------------------------------------

TStoredProc::TStoredProc(TComponent* owner) : TDBDataSet(owner), FParams(std::make_unique<TParams>()) {}

// Close errors are swallowed so destruction goes on.
TStoredProc::~TStoredProc() {
    Destroying();
    try {
        Close();
    } catch (...) {
    }
}

// Opening, preparing and executing all raise DatabaseError, so a TStoredProc cannot run.
void TStoredProc::InternalOpen() {
    DatabaseError("Stored procedures are not supported by this database engine", GetName());
}

void TStoredProc::Prepare() {
    DatabaseError("Stored procedures are not supported by this database engine", GetName());
}

void TStoredProc::ExecProc() {
    DatabaseError("Stored procedures are not supported by this database engine", GetName());
}

// Registers TQuery's properties with their getter and setter pairs and defaults; SQL is registered
// as an object property through SQL and SetSQL.
QEL_IMPLEMENT_CLASS(TQuery, [](auto& c) {
    c.Property("DataSource", &TQuery::GetDataSource, &TQuery::SetDataSource);
    c.Property("RequestLive", &TQuery::GetRequestLive, &TQuery::SetRequestLive).Default(false);
    c.Object("SQL", &TQuery::SQL, &TQuery::SetSQL);
    c.Property("UniDirectional", &TQuery::GetUniDirectional, &TQuery::SetUniDirectional).Default(false);
    c.Property("UpdateMode", &TQuery::GetUpdateMode, &TQuery::SetUpdateMode).Default(upWhereAll);
})
QEL_IMPLEMENT_CLASS(TStoredProc, [](auto& c) {
    c.Property("Overload", &TStoredProc::GetOverload, &TStoredProc::SetOverload).Default(0);
    c.Property("ParamBindMode", &TStoredProc::GetParamBindMode, &TStoredProc::SetParamBindMode)
        .Default(pbByName);
    c.Property("StoredProcName", &TStoredProc::GetStoredProcName, &TStoredProc::SetStoredProcName);
})

} // namespace qel
