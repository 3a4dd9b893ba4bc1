/*
 * Implements TTable, a dataset over one table that is never loaded whole. The cursor is a
 * position: before the first row, after the last, or on a row identified by its row key and order
 * keys. Every move runs a query ordered by the current index, with a keyset predicate starting at
 * that position. TImpl keeps the schema, the order (index columns followed by the row key, so
 * every row has one place), the WHERE built from range, master values and translatable filters,
 * and a cache of prepared statements keyed by their SQL. Streams stay open while the cursor keeps
 * going one way; count and record number are cached and voided through a generation counter.
 */
#include "platform/engine/table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>

#include "platform/core/strutils.h"

namespace qel {

using namespace engine;

namespace {

// A record buffer that also records where its row lies. ReadRow fills its row key and order keys,
// and InternalSetToRecord puts the cursor back on them. RecNo is trusted only while Gen equals the
// cursor's generation.
struct TTableRecord : TRecordBuffer {
    std::vector<TFieldValue> RowKey; // the row id, or the primary key's values

    std::vector<TFieldValue> Keys; // stored values of the order columns
    int RecNo = 0;                 // 0: unknown
    uint64_t Gen = 0;              // data generation RecNo belongs to
    // The position fields are copied only from another TTableRecord; a plain buffer leaves them as
    // they were.
    void CopyFrom(const TRecordBuffer& other) override {
        TRecordBuffer::CopyFrom(other);
        if (auto* t = dynamic_cast<const TTableRecord*>(&other)) {
            RowKey = t->RowKey;
            Keys = t->Keys;
            RecNo = t->RecNo;
            Gen = t->Gen;
        }
    }
};

// Eight bytes, most significant first, with the sign bit flipped, so that comparing bookmarks byte
// by byte orders them like the signed row ids. For example, -1 becomes 7F FF FF FF FF FF FF FF and
// 0 becomes 80 00 00 00 00 00 00 00, which sorts after it.
std::string EncodeBookmark(int64_t rowid) {
    std::string b(8, '\0');
    auto u = static_cast<uint64_t>(rowid) ^ (uint64_t{1} << 63); // sorts like the signed value
    for (int i = 7; i >= 0; --i) {
        b[static_cast<size_t>(i)] = static_cast<char>(u & 0xFF);
        u >>= 8;
    }
    return b;
}

// Refuses anything that is not exactly 8 bytes and otherwise reverses EncodeBookmark, so every
// 8-byte string decodes to some row id.
bool DecodeBookmark(const std::string& b, int64_t& rowid) {
    if (b.size() != 8) return false;
    uint64_t u = 0;
    for (char c : b) u = (u << 8) | static_cast<unsigned char>(c);
    rowid = static_cast<int64_t>(u ^ (uint64_t{1} << 63));
    return true;
}

// A key of several values (a primary key) as a bookmark: per value a kind byte, then 8 bytes (an
// integer or a float) or a 4-byte length and the bytes of a text.
void PutU64(std::string& b, uint64_t u) {
    // Appends the most significant byte first, the order GetU64 reads.
    for (int i = 7; i >= 0; --i) b += static_cast<char>((u >> (i * 8)) & 0xFF);
}
// The caller must make sure 8 bytes follow at; DecodeKeyBookmark checks this before each call.
uint64_t GetU64(const std::string& b, size_t at) {
    uint64_t u = 0;
    for (size_t i = 0; i < 8; ++i) u = (u << 8) | static_cast<unsigned char>(b[at + i]);
    return u;
}

// Floats are kept by their bit pattern, so decoding gives back exactly the same double. For
// example, the key (7, "ab") encodes as 'I', the 8 bytes of 7, 'T', 00 00 00 02 and "ab": 16 bytes
// in all.
std::string EncodeKeyBookmark(const std::vector<TFieldValue>& key) {
    std::string b;
    for (const TFieldValue& v : key) {
        switch (v.Kind) {
        case TFieldValue::Int:
            b += 'I';
            PutU64(b, static_cast<uint64_t>(v.I));
            break;
        case TFieldValue::Float: {
            b += 'F';
            uint64_t u;
            std::memcpy(&u, &v.F, sizeof u);
            PutU64(b, u);
            break;
        }
        case TFieldValue::Text:
            b += 'T';
            for (int i = 3; i >= 0; --i) b += static_cast<char>((v.S.size() >> (i * 8)) & 0xFF);
            b += v.S;
            break;
        default: b += 'N'; break;
        }
    }
    return b;
}

// Fails on an unknown kind byte, on data cut short, or when the number of values differs from
// count, the row key's column count. A bookmark with no values never decodes, because count must
// be positive.
bool DecodeKeyBookmark(const std::string& b, size_t count, std::vector<TFieldValue>& key) {
    key.clear();
    size_t at = 0;
    while (at < b.size()) {
        const char kind = b[at++];
        TFieldValue v;
        if (kind == 'I' || kind == 'F') {
            if (b.size() - at < 8) return false;
            uint64_t u = GetU64(b, at);
            at += 8;
            if (kind == 'I')
                v.SetInt(static_cast<int64_t>(u));
            else {
                double d;
                std::memcpy(&d, &u, sizeof d);
                v.SetFloat(d);
            }
        } else if (kind == 'T') {
            if (b.size() - at < 4) return false;
            size_t n = 0;
            for (size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<unsigned char>(b[at + i]);
            at += 4;
            if (b.size() - at < n) return false;
            v.SetText(std::string_view(b).substr(at, n));
            at += n;
        } else if (kind != 'N')
            return false;
        key.push_back(std::move(v));
    }
    return key.size() == count && count > 0;
}

// NULL sorts before every value and equals NULL. Two texts compare by bytes, two integers exactly,
// and an integer against a float as doubles, so Int 2 equals Float 2.0.
int CompareKeyValue(const TFieldValue& a, const TFieldValue& b) {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    if (a.Kind == TFieldValue::Text && b.Kind == TFieldValue::Text)
        return a.S < b.S ? -1 : (b.S < a.S ? 1 : 0);
    if (a.Kind == TFieldValue::Int && b.Kind == TFieldValue::Int) return a.I < b.I ? -1 : (a.I > b.I ? 1 : 0);
    const double x = a.Kind == TFieldValue::Int ? static_cast<double>(a.I) : a.F;
    const double y = b.Kind == TFieldValue::Int ? static_cast<double>(b.I) : b.F;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// U+00FF at the end of a bound means "everything that starts with the text before it".
const char kMaxChar[] = "\xC3\xBF";

// Only the last UTF-8 sequence changes: it is decoded, its code point raised by one and re-encoded
// after the unchanged prefix. For example, "ab" becomes "ac", and "é" (C3 A9) becomes C3 AA.
// Crossing a length boundary lengthens the encoding: U+007F becomes C2 80.
std::string Successor(const std::string& s) {
    // Increments the last code point (the smallest text greater than every text with prefix s).
    if (s.empty()) return s;
    // Steps back over continuation bytes to the lead byte of the last sequence.
    size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    uint32_t cp;
    auto* p = reinterpret_cast<const unsigned char*>(s.data() + start);
    size_t n = s.size() - start;
    if (n == 1)
        cp = p[0];
    else if (n == 2)
        cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    else if (n == 3)
        cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    else
        cp = ((p[0] & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    ++cp;
    std::string out = s.substr(0, start);
    if (cp < 0x80)
        out += static_cast<char>(cp);
    else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Converts a Variant, such as a master field's value or a Locate value, into the stored form of a
// column of the given type. A null variant returns the default-constructed value. Dates go through
// ToStorage, so they compare with the same text the table writes; other types become text, or raw
// bytes for a byte variant.
TFieldValue VariantToStorage(TFieldType type, const Variant& v) {
    TFieldValue out;
    if (v.IsNull()) return out;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBoolean:
        // Integer columns keep a Float or Currency variant as a float, so 2.5 is compared as 2.5
        // and not truncated first.
        if (v.Type() == TVarType::Float || v.Type() == TVarType::Currency)
            out.SetFloat(v.AsFloat());
        else if (type == ftBoolean)
            out.SetInt(v.AsBoolean() ? 1 : 0);
        else
            out.SetInt(v.AsInteger());
        return out;
    case ftFloat:
    case ftCurrency:
    case ftBCD: out.SetFloat(v.AsFloat()); return out;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        TFieldValue f;
        f.SetFloat(v.AsDateTime());
        ToStorage(type, f, out);
        return out;
    }
    default: out.SetText(v.Type() == TVarType::Bytes ? v.Bytes() : v.AsString()); return out;
    }
}

} // namespace

// One column of the current order. Collate and CaseInsensitive decide how the connection's
// OrderExpr and OrderParam wrap the column and its bound value, and NotNull lets OrderBy leave out
// the NULL placement. Column gives the quoted name, or the Special keyword as it stands.
struct TOrderCol {
    std::string Name;
    std::string Collate;
    bool CaseInsensitive = false;
    bool Desc = false;
    bool NotNull = false;
    std::string Special; // a row key of the driver's own ("rowid", "ctid") instead of a column
    TFieldType Type = ftUnknown;
    std::string Column() const { return Special.empty() ? QuoteIdent(Name) : Special; }
};

// Which side of a key a predicate selects, in the order's own direction: after it, at or after it,
// before it, or at or before it.
enum TCmp { cmpAfter, cmpNotBefore, cmpBefore, cmpNotAfter };
// Indexes into TImpl::KeyBufs: the lookup key, the range bounds being edited, the applied range
// bounds that BuildWhere reads, and the saved copy that PostKeyBuffer(false) restores.
enum { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave, kiCount };

// Calls OnChange when the master's activity, data or scroll position changes. TTable points it at
// MasterChanged, which returns early when the master values stay the same.
class TMasterLink : public TDataLink {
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

// A key being entered. Rec holds values in the record-slot layout, FieldCount limits how many
// index fields take part (0: up to the first empty one), Exclusive makes a seek or bound strict,
// and Modified marks the buffer as set.
struct TKeyBuffer {
    std::unique_ptr<TTableRecord> Rec;
    bool Modified = false;
    bool Exclusive = false;
    int FieldCount = 0;
};

// A range bound by value, independent of the record layout: a range belongs to the table, not to
// one cursor, so it is kept over Close and applied again when the table opens (also when it was
// set while the table was closed).
struct TRangeBound {
    bool Modified = false;
    bool Exclusive = false;
    // Restored as the key buffer's FieldCount, capped at the index field count.
    int FieldCount = 0;
    std::vector<Variant> Values; // one per index field, in index order
};

// All cursor state of one TTable. T is the owning dataset, whose fields, filters and calculated
// fields this code uses.
struct TTable::TImpl {
    TTable& T;
    // Every key buffer gets its record here, so KeyBufs[i].Rec is never null.
    explicit TImpl(TTable& t) : T(t) {
        for (auto& k : KeyBufs) k.Rec = std::make_unique<TTableRecord>();
    }

    // A column as read from the catalogue. Pk is non-zero for primary key members. Hidden columns
    // are read-only fields that InternalPost never writes. ServerType is passed on to the filter
    // translator.
    struct TCol {
        std::string Name;
        TFieldType Type = ftUnknown;
        int Size = 0;
        bool NotNull = false;
        int Pk = 0;
        bool Hidden = false;
        std::string Collate;
        std::string ServerType;
    };

    TDatabase* Db = nullptr;
    // Table is the resolved name; QTable is the same name quoted for SQL.
    std::string Table, QTable;
    bool Open = false;
    // Whether the database's table lock was taken, and in which mode, so that release uses the
    // same mode.
    bool Acquired = false, AcquiredExclusive = false;
    std::vector<TCol> Cols;
    std::vector<TOrderCol> Order;  // key columns then the row key
    std::vector<TOrderCol> RowKey; // the row id, or the primary key's columns
    bool RowIdKey = true;          // the row key is the driver's integer row id
    std::string ReadOnlyReason;    // why the table cannot be changed ("" when it can)
    // How many leading Order entries come from the index; the row key columns follow them.
    int KeyCount = 0;
    // The SELECT column list: row key columns, then the KeyCount order columns, then one column
    // per fetched field. ReadRow reads results in exactly this layout.
    std::string SelectList;
    std::vector<std::pair<int, TFieldType>> Fetch; // (slot, type) of columns 1+KeyCount+i
    // Slots of blob fields; they are left out of the query, marked Unloaded, and read on demand by
    // FetchBlob.
    std::vector<int> Lazy;
    std::vector<int> ColOfSlot;
    // Conditions shared by every query of the cursor, with their parameters in placeholder order.
    // When there are none it holds the connection's true condition.
    std::string BaseWhere;
    std::vector<TFieldValue> BaseParams;
    // Set when some records still have to be tested in C++. Counts, record numbers and seeks then
    // read rows instead of trusting SQL alone.
    bool CppFilter = false;

    // Where the cursor stands; on a row, RowId and Keys identify it.
    enum TPos { AtBOF, AtEOF, OnRow } Pos = AtBOF;
    std::vector<TFieldValue> RowId; // the row key of the current row
    std::vector<TFieldValue> Keys;
    // Prepared statements by SQL text. Stmt resets a statement before handing it out again, so it
    // never carries old bindings.
    std::map<std::string, std::unique_ptr<TSqlStatement>> Cache;
    // The statements now streaming forwards and backwards; they point into Cache and are set to
    // null whenever Cache is cleared. FwdSync and BwdSync say whether the stream's next row
    // follows the cursor's position.
    TSqlStatement* Fwd = nullptr;
    TSqlStatement* Bwd = nullptr;
    bool FwdSync = false, BwdSync = false;
    // Paged streams: rows asked for by the open page and rows read from it.
    int64_t FwdLimit = 0, FwdRead = 0, BwdLimit = 0, BwdRead = 0;
    std::vector<TFieldValue> StreamKey; // full key of the last row of the page a stream used up
    // Record count, -1 while unknown. RecNo is 0 while unknown. Gen rises whenever either may be
    // stale, which voids the record numbers in older buffers.
    int Count = -1;
    int RecNo = 0;
    uint64_t Gen = 1;

    TKeyBuffer KeyBufs[kiCount];
    // The buffer the fields edit in dsSetKey; GetStateRecord hands out its record.
    TKeyBuffer* KeyBuf = nullptr;
    std::unique_ptr<TMasterLink> Master;
    std::vector<TFieldValue> MasterValues;
    // Whether the master condition is part of BaseWhere. MasterValues holds the stored values
    // compared with the leading order columns.
    bool MasterApplied = false;
    std::optional<std::array<TRangeBound, 2>> Range; // start, end; none when no range is set

    TSqlConnection& Conn() const { return Db->Connection(); }

    // A column of an order as SQL, under its collation, and the placeholder of a value compared with it.
    std::string E(const TOrderCol& c) const {
        // Special row keys are used bare: a driver keyword gets no collation.
        return c.Special.empty() ? Conn().OrderExpr(c.Column(), c.Collate, c.CaseInsensitive) : c.Special;
    }
    std::string P(const TOrderCol& c) const {
        return c.Special.empty() ? Conn().OrderParam(c.Collate, c.CaseInsensitive) : std::string("?");
    }
    // True when BaseWhere holds no condition, found by comparing its text with the connection's
    // true condition.
    bool AllRows() const { return BaseWhere == Conn().TrueCondition(); }
    // "rowid = ?" or "k1 = ? AND k2 = ?": the condition on the row key, bound by BindRowKey.
    std::string RowKeyWhere() const {
        std::string w;
        for (auto& c : RowKey) w += (w.empty() ? "" : " AND ") + c.Column() + " = ?";
        return w;
    }
    // Binds the row key from position at and returns the next free position; missing values bind a
    // default value.
    int BindRowKey(TSqlStatement& st, int at, const std::vector<TFieldValue>& key) const {
        for (size_t i = 0; i < RowKey.size(); ++i) st.Bind(at++, i < key.size() ? key[i] : TFieldValue{});
        return at;
    }
    std::string EncodeRowKey(const std::vector<TFieldValue>& key) const {
        // With an integer row id the bookmark is the 8-byte sortable form of key[0]; an empty key
        // encodes row id 0.
        if (RowIdKey) return EncodeBookmark(key.empty() ? 0 : key[0].I);
        return EncodeKeyBookmark(key);
    }
    bool DecodeRowKey(const std::string& b, std::vector<TFieldValue>& key) const {
        if (RowIdKey) {
            int64_t rowid;
            if (!DecodeBookmark(b, rowid)) return false;
            key.assign(1, TFieldValue{});
            key[0].SetInt(rowid);
            return true;
        }
        return DecodeKeyBookmark(b, RowKey.size(), key);
    }

    // Runs fn with the dataset in dsSetKey, so that its fields read and write the key buffer that fn
    // points KeyBuf at; the state and KeyBuf are restored afterwards, also on an exception.
    template <typename F>
    void InKeyState(F&& fn) {
        // fn may throw, so the saved pointer and state are restored on both paths.
        TKeyBuffer* saveBuf = KeyBuf;
        const TDataSetState save = T.SetTempState(dsSetKey);
        try {
            fn();
        } catch (...) {
            KeyBuf = saveBuf;
            T.RestoreState(save);
            throw;
        }
        KeyBuf = saveBuf;
        T.RestoreState(save);
    }

    // Returns a cached statement, already reset, or prepares and caches a new one. A reference
    // from Stmt must not be kept across another Stmt call, because pruning can destroy it.
    TSqlStatement& Stmt(const std::string& sql) {
        auto it = Cache.find(sql);
        if (it != Cache.end()) {
            it->second->Reset();
            return *it->second;
        }
        // Past 64 cached statements, everything except the two streaming statements is dropped
        // before a new one is added; Fwd and Bwd point at those two.
        if (Cache.size() > 64) {
            // Only statements that are not streaming may go.
            for (auto i = Cache.begin(); i != Cache.end();) {
                if (i->second.get() == Fwd || i->second.get() == Bwd)
                    ++i;
                else
                    i = Cache.erase(i);
            }
        }
        auto st = std::make_unique<TSqlStatement>(Conn(), sql);
        TSqlStatement& ref = *st;
        Cache.emplace(sql, std::move(st));
        return ref;
    }

    // Stops both streams without moving the cursor. The next Next or Prior reopens a stream from
    // Pos, RowId and Keys.
    void Unsync() {
        if (Fwd) Fwd->Reset();
        if (Bwd) Bwd->Reset();
        FwdSync = BwdSync = false;
    }

    // Used after data changed: besides the streams, it drops the count and record number and
    // starts a new generation.
    void Invalidate() {
        Unsync();
        Count = -1;
        RecNo = 0;
        ++Gen;
    }

    // After this cursor wrote one row (`added` rows more or fewer: 1 insert, 0 update, -1 delete): keeps the
    // record count of a cursor that shows every row of the table, instead of counting them again. Anything
    // else the statement changed (triggers) or a cursor with conditions makes the count be asked anew.
    void WroteRow(int countBefore, int64_t changesBefore, int added) {
        // Invalidate has already set Count to -1; this puts back the adjusted count only when it
        // is safe. For example, with 10 rows counted, an insert that changed exactly one row gives
        // 11. If a trigger also changed a row, TotalChanges grows by 2 and Count stays -1.
        const bool allRows = AllRows() && !CppFilter;
        if (allRows && countBefore >= 0 && Conn().TotalChanges() - changesBefore == 1)
            Count = countBefore + added;
    }

    // ---- schema

    void LoadColumns() {
        // The index cache goes first, because index column types come from Cols.
        DropIndexCache();
        Cols.clear();
        int pkCount = 0;
        for (const TColumnDesc& d : Conn().Columns(Table)) {
            TCol c;
            c.Name = d.Name;
            c.NotNull = d.NotNull;
            c.Pk = d.Pk;
            c.Hidden = d.Hidden;
            c.ServerType = d.ServerType;
            if (c.Pk) ++pkCount;
            // The catalogue's auto-increment flag decides whether an INTEGER column becomes
            // ftAutoInc.
            c.Type = FieldTypeOfDecl(d.Decl, c.Size, d.AutoInc);
            Cols.push_back(c);
        }
        // A table with no columns is taken as missing.
        if (Cols.empty()) EngineError("Table does not exist: " + Table, ecNotFound);
        // With a primary key of more than one column, no column counts as auto-increment.
        if (pkCount > 1)
            for (auto& c : Cols)
                if (c.Type == ftAutoInc) c.Type = ftInteger;
    }

    void DefineFieldDefs() {
        TFieldDefs* defs = T.FieldDefs();
        defs->Clear();
        for (auto& c : Cols) {
            // Auto-increment columns are never required, since the database fills them in.
            TFieldDef* d = defs->Add(c.Name, c.Type, c.Size, c.NotNull && c.Type != ftAutoInc);
            TFieldAttributes attrs;
            if (c.Hidden) attrs.Include(faReadonly);
            if (c.NotNull) attrs.Include(faRequired);
            // Precision 20 matches the NUMERIC(20,scale) that DeclOf writes.
            if (c.Type == ftBCD) d->SetPrecision(20);
            d->SetAttributes(attrs);
            d->SetRequired(c.NotNull && c.Type != ftAutoInc);
        }
    }

    // Case-insensitive name lookup; nullptr when there is no such column.
    TCol* FindCol(std::string_view name) {
        for (auto& c : Cols)
            if (SameText(c.Name, name)) return &c;
        return nullptr;
    }

    // An index in the form the order builder needs; ExprText keeps the expression of an expression
    // index.
    struct TIndexInfo {
        std::string Name;
        std::vector<TOrderCol> Cols;
        bool Unique = false, Primary = false, Expression = false;
        std::string ExprText;
    };

    // The table's indexes, read from the catalogue once and kept while the connection's schema stamp
    // stays the same: switching indexes asks for them several times. LoadColumns (every open) drops
    // what was kept, so a reopen always reads them anew.
    std::optional<std::vector<TIndexInfo>> IndexCache;
    TSqlConnection* IndexCacheConn = nullptr;
    int64_t IndexCacheStamp = 0;

    // The index list is read again when there is none, when the connection differs, or when its
    // schema stamp has moved.
    const std::vector<TIndexInfo>& Indexes() {
        TSqlConnection& conn = Conn();
        const int64_t stamp = conn.SchemaStamp();
        if (!IndexCache || IndexCacheConn != &conn || IndexCacheStamp != stamp) {
            // The old list goes first, so a read that throws leaves no cache behind.
            IndexCache.reset();
            IndexCache = ReadIndexes();
            IndexCacheConn = &conn;
            IndexCacheStamp = stamp;
        }
        return *IndexCache;
    }

    void DropIndexCache() {
        IndexCache.reset();
        IndexCacheConn = nullptr;
    }

    // Only names and primary key flags go to the connection. Index columns are matched back to
    // Cols case-insensitively and take the table's spelling, type and not-null flag, with primary
    // key columns counted as not null. Unmatched columns keep ftUnknown.
    std::vector<TIndexInfo> ReadIndexes() {
        std::vector<TColumnDesc> cols;
        for (auto& c : Cols) {
            TColumnDesc d;
            d.Name = c.Name;
            d.Pk = c.Pk;
            cols.push_back(d);
        }
        std::vector<TIndexInfo> out;
        for (const TIndexDesc& d : Conn().Indexes(Table, cols)) {
            TIndexInfo info;
            info.Name = d.Name;
            info.Unique = d.Unique;
            info.Primary = d.Primary;
            info.Expression = d.Expression;
            info.ExprText = d.ExprText;
            for (const TIndexColumnDesc& ic : d.Cols) {
                TOrderCol oc;
                oc.Name = ic.Name;
                oc.Desc = ic.Desc;
                oc.Collate = ic.Collate;
                oc.CaseInsensitive = ic.CaseInsensitive;
                if (TCol* c = FindCol(oc.Name)) {
                    oc.Name = c->Name;
                    oc.Type = c->Type;
                    oc.NotNull = c->NotNull || c->Pk;
                }
                info.Cols.push_back(oc);
            }
            out.push_back(std::move(info));
        }
        return out;
    }

    // Fields are joined with ';'. When every column is descending, or every one case-insensitive,
    // the matching option is set instead of listing the columns; otherwise only those columns are
    // listed. An index without columns sets neither option. Expression indexes get an empty field
    // list and their expression text.
    void FillIndexDefs(TIndexDefs& defs) {
        defs.Clear();
        for (auto& ix : Indexes()) {
            TIndexOptions opts;
            if (ix.Primary) opts.Include(ixPrimary);
            if (ix.Unique) opts.Include(ixUnique);
            std::string fields, desc, ci;
            bool allDesc = !ix.Cols.empty(), allCi = !ix.Cols.empty();
            for (auto& c : ix.Cols) {
                if (!fields.empty()) fields += ';';
                fields += c.Name;
                if (c.Desc)
                    desc += (desc.empty() ? "" : ";") + c.Name;
                else
                    allDesc = false;
                if (c.CaseInsensitive)
                    ci += (ci.empty() ? "" : ";") + c.Name;
                else
                    allCi = false;
            }
            if (allDesc) opts.Include(ixDescending);
            if (allCi) opts.Include(ixCaseInsensitive);
            if (ix.Expression) opts.Include(ixExpression);
            TIndexDef* d = defs.Add(ix.Name, ix.Expression ? std::string() : fields, opts);
            d->SetExpression(ix.ExprText);
            if (!allDesc) d->SetDescFields(desc);
            if (!allCi) d->SetCaseInsFields(ci);
        }
    }

    // Builds Order from IndexName / IndexFieldNames.
    void BuildOrder() {
        Order.clear();
        const std::vector<TIndexInfo>& indexes = Indexes();
        // IndexFieldNames wins over IndexName. With neither, the primary key's order is used, and
        // without a primary key the order is the row key alone.
        if (!T.FIndexFieldNames.empty()) {
            std::vector<std::string> names = SplitFieldNames(T.FIndexFieldNames);
            // Take collation and direction from an index that starts with the same fields.
            const TIndexInfo* match = nullptr;
            for (auto& ix : indexes) {
                // The first index whose leading columns are these fields, in this order, supplies
                // collation and direction per field. Without one, the fields sort ascending under
                // their default collation.
                if (ix.Cols.size() < names.size()) continue;
                bool ok = true;
                for (size_t i = 0; i < names.size() && ok; ++i) ok = SameText(ix.Cols[i].Name, names[i]);
                if (ok) {
                    match = &ix;
                    break;
                }
            }
            for (size_t i = 0; i < names.size(); ++i) {
                TCol* c = FindCol(names[i]);
                if (!c) T.Error("Field '" + names[i] + "' not found");
                TOrderCol oc;
                oc.Name = c->Name;
                oc.Type = c->Type;
                oc.NotNull = c->NotNull || c->Pk;
                if (match) {
                    oc.Collate = match->Cols[i].Collate;
                    oc.CaseInsensitive = match->Cols[i].CaseInsensitive;
                    oc.Desc = match->Cols[i].Desc;
                }
                if (IsBlobType(c->Type)) T.Error("Cannot sort on field '" + c->Name + "'");
                Order.push_back(oc);
            }
        } else if (!T.FIndexName.empty()) {
            const TIndexInfo* found = nullptr;
            for (auto& ix : indexes)
                if (!ix.Name.empty() && SameText(ix.Name, T.FIndexName)) found = &ix;
            if (!found) T.Error("Index '" + T.FIndexName + "' not found");
            Order = found->Cols;
        } else {
            for (auto& ix : indexes)
                if (ix.Primary) {
                    Order = ix.Cols;
                    break;
                }
        }
        KeyCount = static_cast<int>(Order.size());
        // The row key ends every order, so that equal keys still have one order and a row can be found
        // again: the driver's row id, else the primary key; a table with neither is keyed by the
        // server's row position and cannot be changed, since that position moves when a row does.
        const bool desc = !Order.empty() && Order.back().Desc;
        RowKey.clear();
        ReadOnlyReason.clear();
        // The driver's own row id is preferred over the primary key whenever the connection has
        // one.
        RowIdKey = Conn().HasRowId();
        if (RowIdKey) {
            TOrderCol rid;
            rid.Special = "rowid";
            rid.Type = ftLargeint;
            rid.NotNull = true;
            RowKey.push_back(rid);
        } else {
            for (auto& ix : indexes)
                if (ix.Primary) {
                    for (auto& c : ix.Cols) {
                        TOrderCol k;
                        k.Name = c.Name;
                        k.Type = c.Type;
                        k.NotNull = true;
                        RowKey.push_back(k);
                    }
                    break;
                }
            if (RowKey.empty()) {
                TOrderCol pos;
                pos.Special = "ctid";
                pos.Type = ftString;
                pos.NotNull = true;
                RowKey.push_back(pos);
                ReadOnlyReason = "Table " + Table + " has no primary key: it can be read but not changed";
            }
        }
        for (auto& k : RowKey) {
            k.Desc = desc;
            Order.push_back(k);
        }
    }

    // Builds SelectList and Fetch for the fields that exist now, so it must run again after the
    // fields or the order change. Order columns that are also fields are selected twice: raw as
    // order keys and converted for the field. FIndexFields takes the leading order columns that
    // have data fields and stops at the first one that has none.
    void BindFieldsToColumns() {
        Fetch.clear();
        Lazy.clear();
        SelectList.clear();
        for (auto& k : RowKey) SelectList += (SelectList.empty() ? "" : ", ") + k.Column();
        for (int k = 0; k < KeyCount; ++k)
            SelectList += ", " + QuoteIdent(Order[static_cast<size_t>(k)].Name);
        for (TField* f : T.Fields().List()) {
            // Fields that are not data fields, or have no slot, are not read from the table.
            if (f->GetFieldKind() != fkData || f->Slot() < 0) continue;
            const TCol& c = Cols[static_cast<size_t>(f->Slot())];
            if (IsBlobType(c.Type)) {
                Lazy.push_back(f->Slot());
                continue;
            }
            SelectList += ", " + QuoteIdent(c.Name);
            Fetch.emplace_back(f->Slot(), c.Type);
        }
        T.FIndexFields.clear();
        for (int k = 0; k < KeyCount; ++k)
            if (TField* f = T.FindField(Order[static_cast<size_t>(k)].Name); f && f->GetFieldKind() == fkData)
                T.FIndexFields.push_back(f);
            else
                break;
    }

    // ---- predicates

    std::string Pred(size_t n, const std::vector<TFieldValue>& vals, TCmp cmp,
                     std::vector<TFieldValue>& params) const {
        // Builds the condition that a row lies on side cmp of the first n order values, and
        // appends its parameters in placeholder order. When all n columns share one direction and
        // no value is NULL, it is a row-value comparison. Otherwise it expands to (c1 beyond v1)
        // OR (c1 = v1 AND c2 beyond v2) and so on, plus all n equal when cmp is not strict.
        bool uniform = true, nonull = true;
        for (size_t i = 0; i < n; ++i) {
            if (Order[i].Desc != Order[0].Desc) uniform = false;
            if (vals[i].IsNull()) nonull = false;
        }
        if (uniform && nonull) {
            bool desc = Order[0].Desc;
            const char* op = "";
            switch (cmp) {
            case cmpAfter: op = desc ? "<" : ">"; break;
            case cmpNotBefore: op = desc ? "<=" : ">="; break;
            case cmpBefore: op = desc ? ">" : "<"; break;
            case cmpNotAfter: op = desc ? ">=" : "<="; break;
            }
            std::string lhs, rhs;
            for (size_t i = 0; i < n; ++i) {
                if (i) lhs += ", ", rhs += ", ";
                lhs += E(Order[i]);
                rhs += P(Order[i]);
            }
            if (n > 1) params.push_back(vals[0]); // the leading-column bound below
            for (size_t i = 0; i < n; ++i) params.push_back(vals[i]);
            if (n == 1) return lhs + " " + op + " " + rhs;
            // SQLite does not seek an index with a row value under a collation; a bound on the
            // leading column alone lets it start the scan at the right place.
            bool up = (cmp == cmpAfter || cmp == cmpNotBefore) != desc;
            // For example, two ascending columns with cmpAfter give "c1 >= ? AND (c1, c2) > (?,
            // ?)" with parameters v1, v1, v2. A descending order with cmpAfter uses "<=" and "<"
            // instead.
            return E(Order[0]) + (up ? " >= " : " <= ") + P(Order[0]) + " AND (" + lhs + ") " + op + " (" +
                   rhs + ")";
        }
        bool forward = cmp == cmpAfter || cmp == cmpNotBefore;
        bool strict = cmp == cmpAfter || cmp == cmpBefore;
        auto eq = [&](size_t i) {
            if (vals[i].IsNull()) return E(Order[i]) + " IS NULL";
            params.push_back(vals[i]);
            return E(Order[i]) + " = " + P(Order[i]);
        };
        // Whether column i lies beyond value i in the walking direction (NULLs sort first).
        auto beyond = [&](size_t i) -> std::string {
            // Going up, a NULL value has every non-null value beyond it. Going down, a NULL value
            // has nothing beyond it, hence the false condition, while for a non-null value every
            // NULL lies beyond. For example, ascending values (NULL, 5) with cmpAfter give "((c1
            // IS NOT NULL) OR (c1 IS NULL AND c2 > ?))".
            bool up = forward != Order[i].Desc; // towards larger values
            const std::string e = E(Order[i]);
            if (vals[i].IsNull()) return up ? e + " IS NOT NULL" : std::string(Conn().FalseCondition());
            params.push_back(vals[i]);
            const std::string p = P(Order[i]);
            return up ? e + " > " + p : "(" + e + " < " + p + " OR " + e + " IS NULL)";
        };
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            std::string term;
            for (size_t j = 0; j < i; ++j) term += eq(j) + " AND ";
            term += beyond(i);
            out += (out.empty() ? "(" : " OR (") + term + ")";
        }
        if (!strict) {
            std::string term;
            for (size_t j = 0; j < n; ++j) term += (j ? " AND " : "") + eq(j);
            out += (out.empty() ? "(" : " OR (") + term + ")";
        }
        return "(" + out + ")";
    }

    // Order keys padded or cut to KeyCount, then the row key padded with default values: one value
    // per Order column, as Pred expects.
    std::vector<TFieldValue> FullKey(const std::vector<TFieldValue>& rowid,
                                     const std::vector<TFieldValue>& keys) const {
        std::vector<TFieldValue> v = keys;
        v.resize(static_cast<size_t>(KeyCount));
        for (size_t i = 0; i < RowKey.size(); ++i) v.push_back(i < rowid.size() ? rowid[i] : TFieldValue{});
        return v;
    }

    // The key values of a key buffer in stored form, and how many take part.
    std::vector<TFieldValue> KeyValues(const TKeyBuffer& kb, bool rangeBound, int& n) const {
        // Walks FIndexFields up to FieldCount, or all of them when FieldCount is 0, converting
        // each value to the stored form of its order column. An empty text in a text field counts
        // as empty only for range bounds.
        std::vector<TFieldValue> vals;
        int limit = static_cast<int>(T.FIndexFields.size());
        if (kb.FieldCount > 0) limit = std::min(limit, kb.FieldCount);
        for (int i = 0; i < limit; ++i) {
            TField* f = T.FIndexFields[static_cast<size_t>(i)];
            const TFieldValue& v = kb.Rec->Values[static_cast<size_t>(f->Slot())];
            bool empty = v.IsNull() || (rangeBound && v.Kind == TFieldValue::Text && v.S.empty() &&
                                        IsTextType(f->DataType()));
            // With FieldCount 0 the key ends at the first empty value: key fields (Name, City)
            // with Name "Smith" and City null give n = 1. With FieldCount set, empty values take
            // part as default values.
            if (empty && kb.FieldCount == 0) break;
            TFieldValue s;
            if (!empty) ToStorage(Order[static_cast<size_t>(i)].Type, v, s);
            vals.push_back(s);
        }
        n = static_cast<int>(vals.size());
        return vals;
    }

    // Rebuilds BaseWhere and BaseParams from the applied range, the master values and the filters,
    // in that order, which is also the order of their parameters. Every cached query embeds the
    // old BaseWhere, so the cache and streams are dropped, and the count, record number and
    // generation are reset.
    void BuildWhere() {
        BaseParams.clear();
        std::vector<std::string> parts;
        if (T.HasRange()) {
            // A bound with no usable values adds nothing, so a range can be open at either end.
            for (int which : {kiCurRangeStart, kiCurRangeEnd}) {
                const TKeyBuffer& kb = KeyBufs[which];
                int n = 0;
                std::vector<TFieldValue> vals = KeyValues(kb, true, n);
                if (n == 0) continue;
                bool start = which == kiCurRangeStart;
                TCmp cmp = start ? (kb.Exclusive ? cmpAfter : cmpNotBefore)
                                 : (kb.Exclusive ? cmpBefore : cmpNotAfter);
                // An end bound whose last text ends in U+00FF characters is a prefix. The trailing
                // U+00FF characters are removed and the bound becomes strictly before the prefix's
                // successor, so "Sm" followed by U+00FF becomes < "Sn", taking every text that
                // starts with "Sm". A value that was only U+00FF is dropped, and the earlier
                // values stay inclusive.
                if (!start) {
                    TFieldValue& last = vals[static_cast<size_t>(n - 1)];
                    if (last.Kind == TFieldValue::Text && last.S.size() >= 2 &&
                        last.S.compare(last.S.size() - 2, 2, kMaxChar) == 0) {
                        std::string p = last.S;
                        while (p.size() >= 2 && p.compare(p.size() - 2, 2, kMaxChar) == 0)
                            p.resize(p.size() - 2);
                        if (p.empty()) {
                            --n;
                            vals.pop_back();
                            cmp = cmpNotAfter;
                        } else {
                            last.SetText(Successor(p));
                            cmp = cmpBefore;
                        }
                    }
                }
                if (n > 0) parts.push_back(Pred(static_cast<size_t>(n), vals, cmp, BaseParams));
            }
        }
        // Master values compare with the leading order columns one by one, under the order's own
        // collation.
        if (MasterApplied) {
            for (size_t i = 0; i < MasterValues.size(); ++i) {
                parts.push_back(E(Order[i]) + " = " + P(Order[i]));
                BaseParams.push_back(MasterValues[i]);
            }
        }
        // Filter expressions go into the query with every literal bound as a parameter; what has no
        // exact translation is evaluated per record.
        auto pushFilter = [&](const TFilterExpr& fx) {
            std::vector<TFilterValue> fp;
            auto sql = Conn().FilterSql(
                fx,
                [this](int slot) -> std::optional<TFilterColumn> {
                    if (slot < 0 || slot >= static_cast<int>(Cols.size())) return std::nullopt;
                    const TCol& c = Cols[static_cast<size_t>(slot)];
                    if (IsBlobType(c.Type)) return std::nullopt;
                    return TFilterColumn{c.Name, c.Type, c.ServerType};
                },
                fp);
            if (!sql) return false;
            parts.push_back("(" + *sql + ")");
            for (auto& v : fp) {
                TFieldValue s;
                switch (v.Kind) {
                case TFilterValueKind::Integer: s.SetInt(v.AsInteger); break;
                case TFilterValueKind::Float: s.SetFloat(v.AsFloat); break;
                case TFilterValueKind::Boolean: s.SetInt(v.AsBoolean ? 1 : 0); break;
                case TFilterValueKind::String: s.SetText(v.AsString); break;
                case TFilterValueKind::DateTime: s.SetFloat(v.AsFloat); break;
                default: break;
                }
                BaseParams.push_back(s);
            }
            return true;
        };
        bool pushed = false;
        if (const TFilterExpr* fx = T.FilterExpr()) pushed = pushFilter(*fx);
        T.SetFilterTextApplied(pushed);
        // Records still need the C++ test when the dataset is filtered and either its expression
        // was not translated or an OnFilterRecord handler is set.
        bool filterInCpp = T.GetFiltered() && ((T.FilterExpr() && !pushed) || T.GetOnFilterRecord());
        // The private filters' leading expressions as well, unless a record callback of the dataset
        // would then see fewer records than before.
        std::vector<std::shared_ptr<const TFilterExpr>> applied;
        if (!(T.GetFiltered() && T.GetOnFilterRecord())) {
            for (auto& fx : T.LeadingCursorFilterExprs()) {
                if (!pushFilter(*fx)) break; // the rest keep their order per record
                applied.push_back(fx);
            }
        }
        T.SetCursorFiltersApplied(std::move(applied));
        CppFilter = filterInCpp || T.CursorFiltersNeedRecords();
        BaseWhere.clear();
        for (auto& p : parts) BaseWhere += (BaseWhere.empty() ? "" : " AND ") + p;
        // AllRows recognises the unconditioned cursor by this exact text.
        if (BaseWhere.empty()) BaseWhere = Conn().TrueCondition();
        Cache.clear();
        Fwd = Bwd = nullptr;
        FwdSync = BwdSync = false;
        Count = -1;
        RecNo = 0;
        ++Gen;
    }

    // reverse flips every column, giving the order a backward stream reads in. The NULL placement
    // of nullable columns follows the effective direction.
    std::string OrderBy(bool reverse) const {
        std::string s;
        for (auto& c : Order) {
            if (!s.empty()) s += ", ";
            s += E(c);
            if (c.Desc != reverse) s += " DESC";
            // A column without NULLs needs no NULL order, and so keeps matching a plain index.
            if (!c.NotNull) s += Conn().NullsOrder(c.Desc != reverse);
        }
        return s;
    }

    // ---- rows

    void ReadRow(const TSqlStatement& st, TTableRecord& rec) {
        // Reads one result row in the SelectList layout: raw row key values, raw order keys, then
        // each fetched field converted through FromStorage. Blob slots are marked Unloaded.
        T.InitBuffer(rec);
        const int r = static_cast<int>(RowKey.size());
        rec.RowKey.resize(RowKey.size());
        for (int k = 0; k < r; ++k) st.ReadRaw(k, rec.RowKey[static_cast<size_t>(k)]);
        rec.Keys.resize(static_cast<size_t>(KeyCount));
        for (int k = 0; k < KeyCount; ++k) st.ReadRaw(r + k, rec.Keys[static_cast<size_t>(k)]);
        int col = r + KeyCount;
        for (auto& [slot, type] : Fetch) FromStorage(type, st, col++, rec.Values[static_cast<size_t>(slot)]);
        for (int slot : Lazy) rec.Values[static_cast<size_t>(slot)].Kind = TFieldValue::Unloaded;
        // The bookmark comes from the row key alone, so the same row has the same bookmark under
        // any order.
        rec.Bookmark = EncodeRowKey(rec.RowKey);
        rec.Flag = bfCurrent;
    }

    // PrepareFetchedRecord runs first and may reject the record; then the cursor filters that were
    // not pushed into SQL are tried.
    bool Accept(TTableRecord& rec) {
        if (!T.PrepareFetchedRecord(rec)) return false;
        return T.CursorFiltersAccept(rec);
    }

    // Finds a row by row key only if it still meets BaseWhere, so a row that has left the range or
    // master condition is not found. filters adds the C++ tests.
    bool ReadRowById(const std::vector<TFieldValue>& rowid, TTableRecord& rec, bool filters) {
        TSqlStatement& st = Stmt("SELECT " + SelectList + " FROM " + QTable + " WHERE " + RowKeyWhere() +
                                 " AND (" + BaseWhere + ")");
        int i = BindRowKey(st, 1, rowid);
        for (auto& p : BaseParams) st.Bind(i++, p);
        // The cached statement is reset on both paths, so it holds no open read afterwards.
        if (!st.Step()) {
            st.Reset();
            return false;
        }
        ReadRow(st, rec);
        st.Reset();
        if (filters && !Accept(rec)) return false;
        return true;
    }

    // The rows of the order from a key on, one way. A driver with paged streams gets a page of
    // `limit` rows ("LIMIT ?"); the caller continues from the last row read when a page is used up.
    TSqlStatement& OpenStream(bool forward, const std::vector<TFieldValue>* from, TCmp cmp, size_t n,
                              int64_t limit = 0) {
        // Parameters run in text order: those of BaseWhere, then those of the key predicate, then
        // the page size.
        std::vector<TFieldValue> params = BaseParams;
        std::string where = BaseWhere;
        if (from) where += " AND " + Pred(n, *from, cmp, params);
        const bool paged = limit > 0 && Conn().PagedStreams();
        TSqlStatement& st = Stmt("SELECT " + SelectList + " FROM " + QTable + " WHERE " + where +
                                 " ORDER BY " + OrderBy(!forward) + (paged ? " LIMIT ?" : ""));
        int i = 1;
        for (auto& p : params) st.Bind(i++, p);
        if (paged) st.BindInt(i, limit);
        return st;
    }

    // Pages grow from what a grid shows to what a scan reads efficiently.
    static constexpr int64_t kFirstPage = 64, kLastPage = 65536;
    // Page sizes run 64, 256, 1024, 4096, 16384 and 65536, then stay at 65536.
    static int64_t NextPage(int64_t limit) {
        return limit <= 0 ? kFirstPage : std::min(limit * 4, kLastPage);
    }

    void SetOnRow(const TTableRecord& rec) {
        Pos = OnRow;
        RowId = rec.RowKey;
        Keys = rec.Keys;
    }

    // Returns the next visible row after the position. When no forward stream follows the
    // position, the backward one is stopped and a stream opens strictly after the current full
    // key, or from the start at BOF.
    TGetResult Next(TTableRecord& rec) {
        if (Pos == AtEOF) return grEOF;
        if (!(Fwd && FwdSync)) {
            if (Bwd) Bwd->Reset();
            BwdSync = false;
            FwdLimit = NextPage(0);
            FwdRead = 0;
            if (Pos == OnRow) {
                auto full = FullKey(RowId, Keys);
                Fwd = &OpenStream(true, &full, cmpAfter, full.size(), FwdLimit);
            } else
                Fwd = &OpenStream(true, nullptr, cmpAfter, 0, FwdLimit);
            FwdSync = true;
        }
        // Numbers count on from BOF or from a known RecNo; otherwise they stay unknown (0). From
        // BOF the first row gets 1, and reaching the end with numbers known sets Count without a
        // count query.
        bool known = Pos == AtBOF || RecNo > 0;
        int prev = Pos == AtBOF ? 0 : RecNo;
        while (true) {
            if (!Fwd->Step()) {
                // A used-up page goes on after its last row.
                if (!Conn().PagedStreams() || FwdRead < FwdLimit) break;
                const auto full = StreamKey;
                FwdLimit = NextPage(FwdLimit);
                FwdRead = 0;
                Fwd = &OpenStream(true, &full, cmpAfter, full.size(), FwdLimit);
                continue;
            }
            ++FwdRead;
            ReadRow(*Fwd, rec);
            // A page goes on from its last row: only that row's key is kept.
            if (FwdRead == FwdLimit && Conn().PagedStreams()) StreamKey = FullKey(rec.RowKey, rec.Keys);
            if (CppFilter && !Accept(rec)) continue;
            // Calculated fields are computed here only when Accept did not run.
            if (!CppFilter && T.HasCalcFields()) T.GetCalcFields(rec);
            SetOnRow(rec);
            RecNo = known ? prev + 1 : 0;
            rec.RecNo = RecNo;
            rec.Gen = Gen;
            return grOK;
        }
        if (known) Count = prev;
        Pos = AtEOF;
        Fwd->Reset();
        FwdSync = false;
        RecNo = 0;
        return grEOF;
    }

    // Mirrors Next in reverse order. Reaching the start does not set Count.
    TGetResult Prior(TTableRecord& rec) {
        if (Pos == AtBOF) return grBOF;
        if (!(Bwd && BwdSync)) {
            if (Fwd) Fwd->Reset();
            FwdSync = false;
            BwdLimit = NextPage(0);
            BwdRead = 0;
            if (Pos == OnRow) {
                auto full = FullKey(RowId, Keys);
                Bwd = &OpenStream(false, &full, cmpBefore, full.size(), BwdLimit);
            } else
                Bwd = &OpenStream(false, nullptr, cmpBefore, 0, BwdLimit);
            BwdSync = true;
        }
        // From EOF with a known count, numbering starts at Count + 1, so the last row gets Count.
        int recNo = Pos == AtEOF ? (Count >= 0 ? Count + 1 : 0) : RecNo;
        while (true) {
            if (!Bwd->Step()) {
                if (!Conn().PagedStreams() || BwdRead < BwdLimit) break;
                const auto full = StreamKey;
                BwdLimit = NextPage(BwdLimit);
                BwdRead = 0;
                Bwd = &OpenStream(false, &full, cmpBefore, full.size(), BwdLimit);
                continue;
            }
            ++BwdRead;
            ReadRow(*Bwd, rec);
            if (BwdRead == BwdLimit && Conn().PagedStreams()) StreamKey = FullKey(rec.RowKey, rec.Keys);
            if (CppFilter && !Accept(rec)) continue;
            if (!CppFilter && T.HasCalcFields()) T.GetCalcFields(rec);
            SetOnRow(rec);
            // A start value of 0 or 1 leaves the number unknown.
            RecNo = recNo > 1 ? recNo - 1 : 0;
            rec.RecNo = RecNo;
            rec.Gen = Gen;
            return grOK;
        }
        Pos = AtBOF;
        Bwd->Reset();
        BwdSync = false;
        RecNo = 0;
        return grBOF;
    }

    // Cached in Count. Without C++ tests a count(*) under BaseWhere answers; otherwise every row
    // meeting BaseWhere is read and tested.
    int CountRows() {
        if (Count >= 0) return Count;
        if (!CppFilter) {
            TSqlStatement& st = Stmt("SELECT count(*) FROM " + QTable + " WHERE " + BaseWhere);
            int i = 1;
            for (auto& p : BaseParams) st.Bind(i++, p);
            st.Step();
            Count = static_cast<int>(st.ColumnInt(0));
            st.Reset();
            return Count;
        }
        // This path uses a statement of its own, not the cache; it is finalized when it goes out
        // of scope.
        TSqlStatement st(Conn(), "SELECT " + SelectList + " FROM " + QTable + " WHERE " + BaseWhere);
        int i = 1;
        for (auto& p : BaseParams) st.Bind(i++, p);
        TTableRecord rec;
        int n = 0;
        while (st.Step()) {
            ReadRow(st, rec);
            if (Accept(rec)) ++n;
        }
        Count = n;
        return n;
    }

    // The number is one more than the count of visible rows strictly before the current full key,
    // so 4 rows before gives 5.
    int ComputeRecNo() {
        if (Pos != OnRow) return 0;
        if (RecNo > 0) return RecNo;
        auto full = FullKey(RowId, Keys);
        if (!CppFilter) {
            std::vector<TFieldValue> params = BaseParams;
            std::string where = BaseWhere + " AND " + Pred(full.size(), full, cmpBefore, params);
            TSqlStatement& st = Stmt("SELECT count(*) FROM " + QTable + " WHERE " + where);
            int i = 1;
            for (auto& p : params) st.Bind(i++, p);
            st.Step();
            RecNo = static_cast<int>(st.ColumnInt(0)) + 1;
            st.Reset();
            return RecNo;
        }
        // With C++ tests the rows are read in order until the current row key is met; 0 when it is
        // not met.
        TSqlStatement st(Conn(), "SELECT " + SelectList + " FROM " + QTable + " WHERE " + BaseWhere +
                                     " ORDER BY " + OrderBy(false));
        int i = 1;
        for (auto& p : BaseParams) st.Bind(i++, p);
        TTableRecord rec;
        int n = 0;
        while (st.Step()) {
            ReadRow(st, rec);
            if (!Accept(rec)) continue;
            ++n;
            if (rec.RowKey == RowId) return RecNo = n;
        }
        return 0;
    }

    // Positions on the first visible row at or after (or after, when exclusive) a key prefix.
    bool SeekKey(const std::vector<TFieldValue>& vals, size_t n, bool exclusive, bool exact,
                 TTableRecord& rec) {
        // With exact, the first n order columns must be equal (NULL as IS NULL). Otherwise the
        // search is at or after the prefix, or strictly after when exclusive. The first visible
        // row in order wins and its record number is unknown; streams are stopped first because
        // the cursor moves.
        Unsync();
        std::vector<TFieldValue> params = BaseParams;
        std::string where = BaseWhere;
        if (exact) {
            for (size_t i = 0; i < n; ++i) {
                if (vals[i].IsNull())
                    where += " AND " + E(Order[i]) + " IS NULL";
                else {
                    where += " AND " + E(Order[i]) + " = " + P(Order[i]);
                    params.push_back(vals[i]);
                }
            }
        } else if (n > 0)
            where += " AND " + Pred(n, vals, exclusive ? cmpAfter : cmpNotBefore, params);
        // A server sends every row of a result at once: when the query alone decides, the first is all
        // that is needed.
        const bool first = Conn().PagedStreams() && !CppFilter;
        TSqlStatement& st = Stmt("SELECT " + SelectList + " FROM " + QTable + " WHERE " + where +
                                 " ORDER BY " + OrderBy(false) + (first ? " LIMIT 1" : ""));
        int i = 1;
        for (auto& p : params) st.Bind(i++, p);
        while (st.Step()) {
            ReadRow(st, rec);
            if (CppFilter && !Accept(rec)) continue;
            st.Reset();
            SetOnRow(rec);
            RecNo = 0;
            return true;
        }
        st.Reset();
        return false;
    }
};

// ---- TTable --------------------------------------------------------------------------------------

TTable::TTable(TComponent* owner)
    : TDBDataSet(owner), FIndexDefs(std::make_unique<TIndexDefs>()), FImpl(std::make_unique<TImpl>(*this)) {
    // Index definitions are filled on demand through UpdateIndexDefs.
    FIndexDefs->SetUpdateProc([this](TIndexDefs& defs) { UpdateIndexDefs(defs); });
}

// Errors from Close are swallowed, as the destructor must not throw.
TTable::~TTable() {
    Destroying();
    try {
        Close();
    } catch (...) {
    }
    FImpl->Master.reset();
}

// Only while closed. Field and index definitions are marked stale so they are read again for the
// new table.
void TTable::SetTableName(const std::string& v) {
    if (v == FTableName) return;
    CheckInactive();
    FTableName = v;
    FieldDefs()->SetUpdated(false);
    FIndexDefs->SetUpdated(false);
}

void TTable::SetExclusive(bool v) {
    if (v == FExclusive) return;
    CheckInactive();
    FExclusive = v;
}

void TTable::SetReadOnly(bool v) {
    if (v == FReadOnly) return;
    CheckInactive();
    FReadOnly = v;
}

// Also false while no database is open, or when the table's row key cannot identify rows for
// writing.
bool TTable::GetCanModify() const {
    return !FReadOnly && FImpl->Db && !FImpl->Db->GetReadOnly() && FImpl->ReadOnlyReason.empty();
}

const std::string& TTable::ReadOnlyReason() const {
    return FImpl->ReadOnlyReason;
}

// Every buffer is a TTableRecord, which the static casts in GetRecord, InternalSetToRecord and
// InternalPost rely on.
std::unique_ptr<TRecordBuffer> TTable::AllocRecordBuffer() const {
    return std::make_unique<TTableRecord>();
}

bool TTable::IsCursorOpen() const {
    return FImpl->Open;
}

void TTable::InternalInitFieldDefs() {
    FImpl->LoadColumns();
    FImpl->DefineFieldDefs();
}

// Resolves the name, takes the table lock (exclusive on request) and reads the columns. On failure
// the lock is released in the mode it was taken and the database closed before rethrowing. The
// order, SELECT list and WHERE come later, in InternalFieldsBound, once fields exist.
void TTable::InternalOpen() {
    TImpl& m = *FImpl;
    m.Db = OpenDatabase();
    try {
        if (Trim(FTableName).empty()) Error("Missing TableName property");
        m.Table = m.Db->ResolveTableName(FTableName);
        if (m.Table.empty()) EngineError("Table does not exist: " + FTableName, ecNotFound);
        m.QTable = QuoteIdent(m.Table);
        m.Db->AcquireTable(m.Table, FExclusive);
        m.Acquired = true;
        m.AcquiredExclusive = FExclusive;
        InternalInitFieldDefs();
        m.Open = true;
        EngineCursorOpened();
    } catch (...) {
        if (m.Acquired) m.Db->ReleaseTable(m.Table, m.AcquiredExclusive);
        m.Acquired = false;
        m.Db = nullptr;
        CloseDatabase();
        throw;
    }
}

// Runs once fields are bound. The key buffers are laid out again and cleared, then a range kept by
// value is written back into them, and the master condition is taken from the master's current
// record, before the WHERE is built.
void TTable::InternalFieldsBound() {
    TImpl& m = *FImpl;
    m.BuildOrder();
    m.BindFieldsToColumns();
    for (auto& k : m.KeyBufs) {
        InitBuffer(*k.Rec);
        for (auto& v : k.Rec->Values) v.SetNull();
        k.Modified = k.Exclusive = false;
        k.FieldCount = 0;
    }
    m.KeyBuf = nullptr;
    RestoreRange();
    m.MasterApplied = false;
    if (m.Master && m.Master->Active() && !FMasterFields.empty()) {
        // The detail starts on the master's current record.
        auto names = SplitFieldNames(FMasterFields);
        TDataSet* master = m.Master->DataSet();
        m.MasterValues.clear();
        // Only as many master fields as there are order key columns are used; a master field that
        // is not found contributes a default value.
        for (size_t i = 0; i < names.size() && i < static_cast<size_t>(m.KeyCount); ++i) {
            TField* mf = master->FindField(names[i]);
            m.MasterValues.push_back(mf ? VariantToStorage(m.Order[i].Type, mf->AsVariant()) : TFieldValue{});
        }
        m.MasterApplied = true;
    }
    m.BuildWhere();
    m.Pos = TImpl::AtBOF;
}

// Statements are finalized before the lock is released and the database closed. The applied range
// buffers are cleared, but Range stays, so RestoreRange brings the range back on the next open.
void TTable::InternalClose() {
    TImpl& m = *FImpl;
    m.Cache.clear();
    m.DropIndexCache();
    m.Fwd = m.Bwd = nullptr;
    if (m.Open) EngineCursorClosed();
    m.Open = false;
    if (m.Acquired && m.Db) m.Db->ReleaseTable(m.Table, m.AcquiredExclusive);
    m.Acquired = false;
    m.Db = nullptr;
    FIndexFields.clear();
    m.KeyBuf = nullptr;
    for (int k : {kiCurRangeStart, kiCurRangeEnd}) m.KeyBufs[k].Modified = false;
    CloseDatabase();
}

// Only moves the position to BOF; the next gmNext opens a stream from the start.
void TTable::InternalFirst() {
    TImpl& m = *FImpl;
    m.Unsync();
    m.Pos = TImpl::AtBOF;
    m.RecNo = 0;
}

void TTable::InternalLast() {
    TImpl& m = *FImpl;
    m.Unsync();
    m.Pos = TImpl::AtEOF;
    m.RecNo = 0;
}

// For an inserted buffer, the bookmark is that of the row it was inserted before. The cursor goes
// onto that row, read without filters, or to EOF when it is gone.
void TTable::InternalSetToRecord(const TRecordBuffer& buffer) {
    TImpl& m = *FImpl;
    auto& rec = static_cast<const TTableRecord&>(buffer);
    if (buffer.Flag == bfInserted) {
        // An inserted record stands before the record whose bookmark it carries.
        std::vector<TFieldValue> rowid;
        TTableRecord at;
        m.Unsync();
        m.RecNo = 0;
        if (m.DecodeRowKey(buffer.Bookmark, rowid) && m.ReadRowById(rowid, at, false))
            m.SetOnRow(at);
        else
            m.Pos = TImpl::AtEOF;
        return;
    }
    // Standing on that row already keeps the open streams.
    if (m.Pos == TImpl::OnRow && m.RowId == rec.RowKey) return;
    m.Unsync();
    m.Pos = TImpl::OnRow;
    m.RowId = rec.RowKey;
    m.Keys = rec.Keys;
    // The buffer's record number counts only if it belongs to the current generation.
    m.RecNo = rec.Gen == m.Gen ? rec.RecNo : 0;
}

// gmCurrent rereads the current row by its row key, with filters. A row that was deleted or no
// longer qualifies gives grError; the record number is kept, since rereading does not move the
// cursor.
TGetResult TTable::GetRecord(TRecordBuffer& buffer, TGetMode mode) {
    TImpl& m = *FImpl;
    auto& rec = static_cast<TTableRecord&>(buffer);
    switch (mode) {
    case gmNext: return m.Next(rec);
    case gmPrior: return m.Prior(rec);
    case gmCurrent:
        if (m.Pos == TImpl::AtBOF) return grBOF;
        if (m.Pos == TImpl::AtEOF) return grEOF;
        {
            int recNo = m.RecNo;
            if (!m.ReadRowById(m.RowId, rec, true)) return grError;
            m.Keys = rec.Keys;
            m.RecNo = recNo;
            rec.RecNo = recNo;
            rec.Gen = m.Gen;
            return grOK;
        }
    }
    return grError;
}

// Only a row that still exists and is visible can be reached; the record number becomes unknown.
bool TTable::InternalGotoBookmark(const TBookmark& bookmark) {
    TImpl& m = *FImpl;
    std::vector<TFieldValue> rowid;
    if (!m.DecodeRowKey(bookmark, rowid)) return false;
    TTableRecord rec;
    if (!m.ReadRowById(rowid, rec, true)) return false;
    m.Unsync();
    m.SetOnRow(rec);
    m.RecNo = 0;
    return true;
}

// A database error during the read counts as an invalid bookmark.
bool TTable::BookmarkValid(const TBookmark& bookmark) const {
    TImpl& m = *FImpl;
    std::vector<TFieldValue> rowid;
    if (!m.Open || !m.DecodeRowKey(bookmark, rowid)) return false;
    TTableRecord rec;
    try {
        return m.ReadRowById(rowid, rec, true);
    } catch (const EDatabaseError&) {
        return false;
    }
}

// Bookmarks that cannot be decoded sort before those that can. Row id bookmarks compare
// numerically, and primary key ones value by value, so this is the row key's order, not the index
// order.
int TTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    if (!FImpl->RowIdKey) {
        // Bookmarks of primary keys: compared value by value.
        std::vector<TFieldValue> x, y;
        bool okA = FImpl->DecodeRowKey(a, x), okB = FImpl->DecodeRowKey(b, y);
        if (!okA && !okB) return 0;
        if (!okA) return -1;
        if (!okB) return 1;
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
            if (int c = CompareKeyValue(x[i], y[i])) return c;
        return 0;
    }
    int64_t x = 0, y = 0;
    bool okA = DecodeBookmark(a, x), okB = DecodeBookmark(b, y);
    if (!okA && !okB) return 0;
    if (!okA) return -1;
    if (!okB) return 1;
    return x < y ? -1 : (x > y ? 1 : 0);
}

int TTable::GetRecordCount() const {
    return FImpl->Open ? FImpl->CountRows() : 0;
}

int TTable::GetRecNoInternal() const {
    return FImpl->ComputeRecNo();
}

// Without C++ tests one query skips value - 1 rows in order, so value 3 binds OFFSET 2; past the
// end the cursor goes to EOF. With C++ tests it steps forward from BOF through Next, counting
// visible rows.
void TTable::SetRecNoInternal(int value) {
    TImpl& m = *FImpl;
    m.Unsync();
    m.Pos = TImpl::AtBOF;
    TTableRecord rec;
    if (!m.CppFilter) {
        TSqlStatement& st = m.Stmt("SELECT " + m.SelectList + " FROM " + m.QTable + " WHERE " + m.BaseWhere +
                                   " ORDER BY " + m.OrderBy(false) + " LIMIT 1 OFFSET ?");
        int i = 1;
        for (auto& p : m.BaseParams) st.Bind(i++, p);
        st.BindInt(i, value - 1);
        if (st.Step()) {
            m.ReadRow(st, rec);
            m.SetOnRow(rec);
            m.RecNo = value;
        } else
            m.Pos = TImpl::AtEOF;
        st.Reset();
        return;
    }
    int n = 0;
    while (n < value && m.Next(rec) == grOK) ++n;
}

// In dsSetKey the fields read and write the active key buffer; when none is set there is no
// record.
TRecordBuffer* TTable::GetStateRecord() const {
    if (State() == dsSetKey) return FImpl->KeyBuf ? FImpl->KeyBuf->Rec.get() : nullptr;
    return TDBDataSet::GetStateRecord();
}

// Loads one lazy blob of a record read from the table, by its row key and without BaseWhere.
// Buffers not flagged bfCurrent, and slots outside Cols, leave the value null.
void TTable::FetchBlob(TField* field, TRecordBuffer& record) const {
    TImpl& m = *FImpl;
    TFieldValue& v = record.Values[static_cast<size_t>(field->Slot())];
    v.SetNull();
    auto* rec = dynamic_cast<TTableRecord*>(&record);
    if (!rec || !m.Open || field->Slot() >= static_cast<int>(m.Cols.size()) || record.Flag != bfCurrent)
        return;
    const auto& col = m.Cols[static_cast<size_t>(field->Slot())];
    TSqlStatement& st =
        m.Stmt("SELECT " + QuoteIdent(col.Name) + " FROM " + m.QTable + " WHERE " + m.RowKeyWhere());
    m.BindRowKey(st, 1, rec->RowKey);
    if (st.Step()) FromStorage(col.Type, st, 0, v);
    st.Reset();
}

// Collects the columns to write. An insert writes only non-null values, leaving the rest to the
// database's defaults; an edit writes only values that differ from the old record. Values are
// converted with ToStorage and bound in column-list order.
void TTable::InternalPost() {
    TImpl& m = *FImpl;
    if (!CanModify()) Error("Cannot modify a read-only dataset");
    auto& rec = static_cast<TTableRecord&>(*ActiveBuffer());
    const TRecordBuffer* old = OldRecord();
    std::vector<std::pair<const TImpl::TCol*, TFieldValue>> values;
    for (TField* f : Fields().List()) {
        if (f->GetFieldKind() != fkData || f->Slot() < 0 || f->Slot() >= static_cast<int>(m.Cols.size()))
            continue;
        const auto& col = m.Cols[static_cast<size_t>(f->Slot())];
        // Hidden columns, and blobs never loaded (Unloaded), are not written.
        if (col.Hidden) continue;
        const TFieldValue& v = rec.Values[static_cast<size_t>(f->Slot())];
        if (v.Kind == TFieldValue::Unloaded) continue;
        if (State() == dsInsert) {
            if (v.IsNull()) continue;
        } else if (old && static_cast<size_t>(f->Slot()) < old->Values.size() &&
                   old->Values[static_cast<size_t>(f->Slot())] == v)
            continue;
        TFieldValue s;
        ToStorage(col.Type, v, s);
        values.emplace_back(&col, s);
    }
    auto bindAll = [&](TSqlStatement& st) {
        int i = 1;
        for (auto& [col, v] : values) {
            // Binary types bind as blobs; memo and other text types bind as text.
            bool blob = col->Type == ftBlob || col->Type == ftGraphic || col->Type == ftBytes ||
                        col->Type == ftVarBytes || col->Type == ftTypedBinary;
            st.Bind(i++, v, blob);
        }
        return i;
    };
    std::vector<TFieldValue> rowid = rec.RowKey;
    const int countBefore = m.Count;
    const int64_t changesBefore = m.Conn().TotalChanges();
    const bool inserting = State() == dsInsert;
    // Without row ids the written row's key comes back from the statement.
    std::string returning;
    // Without row ids, a connection with RETURNING gives back the row key of the written row.
    if (!m.RowIdKey && m.Conn().Returning()) {
        for (auto& k : m.RowKey) returning += (returning.empty() ? " RETURNING " : ", ") + k.Column();
    }
    // Reads the returned key from the first result row, then runs the statement to completion.
    auto readKey = [&](TSqlStatement& st) {
        if (returning.empty()) {
            st.Execute();
            return;
        }
        if (st.Step()) {
            rowid.resize(m.RowKey.size());
            for (size_t k = 0; k < m.RowKey.size(); ++k) st.ReadRaw(static_cast<int>(k), rowid[k]);
        }
        st.Execute();
    };
    if (State() == dsInsert) {
        std::string cols, qs;
        for (auto& [col, v] : values) {
            cols += (cols.empty() ? "" : ", ") + QuoteIdent(col->Name);
            qs += qs.empty() ? "?" : ", ?";
        }
        // With nothing to write, DEFAULT VALUES inserts a row of defaults.
        std::string sql = values.empty() ? "INSERT INTO " + m.QTable + " DEFAULT VALUES"
                                         : "INSERT INTO " + m.QTable + " (" + cols + ") VALUES (" + qs + ")";
        TSqlStatement st(m.Conn(), sql + returning);
        bindAll(st);
        readKey(st);
        // With row ids, the new key is the last insert row id, read right after this insert.
        if (m.RowIdKey) {
            rowid.assign(1, TFieldValue{});
            rowid[0].SetInt(m.Conn().LastInsertRowId());
        }
    } else if (!values.empty()) {
        std::string sets;
        for (auto& [col, v] : values) sets += (sets.empty() ? "" : ", ") + QuoteIdent(col->Name) + " = ?";
        TSqlStatement st(m.Conn(),
                         "UPDATE " + m.QTable + " SET " + sets + " WHERE " + m.RowKeyWhere() + returning);
        int i = bindAll(st);
        // The key parameters follow the SET values; the WHERE uses the row key from before the
        // edit.
        m.BindRowKey(st, i, rowid);
        readKey(st);
        // An update of the rowid alias column moves the row.
        if (m.RowIdKey)
            for (auto& [col, v] : values)
                if (col->Pk && col->Type != ftString && v.Kind == TFieldValue::Int &&
                    std::count_if(m.Cols.begin(), m.Cols.end(),
                                  [](const TImpl::TCol& c) { return c.Pk != 0; }) == 1 &&
                    (col->Type == ftInteger || col->Type == ftAutoInc))
                    rowid.assign(1, v);
    }
    // An edit that wrote nothing keeps the old count.
    m.Invalidate();
    if (inserting || !values.empty())
        m.WroteRow(countBefore, changesBefore, inserting ? 1 : 0);
    else
        m.Count = countBefore;
    // The cursor stands on the written row (its keys are read back without filters).
    TSqlStatement st(m.Conn(), "SELECT " + m.SelectList + " FROM " + m.QTable + " WHERE " + m.RowKeyWhere());
    m.BindRowKey(st, 1, rowid);
    TTableRecord fresh;
    // If the row cannot be read back, the cursor still takes its row key and keeps its previous
    // order keys.
    if (st.Step()) {
        m.ReadRow(st, fresh);
        m.SetOnRow(fresh);
    } else {
        m.Pos = TImpl::OnRow;
        m.RowId = rowid;
    }
    m.Db->DataChanged(this);
}

// Deletes by row key. The cursor keeps the deleted row's keys as its position, so the next move
// goes on from where the row was.
void TTable::InternalDelete() {
    TImpl& m = *FImpl;
    if (!CanModify()) Error("Cannot modify a read-only dataset");
    auto& rec = static_cast<TTableRecord&>(*ActiveBuffer());
    TSqlStatement st(m.Conn(), "DELETE FROM " + m.QTable + " WHERE " + m.RowKeyWhere());
    m.BindRowKey(st, 1, rec.RowKey);
    const int countBefore = m.Count;
    const int64_t changesBefore = m.Conn().TotalChanges();
    st.Execute();
    m.Invalidate();
    m.WroteRow(countBefore, changesBefore, -1);
    m.Pos = TImpl::OnRow;
    m.RowId = rec.RowKey;
    m.Keys = rec.Keys;
    m.Db->DataChanged(this);
}

void TTable::InternalRefresh() {
    FImpl->Invalidate();
}

void TTable::ResetCursorStatements() {
    if (FImpl->Open) FImpl->Unsync();
}

// Another dataset changed data, so counts, numbers and streams here are stale.
void TTable::DataChangedBy(TDBDataSet*) {
    if (FImpl->Open) FImpl->Invalidate();
}

// The position is updated from the current buffer before rebuilding, so Resync can find it under
// the new conditions.
void TTable::FilterChanged() {
    if (!GetActive()) return;
    CheckBrowseMode();
    UpdateCursorPos();
    FImpl->BuildWhere();
    Resync({});
}

// Unlike FilterChanged, it does not resync the buffers.
void TTable::CursorFiltersChanged() {
    if (!GetActive()) return;
    FImpl->BuildWhere();
}

// ---- indexes -------------------------------------------------------------------------------------

void TTable::UpdateIndexDefs(TIndexDefs& defs) {
    // While closed, the database is opened only long enough to read columns and indexes; Db is set
    // back to null on both paths.
    TImpl& m = *FImpl;
    if (m.Open) {
        m.FillIndexDefs(defs);
        return;
    }
    m.Db = OpenDatabase();
    try {
        m.Table = m.Db->ResolveTableName(FTableName);
        if (m.Table.empty()) EngineError("Table does not exist: " + FTableName, ecNotFound);
        m.LoadColumns();
        m.FillIndexDefs(defs);
    } catch (...) {
        m.Db = nullptr;
        CloseDatabase();
        throw;
    }
    m.Db = nullptr;
    CloseDatabase();
}

// Unnamed indexes are left out.
void TTable::GetIndexNames(TStrings* list) {
    if (!list) return;
    FIndexDefs->Update();
    list->Clear();
    for (int i = 0; i < FIndexDefs->Count(); ++i)
        if (!FIndexDefs->Items(i)->GetName().empty()) list->Add(FIndexDefs->Items(i)->GetName());
}

// Only the leading order columns that are data fields count.
TField* TTable::IndexFields(int index) const {
    if (index < 0 || index >= IndexFieldCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FIndexFields[static_cast<size_t>(index)];
}

void TTable::SetIndexField(int index, TField* field) {
    TField* target = IndexFields(index);
    if (field) target->SetAsVariant(field->AsVariant());
}

bool TTable::IsIndexField(const TField* field) const {
    return std::find(FIndexFields.begin(), FIndexFields.end(), field) != FIndexFields.end();
}

// A new order clears every range bound, whose values belong to the old index columns. It then
// rebuilds the order, SELECT list and WHERE and resyncs the buffers around the current row.
void TTable::SwitchOrder() {
    if (!GetActive()) return;
    CheckBrowseMode();
    UpdateCursorPos();
    TImpl& m = *FImpl;
    for (int k : {kiCurRangeStart, kiCurRangeEnd, kiRangeStart, kiRangeEnd}) {
        m.KeyBufs[k].Modified = false;
        for (auto& v : m.KeyBufs[k].Rec->Values) v.SetNull();
    }
    m.Range.reset();
    m.BuildOrder();
    m.BindFieldsToColumns();
    m.BuildWhere();
    Resync({});
}

void TTable::SetIndexName(const std::string& v) {
    // Setting the name clears IndexFieldNames. If the new order cannot be built, both properties
    // are put back, and an open table rebuilds its old order before the exception goes on.
    if (v == FIndexName && FIndexFieldNames.empty()) return;
    std::string oldName = FIndexName, oldFields = FIndexFieldNames;
    FIndexName = v;
    FIndexFieldNames.clear();
    FImpl->Range.reset(); // a range is made of key values of the index it was set on
    try {
        SwitchOrder();
    } catch (...) {
        FIndexName = oldName;
        FIndexFieldNames = oldFields;
        if (GetActive()) {
            FImpl->BuildOrder();
            FImpl->BindFieldsToColumns();
            FImpl->BuildWhere();
        }
        throw;
    }
}

// The same as SetIndexName for a field list, which clears IndexName.
void TTable::SetIndexFieldNames(const std::string& v) {
    if (v == FIndexFieldNames && FIndexName.empty()) return;
    std::string oldName = FIndexName, oldFields = FIndexFieldNames;
    FIndexFieldNames = v;
    FIndexName.clear();
    FImpl->Range.reset(); // a range is made of key values of the index it was set on
    try {
        SwitchOrder();
    } catch (...) {
        FIndexName = oldName;
        FIndexFieldNames = oldFields;
        if (GetActive()) {
            FImpl->BuildOrder();
            FImpl->BindFieldsToColumns();
            FImpl->BuildWhere();
        }
        throw;
    }
}

// ---- key search ----------------------------------------------------------------------------------

void TTable::SetKeyBuffer(int which, bool clear) {
    // Enters dsSetKey on one key buffer, first saving a copy in kiSave so PostKeyBuffer(false) can
    // undo the edit. clear starts from an empty key.
    CheckBrowseMode();
    TImpl& m = *FImpl;
    TKeyBuffer& kb = m.KeyBufs[which];
    m.KeyBufs[kiSave].Rec->CopyFrom(*kb.Rec);
    m.KeyBufs[kiSave].Modified = kb.Modified;
    m.KeyBufs[kiSave].Exclusive = kb.Exclusive;
    m.KeyBufs[kiSave].FieldCount = kb.FieldCount;
    if (clear) {
        InitBuffer(*kb.Rec);
        for (auto& v : kb.Rec->Values) v.SetNull();
        kb.Modified = kb.Exclusive = false;
        kb.FieldCount = 0;
    }
    m.KeyBuf = &kb;
    SetState(dsSetKey);
    DataEvent(deDataSetChange, 0);
}

// Leaves dsSetKey. Committing marks the buffer modified if any field changed; cancelling puts back
// the copy SetKeyBuffer saved.
void TTable::PostKeyBuffer(bool commit) {
    TImpl& m = *FImpl;
    DataEvent(deCheckBrowseMode, 0);
    if (m.KeyBuf) {
        if (commit)
            m.KeyBuf->Modified = m.KeyBuf->Modified || Modified();
        else {
            m.KeyBuf->Rec->CopyFrom(*m.KeyBufs[kiSave].Rec);
            m.KeyBuf->Modified = m.KeyBufs[kiSave].Modified;
            m.KeyBuf->Exclusive = m.KeyBufs[kiSave].Exclusive;
            m.KeyBuf->FieldCount = m.KeyBufs[kiSave].FieldCount;
        }
    }
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
}

void TTable::SetKey() {
    SetKeyBuffer(kiLookup, true);
}
void TTable::EditKey() {
    SetKeyBuffer(kiLookup, false);
}

// Outside a key edit, the lookup buffer's flag is read.
bool TTable::GetKeyExclusive() const {
    const TImpl& m = *FImpl;
    return (State() == dsSetKey && m.KeyBuf ? m.KeyBuf : &m.KeyBufs[kiLookup])->Exclusive;
}
void TTable::SetKeyExclusive(bool v) {
    TImpl& m = *FImpl;
    // Only while a key buffer is being edited.
    if (State() != dsSetKey || !m.KeyBuf) Error("Dataset not in edit or insert mode");
    m.KeyBuf->Exclusive = v;
}
int TTable::GetKeyFieldCount() const {
    const TImpl& m = *FImpl;
    const TKeyBuffer* kb = State() == dsSetKey && m.KeyBuf ? m.KeyBuf : &m.KeyBufs[kiLookup];
    return kb->FieldCount;
}
void TTable::SetKeyFieldCount(int v) {
    TImpl& m = *FImpl;
    if (State() != dsSetKey || !m.KeyBuf) Error("Dataset not in edit or insert mode");
    if (v < 0) v = 0;
    // Kept within 0..IndexFieldCount.
    if (v > IndexFieldCount()) v = IndexFieldCount();
    m.KeyBuf->FieldCount = v;
}

// Fills a key buffer from a Variant without the caller entering dsSetKey. An array sets the
// leading index fields in order, with extra items ignored; a single value sets the first field.
// FieldCount is the number of values given, so empty values among them still take part.
void TTable::SetKeyFields(int which, const Variant& values) {
    TImpl& m = *FImpl;
    if (FIndexFields.empty()) Error("Cannot perform this operation without an index with key fields");
    TKeyBuffer& kb = m.KeyBufs[which];
    m.InKeyState([&] {
        m.KeyBuf = &kb;
        InitBuffer(*kb.Rec);
        for (auto& v : kb.Rec->Values) v.SetNull();
        kb.Exclusive = false;
        int count = 0;
        if (values.IsArray()) {
            for (int i = 0; i < values.ArrayCount() && i < IndexFieldCount(); ++i) {
                FIndexFields[static_cast<size_t>(i)]->SetAsVariant(values[i]);
                ++count;
            }
        } else {
            FIndexFields[0]->SetAsVariant(values);
            count = 1;
        }
        kb.FieldCount = count;
        kb.Modified = true;
    });
}

// Exact search on the lookup key; with no key values it returns false before any scroll event.
bool TTable::GotoKey() {
    CheckBrowseMode();
    TImpl& m = *FImpl;
    int n = 0;
    auto vals = m.KeyValues(m.KeyBufs[kiLookup], false, n);
    if (n == 0) return false;
    DoBeforeScroll();
    CursorPosChanged();
    TTableRecord rec;
    InitBuffer(rec);
    if (!m.SeekKey(vals, static_cast<size_t>(n), false, true, rec)) {
        // The cursor stays where the buffers say.
        return false;
    }
    Resync({rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

// Searches at or after the lookup key, or strictly after it with KeyExclusive. An empty key goes
// to the first row.
void TTable::GotoNearest() {
    CheckBrowseMode();
    TImpl& m = *FImpl;
    int n = 0;
    auto vals = m.KeyValues(m.KeyBufs[kiLookup], false, n);
    DoBeforeScroll();
    CursorPosChanged();
    TTableRecord rec;
    InitBuffer(rec);
    if (!m.SeekKey(vals, static_cast<size_t>(n), m.KeyBufs[kiLookup].Exclusive, false, rec)) {
        // Nothing at or after the key: the dataset stands at its end.
        Last();
        return;
    }
    Resync({rmCenter});
    DoAfterScroll();
}

// The key is set through the lookup buffer, which keeps it afterwards for EditKey.
bool TTable::FindKey(const Variant& keyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, keyValues);
    return GotoKey();
}

void TTable::FindNearest(const Variant& keyValues) {
    CheckBrowseMode();
    SetKeyFields(kiLookup, keyValues);
    GotoNearest();
}

// ---- ranges --------------------------------------------------------------------------------------

void TTable::SetRangeStart() {
    SetKeyBuffer(kiRangeStart, true);
}
void TTable::SetRangeEnd() {
    SetKeyBuffer(kiRangeEnd, true);
}
void TTable::EditRangeStart() {
    SetKeyBuffer(kiRangeStart, false);
}
void TTable::EditRangeEnd() {
    SetKeyBuffer(kiRangeEnd, false);
}

// A range is in force when either applied bound is set; editing bounds without ApplyRange does not
// change it.
bool TTable::HasRange() const {
    return FImpl->KeyBufs[kiCurRangeStart].Modified || FImpl->KeyBufs[kiCurRangeEnd].Modified;
}

// Copies the edited bounds into the applied ones, keeps them by value for later opens, rebuilds
// the WHERE and goes to the first row.
void TTable::ApplyRange() {
    CheckBrowseMode();
    TImpl& m = *FImpl;
    for (auto [from, to] : {std::pair{kiRangeStart, kiCurRangeStart}, std::pair{kiRangeEnd, kiCurRangeEnd}}) {
        m.KeyBufs[to].Rec->CopyFrom(*m.KeyBufs[from].Rec);
        m.KeyBufs[to].Modified = m.KeyBufs[from].Modified;
        m.KeyBufs[to].Exclusive = m.KeyBufs[from].Exclusive;
        m.KeyBufs[to].FieldCount = m.KeyBufs[from].FieldCount;
    }
    RememberRange();
    m.BuildWhere();
    First();
}

// The kept range is dropped even while closed, so the next open starts without one. An open table
// first leaves a key edit, and resyncs only if a range was applied.
void TTable::CancelRange() {
    TImpl& m = *FImpl;
    m.Range.reset();
    if (!GetActive()) return;
    if (State() == dsSetKey) Cancel();
    CheckBrowseMode();
    if (!HasRange()) return;
    for (int k : {kiCurRangeStart, kiCurRangeEnd}) m.KeyBufs[k].Modified = false;
    UpdateCursorPos();
    m.BuildWhere();
    Resync({});
}

// While closed, the bounds are kept as Variants, with FieldCount the number of values given, for
// RestoreRange to apply on open. While open, they go through the key buffers and ApplyRange.
void TTable::SetRange(const Variant& startValues, const Variant& endValues) {
    if (!GetActive()) {
        // Kept by value and applied when the table opens, on the index it opens with.
        std::array<TRangeBound, 2> r;
        const Variant* values[2] = {&startValues, &endValues};
        for (size_t i = 0; i < 2; ++i) {
            const Variant& v = *values[i];
            if (v.IsArray())
                for (int k = 0; k < v.ArrayCount(); ++k) r[i].Values.push_back(v[k]);
            else
                r[i].Values.push_back(v);
            r[i].FieldCount = static_cast<int>(r[i].Values.size());
            r[i].Modified = true;
        }
        FImpl->Range = std::move(r);
        return;
    }
    CheckBrowseMode();
    SetKeyFields(kiRangeStart, startValues);
    SetKeyFields(kiRangeEnd, endValues);
    ApplyRange();
}

// Reads each applied bound back through the index fields in key state, so the values are kept as
// the fields present them and can be written into a new record layout later.
void TTable::RememberRange() {
    TImpl& m = *FImpl;
    if (!HasRange()) {
        m.Range.reset();
        return;
    }
    std::array<TRangeBound, 2> r;
    m.InKeyState([&] {
        for (size_t i = 0; i < 2; ++i) {
            TKeyBuffer& kb = m.KeyBufs[i == 0 ? kiCurRangeStart : kiCurRangeEnd];
            m.KeyBuf = &kb;
            r[i].Modified = kb.Modified;
            r[i].Exclusive = kb.Exclusive;
            r[i].FieldCount = kb.FieldCount;
            for (TField* f : FIndexFields) r[i].Values.push_back(f->AsVariant());
        }
    });
    m.Range = std::move(r);
}

// Writes the kept values into both the applied and the edited buffer of each bound, using only as
// many values as there are index fields. InternalFieldsBound calls it before BuildWhere.
void TTable::RestoreRange() {
    TImpl& m = *FImpl;
    if (!m.Range) return;
    // A kept range needs key fields in the order the table opened with.
    if (FIndexFields.empty()) Error("Cannot perform this operation without an index with key fields");
    m.InKeyState([&] {
        for (size_t i = 0; i < 2; ++i) {
            const TRangeBound& b = (*m.Range)[i];
            // The bound edited next (EditRangeStart/End) starts from the applied one, as after ApplyRange.
            for (int which : {i == 0 ? kiCurRangeStart : kiCurRangeEnd, i == 0 ? kiRangeStart : kiRangeEnd}) {
                TKeyBuffer& kb = m.KeyBufs[which];
                m.KeyBuf = &kb;
                const size_t n = std::min(b.Values.size(), FIndexFields.size());
                for (size_t k = 0; k < n; ++k) FIndexFields[k]->SetAsVariant(b.Values[k]);
                kb.Modified = b.Modified;
                kb.Exclusive = b.Exclusive;
                kb.FieldCount = std::min(b.FieldCount, IndexFieldCount());
            }
        }
    });
}

// ---- master-detail -------------------------------------------------------------------------------

TDataSource* TTable::GetMasterSource() const {
    return FImpl->Master ? FImpl->Master->GetDataSource() : nullptr;
}

// Refuses a source linked back to this table. Clearing the source removes the link and its
// condition; otherwise one link is created on first use and pointed at the new source.
void TTable::SetMasterSource(TDataSource* v) {
    TImpl& m = *FImpl;
    if (v && IsLinkedTo(v)) Error("Circular datalinks are not allowed");
    if (!v) {
        m.Master.reset();
        MasterChanged();
        return;
    }
    if (!m.Master) {
        m.Master = std::make_unique<TMasterLink>();
        m.Master->OnChange = [this] { MasterChanged(); };
    }
    m.Master->SetDataSource(v);
}

void TTable::SetMasterFields(const std::string& v) {
    if (v == FMasterFields) return;
    FMasterFields = v;
    MasterChanged();
}

// Recomputes the master values from the master's current record; it does nothing unless the table
// is open and browsing. When neither the values nor whether they apply have changed, the WHERE and
// the cursor stay; otherwise the detail goes to its first row.
void TTable::MasterChanged() {
    TImpl& m = *FImpl;
    if (!GetActive() || State() != dsBrowse) return;
    std::vector<TFieldValue> values;
    bool apply = false;
    if (m.Master && m.Master->Active() && !FMasterFields.empty()) {
        TDataSet* master = m.Master->DataSet();
        auto names = SplitFieldNames(FMasterFields);
        // More master fields than order key columns is an error.
        if (names.size() > static_cast<size_t>(m.KeyCount))
            Error("MasterFields do not match the index fields");
        for (size_t i = 0; i < names.size(); ++i) {
            TField* mf = master->FieldByName(names[i]);
            values.push_back(VariantToStorage(m.Order[i].Type, mf->AsVariant()));
        }
        apply = true;
    }
    if (apply == m.MasterApplied && values == m.MasterValues) return;
    m.MasterValues = values;
    m.MasterApplied = apply;
    m.BuildWhere();
    First();
}

// ---- table services ------------------------------------------------------------------------------

void TTable::EmptyTable() {
    // While open, deletes every row through the table's own connection, then clears the buffers
    // and shows the empty dataset.
    TImpl& m = *FImpl;
    if (GetActive()) {
        CheckBrowseMode();
        if (!CanModify()) Error("Cannot modify a read-only dataset");
        m.Unsync();
        TSqlStatement st(m.Conn(), "DELETE FROM " + m.QTable);
        st.Execute();
        m.Invalidate();
        m.Db->DataChanged(this);
        ClearBuffers();
        InternalFirst();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // While closed, takes the table exclusively for the delete and releases it on both paths.
    TDatabase* db = OpenDatabase();
    try {
        std::string name = db->ResolveTableName(FTableName);
        if (name.empty()) EngineError("Table does not exist: " + FTableName, ecNotFound);
        db->AcquireTable(name, true);
        try {
            TSqlStatement st(db->Connection(), "DELETE FROM " + QuoteIdent(name));
            st.Execute();
        } catch (...) {
            db->ReleaseTable(name, true);
            throw;
        }
        db->ReleaseTable(name, true);
        db->DataChanged(this);
    } catch (...) {
        CloseDatabase();
        throw;
    }
    CloseDatabase();
}

namespace {
// Declared type text for a new column, chosen so that FieldTypeOfDecl maps it back to the same
// type: ftCurrency gives "MONEY" and back, and ftBCD of size 2 gives "NUMERIC(20,2)", read back as
// ftBCD with size 2. Strings default to 255 and byte types to 16; unlisted types become BLOB.
std::string DeclOf(const TFieldDef* d) {
    int size = d->GetSize();
    switch (d->GetDataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString: return "VARCHAR(" + std::to_string(size > 0 ? size : 255) + ")";
    case ftSmallint: return "SMALLINT";
    case ftInteger: return "INTEGER";
    case ftWord: return "WORD";
    case ftBoolean: return "BOOLEAN";
    case ftFloat: return "FLOAT";
    case ftCurrency: return "MONEY";
    case ftBCD:
    case ftFMTBcd: return "NUMERIC(20," + std::to_string(size) + ")";
    case ftDate: return "DATE";
    case ftTime: return "TIME";
    case ftDateTime:
    case ftTimeStamp: return "DATETIME";
    case ftBytes: return "BYTES(" + std::to_string(size > 0 ? size : 16) + ")";
    case ftVarBytes: return "VARBYTES(" + std::to_string(size > 0 ? size : 16) + ")";
    case ftAutoInc: return "INTEGER";
    case ftMemo: return "MEMO";
    case ftFmtMemo: return "FMTMEMO";
    case ftGraphic: return "GRAPHIC";
    case ftLargeint: return "BIGINT";
    default: return "BLOB";
    }
}
} // namespace

// Needs field definitions and no existing table of that name. An auto-increment field uses the
// connection's own declaration, and then no PRIMARY KEY clause is added. The table and its other
// indexes are created inside Atomically.
void TTable::CreateTable() {
    CheckInactive();
    if (FieldDefs()->Count() == 0) Error("Field definitions missing");
    TDatabase* db = OpenDatabase();
    try {
        std::string name = Trim(FTableName);
        if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
        // Only the first matching extension is removed, and only when something remains: "a.db"
        // becomes "a", while ".db" stays.
        for (const char* ext : {".db", ".dbf", ".DB", ".DBF"}) {
            std::string e = ext;
            if (name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) {
                name.resize(name.size() - e.size());
                break;
            }
        }
        if (name.empty()) Error("Missing TableName property");
        if (!db->ResolveTableName(name).empty()) Error("Table '" + name + "' already exists");
        TSqlConnection& conn = db->Connection();
        std::string sql = "CREATE TABLE " + QuoteIdent(conn.CreatedName(name)) + " (";
        const TIndexDef* primary = nullptr;
        for (int i = 0; i < FIndexDefs->Count(); ++i)
            if (FIndexDefs->Items(i)->GetOptions().Contains(ixPrimary)) primary = FIndexDefs->Items(i);
        bool autoIncPk = false;
        for (int i = 0; i < FieldDefs()->Count(); ++i) {
            const TFieldDef* d = FieldDefs()->Items(i);
            if (Trim(d->GetName()).empty()) Error("Field name missing");
            if (i) sql += ", ";
            if (d->GetDataType() == ftAutoInc) {
                sql += QuoteIdent(conn.CreatedName(d->GetName())) + " " + conn.AutoIncDecl();
                autoIncPk = true;
            } else
                sql += QuoteIdent(conn.CreatedName(d->GetName())) + " " + conn.TypeDecl(DeclOf(d));
            // Required auto-increment fields get no NOT NULL.
            if (d->GetRequired() && d->GetDataType() != ftAutoInc) sql += " NOT NULL";
        }
        if (primary && !autoIncPk) {
            std::string cols;
            for (auto& f : primary->FieldList()) {
                if (FieldDefs()->IndexOf(f) < 0) Error("Field '" + f + "' not found");
                cols += (cols.empty() ? "" : ", ") + QuoteIdent(conn.CreatedName(f));
            }
            if (!cols.empty()) sql += ", PRIMARY KEY (" + cols + ")";
        }
        sql += ")";
        conn.Atomically([&] {
            TSqlStatement(conn, sql).Execute();
            for (int i = 0; i < FIndexDefs->Count(); ++i) {
                const TIndexDef* ix = FIndexDefs->Items(i);
                if (ix == primary) continue;
                if (Trim(ix->GetName()).empty()) Error("Index name missing");
                auto fields = ix->FieldList();
                if (fields.empty()) Error("Index '" + ix->GetName() + "' has no fields");
                auto desc = SplitFieldNames(ix->GetDescFields());
                auto ci = SplitFieldNames(ix->GetCaseInsFields());
                auto in = [](const std::vector<std::string>& l, const std::string& n) {
                    return std::any_of(l.begin(), l.end(),
                                       [&](const std::string& x) { return SameText(x, n); });
                };
                std::string cols;
                for (auto& f : fields) {
                    if (FieldDefs()->IndexOf(f) < 0) Error("Field '" + f + "' not found");
                    // A column is case-insensitive when the whole index is or when it is listed in
                    // the case-insensitive fields; the same holds for descending.
                    cols += (cols.empty() ? "" : ", ") +
                            conn.IndexColumn(QuoteIdent(conn.CreatedName(f)),
                                             ix->GetOptions().Contains(ixCaseInsensitive) || in(ci, f));
                    const bool down = ix->GetOptions().Contains(ixDescending) || in(desc, f);
                    if (down) cols += " DESC";
                    cols += conn.NullsOrder(down);
                }
                std::string isql = std::string("CREATE ") +
                                   (ix->GetOptions().Contains(ixUnique) ? "UNIQUE " : "") + "INDEX " +
                                   QuoteIdent(conn.CreatedName(ix->GetName())) + " ON " +
                                   QuoteIdent(conn.CreatedName(name)) + " (" + cols + ")";
                TSqlStatement(conn, isql).Execute();
            }
        });
    } catch (...) {
        CloseDatabase();
        throw;
    }
    CloseDatabase();
}

// Resolves the name and checks that the table can be taken exclusively, releasing it again before
// the DROP.
void TTable::DeleteTable() {
    CheckInactive();
    TDatabase* db = OpenDatabase();
    try {
        std::string name = db->ResolveTableName(FTableName);
        if (name.empty()) EngineError("Table does not exist: " + FTableName, ecNotFound);
        db->AcquireTable(name, true);
        db->ReleaseTable(name, true);
        TSqlStatement(db->Connection(), "DROP TABLE " + QuoteIdent(name)).Execute();
    } catch (...) {
        CloseDatabase();
        throw;
    }
    CloseDatabase();
}

// An open table exists; for a closed one, database errors while resolving the name count as not
// existing.
bool TTable::Exists() {
    if (GetActive()) return true;
    try {
        TDatabase* db = OpenDatabase();
        bool found = !db->ResolveTableName(FTableName).empty();
        CloseDatabase();
        return found;
    } catch (const EDatabaseError&) {
        CloseDatabase();
        return false;
    }
}

void TTable::FlushBuffers() {
    if (FImpl->Db) FImpl->Db->FlushBuffers();
}

// ---- Locate --------------------------------------------------------------------------------------

bool TTable::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
    return TDBDataSet::Locate(keyFields, keyValues, options);
}

// Puts each condition it can into SQL: NULL as IS NULL, non-memo text through the connection's
// TextMatch, and numbers by equality after conversion. Other fields stay out of the query, but
// RecordMatches still tests every field on each row, so the SQL only narrows the scan. The first
// matching row in order becomes current.
bool TTable::LocateRecordInternal(const std::vector<TField*>& fields, const Variant& values,
                                  TLocateOptions options) {
    TImpl& m = *FImpl;
    std::vector<TFieldValue> params = m.BaseParams;
    std::string where = m.BaseWhere;
    bool allInSql = true; // every field's condition is part of the query
    for (size_t i = 0; i < fields.size(); ++i) {
        TField* f = fields[i];
        if (f->GetFieldKind() != fkData || f->Slot() < 0 || f->Slot() >= static_cast<int>(m.Cols.size())) {
            allInSql = false;
            continue;
        }
        const auto& col = m.Cols[static_cast<size_t>(f->Slot())];
        const Variant& want = values.IsArray() ? values[static_cast<int>(i)] : values;
        std::string c = QuoteIdent(col.Name);
        if (want.IsNull()) {
            where += " AND " + c + " IS NULL";
            continue;
        }
        TFieldType t = col.Type;
        // TextMatch reports how many placeholders it used, and the text is bound that many times.
        if (IsTextType(t) && t != ftMemo && t != ftFmtMemo) {
            TFieldValue v;
            v.SetText(want.AsString());
            int binds = 0;
            where += " AND " + m.Conn().TextMatch(c, options.Contains(loCaseInsensitive),
                                                  options.Contains(loPartialKey), binds);
            for (int b = 0; b < binds; ++b) params.push_back(v);
        } else if (t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc || t == ftLargeint ||
                   t == ftFloat || t == ftCurrency || t == ftBCD) {
            TFieldValue v;
            try {
                v = VariantToStorage(t, want);
            } catch (const EConvertError&) {
                // A value that cannot be converted to the column's number type matches nothing.
                return false;
            }
            where += " AND " + c + " = ?";
            params.push_back(v);
        } else
            allInSql = false;
    }
    // A server sends every row of a result at once: when the query alone decides, the first is all that
    // is needed.
    const bool first = m.Conn().PagedStreams() && allInSql && !m.CppFilter;
    TSqlStatement st(m.Conn(), "SELECT " + m.SelectList + " FROM " + m.QTable + " WHERE " + where +
                                   " ORDER BY " + m.OrderBy(false) + (first ? " LIMIT 1" : ""));
    int i = 1;
    for (auto& p : params) st.Bind(i++, p);
    auto& rec = static_cast<TTableRecord&>(ScratchBuffer());
    while (st.Step()) {
        m.ReadRow(st, rec);
        if (m.CppFilter && !m.Accept(rec)) continue;
        if (!RecordMatches(rec, fields, values, options)) continue;
        if (!m.CppFilter && HasCalcFields()) GetCalcFields(rec);
        m.Unsync();
        m.SetOnRow(rec);
        m.RecNo = 0;
        return true;
    }
    return false;
}

// Publishes the properties with their defaults. Each setter keeps its own checks; Exclusive,
// ReadOnly and TableName, for example, change only while the table is closed.
QEL_IMPLEMENT_CLASS(TTable, [](auto& c) {
    c.Property("Exclusive", &TTable::GetExclusive, &TTable::SetExclusive).Default(false);
    c.Property("IndexFieldNames", &TTable::GetIndexFieldNames, &TTable::SetIndexFieldNames);
    c.Property("IndexName", &TTable::GetIndexName, &TTable::SetIndexName);
    c.Property("MasterFields", &TTable::GetMasterFields, &TTable::SetMasterFields);
    c.Property("MasterSource", &TTable::GetMasterSource, &TTable::SetMasterSource);
    c.Property("ReadOnly", &TTable::GetReadOnly, &TTable::SetReadOnly).Default(false);
    c.Property("TableName", &TTable::GetTableName, &TTable::SetTableName);
    c.Property("TableType", &TTable::GetTableType, &TTable::SetTableType).Default(ttDefault);
    c.Property("UpdateMode", &TTable::GetUpdateMode, &TTable::SetUpdateMode).Default(upWhereAll);
})

} // namespace qel
