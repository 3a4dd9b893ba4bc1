// Filter expressions as PostgreSQL conditions.
//
// The condition must select exactly the records the C++ evaluation accepts, so every construct is
// written with the server's types in mind and anything whose result could differ (float overflow,
// division, text under a collation that is not byte order, dates outside the server's range) is
// refused: the table then evaluates that filter per record. Literals are always bound parameters.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "platform/core/strutils.h"
#include "platform/data/filter_text.h"
#include "platform/data/variant.h"
#include "platform/engine/pg_driver.h"

namespace qel::engine {

namespace {

// What a piece of SQL evaluates to on the server.
enum class TPgType { None, Null, Int, Float, Text, Bool, Date, Timestamp, Time };

struct TPiece {
    std::string Sql;
    TPgType Type = TPgType::None;
};

bool IsDateLike(TPgType t) {
    return t == TPgType::Date || t == TPgType::Timestamp;
}

// The type class of a column from the server's type name (as format_type writes it, maybe with a
// schema, a size or a precision); None for types whose comparisons would not match the evaluation
// (fixed-width character, money, time zones, json, uuid, ...).
TPgType TypeOfServerType(const std::string& serverType) {
    std::string t = LowerCase(Trim(serverType));
    std::string base;
    int depth = 0;
    for (char c : t) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (depth == 0)
            base += c;
    }
    if (base.find('"') == std::string::npos)
        if (auto dot = base.rfind('.'); dot != std::string::npos) base = base.substr(dot + 1);
    std::string squeezed;
    for (char c : base)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    base = Trim(squeezed);
    if (base == "smallint" || base == "integer" || base == "bigint" || base == "word") return TPgType::Int;
    // Not real: the platform reads its shortest text as a double, which the server's own float4 to
    // float8 widening does not give, so equality would differ.
    if (base == "double precision" || base == "numeric" || base == "currency") return TPgType::Float;
    if (base == "boolean") return TPgType::Bool;
    if (base == "date") return TPgType::Date;
    if (base == "timestamp without time zone" || base == "timestamp" || base == "datetime")
        return TPgType::Timestamp;
    if (base == "time without time zone" || base == "time") return TPgType::Time;
    if (base == "text" || base == "character varying" || base == "memo" || base == "fmtmemo")
        return TPgType::Text;
    return TPgType::None;
}

bool Matches(TPgType t, TFilterValueKind kind) {
    switch (t) {
    case TPgType::Int: return kind == TFilterValueKind::Integer;
    case TPgType::Float: return kind == TFilterValueKind::Float;
    case TPgType::Text: return kind == TFilterValueKind::String;
    case TPgType::Bool: return kind == TFilterValueKind::Boolean;
    case TPgType::Date:
    case TPgType::Timestamp:
    case TPgType::Time: return kind == TFilterValueKind::DateTime;
    default: return false;
    }
}

// Days since 1899-12-30 of 0001-01-01 and of 10000-01-01: the dates every server and the platform
// write alike.
constexpr double kFirstDay = -693593, kPastLastDay = 2958466;
// Integers a double holds exactly.
constexpr double kExactInts = 9007199254740992.0; // 2^53

// Marks of a parameter in the text being written: never in an identifier's quotes, which are skipped.
constexpr char kMarkOpen = '\x01', kMarkClose = '\x02';

// Replaces the parameter marks by placeholders and orders the parameters as the placeholders are.
bool PutParamsInTextOrder(std::string& sql, std::vector<TFilterValue>& made, std::vector<TFilterValue>& out) {
    std::string text;
    text.reserve(sql.size());
    std::vector<bool> used(made.size(), false);
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (c == '"') {
            size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == '"') {
                    if (j + 1 < sql.size() && sql[j + 1] == '"') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const size_t end = j < sql.size() ? j + 1 : sql.size();
            text.append(sql, i, end - i);
            i = end;
        } else if (c == kMarkOpen) {
            const size_t close = sql.find(kMarkClose, i + 1);
            if (close == std::string::npos) return false;
            const size_t k = std::stoul(sql.substr(i + 1, close - i - 1));
            if (k >= made.size() || used[k]) return false;
            used[k] = true;
            out.push_back(std::move(made[k]));
            text += '?';
            i = close + 1;
        } else {
            text += c;
            ++i;
        }
    }
    sql = std::move(text);
    return true;
}

