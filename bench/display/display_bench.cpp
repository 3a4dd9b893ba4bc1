// The data display controls on generated data, each beside the same work done the plain way:
// - the hint manager's show-hint handler on a 100,000-row hint table, beside the adapter's FindKey of
//   the same keys on a second cursor over that table;
// - the data tree's LoadLevel of 10,000 records, beside a platform tree filled from the same table by
//   hand (each node with its text and a copy of its record's bookmark);
// - the data rich edit moving between two records of 50 KB of rich text each, beside a rich edit of the
//   same class family loading the same two texts from memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adapters/dataset_adapter.h"
#include "bench/common/headless_desktop.h"
#include "display/db_rich_edit.h"
#include "display/db_tree.h"
#include "display/hint_help.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/streams.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"

namespace qel {
namespace {

// 1,000 form classes times kControls rows each.
constexpr int kHintRows = 100000;
constexpr int kControls = 100; // hinted controls of the form, all with a row
constexpr int kTreeRows = 10000;
// The lower bound for each rich text; RichText stops at the first paragraph that reaches it.
constexpr size_t kRichBytes = 50 * 1024;

// A rich text of at least 50 KB: paragraphs with bold, italic and coloured runs in two fonts.
std::string RichText(int variant) {
    // The header declares the two fonts and the two colours that the paragraphs switch between
    // with \f1, \cf1 and \cf2.
    std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
                    "{\\colortbl;\\red200\\green0\\blue0;\\red0\\green0\\blue160;}\n";
    // Each paragraph is under 200 bytes, so a text holds over 250 paragraphs and ends a little
    // past kRichBytes; variant changes only the digits.
    for (int p = 0; s.size() < kRichBytes; ++p) {
        s += "\\pard\\f0\\fs20 Paragraph " + std::to_string(p) + " of text " + std::to_string(variant) +
             ": a \\b bold\\b0  word, an \\i italic\\i0  one, \\cf1 red\\cf0  and \\cf2 blue\\cf0  runs, and "
             "\\f1 fixed pitch\\f0  text between plain words that fill the line.\\par\n";
    }
    // Closes the group opened by {\rtf1.
    return s + "}";
}

// The generated tables, created once in the temporary folder and reused: Hint (as the program's),
// nodes (Id, Name) and riched (two 50 KB rich texts).
std::string DbFile() {
    // The file is built once per process; an existing one is reused as it stands.
    static const std::string file = [] {
        std::string f = (std::filesystem::temp_directory_path() / "qel_bench_display_v1.db").string();
        if (std::filesystem::exists(f)) return f;
        std::string tmp = f + ".tmp";
        std::filesystem::remove(tmp);
        sqlite3* db = nullptr;
        sqlite3_open(tmp.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                     "CREATE TABLE Hint (FORMCLASS VARCHAR(40) NOT NULL, CONTROLNAME VARCHAR(40) NOT NULL, "
                     "SHORTHINT VARCHAR(100), LONGHINT VARCHAR(255), PRIMARY KEY (FORMCLASS, CONTROLNAME));"
                     "CREATE TABLE nodes (Id INTEGER NOT NULL PRIMARY KEY, Name VARCHAR(30));"
                     "CREATE TABLE riched (RICHTEXT FMTMEMO); BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Hint VALUES (?, ?, ?, ?)", -1, &st, nullptr);
        // 1,000 form classes of 100 controls each; the benchmark's form ("TForm") sorts among them.
        for (int i = 0; i < kHintRows; ++i) {
            // For example, i = 50012 gives form 500 ("TForm") and control 12 ("ctl112").
            const int form = i / kControls, control = i % kControls;
            // Form 0 is "TC1000" and form 999 is "TX1999"; "TC" < "TForm" < "TX" in byte order, so
            // the TForm rows sit in the middle of the primary key.
            std::string cls =
                form == 500 ? "TForm" : (form < 500 ? "TC" : "TX") + std::to_string(1000 + form);
            // The names run from ctl100 to ctl199 and match the button names set in THintScene.
            std::string name = "ctl" + std::to_string(100 + control);
            std::string shortHint = "Short " + std::to_string(i);
            // The benchmark checks that a shown hint starts with "The long hint".
            std::string longHint = "The long hint of control " + std::to_string(i) + " of its form";
            sqlite3_bind_text(st, 1, cls.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, shortHint.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, longHint.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT INTO nodes VALUES (?, ?)", -1, &st, nullptr);
        for (int i = 1; i <= kTreeRows; ++i) {
            // For example, i = 13 gives "Node 2944" (102947 % 100003), so the names are not in Id
            // order.
            std::string name = "Node " + std::to_string(i * 7919 % 100003);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "INSERT INTO riched VALUES (?)", -1, &st, nullptr);
        for (int v = 0; v < 2; ++v) {
            std::string text = RichText(v);
            sqlite3_bind_text(st, 1, text.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::filesystem::rename(tmp, f);
        return f;
    }();
    return file;
}

// Opens one engine connection under the given name to the shared file. Table returns an unopened
// table bound to that connection by name. Scenes declare their TBenchDb before their tables, so
// each table is destroyed before its connection.
struct TBenchDb {
    std::unique_ptr<TDatabase> Db;
    explicit TBenchDb(const std::string& name) {
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetDatabaseName(name);
        Db->GetParams()->Add("PATH=" + DbFile());
        Db->Open();
    }
    std::unique_ptr<TTable> Table(const std::string& table) const {
        auto t = std::make_unique<TTable>(nullptr);
        t->SetDatabaseName(Db->GetDatabaseName());
        t->SetTableName(table);
        return t;
    }
};

// ---- hints ---------------------------------------------------------------------------------------------

struct THintScene {
    // Each cursor on a connection of its own, so neither disturbs the other's statements.
    TBenchDb Data{"BENCHHINT"}, PlainData{"BENCHHINTPLAIN"};
    // This member is initialised after Data and PlainData because it is declared after them.
    std::unique_ptr<TTable> Table = Data.Table("Hint");
    std::unique_ptr<TTable> Plain = PlainData.Table("Hint");
    TForm* Form = nullptr;
    TqelDBHintManager* Hints = nullptr;
    std::vector<TControl*> Controls;
    std::unique_ptr<TqelDatasetAdapter> Adapter;

    THintScene() {
        Form = bench::NewForm(0, 0, 600, 400);
        for (int i = 0; i < kControls; ++i) {
            auto* b = new TButton(Form);
            b->SetName("ctl" + std::to_string(100 + i));
            b->SetParent(Form);
            // Ten buttons per row; for example, i = 37 lands at left 410 (4 + 7 * 58) and top 94
            // (4 + 3 * 30).
            b->SetBounds(4 + (i % 10) * 58, 4 + (i / 10) * 30, 56, 26);
            Controls.push_back(b);
        }
        Hints = new TqelDBHintManager(Form);
        Hints->SetHintTable(Table.get());
        Hints->SetShowHint(qshLong); // opens the table
        // Opened read-only as the manager opens its own table.
        Adapter = GetDSAdapterFactory().CreateAdapter(Plain.get());
        // Set before Plain is opened, so the cursor opens read-only.
        Adapter->SetReadOnly(true);
        Plain->Open();
        Form->Show();
        bench::Settle(Form);
    }
    ~THintScene() { delete Form; }
};

THintScene& HintScene() {
    // Both hint benchmarks share this one scene; the pointer is never deleted.
    static THintScene* s = new THintScene; // lives for the run: the desktop outlives the benchmarks
    return *s;
}

void BM_ShowHintHandler(benchmark::State& state) {
    THintScene& s = HintScene();
    size_t i = 0, found = 0;
    for (auto _ : state) {
        THintInfo info{};
        // Iteration i asks for control i % 100, so every control's hint row is looked up in turn.
        info.HintControl = s.Controls[i++ % s.Controls.size()];
        std::string hint;
        bool canShow = true;
        s.Hints->AppShowHint(hint, canShow, info);
        // Counts the iterations whose hint is the long text inserted for the Hint rows.
        found += hint.starts_with("The long hint");
        benchmark::DoNotOptimize(hint);
    }
    // Every iteration must have produced a long hint; otherwise the result is marked as an error.
    if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a hint was not found");
}
BENCHMARK(BM_ShowHintHandler)->Unit(benchmark::kMicrosecond);

void BM_Baseline_AdapterFindKey(benchmark::State& state) {
    THintScene& s = HintScene();
    size_t i = 0, found = 0;
    std::vector<Variant> keys;
    // The keys are built before timing starts and follow the primary key (FORMCLASS, CONTROLNAME),
    // so each timed call is the lookup alone.
    for (TControl* c : s.Controls) keys.push_back(VarArrayOf({Variant("TForm"), Variant(c->GetName())}));
    // The bool result adds 1 for each key found.
    for (auto _ : state) found += s.Adapter->FindKey(keys[i++ % keys.size()]);
    if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a key was not found");
}
BENCHMARK(BM_Baseline_AdapterFindKey)->Unit(benchmark::kMicrosecond);

// ---- tree ----------------------------------------------------------------------------------------------

struct TTreeScene {
    TBenchDb Data{"BENCHTREE"};
    std::unique_ptr<TTable> Table = Data.Table("nodes");
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
    TqelDBTreeView* Tree = nullptr;
    TTreeView* Plain = nullptr;

    TTreeScene() {
        // The table is opened before the data source is bound to it.
        Table->Open();
        Form = bench::NewForm(0, 0, 600, 400);
        Source = new TDataSource(Form);
        Source->SetDataSet(Table.get());
        Tree = new TqelDBTreeView(Form);
        Tree->SetParent(Form);
        Tree->SetBounds(0, 0, 290, 400);
        // A single level that shows the Name field of every record as a top-level node.
        TqelDBTreeLevel* level = Tree->GetDataSources()->Add();
        level->SetDataSource(Source);
        level->SetDataField("Name");
        Plain = new TTreeView(Form);
        Plain->SetParent(Form);
        Plain->SetBounds(300, 0, 290, 400);
        // The hand-filled tree frees its bookmarks as the data tree does.
        Plain->SetOnDeletion([](TObject*, TTreeNode* n) { delete static_cast<TBookmarkStr*>(n->GetData()); });
        Form->Show();
        bench::Settle(Form);
    }
};

TTreeScene& TreeScene() {
    // Both tree benchmarks share this scene, so the two trees hang from the same open table.
    static TTreeScene* s = new TTreeScene;
    return *s;
}

void BM_TreeLoadLevel10000(benchmark::State& state) {
    TTreeScene& s = TreeScene();
    for (auto _ : state) {
        // Clearing the previous nodes is kept out of the timing, so only LoadLevel is measured.
        state.PauseTiming();
        s.Tree->GetItems()->Clear();
        state.ResumeTiming();
        s.Tree->LoadLevel(0, nullptr);
    }
    // Only the tree left by the last iteration is checked; it must hold one node per row.
    if (s.Tree->GetItems()->Count() != kTreeRows) state.SkipWithError("wrong node count");
}
BENCHMARK(BM_TreeLoadLevel10000)->Unit(benchmark::kMillisecond);

void BM_Baseline_PlainTreeFromTable10000(benchmark::State& state) {
    TTreeScene& s = TreeScene();
    // The same table the data tree reads through Source.
    TTable* t = s.Table.get();
    for (auto _ : state) {
        state.PauseTiming();
        s.Plain->GetItems()->Clear();
        state.ResumeTiming();
        TTreeNodes* nodes = s.Plain->GetItems();
        nodes->BeginUpdate();
        t->DisableControls();
        TField* name = t->FieldByName("Name");
        for (t->First(); !t->Eof(); t->Next())
            nodes->AddObject(nullptr, name->AsString(), new TBookmarkStr(t->GetBookmarkStr()));
        t->EnableControls();
        nodes->EndUpdate();
    }
    // The plain tree must hold one node per row, the same count the data tree is checked for.
    if (s.Plain->GetItems()->Count() != kTreeRows) state.SkipWithError("wrong node count");
}
BENCHMARK(BM_Baseline_PlainTreeFromTable10000)->Unit(benchmark::kMillisecond);

// ---- rich edit -----------------------------------------------------------------------------------------

struct TRichScene {
    TBenchDb Data{"BENCHRICH"};
    std::unique_ptr<TTable> Table = Data.Table("riched");
    TForm* Form = nullptr;
    TDataSource* Source = nullptr;
    TqelDBRichEdit* Edit = nullptr;
    TqelRichEdit* Plain = nullptr;
    // The same two texts as the riched rows, kept in memory for the baseline.
    std::string Texts[2];

    TRichScene() {
        Table->Open();
        Form = bench::NewForm(0, 0, 600, 400);
        Source = new TDataSource(Form);
        Source->SetDataSet(Table.get());
        Edit = new TqelDBRichEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(0, 0, 290, 400);
        Edit->SetDataSource(Source);
        Edit->SetDataField("RICHTEXT");
        Plain = new TqelRichEdit(Form);
        Plain->SetParent(Form);
        Plain->SetBounds(300, 0, 290, 400);
        // RichText is deterministic, so these strings equal the stored ones byte for byte.
        Texts[0] = RichText(0);
        Texts[1] = RichText(1);
        Form->Show();
        bench::Settle(Form);
    }
};

TRichScene& RichScene() {
    static TRichScene* s = new TRichScene;
    return *s;
}

void BM_RichEditMoveTo50KB(benchmark::State& state) {
    TRichScene& s = RichScene();
    TTable* t = s.Table.get();
    bool ok = true, forward = true;
    // The table has two rows; starting on the first, the loop alternates Next and Prior, so each
    // iteration lands on the other record and the edit loads a different text.
    t->First();
    for (auto _ : state) {
        if (forward)
            t->Next();
        else
            t->Prior();
        forward = !forward;
        // ok stays false once any step fails to load its text.
        ok = ok && s.Edit->TextLoaded();
    }
    // 100 lines is well below the paragraph count of either text, so a smaller count means the
    // text was not loaded.
    if (!ok || s.Edit->GetLines()->Count() < 100) state.SkipWithError("the text was not loaded");
}
BENCHMARK(BM_RichEditMoveTo50KB)->Unit(benchmark::kMillisecond);

void BM_Baseline_RichEditLoad50KB(benchmark::State& state) {
    TRichScene& s = RichScene();
    size_t i = 0;
    for (auto _ : state) {
        // Alternates between the two texts, as the data-bound benchmark alternates between its two
        // records.
        TStringStream stream(s.Texts[i++ % 2]);
        // Each load replaces the edit's contents with the whole text.
        s.Plain->GetLines()->LoadFromStream(stream);
    }
    if (s.Plain->GetLines()->Count() < 100) state.SkipWithError("the text was not loaded");
}
BENCHMARK(BM_Baseline_RichEditLoad50KB)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qel

// Supplies main, which runs every benchmark registered in this file.
BENCHMARK_MAIN();
