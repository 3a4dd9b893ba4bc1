/*
 * Checks that a navigation container, either a TqelNavPanel or a TqelNavToolbar, relays its data
 * link's notifications to its direct children as NPM_* messages. Each child logs every message in
 * the NPM_ACTIVECHANGED to NPM_ACTIVEFIELDCHANGED range, and a plain TReferenceLink on the same
 * source logs what the platform itself reports. Each child's log must equal that reference log
 * entry for entry and in order. The fixture builds a form holding the container, a graphic child,
 * an edit child and a grandchild inside an inner panel. Every test runs once per container kind,
 * and the grandchild must never hear anything.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "navigation/nav_panel.h"
#include "navigation/nav_toolbar.h"
#include "platform/controls/stdctrls.h"
#include "tests/foundation/desktop_fixture.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel {
namespace {

using testing_support::DesktopTest;

// One logged message, kept as id and both parameters; the defaulted equality lets whole logs be
// compared with EXPECT_EQ.
struct TEntry {
    uint32_t Msg;
    intptr_t WParam;
    intptr_t LParam;
    bool operator==(const TEntry&) const = default;
};
using TLog = std::vector<TEntry>;

// gtest calls this to print entries in failure messages: the message id in hex, both parameters in
// decimal.
void PrintTo(const TEntry& e, std::ostream* os) {
    *os << "{0x" << std::hex << e.Msg << std::dec << ", " << e.WParam << ", " << e.LParam << "}";
}

// A child that records the container's messages; windowed or not, both must hear them.
class TListeningControl : public TGraphicControl {
public:
    explicit TListeningControl(TComponent* owner) : TGraphicControl(owner) {}
    TLog* Log = nullptr;
    // Logs only when Log is set and the id falls in the NPM_ACTIVECHANGED..NPM_ACTIVEFIELDCHANGED
    // span, so this relies on those ids forming one contiguous range. The message is then passed
    // to the base class, so normal handling still runs.
    void Dispatch(TMessage& m) override {
        if (m.Msg >= NPM_ACTIVECHANGED && m.Msg <= NPM_ACTIVEFIELDCHANGED && Log)
            Log->push_back({m.Msg, static_cast<intptr_t>(m.WParam), m.LParam});
        TGraphicControl::Dispatch(m);
    }
};

// The windowed counterpart of TListeningControl, so both kinds of child are checked for the same
// messages.
class TListeningEdit : public TEdit {
public:
    explicit TListeningEdit(TComponent* owner) : TEdit(owner) {}
    TLog* Log = nullptr;
    void Dispatch(TMessage& m) override {
        if (m.Msg >= NPM_ACTIVECHANGED && m.Msg <= NPM_ACTIVEFIELDCHANGED && Log)
            Log->push_back({m.Msg, static_cast<intptr_t>(m.WParam), m.LParam});
        TEdit::Dispatch(m);
    }
};

// A plain link on the same source, logging what the container should pass on, in the platform's order.
class TReferenceLink : public TDataLink {
public:
    TLog Log;
    // The dataset pointer as an integer, in the form the tests expect in LParam for every message
    // but the record change.
    intptr_t Ds() { return reinterpret_cast<intptr_t>(DataSet()); }
    // Active maps to -1 and inactive to 0, which is the WParam the children must also receive.
    void ActiveChanged() override { Log.push_back({NPM_ACTIVECHANGED, Active() ? -1 : 0, Ds()}); }
    void CheckBrowseMode() override { Log.push_back({NPM_CHECKBROWSEMODE, 0, Ds()}); }
    void DataSetChanged() override { Log.push_back({NPM_DATASETCHANGED, 0, Ds()}); }
    // The scroll distance travels in WParam, e.g. 1 for Next and -1 for Prior.
    void DataSetScrolled(int d) override { Log.push_back({NPM_DATASETSCROLLED, d, Ds()}); }
    void EditingChanged() override { Log.push_back({NPM_EDITINGCHANGED, 0, Ds()}); }
    void LayoutChanged() override { Log.push_back({NPM_LAYOUTCHANGED, 0, Ds()}); }
    // Unlike the other entries, LParam here is the changed field's pointer, or 0 when no single
    // field is named.
    void RecordChanged(TField* f) override {
        Log.push_back({NPM_RECORDCHANGED, 0, reinterpret_cast<intptr_t>(f)});
    }
    void UpdateData() override { Log.push_back({NPM_UPDATEDATA, 0, Ds()}); }
};

// Linear search, used to check that an operation produced its expected key message anywhere in the
// log.
bool Contains(const TLog& log, const TEntry& e) {
    for (const auto& x : log)
        if (x == e) return true;
    return false;
}

// Both containers share one behaviour; each test runs on a panel and on a toolbar.
enum class TKind { Panel, Toolbar };

// Parameterised on TKind, so every TEST_P below runs against both container classes.
class NavPanelTest : public DesktopTest, public testing::WithParamInterface<TKind> {
protected:
    // Ds gets five rows but stays closed here, and each test opens it itself; OtherDs is opened
    // with one row. Src and Other are bound to their datasets, but no source is given to the
    // container yet.
    void SetUp() override {
        DesktopTest::SetUp();
        Ds.FieldDefs()->Add("Id", ftInteger, 0, true);
        Ds.FieldDefs()->Add("Name", ftString, 10);
        for (int i = 1; i <= 5; ++i) Ds.AddRow({i, "r" + std::to_string(i)});
        Src.SetDataSet(&Ds);
        OtherDs.FieldDefs()->Add("Id", ftInteger, 0, true);
        OtherDs.AddRow({1});
        OtherDs.Open();
        Other.SetDataSet(&OtherDs);
        Form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
        Form->SetBounds(10, 10, 400, 300);
        // Box and Panel point at the same object, seen as a control and as the container
        // interface.
        if (GetParam() == TKind::Panel) {
            auto* p = new TqelNavPanel(Form);
            Box = p;
            Panel = p;
        } else {
            auto* t = new TqelNavToolbar(Form);
            Box = t;
            Panel = t;
        }
        Box->SetParent(Form);
        Graphic = new TListeningControl(Form);
        Graphic->SetParent(Box);
        Graphic->Log = &GraphicLog;
        Edit = new TListeningEdit(Form);
        Edit->SetParent(Box);
        Edit->Log = &EditLog;
        // A grandchild: only direct children hear the container.
        Inner = new TPanel(Form);
        // The inner panel is itself a direct child; Deep sits one level below it.
        Inner->SetParent(Box);
        Deep = new TListeningControl(Form);
        Deep->SetParent(Inner);
        Deep->Log = &DeepLog;
    }
    // Form owns the container and every child, so deleting it frees them all, and this happens
    // before Ds is closed.
    void TearDown() override {
        delete Form;
        Ds.Close();
        DesktopTest::TearDown();
    }
    // Casting to TDataSet* first makes the integer equal the base pointer the link reports, which
    // can differ from the derived object's address.
    intptr_t OtherParam() { return reinterpret_cast<intptr_t>(static_cast<TDataSet*>(&OtherDs)); }
    intptr_t DsParam() { return reinterpret_cast<intptr_t>(static_cast<TDataSet*>(&Ds)); }
    void ClearLogs() {
        GraphicLog.clear();
        EditLog.clear();
        DeepLog.clear();
    }
    test::TMemDataSet Ds;
    TDataSource Src{nullptr};
    test::TMemDataSet OtherDs;
    TDataSource Other{nullptr};
    TForm* Form = nullptr;
    TWinControl* Box = nullptr;            // the container as a control
    TqelNavContainerIntf* Panel = nullptr; // and as a container
    TListeningControl* Graphic = nullptr;
    TListeningEdit* Edit = nullptr;
    TPanel* Inner = nullptr;
    TListeningControl* Deep = nullptr;
    TLog GraphicLog, EditLog, DeepLog;
};

// The defaults start with no source and both auto options off. The panel kind also checks its
// alignment and bevels, and both kinds check the link class, VisualControl and RegisterForm.
TEST_P(NavPanelTest, ConstructionDefaults) {
    EXPECT_EQ(Panel->GetDataSource(), nullptr);
    EXPECT_FALSE(Panel->GetAutoDataSource());
    EXPECT_FALSE(Panel->GetAutoField());
    if (auto* p = dynamic_cast<TqelNavPanel*>(Box)) {
        EXPECT_EQ(p->GetAlign(), alTop);
        EXPECT_EQ(p->GetBevelEdges(), TBevelEdges{beBottom});
        EXPECT_EQ(p->GetBevelInner(), bvRaised);
        EXPECT_EQ(p->GetBevelOuter(), bvLowered);
        EXPECT_TRUE(p->DataLink()->GetVisualControl());
        EXPECT_TRUE(p->DataLink()->InheritsFrom(TqelNavPanelDataLink::StaticClass()));
        EXPECT_TRUE(p->GetRegisterForm());
    } else {
        auto* t = dynamic_cast<TqelNavToolbar*>(Box);
        ASSERT_NE(t, nullptr);
        EXPECT_TRUE(t->DataLink()->GetVisualControl());
        EXPECT_TRUE(t->DataLink()->InheritsFrom(TqelNavToolbarDataLink::StaticClass()));
        EXPECT_TRUE(t->GetRegisterForm());
    }
}

// For each dataset operation, the reference link's log must contain the row's key message, and
// both direct children must receive exactly the same entries in the same order.
TEST_P(NavPanelTest, EveryDatasetOperationReachesEachDirectChild) {
    Ds.Open();
    Panel->SetDataSource(&Src);
    TReferenceLink ref;
    ref.SetDataSource(&Src);
    struct TRow {
        const char* Name;
        std::function<void()> Act;
        TEntry Key; // a message the operation must produce
    };
    const intptr_t ds = DsParam();
    // Rows run in sequence on one dataset, and each starts where the previous left off: "prior"
    // follows "last", "post" follows the field edit, "open" follows "close". Reordering them
    // changes what is produced.
    const TRow rows[] = {
        {"next", [&] { Ds.Next(); }, {NPM_DATASETSCROLLED, 1, ds}},
        {"last", [&] { Ds.Last(); }, {NPM_DATASETCHANGED, 0, ds}},
        {"prior", [&] { Ds.Prior(); }, {NPM_DATASETSCROLLED, -1, ds}},
        {"edit", [&] { Ds.Edit(); }, {NPM_EDITINGCHANGED, 0, ds}},
        {"field value",
         [&] { Ds.FieldByName("Name")->SetAsString("x"); },
         {NPM_RECORDCHANGED, 0, reinterpret_cast<intptr_t>(Ds.FieldByName("Name"))}},
        {"post", [&] { Ds.Post(); }, {NPM_UPDATEDATA, 0, ds}},
        {"insert", [&] { Ds.Insert(); }, {NPM_EDITINGCHANGED, 0, ds}},
        {"cancel", [&] { Ds.Cancel(); }, {NPM_DATASETCHANGED, 0, ds}},
        {"disable controls pair",
         [&] {
             // Scrolling while controls are disabled; after EnableControls the key message
             // expected is a data-set change rather than the individual scrolls.
             Ds.DisableControls();
             Ds.First();
             Ds.Next();
             Ds.EnableControls();
         },
         {NPM_DATASETCHANGED, 0, ds}},
        {"close", [&] { Ds.Close(); }, {NPM_ACTIVECHANGED, 0, ds}},
        {"open", [&] { Ds.Open(); }, {NPM_ACTIVECHANGED, -1, ds}},
    };
    // Logs are cleared before each row, so each comparison covers only that row's operation.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        ClearLogs();
        ref.Log.clear();
        r.Act();
        EXPECT_TRUE(Contains(ref.Log, r.Key)) << testing::PrintToString(ref.Log);
        EXPECT_EQ(GraphicLog, ref.Log);
        EXPECT_EQ(EditLog, ref.Log);
        EXPECT_TRUE(DeepLog.empty());
    }
}

// Each row starts from the state the previous row left, and Expected returns the exact log both
// children must have. Repeating the same enabled value or the same source must produce nothing.
TEST_P(NavPanelTest, SourceSwitchesAndEnabledChangesAnnounceTheLinkState) {
    Ds.Open();
    Panel->SetDataSource(&Src);
    struct TRow {
        const char* Name;
        std::function<void()> Act;
        std::function<TLog()> Expected;
    };
    const intptr_t ds = DsParam();
    // Toggling Enabled re-announces the link as active with its dataset; dropping the source
    // announces inactive with LParam 0.
    const TRow rows[] = {
        {"disable", [&] { Box->SetEnabled(false); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, -1, ds}};
         }},
        {"same enabled", [&] { Box->SetEnabled(false); }, [&] { return TLog{}; }},
        {"enable", [&] { Box->SetEnabled(true); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, -1, ds}};
         }},
        {"no source", [&] { Panel->SetDataSource(nullptr); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, 0, 0}};
         }},
        {"same source again", [&] { Panel->SetDataSource(nullptr); }, [&] { return TLog{}; }},
        {"source back", [&] { Panel->SetDataSource(&Src); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, -1, ds}};
         }},
        // Between two open datasets the children hear the old link end (no dataset any more) and the new
        // one begin with its dataset.
        {"other open source", [&] { Panel->SetDataSource(&Other); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, 0, 0}, {NPM_ACTIVECHANGED, -1, OtherParam()}};
         }},
        {"its dataset closes", [&] { OtherDs.Close(); },
         [&] {
             // A dataset closing under the source is announced as inactive, with the dataset still
             // in LParam.
             return TLog{{NPM_ACTIVECHANGED, 0, OtherParam()}};
         }},
        // A source with a closed dataset leaves the link inactive; the children still hear which
        // dataset they serve.
        {"no source after a closed one", [&] { Panel->SetDataSource(nullptr); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, 0, 0}};
         }},
        {"the closed one after none", [&] { Panel->SetDataSource(&Other); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, 0, OtherParam()}};
         }},
        {"back to the first", [&] { Panel->SetDataSource(&Src); },
         [&] {
             return TLog{{NPM_ACTIVECHANGED, -1, ds}};
         }},
        {"the closed one after an open one", [&] { Panel->SetDataSource(&Other); },
         [&] {
             // Moving from an open source to one whose dataset is closed sends two messages: the
             // old link ends with 0,0, then the new one reports inactive with OtherParam.
             return TLog{{NPM_ACTIVECHANGED, 0, 0}, {NPM_ACTIVECHANGED, 0, OtherParam()}};
         }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        ClearLogs();
        r.Act();
        EXPECT_EQ(GraphicLog, r.Expected());
        EXPECT_EQ(EditLog, r.Expected());
        EXPECT_TRUE(DeepLog.empty());
    }
}

// Setting the same field twice produces a single message carrying the field pointer.
TEST_P(NavPanelTest, ActiveFieldChangesAreBroadcastAndAFreedFieldIsDropped) {
    Ds.Open();
    Panel->SetDataSource(&Src);
    TField* name = Ds.FieldByName("Name");
    ClearLogs();
    Panel->SetActiveField(name);
    Panel->SetActiveField(name);
    EXPECT_EQ(GraphicLog, (TLog{{NPM_ACTIVEFIELDCHANGED, 0, reinterpret_cast<intptr_t>(name)}}));
    // A field freed while active is dropped (and announced), never left dangling.
    auto* extra = new TStringField(nullptr);
    // A field with no owner, so deleting it directly is what the container must notice.
    Panel->SetActiveField(extra);
    ClearLogs();
    // Deleting the active field must clear it and announce the change with LParam 0.
    delete extra;
    EXPECT_EQ(Panel->GetActiveField(), nullptr);
    EXPECT_EQ(GraphicLog, (TLog{{NPM_ACTIVEFIELDCHANGED, 0, 0}}));
}

// Deleting a source the container uses must reset the container's source to null.
TEST_P(NavPanelTest, AFreedDataSourceIsForgottenAndNothingIsSentWhileDestroying) {
    auto* src = new TDataSource(nullptr);
    src->SetDataSet(&Ds);
    Ds.Open();
    Panel->SetDataSource(src);
    EXPECT_EQ(Panel->GetDataSource(), src);
    delete src;
    EXPECT_EQ(Panel->GetDataSource(), nullptr);
    Panel->SetDataSource(&Src);
    ClearLogs();
    // The container is deleted on its own while still linked to Src; neither child may hear
    // anything during destruction.
    delete Box;
    // Both pointers are nulled so nothing later in the test touches the freed container.
    Box = nullptr;
    Panel = nullptr;
    EXPECT_TRUE(GraphicLog.empty());
    EXPECT_TRUE(EditLog.empty());
    // The dataset goes on working without the freed panel's link.
    Ds.Next();
    Ds.Close();
}

// While designing, neither setting the source nor scrolling reaches the children.
TEST_P(NavPanelTest, NothingIsSentAtDesignTime) {
    Ds.Open();
    Box->SetDesigning(true, false);
    ClearLogs();
    Panel->SetDataSource(&Src);
    Ds.Next();
    EXPECT_TRUE(GraphicLog.empty());
    // Once design mode ends, a scroll reaches the child again as NPM_DATASETSCROLLED with distance
    // 1.
    Box->SetDesigning(false, false);
    Ds.Next();
    EXPECT_TRUE(Contains(GraphicLog, {NPM_DATASETSCROLLED, 1, DsParam()}));
}

// The name generator labels each instantiation "Panel" or "Toolbar" in the test names.
INSTANTIATE_TEST_SUITE_P(Containers, NavPanelTest, testing::Values(TKind::Panel, TKind::Toolbar),
                         [](const testing::TestParamInfo<TKind>& i) {
                             return i.param == TKind::Panel ? "Panel" : "Toolbar";
                         });

} // namespace
} // namespace qel