class TPgFilterWriter {
public:
    TPgFilterWriter(const TFilterColumns& columns, std::vector<TFilterValue>& params)
        : FColumns(columns), FParams(params) {}

    // A condition; `exact` asks for one that is never NULL (under NOT), otherwise NULL may stand
    // for false, which keeps plain comparisons open to the server's indexes.
    bool Pred(const TFilterNode& n, bool exact, std::string& out);

private:
    const TFilterColumns& FColumns;
    std::vector<TFilterValue>& FParams;

    // Pieces are combined in another order than they are made (a folded side wraps text already
    // written), so a parameter is marked with its number here and put in text order at the end.
    std::string Param(TFilterValue v, const char* sqlType) {
        FParams.push_back(std::move(v));
        return std::string("CAST(") + kMarkOpen + std::to_string(FParams.size() - 1) + kMarkClose + " AS " +
               sqlType + ")";
    }
    bool Value(const TFilterNode& n, TPiece& out);
    bool Constant(const TFilterValue& v, TPgType target, TPiece& out);
    bool Natural(const TFilterValue& v, TPiece& out);
    // Both sides of a comparison in one type class (a literal takes the other side's).
    bool Operands(const TFilterNode& a, const TFilterNode& b, TPiece& pa, TPiece& pb);
    std::string Fold(const std::string& text);
    std::string CaseMap(const std::string& text, bool upper);
    static std::string Wrap(const std::string& cond, bool exact) {
        return exact ? "COALESCE(" + cond + ", FALSE)" : "(" + cond + ")";
    }
};

// The case mapping of UPPER/LOWER: ASCII letters by the server under the byte-order collation
// (which maps nothing else), every other letter the evaluator maps by an explicit table.
std::string TPgFilterWriter::CaseMap(const std::string& text, bool upper) {
    std::string from, to;
    FilterCaseTable(upper, from, to);
    std::string sql =
        "translate(" + std::string(upper ? "upper(" : "lower(") + "(" + text + ") COLLATE \"C\"), ";
    sql += Param(TFilterValue::String(std::move(from)), "text") + ", ";
    sql += Param(TFilterValue::String(std::move(to)), "text") + ")";
    return sql;
}

std::string TPgFilterWriter::Fold(const std::string& text) {
    return CaseMap(text, false);
}

bool TPgFilterWriter::Natural(const TFilterValue& v, TPiece& out) {
    switch (v.Kind) {
    case TFilterValueKind::Null: out = {"NULL", TPgType::Null}; return true;
    case TFilterValueKind::Integer: return Constant(v, TPgType::Int, out);
    case TFilterValueKind::Float: return Constant(v, TPgType::Float, out);
    case TFilterValueKind::String: return Constant(v, TPgType::Text, out);
    case TFilterValueKind::Boolean: return Constant(v, TPgType::Bool, out);
    case TFilterValueKind::DateTime: return Constant(v, TPgType::Timestamp, out);
    }
    return false;
}

