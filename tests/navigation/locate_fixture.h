/*
 * Builds a shown form whose navigation panel is bound through a data source to an unopened people
 * table, so each test can open it and add the controls it checks. SetUp creates everything with
 * the form as owner, and TearDown deletes the form before the engine teardown. Add lays controls
 * out left to right on the panel.
 */
#pragma once
// A form with a navigation panel over the engine tests' people table, for the locate, filter and
// status controls (which are added by each test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navigation/locate_controls.h"
#include "navigation/nav_panel.h"
#include "navigation/status_controls.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/engine/engine_fixture.h"

namespace qel::test {

class LocateTest : public EngineTest, public ControlsTestScope {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Form = NewForm();
        Form->SetBounds(50, 50, 700, 200);
        Panel = new TqelNavPanel(Form);
        Panel->SetParent(Form);
        Panel->SetHeight(30);
        Source = new TDataSource(Form);
        Panel->SetDataSource(Source);
        Table = NewTable();
        Source->SetDataSet(Table);
        Form->Show();
        ProcessMessages();
    }
    void TearDown() override {
        Untrack(Form);
        delete Form;
        Form = nullptr;
        EngineTest::TearDown();
    }

    template <typename T>
    T* Add(int left = -1) {
        auto* c = new T(Form);
        // A negative left uses NextLeft, so with NextLeft 0 a 40-wide control sits at 0 and the
        // next at 41. An explicit left also moves NextLeft past that control.
        c->SetLeft(left >= 0 ? left : NextLeft);
        NextLeft = c->GetLeft() + c->GetWidth() + 1;
        c->SetParent(Panel);
        return c;
    }

    // The table is left closed, so callers open it.
    TTable* NewTable(const std::string& name = "people") {
        auto* t = new TTable(Form);
        t->SetDatabaseName(DbName);
        t->SetTableName(name);
        return t;
    }

    // The values of one field over the visible records, joined with ",".
    static std::string Values(TDataSet* ds, const std::string& field) {
        std::string out;
        // The cursor is restored only if the saved bookmark is non-empty and still valid,
        // otherwise it stays at Eof. An empty dataset gives "".
        TBookmark here = ds->GetBookmark();
        ds->First();
        while (!ds->Eof()) {
            if (!out.empty()) out += ',';
            out += ds->FieldByName(field)->AsString();
            ds->Next();
        }
        if (!here.empty() && ds->BookmarkValid(here)) ds->GotoBookmark(here);
        return out;
    }

    TForm* Form = nullptr;
    TqelNavPanel* Panel = nullptr;
    TDataSource* Source = nullptr;
    TTable* Table = nullptr;
    int NextLeft = 0;
};

} // namespace qel::test
