/*
 * CopyDatabase copies each table of the source connection into the target one table at a time. It
 * builds a CREATE TABLE in the target's dialect from the source column descriptions. Inside one
 * Atomically call per table it drops any existing target table, creates the new one, streams every
 * row through a bound INSERT and recreates the secondary indexes. Values are rebound by the kind
 * the source reports per cell, except that text-kind cells of declared binary types go as blobs.
 * For a PostgreSQL target with a single auto-increment key, the serial sequence is then moved past
 * the copied rows.
 */
#include "platform/engine/database_copy.h"

#include <algorithm>

#include "platform/core/strutils.h"

namespace qel::engine {

namespace {

// Declared field types whose values must be bound as blobs even when the source reports them as
// text.
bool IsBinary(TFieldType t) {
    return t == ftBlob || t == ftGraphic || t == ftBytes || t == ftVarBytes || t == ftTypedBinary ||
           t == ftParadoxOle || t == ftDBaseOle || t == ftOraBlob;
}

} // namespace

std::vector<std::pair<std::string, int64_t>> CopyDatabase(TSqlConnection& from, TSqlConnection& to,
                                                          bool replace) {
    std::vector<std::pair<std::string, int64_t>> out;
    // Read once before the loop, so tables created during this copy are not in the list.
    const std::vector<std::string> existing = to.TableNames(false);
    for (const std::string& table : from.TableNames(false)) {
        const std::vector<TColumnDesc> cols = from.Columns(table);
        // A table without columns is skipped and does not appear in the result.
        if (cols.empty()) continue;
        const std::vector<TIndexDesc> indexes = from.Indexes(table, cols);
        const std::string target = to.CreatedName(table);
        const bool exists = std::any_of(existing.begin(), existing.end(),
                                        [&](const std::string& t) { return SameText(t, target); });
        // The check ignores case; the throw leaves any tables copied earlier in place.
        if (exists && !replace) EngineError("Table already exists: " + target, ecSql);

        std::vector<const TColumnDesc*> pk;
        for (auto& c : cols)
            if (c.Pk) pk.push_back(&c);
        // Key columns are ordered by their Pk value, so a composite key keeps its declared column
        // order: Pk values 2 and 1 give the key (second, first).
        std::sort(pk.begin(), pk.end(),
                  [](const TColumnDesc* a, const TColumnDesc* b) { return a->Pk < b->Pk; });
        std::string create = "CREATE TABLE " + QuoteIdent(target) + " (";
        std::string names, marks, select;
        std::vector<TFieldType> types;
        bool autoIncKey = false;
        for (size_t i = 0; i < cols.size(); ++i) {
            const TColumnDesc& c = cols[i];
            int size = 0;
            // types runs parallel to cols; the row loop uses it to pick blob binding for text-kind
            // cells.
            types.push_back(FieldTypeOfDecl(c.Decl, size, c.AutoInc));
            const std::string q = QuoteIdent(to.CreatedName(c.Name));
            if (i) create += ", ", names += ", ", marks += ", ", select += ", ";
            // Only an auto-increment column that is the whole key gets the driver's AutoIncDecl,
            // and the separate PRIMARY KEY clause is then left out; in a composite key it keeps
            // its ordinary type.
            if (c.AutoInc && pk.size() == 1) {
                create += q + " " + to.AutoIncDecl();
                autoIncKey = true;
            } else {
                // A column with no declared type is created as BLOB.
                create += q + " " + to.TypeDecl(c.Decl.empty() ? "BLOB" : c.Decl);
                if (c.NotNull) create += " NOT NULL";
            }
            names += q;
            marks += "?";
            // select uses source names and names uses target names, in the same column order, so
            // read column i feeds parameter i + 1.
            select += QuoteIdent(c.Name);
        }
        if (!pk.empty() && !autoIncKey) {
            create += ", PRIMARY KEY (";
            for (size_t i = 0; i < pk.size(); ++i)
                create += (i ? ", " : "") + QuoteIdent(to.CreatedName(pk[i]->Name));
            create += ")";
        }
        create += ")";

        int64_t rows = 0;
        to.Atomically([&] {
            if (exists) to.Exec("DROP TABLE " + QuoteIdent(target));
            TSqlStatement(to, create).Execute();
            TSqlStatement read(from, "SELECT " + select + " FROM " + QuoteIdent(table));
            TSqlStatement write(to, "INSERT INTO " + QuoteIdent(target) + " (" + names + ") VALUES (" +
                                        marks + ")");
            while (read.Step()) {
                write.Reset();
                for (size_t i = 0; i < cols.size(); ++i) {
                    const int c = static_cast<int>(i);
                    // Binding follows the kind of each cell, not the declared type; parameters are
                    // 1-based while result columns are 0-based.
                    switch (read.ColumnType(c)) {
                    case ckNull: write.BindNull(c + 1); break;
                    case ckInteger: write.BindInt(c + 1, read.ColumnInt(c)); break;
                    case ckFloat: write.BindFloat(c + 1, read.ColumnFloat(c)); break;
                    case ckBlob: write.BindBlob(c + 1, read.ColumnBlob(c)); break;
                    default:
                        if (IsBinary(types[i]))
                            write.BindBlob(c + 1, read.ColumnText(c));
                        else
                            write.BindText(c + 1, read.ColumnText(c));
                        break;
                    }
                }
                write.Execute();
                ++rows;
            }
            for (const TIndexDesc& ix : indexes) {
                // Primary indexes come with the table; expression, column-less and unnamed indexes
                // are not recreated.
                if (ix.Primary || ix.Expression || ix.Cols.empty() || ix.Name.empty()) continue;
                std::string sql = std::string("CREATE ") + (ix.Unique ? "UNIQUE " : "") + "INDEX " +
                                  QuoteIdent(to.CreatedName(ix.Name)) + " ON " + QuoteIdent(target) + " (";
                for (size_t k = 0; k < ix.Cols.size(); ++k) {
                    sql += (k ? ", " : "") + to.IndexColumn(QuoteIdent(to.CreatedName(ix.Cols[k].Name)),
                                                            ix.Cols[k].CaseInsensitive);
                    if (ix.Cols[k].Desc) sql += " DESC";
                    sql += to.NullsOrder(ix.Cols[k].Desc);
                }
                TSqlStatement(to, sql + ")").Execute();
            }
        });
        // A serial key counts on from the copied rows.
        if (autoIncKey && std::string(to.DriverName()) == "POSTGRESQL") {
            const std::string key = to.CreatedName(pk[0]->Name);
            // With is_called false the next serial value is exactly max + 1: a maximum key of 42
            // gives 43, and an empty table gives 1.
            TSqlStatement fix(to, "SELECT setval(pg_get_serial_sequence(?, ?), coalesce(max(" +
                                      QuoteIdent(key) + "), 0) + 1, false) FROM " + QuoteIdent(target));
            fix.BindText(1, QuoteIdent(target));
            fix.BindText(2, key);
            fix.Execute();
        }
        // rows counts the INSERTs executed for this table.
        out.emplace_back(target, rows);
    }
    return out;
}

} // namespace qel::engine