bool TPgFilterWriter::Constant(const TFilterValue& v, TPgType target, TPiece& out) {
    if (v.IsNull()) {
        out = {"NULL", TPgType::Null};
        return true;
    }
    out.Type = target;
    switch (target) {
    case TPgType::Int:
        if (v.Kind == TFilterValueKind::Integer) {
            out.Sql = Param(v, "bigint");
            return true;
        }
        if (v.Kind == TFilterValueKind::Boolean) {
            out.Sql = Param(TFilterValue::Integer(v.AsBoolean ? 1 : 0), "bigint");
            return true;
        }
        // A float literal equal to an integer compares as that integer.
        if (v.Kind == TFilterValueKind::Float && std::isfinite(v.AsFloat) &&
            v.AsFloat == std::trunc(v.AsFloat) && std::fabs(v.AsFloat) < kExactInts) {
            out.Sql = Param(TFilterValue::Integer(static_cast<std::int64_t>(v.AsFloat)), "bigint");
            return true;
        }
        return false;
    case TPgType::Float:
        if (v.Kind == TFilterValueKind::Float && std::isfinite(v.AsFloat)) {
            out.Sql = Param(v, "double precision");
            return true;
        }
        if (v.Kind == TFilterValueKind::Integer &&
            std::fabs(static_cast<double>(v.AsInteger)) <= kExactInts) {
            out.Sql = Param(TFilterValue::Float(static_cast<double>(v.AsInteger)), "double precision");
            return true;
        }
        if (v.Kind == TFilterValueKind::Boolean) {
            out.Sql = Param(TFilterValue::Float(v.AsBoolean ? 1 : 0), "double precision");
            return true;
        }
        return false;
    case TPgType::Text:
        if (v.Kind != TFilterValueKind::String || !FilterTextIsClean(v.AsString)) return false;
        out.Sql = Param(v, "text");
        return true;
    case TPgType::Bool:
        if (v.Kind != TFilterValueKind::Boolean) return false;
        out.Sql = Param(TFilterValue::Integer(v.AsBoolean ? 1 : 0), "boolean");
        return true;
    case TPgType::Date:
    case TPgType::Timestamp:
    case TPgType::Time: {
        double d = 0;
        if (v.Kind == TFilterValueKind::DateTime || v.Kind == TFilterValueKind::Float)
            d = v.AsFloat;
        else if (v.Kind == TFilterValueKind::Integer && std::llabs(v.AsInteger) < 100000000)
            d = static_cast<double>(v.AsInteger);
        else
            return false;
        if (!std::isfinite(d)) return false;
        int h = 0, m = 0, s = 0, ms = 0;
        if (target == TPgType::Time) {
            // A time of day compares as a fraction of a day: only those have a time value.
            if (d < 0 || d >= 1) return false;
            dbconv::DecodeTime(d, h, m, s, ms);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, m, s, ms);
            out.Sql = Param(TFilterValue::String(buf), "time");
            return true;
        }
        // Days before 1899-12-30 with a time of day are read in two ways by the platform: those stay
        // with the evaluator, as do dates the server and the platform would not write alike.
        if (d < kFirstDay || d >= kPastLastDay || (d < 0 && d != std::trunc(d))) return false;
        dbconv::DecodeTime(d, h, m, s, ms);
        char buf[32];
        std::snprintf(buf, sizeof buf, " %02d:%02d:%02d.%03d", h, m, s, ms);
        out.Sql = Param(TFilterValue::String(dbconv::DateToText(d) + buf), "timestamp");
        out.Type = TPgType::Timestamp;
        return true;
    }
    default: return false;
    }
}

