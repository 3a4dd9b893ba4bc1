#pragma once
// A form with a navigation panel holding all eighteen navigation buttons, over a temporary engine
// database with a people table (see the engine tests' fixture), on the headless desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navigation/nav_buttons.h"
#include "navigation/nav_edit_buttons.h"
#include "navigation/nav_panel.h"
#include "tests/platform/controls/harness.h"
#include "tests/platform/engine/engine_fixture.h"

namespace qel::test {

class NavButtonsTest : public EngineTest, public ControlsTestScope {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Form = NewForm();
        Form->SetBounds(50, 50, 600, 200);
        Panel = new TqelNavPanel(Form);
        Panel->SetParent(Form);
        Panel->SetHeight(30);
        Source = new TDataSource(Form);
        Panel->SetDataSource(Source);
        First = Add<TqelnpFirst>();
        Prev = Add<TqelnpPrev>();
        Next = Add<TqelnpNext>();
        Last = Add<TqelnpLast>();
        JumpFwd = Add<TqelnpJumpFwd>();
        JumpBack = Add<TqelnpJumpBack>();
        Delete = Add<TqelnpDelete>();
        Insert = Add<TqelnpInsert>();
        Append = Add<TqelnpAppend>();
        Duplicate = Add<TqelnpDuplicateRec>();
        Edit = Add<TqelnpEdit>();
        Cancel = Add<TqelnpCancel>();
        Post = Add<TqelnpPost>();
        Refresh = Add<TqelnpRefresh>();
        Empty = Add<TqelnpEmptyTable>();
        Start = Add<TqelnpSQLStartTrans>();
        Commit = Add<TqelnpSQLCommit>();
        Rollback = Add<TqelnpSQLRollback>();
        BeforeShow();
        Form->Show();
        ProcessMessages();
    }
    void TearDown() override {
        // The form (with the datasets it owns) goes before the database.
        Untrack(Form);
        delete Form;
        Form = nullptr;
        EngineTest::TearDown();
    }

    // Runs when the form is built, before it is shown.
    virtual void BeforeShow() {}

    template <typename T>
    T* Add() {
        auto* b = new T(Form);
        b->SetLeft(static_cast<int>(Buttons.size()) * 26);
        b->SetParent(Panel);
        Buttons.push_back(b);
        return b;
    }

    // A table of the fixture's database owned by the form.
    TTable* NewTable(const std::string& name = "people") {
        auto* t = new TTable(Form);
        t->SetDatabaseName(DbName);
        t->SetTableName(name);
        return t;
    }

    // "1" or "0" per button, in the order the buttons were added.
    std::string EnabledStates() const {
        std::string s;
        for (TqelCustomnpBtn* b : Buttons) s += b->GetEnabled() ? '1' : '0';
        return s;
    }

    TForm* Form = nullptr;
    TqelNavPanel* Panel = nullptr;
    TDataSource* Source = nullptr;
    std::vector<TqelCustomnpBtn*> Buttons;
    TqelnpFirst* First = nullptr;
    TqelnpPrev* Prev = nullptr;
    TqelnpNext* Next = nullptr;
    TqelnpLast* Last = nullptr;
    TqelnpJumpFwd* JumpFwd = nullptr;
    TqelnpJumpBack* JumpBack = nullptr;
    TqelnpDelete* Delete = nullptr;
    TqelnpInsert* Insert = nullptr;
    TqelnpAppend* Append = nullptr;
    TqelnpDuplicateRec* Duplicate = nullptr;
    TqelnpEdit* Edit = nullptr;
    TqelnpCancel* Cancel = nullptr;
    TqelnpPost* Post = nullptr;
    TqelnpRefresh* Refresh = nullptr;
    TqelnpEmptyTable* Empty = nullptr;
    TqelnpSQLStartTrans* Start = nullptr;
    TqelnpSQLCommit* Commit = nullptr;
    TqelnpSQLRollback* Rollback = nullptr;
};

} // namespace qel::test
