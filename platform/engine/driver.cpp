/*
 * Shared pieces of the driver layer: the error helper, identifier quoting, generic binding and raw
 * reading on TSqlStatement, driver name normalisation and the connection factory. It also
 * translates filter expressions to SQL, maps declared column types to field types and converts
 * values between field form and stored form. ToStorage turns dates and times into text and
 * booleans into 0/1 before writing. FromStorage reads a column by the kind the statement reports
 * and coerces it to the field type, giving null when it cannot.
 */
#include "platform/engine/driver.h"

#include <cmath>
#include <cstring>

#include "platform/core/strutils.h"
#include "platform/data/filter_expr.h"
#include "platform/data/variant.h"
#include "platform/engine/pg_driver.h"
#include "platform/engine/sqlite_driver.h"

namespace qel::engine {

// Always throws, so callers need no return after it.
void EngineError(const std::string& message, int code) {
    throw EDBEngineError(message, code);
}

std::string QuoteIdent(std::string_view name) {
    return QuoteSQLIdentifier(name);
}

// ---- statements ----------------------------------------------------------------------------------

void TSqlStatement::Bind(int i, const TFieldValue& v, bool asBlob) {
    switch (v.Kind) {
    case TFieldValue::Int: BindInt(i, v.I); break;
    case TFieldValue::Float: BindFloat(i, v.F); break;
    case TFieldValue::Text:
        if (asBlob)
            BindBlob(i, v.S);
        else
            BindText(i, v.S);
        break;
    // Any kind other than Int, Float and Text binds NULL; asBlob matters only for text.
    default: BindNull(i); break;
    }
}

void TSqlStatement::ReadRaw(int c, TFieldValue& out) const {
    switch (ColumnType(c)) {
    case ckInteger: out.SetInt(ColumnInt(c)); break;
    case ckFloat: out.SetFloat(ColumnFloat(c)); break;
    case ckText: out.SetText(ColumnText(c)); break;
    // A blob is kept as a text value holding its raw bytes.
    case ckBlob: out.SetText(ColumnBlob(c)); break;
    default: out.SetNull(); break;
    }
}

// ---- drivers -------------------------------------------------------------------------------------

std::string CanonicalDriverName(std::string_view name) {
    // Aliases fold to two names: " pg " gives "POSTGRESQL", an empty name gives "STANDARD", and an
    // unknown name gives "".
    std::string n = UpperCase(Trim(name));
    if (n.empty() || n == "STANDARD" || n == "SQLITE" || n == "PARADOX" || n == "DBASE") return "STANDARD";
    if (n == "POSTGRESQL" || n == "POSTGRES" || n == "PGSQL" || n == "PG") return "POSTGRESQL";
    return {};
}

std::vector<std::string> DriverNames() {
    return {"POSTGRESQL", "STANDARD"};
}

std::unique_ptr<TSqlConnection> OpenConnection(const std::string& driver, const TDriverParams& params,
                                               bool readOnly) {
    const std::string name = CanonicalDriverName(driver);
    if (name == "STANDARD") {
        std::string path;
        for (auto& [k, v] : params)
            if (SameText(k, "PATH")) path = v;
        if (path.empty()) EngineError("Database file missing (PATH)", ecNotFound);
        return std::make_unique<TSqliteConnection>(path, true, readOnly);
    }
    if (name == "POSTGRESQL") return std::make_unique<TPgConnection>(params, readOnly);
    EngineError("Unknown driver: " + driver, ecNotFound);
}

std::optional<std::string> TSqlConnection::FilterSql(const TFilterExpr& expr, const TFilterColumns& columns,
                                                     std::vector<TFilterValue>& params) const {
    return FilterExprToSQL(
        expr,
        [&](int slot) -> std::optional<std::string> {
            // A slot with no column gives nullopt to FilterExprToSQL; values met in the expression
            // are collected into params for binding.
            auto c = columns(slot);
            if (!c) return std::nullopt;
            return c->Name;
        },
        params);
}

// ---- types ---------------------------------------------------------------------------------------

TFieldType FieldTypeOfDecl(std::string_view declType, int& size, bool autoInc) {
    // Worked cases: "VARCHAR(40)" gives ftString with size 40; "NUMERIC(10,2)" gives ftBCD with
    // size 2; bare "DECIMAL" gives size 4. Sizes outside 1..999999 stay 0.
    std::string d = UpperCase(Trim(declType));
    size = 0;
    std::string base = d;
    if (auto p = d.find('('); p != std::string::npos) {
        base = Trim(d.substr(0, p));
        size_t q = d.find_first_of(",)", p + 1);
        std::string num = Trim(d.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
        int64_t n = 0;
        if (dbconv::TryTextToInt(num, n) && n > 0 && n < 1000000) size = static_cast<int>(n);
        // With two numbers, only NUMERIC and DECIMAL take the second (the scale) as size;
        // "CHAR(10,2)" keeps 10.
        if (q != std::string::npos && d[q] == ',') {
            size_t r = d.find(')', q + 1);
            int64_t s = 0;
            if (dbconv::TryTextToInt(
                    Trim(d.substr(q + 1, r == std::string::npos ? std::string::npos : r - q - 1)), s) &&
                (base == "NUMERIC" || base == "DECIMAL"))
                size = static_cast<int>(s);
        }
    }
    if (base == "INTEGER" || base == "INT") return autoInc ? ftAutoInc : ftInteger;
    if (base == "AUTOINC" || base == "AUTOINCREMENT") return ftAutoInc;
    if (base == "SMALLINT" || base == "SHORT") return ftSmallint;
    if (base == "WORD") return ftWord;
    if (base == "BIGINT" || base == "LARGEINT" || base == "INT64") return ftLargeint;
    if (base == "BOOLEAN" || base == "BOOL" || base == "LOGICAL") return ftBoolean;
    if (base == "REAL" || base == "FLOAT" || base == "DOUBLE" || base == "DOUBLE PRECISION") return ftFloat;
    if (base == "MONEY" || base == "CURRENCY") return ftCurrency;
    if (base == "NUMERIC" || base == "DECIMAL" || base == "BCD") {
        // Checks the original text for parentheses, so only a bare name gets the default size 4.
        if (declType.find('(') == std::string_view::npos) size = 4;
        return ftBCD;
    }
    if (base == "DATE") return ftDate;
    if (base == "TIME") return ftTime;
    if (base == "DATETIME" || base == "TIMESTAMP") return ftDateTime;
    if (base == "BYTES" || base == "BINARY") {
        if (size == 0) size = 16;
        return ftBytes;
    }
    if (base == "VARBYTES" || base == "VARBINARY") {
        if (size == 0) size = 16;
        return ftVarBytes;
    }
    // A column with no declared type maps to a blob.
    if (base == "BLOB" || base.empty()) return ftBlob;
    if (base == "MEMO" || base == "CLOB") return ftMemo;
    if (base == "FMTMEMO") return ftFmtMemo;
    if (base == "GRAPHIC" || base == "IMAGE") return ftGraphic;
    // TEXT with a size is a sized string; bare TEXT is a memo.
    if (base == "TEXT") {
        if (size > 0) return ftString;
        return ftMemo;
    }
    // Matches any name containing CHAR, such as VARCHAR or NCHAR, with 255 as the default size.
    if (base.find("CHAR") != std::string::npos || base == "STRING" || base == "ALPHA") {
        if (size == 0) size = 255;
        return ftString;
    }
    // Remaining names containing INT, such as TINYINT, map to integers; everything else becomes a
    // 255-character string.
    if (base.find("INT") != std::string::npos) return ftInteger;
    if (size == 0) size = 255;
    return ftString;
}

bool IsBlobType(TFieldType t) {
    return t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo || t == ftTypedBinary ||
           t == ftOraBlob || t == ftOraClob || t == ftParadoxOle || t == ftDBaseOle;
}
bool IsTextType(TFieldType t) {
    return t == ftString || t == ftFixedChar || t == ftWideString || t == ftMemo || t == ftFmtMemo ||
           t == ftGuid;
}

void ToStorage(TFieldType type, const TFieldValue& in, TFieldValue& out) {
    // Null and unloaded values are both stored as NULL.
    if (in.IsNull() || in.Kind == TFieldValue::Unloaded) {
        out.SetNull();
        return;
    }
    switch (type) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp: {
        double d;
        if (in.Kind == TFieldValue::Float)
            d = in.F;
        else if (in.Kind == TFieldValue::Int)
            d = static_cast<double>(in.I);
        else if (!dbconv::TryTextToDateTime(in.S, d)) {
            out = in;
            return;
        }
        if (type == ftDate)
            out.SetText(dbconv::DateToText(d));
        else if (type == ftTime)
            out.SetText(dbconv::TimeToText(d));
        else {
            int h, n, s, ms;
            dbconv::DecodeTime(d, h, n, s, ms);
            char buf[32];
            // Milliseconds appear only when non-zero: 14:05:09.250 versus 14:05:09.
            if (ms)
                std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, n, s, ms);
            else
                std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
            out.SetText(dbconv::DateToText(d) + " " + buf);
        }
        return;
    }
    case ftBoolean:
        // Booleans are stored as 0 or 1; text that TextToBool rejects is stored unchanged.
        if (in.Kind == TFieldValue::Int)
            out.SetInt(in.I != 0);
        else if (in.Kind == TFieldValue::Float)
            out.SetInt(in.F != 0);
        else {
            try {
                out.SetInt(dbconv::TextToBool(in.S) ? 1 : 0);
            } catch (const EConvertError&) {
                out = in;
            }
        }
        return;
    default: out = in; return;
    }
}