bool TPgFilterWriter::Value(const TFilterNode& n, TPiece& out) {
    using K = TFilterNodeKind;
    switch (n.Kind) {
    case K::Constant: return Natural(n.Value, out);
    case K::Field: {
        if (!FColumns) return false;
        const auto c = FColumns(n.FieldIndex);
        if (!c) return false;
        const TPgType t = TypeOfServerType(c->ServerType);
        if (!Matches(t, n.Type)) return false;
        out = {QuoteIdent(c->Name), t};
        return true;
    }
    case K::Negate: {
        TPiece a;
        if (!Value(*n.Args[0], a)) return false;
        // Integers go through numeric, which cannot overflow where the evaluator would not.
        if (a.Type == TPgType::Int)
            out = {"(-CAST(" + a.Sql + " AS numeric))", TPgType::Int};
        else if (a.Type == TPgType::Float)
            out = {"(-" + a.Sql + ")", TPgType::Float};
        else
            return false;
        return true;
    }
    case K::Add:
    case K::Subtract:
    case K::Multiply: {
        TPiece a, b;
        if (!Value(*n.Args[0], a) || !Value(*n.Args[1], b)) return false;
        if (n.Type == TFilterValueKind::String) {
            if (n.Kind != K::Add || a.Type != TPgType::Text || b.Type != TPgType::Text) return false;
            out = {"(" + a.Sql + " || " + b.Sql + ")", TPgType::Text};
            return true;
        }
        // Float arithmetic can overflow on the server where the evaluator gives an infinity: only
        // integers, exactly, in numeric.
        if (n.Type != TFilterValueKind::Integer || a.Type != TPgType::Int || b.Type != TPgType::Int)
            return false;
        const char* op = n.Kind == K::Add ? " + " : n.Kind == K::Subtract ? " - " : " * ";
        out = {"(CAST(" + a.Sql + " AS numeric)" + op + "CAST(" + b.Sql + " AS numeric))", TPgType::Int};
        return true;
    }
    case K::Function: {
        TPiece a;
        if (n.Args.empty() || !Value(*n.Args[0], a)) return false;
        switch (n.Function) {
        case TFilterFunction::Upper:
        case TFilterFunction::Lower:
            if (a.Type != TPgType::Text) return false;
            out = {CaseMap(a.Sql, n.Function == TFilterFunction::Upper), TPgType::Text};
            return true;
        case TFilterFunction::Trim:
        case TFilterFunction::TrimLeft:
        case TFilterFunction::TrimRight: {
            if (a.Type != TPgType::Text) return false;
            // Every control character and the space, as the evaluator trims.
            std::string blanks;
            for (char c = 1; c <= ' '; ++c) blanks += c;
            const char* fn = n.Function == TFilterFunction::Trim       ? "btrim("
                             : n.Function == TFilterFunction::TrimLeft ? "ltrim("
                                                                       : "rtrim(";
            out = {fn + a.Sql + ", " + Param(TFilterValue::String(blanks), "text") + ")", TPgType::Text};
            return true;
        }
        case TFilterFunction::Substring: {
            if (a.Type != TPgType::Text) return false;
            std::string sql = "substr(" + a.Sql;
            for (size_t k = 1; k < n.Args.size(); ++k) {
                const TFilterNode& x = *n.Args[k];
                // Constant positions and lengths the server reads as the evaluator does.
                if (x.Kind != K::Constant || x.Value.Kind != TFilterValueKind::Integer ||
                    x.Value.AsInteger < (k == 1 ? 1 : 0) ||
                    x.Value.AsInteger > std::numeric_limits<std::int32_t>::max())
                    return false;
                sql += ", " + Param(x.Value, "integer");
            }
            out = {sql + ")", TPgType::Text};
            return true;
        }
        case TFilterFunction::Year:
        case TFilterFunction::Month:
        case TFilterFunction::Day: {
            if (!IsDateLike(a.Type)) return false;
            const char* part = n.Function == TFilterFunction::Year    ? "YEAR"
                               : n.Function == TFilterFunction::Month ? "MONTH"
                                                                      : "DAY";
            out = {"CAST(EXTRACT(" + std::string(part) + " FROM " + a.Sql + ") AS bigint)", TPgType::Int};
            return true;
        }
        case TFilterFunction::Hour:
        case TFilterFunction::Minute:
        case TFilterFunction::Second: {
            if (a.Type != TPgType::Timestamp && a.Type != TPgType::Time) return false;
            const char* part = n.Function == TFilterFunction::Hour     ? "HOUR"
                               : n.Function == TFilterFunction::Minute ? "MINUTE"
                                                                       : "SECOND";
            out = {"CAST(floor(EXTRACT(" + std::string(part) + " FROM " + a.Sql + ")) AS bigint)",
                   TPgType::Int};
            return true;
        }
        case TFilterFunction::Date:
            if (a.Type == TPgType::Date) {
                out = a;
                return true;
            }
            if (a.Type != TPgType::Timestamp) return false;
            out = {"CAST(" + a.Sql + " AS date)", TPgType::Date};
            return true;
        case TFilterFunction::Time:
            if (a.Type == TPgType::Time) {
                out = a;
                return true;
            }
            if (a.Type != TPgType::Timestamp) return false;
            out = {"CAST(" + a.Sql + " AS time)", TPgType::Time};
            return true;
        default: return false;
        }
    }
    default: return false;
    }
}

