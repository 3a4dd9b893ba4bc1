// The customer table of the demonstration database in a data grid, with a data-aware edit of the
// company name under it, and the species table beside it with its fish picture and notes.
//   dbcontrols_example [--backend headless|sdl] [--snapshot FILE] [--database FILE]
// With --snapshot the program shows the form once, writes a PNG of the screen and exits.
#include <cstdio>
#include <string>

#include "platform/dbcontrols/dbctrls.h"
#include "platform/dbcontrols/dbgrids.h"
#include "platform/engine/database.h"
#include "platform/engine/table.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

// The control is owned and parented by the form, so deleting the form frees it.
template <typename T>
T* Place(TForm* form, int x, int y, int w, int h) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(x, y, w, h);
    return c;
}

// A 200x14 label. The focus control lets its accelerator, such as "&Customers", move focus to the
// control it captions.
TLabel* Caption(TForm* form, int x, int y, const std::string& text, TWinControl* focus = nullptr) {
    auto* l = Place<TLabel>(form, x, y, 200, 14);
    l->SetCaption(text);
    l->SetFocusControl(focus);
    return l;
}

// Db is declared first, so it is built before the tables and destroyed after them. No member has
// an owner, so their lifetime is the struct's.
struct Tables {
    TDatabase Db{nullptr};
    TTable Customers{nullptr};
    TTable Fish{nullptr};
};

// The data sources point at the tables in t, so t must outlive the form. The tables are opened
// before this is called.
TForm* BuildForm(Tables& t) {
    auto* form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    form->SetCaption("Customers and fish");
    form->SetBounds(20, 20, 980, 600);

    auto* customers = new TDataSource(form);
    customers->SetDataSet(&t.Customers);
    auto* fish = new TDataSource(form);
    fish->SetDataSet(&t.Fish);

    // No columns are added to this grid, unlike the fish grid below.
    auto* grid = Place<TDBGrid>(form, 8, 24, 600, 420);
    grid->SetDataSource(customers);
    Caption(form, 8, 6, "&Customers", grid);

    auto* company = Place<TDBEdit>(form, 8, 472, 300, 21);
    company->SetDataSource(customers);
    company->SetDataField("Company");
    Caption(form, 8, 454, "Co&mpany", company);
    auto* phone = Place<TDBEdit>(form, 320, 472, 140, 21);
    phone->SetDataSource(customers);
    phone->SetDataField("Phone");
    Caption(form, 320, 454, "&Phone", phone);

    auto* name = Place<TDBText>(form, 620, 6, 330, 16);
    name->SetDataSource(fish);
    name->SetDataField("Common_Name");
    auto* picture = Place<TDBImage>(form, 620, 24, 324, 204);
    picture->SetDataSource(fish);
    picture->SetDataField("Graphic");
    auto* notes = Place<TDBMemo>(form, 620, 236, 324, 120);
    notes->SetDataSource(fish);
    notes->SetDataField("Notes");
    notes->SetScrollBars(ssVertical);
    auto* fishGrid = Place<TDBGrid>(form, 620, 364, 324, 130);
    fishGrid->SetDataSource(fish);
    // Adds row selection while keeping the grid's other options.
    fishGrid->SetOptions(fishGrid->GetOptions() + dgRowSelect);
    // Once columns are added explicitly, the fish grid shows only these two fields.
    TColumn* c = fishGrid->GetColumns()->Add();
    c->SetFieldName("Common_Name");
    c->GetTitle()->SetCaption("Species");
    c->SetWidth(180);
    c = fishGrid->GetColumns()->Add();
    c->SetFieldName("Length (cm)");
    c->GetTitle()->SetCaption("Length");

    // Focus is set after Show, once the form is on the screen.
    form->Show();
    grid->SetFocus();
    return form;
}

} // namespace

int main(int argc, char** argv) {
    std::string snapshot, database;
    // Each option takes the argument after it, and a trailing option with no value is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
        if (std::string(argv[i]) == "--database") database = argv[i + 1];
    }
    std::string backend = ChooseBackendName(argc, argv);
    if (!snapshot.empty() && backend == "sdl" && std::string(argc > 1 ? argv[1] : "") != "--backend")
        backend = "headless";
    if (!StartBackend(backend, 1024, 640)) {
        std::fprintf(stderr, "dbcontrols_example: cannot start the %s backend\n", backend.c_str());
        if (backend == "headless" || !StartBackend("headless", 1024, 640)) return 1;
    }
    Application->Initialize();
    Tables t;
    TForm* form = nullptr;
    try {
        t.Db.SetDatabaseName("EXAMPLEDB");
        // Without --database, the alias DBDEMOS picks the data. With it, a PATH parameter names
        // the file. Either way the tables reach it through the name EXAMPLEDB.
        if (database.empty())
            t.Db.SetAliasName("DBDEMOS");
        else
            t.Db.GetParams()->Add("PATH=" + database);
        t.Db.Open();
        // The tables name the database set up above, so Db must be named and opened before they
        // open.
        for (TTable* table : {&t.Customers, &t.Fish}) table->SetDatabaseName("EXAMPLEDB");
        t.Customers.SetTableName("customer");
        t.Fish.SetTableName("BIOLIFE");
        t.Customers.Open();
        t.Fish.Open();
        form = BuildForm(t);
    } catch (const std::exception& e) {
        // A failure in opening or building shuts the backend down and exits with 1.
        std::fprintf(stderr, "dbcontrols_example: %s\n", e.what());
        SetBackend(nullptr);
        return 1;
    }
    if (!snapshot.empty()) {
        // Moves from the first record, to the fourth customer and the third species, so the
        // picture shows the current records away from the top.
        t.Customers.MoveBy(3);
        t.Fish.MoveBy(2);
        Application->ProcessMessages();
        // Forces the form to paint now, then lets the messages that painting posts run before the
        // screen is flushed and saved.
        UpdateWindow(form->Handle());
        Application->ProcessMessages();
        GdiFlush();
        int rc = 0;
        try {
            SaveScreenPng(snapshot);
            std::printf("%s\n", snapshot.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "dbcontrols_example: %s\n", e.what());
            rc = 1;
        }
        // The form and its data sources are deleted while the tables in t are still alive; t goes
        // only when main returns.
        delete form;
        SetBackend(nullptr);
        return rc;
    }
    Application->AddCreatedForm(form);
    Application->Run();
    delete form;
    SetBackend(nullptr);
    return 0;
}