void FromStorage(TFieldType type, const TSqlStatement& st, int c, TFieldValue& out) {
    int t = st.ColumnType(c);
    if (t == ckNull) {
        out.SetNull();
        return;
    }
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
    case ftBoolean:
        if (t == ckInteger)
            out.SetInt(st.ColumnInt(c));
        else if (t == ckFloat) {
            double d = st.ColumnFloat(c);
            // The bounds keep the rounded value inside int64 (about ±9.22e18); nearbyint uses the
            // current rounding mode, so 2.5 becomes 2 under the default. Values outside the bounds
            // read as NULL.
            if (d >= -9.2e18 && d <= 9.2e18)
                out.SetInt(static_cast<int64_t>(std::nearbyint(d)));
            else
                out.SetNull();
        } else {
            int64_t i;
            // Text is tried as an integer first; booleans then fall back to TextToBool, and
            // anything unparseable reads as NULL.
            if (dbconv::TryTextToInt(st.ColumnText(c), i))
                out.SetInt(i);
            else if (type == ftBoolean) {
                try {
                    out.SetInt(dbconv::TextToBool(st.ColumnText(c)) ? 1 : 0);
                } catch (const EConvertError&) {
                    out.SetNull();
                }
            } else
                out.SetNull();
        }
        return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        // Integer cells are read through ColumnFloat, so 7 becomes 7.0.
        if (t == ckInteger || t == ckFloat)
            out.SetFloat(st.ColumnFloat(c));
        else {
            double d;
            if (dbconv::TryTextToFloat(st.ColumnText(c), d))
                out.SetFloat(d);
            else
                out.SetNull();
        }
        return;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
        // Numeric cells are taken directly as date-time numbers; text must parse, else NULL.
        if (t == ckInteger || t == ckFloat)
            out.SetFloat(st.ColumnFloat(c));
        else {
            double d;
            if (dbconv::TryTextToDateTime(st.ColumnText(c), d))
                out.SetFloat(d);
            else
                out.SetNull();
        }
        return;
    default:
        // All other field types end up as text: integers through std::to_string and floats through
        // FloatToText.
        if (t == ckBlob)
            out.SetText(st.ColumnBlob(c));
        else if (t == ckText)
            out.SetText(st.ColumnText(c));
        else if (t == ckInteger)
            out.SetText(std::to_string(st.ColumnInt(c)));
        else
            out.SetText(dbconv::FloatToText(st.ColumnFloat(c)));
        return;
    }
}

} // namespace qel::engine