bool TPgFilterWriter::Operands(const TFilterNode& a, const TFilterNode& b, TPiece& pa, TPiece& pb) {
    using K = TFilterNodeKind;
    const bool ca = a.Kind == K::Constant, cb = b.Kind == K::Constant;
    if (ca && !cb) {
        if (!Value(b, pb)) return false;
        if (pb.Type == TPgType::Bool && a.Value.Kind != TFilterValueKind::Boolean && !a.Value.IsNull())
            pb = {"CAST(" + pb.Sql + " AS integer)", TPgType::Int};
        return Constant(a.Value, pb.Type, pa);
    }
    if (cb && !ca) {
        if (!Value(a, pa)) return false;
        if (pa.Type == TPgType::Bool && b.Value.Kind != TFilterValueKind::Boolean && !b.Value.IsNull())
            pa = {"CAST(" + pa.Sql + " AS integer)", TPgType::Int};
        return Constant(b.Value, pa.Type, pb);
    }
    if (!Value(a, pa) || !Value(b, pb)) return false;
    if (pa.Type == TPgType::Null || pb.Type == TPgType::Null) return true;
    // Booleans compare with numbers as 0 and 1.
    auto numeric = [](TPgType t) { return t == TPgType::Int || t == TPgType::Float; };
    if (pa.Type == TPgType::Bool && numeric(pb.Type)) pa = {"CAST(" + pa.Sql + " AS integer)", TPgType::Int};
    if (pb.Type == TPgType::Bool && numeric(pa.Type)) pb = {"CAST(" + pb.Sql + " AS integer)", TPgType::Int};
    if (pa.Type == pb.Type) return true;
    // A date and a timestamp compare on the server as the evaluator compares their day numbers.
    return IsDateLike(pa.Type) && IsDateLike(pb.Type);
}

bool TPgFilterWriter::Pred(const TFilterNode& n, bool exact, std::string& out) {
    using K = TFilterNodeKind;
    switch (n.Kind) {
    case K::And:
    case K::Or: {
        out += '(';
        for (size_t k = 0; k < n.Args.size(); ++k) {
            if (k) out += n.Kind == K::And ? " AND " : " OR ";
            if (!Pred(*n.Args[k], exact, out)) return false;
        }
        out += ')';
        return true;
    }
    case K::Not:
        out += "(NOT ";
        if (!Pred(*n.Args[0], true, out)) return false;
        out += ')';
        return true;
    case K::BoolTest: {
        TPiece a;
        if (!Value(*n.Args[0], a) || a.Type != TPgType::Bool) return false;
        out += exact ? "COALESCE(" + a.Sql + ", FALSE)" : a.Sql;
        return true;
    }
    case K::IsNull:
    case K::IsNotNull: {
        TPiece a;
        if (!Value(*n.Args[0], a)) return false;
        out += "(" + a.Sql + (n.Kind == K::IsNull ? " IS NULL)" : " IS NOT NULL)");
        return true;
    }
    case K::Equal:
    case K::NotEqual:
    case K::Less:
    case K::LessEqual:
    case K::Greater:
    case K::GreaterEqual: {
        TPiece a, b;
        if (!Operands(*n.Args[0], *n.Args[1], a, b)) return false;
        // Any comparison with a null is false, also for <>.
        if (a.Type == TPgType::Null || b.Type == TPgType::Null) {
            out += "FALSE";
            return true;
        }
        if (n.Partial && a.Type != TPgType::Text) return false;
        const char* op = n.Kind == K::Equal       ? " = "
                         : n.Kind == K::NotEqual  ? " <> "
                         : n.Kind == K::Less      ? " < "
                         : n.Kind == K::LessEqual ? " <= "
                         : n.Kind == K::Greater   ? " > "
                                                  : " >= ";
        if (a.Type == TPgType::Text) {
            if (n.CaseInsensitive) {
                a.Sql = Fold(a.Sql);
                b.Sql = Fold(b.Sql);
            }
            if (n.Partial) {
                const TFilterNode& p = *n.Args[1];
                if (p.Kind != K::Constant || p.Value.Kind != TFilterValueKind::String) return false;
                const auto len = FilterTextLength(p.Value.AsString);
                if (len > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) return false;
                a.Sql = "left(" + a.Sql + ", " +
                        Param(TFilterValue::Integer(static_cast<std::int64_t>(len)), "integer") + ")";
            }
            // Order by bytes, as the evaluator does, whatever the column's collation. Equality with a
            // literal is byte equality under every collation not explicitly made otherwise, and stays
            // open to the column's index; two columns may differ in collation, so they compare by bytes.
            const bool literal = n.Args[0]->Kind == K::Constant || n.Args[1]->Kind == K::Constant;
            if ((n.Kind != K::Equal && n.Kind != K::NotEqual) || !literal)
                a.Sql = "(" + a.Sql + ") COLLATE \"C\"";
        }
        out += Wrap(a.Sql + op + b.Sql, exact);
        return true;
    }
    case K::Like: {
        const TFilterNode& p = *n.Args[1];
        if (p.Kind != K::Constant) return false;
        if (p.Value.IsNull()) {
            out += "FALSE";
            return true;
        }
        if (p.Value.Kind != TFilterValueKind::String || !FilterTextIsClean(p.Value.AsString)) return false;
        TPiece a;
        if (!Value(*n.Args[0], a) || a.Type != TPgType::Text) return false;
        std::string text = n.CaseInsensitive ? Fold(a.Sql) : a.Sql;
        std::string pattern = n.CaseInsensitive ? FilterMapCase(p.Value.AsString, false) : p.Value.AsString;
        // No escape character: % and _ are the only special characters, as for the evaluator.
        std::string cond = "(" + text + ") COLLATE \"C\" LIKE " +
                           Param(TFilterValue::String(pattern), "text") + " ESCAPE ''";
        if (n.Negated) cond = "NOT (" + cond + ")";
        out += Wrap(cond, exact);
        return true;
    }
    case K::In: {
        TPiece a;
        const TFilterNode& x = *n.Args[0];
        if (x.Kind == K::Constant) {
            if (!x.Value.IsNull()) return false;
            out += "FALSE";
            return true;
        }
        if (!Value(x, a) || a.Type == TPgType::None || a.Type == TPgType::Bool) return false;
        const bool fold = n.CaseInsensitive && a.Type == TPgType::Text;
        std::string list;
        bool columns = false;
        for (size_t k = 1; k < n.Args.size(); ++k) {
            const TFilterNode& e = *n.Args[k];
            TPiece v;
            if (e.Kind == K::Constant) {
                if (!Constant(e.Value, a.Type, v)) return false;
            } else if (!Value(e, v) || (v.Type != a.Type && !(IsDateLike(a.Type) && IsDateLike(v.Type)))) {
                return false;
            } else {
                columns = true;
            }
            if (k > 1) list += ", ";
            list += fold && v.Type != TPgType::Null ? Fold(v.Sql) : v.Sql;
        }
        // NOT IN over a list holding a null is unknown on the server too, hence false.
        std::string lhs = fold ? Fold(a.Sql) : a.Sql;
        if (columns && a.Type == TPgType::Text) lhs = "(" + lhs + ") COLLATE \"C\"";
        const std::string cond = lhs + (n.Negated ? " NOT IN (" : " IN (") + list + ")";
        out += Wrap(cond, exact);
        return true;
    }
    default: return false;
    }
}

} // namespace

std::optional<std::string> PgFilterSql(const TFilterExpr& expr, const TFilterColumns& columns,
                                       std::vector<TFilterValue>& params) {
    // Deep or large trees stay with the evaluator: the server's parser recurses.
    if (!FilterTreeFits(expr, 64, 2000)) return std::nullopt;
    std::vector<TFilterValue> made, ordered;
    std::string sql;
    TPgFilterWriter writer(columns, made);
    if (!writer.Pred(expr.Root(), false, sql)) return std::nullopt;
    // Pieces written and then dropped (a comparison with NULL is just FALSE) leave parameters unused.
    if (!PutParamsInTextOrder(sql, made, ordered)) return std::nullopt;
    for (auto& p : ordered) params.push_back(std::move(p));
    return sql;
}

} // namespace qel::engine
