/*
 * Tests the data-aware tree view over a three-level master-detail chain: customers, their orders
 * by CustNo, and each order's items by OrderNo. SetUp opens the tables and links them through data
 * sources. It gives the tree one level per source, with the field whose value becomes each node's
 * text, plus a deletion handler that counts every node it is told about. Tests load level 0,
 * expand nodes to load their children, click nodes to move the datasets, and compare the nodes
 * with rows read through a fresh table. They also cover options, events, errors, form-file
 * streaming and freeing of the per-node bookmarks.
 */
#include "display/db_tree.h"

#include <map>

#include "platform/core/filer.h"
#include "tests/platform/dbcontrols/dbfixture.h"

namespace qel::test {
namespace {

class DBTreeTest : public DemoDbTest {
protected:
    void SetUp() override {
        DemoDbTest::SetUp();
        // The components are named so that form-file output can refer to them by name.
        Source->SetName("CustSource");
        Customers = OpenTable("customer");
        Customers->SetName("Customers");
        OrdersSource = new TDataSource(Form);
        OrdersSource->SetName("OrdersSource");
        // Orders follow the current customer and items follow the current order, so each detail
        // holds only the rows of its master record.
        Orders = OpenDetail("orders", OrdersSource, Source, "CustNo");
        ItemsSource = new TDataSource(Form);
        ItemsSource->SetName("ItemsSource");
        Items = OpenDetail("items", ItemsSource, OrdersSource, "OrderNo");
        Tree = Make<TqelDBTreeView>(Form, "Tree", {10, 10, 400, 460});
        // Appends one level per call; level numbers follow the order of these calls, from 0 for
        // customers to 2 for items.
        auto level = [&](TDataSource* s, const char* field) {
            TqelDBTreeLevel* l = Tree->GetDataSources()->Add();
            l->SetDataSource(s);
            l->SetDataField(field);
        };
        level(Source, "Company");
        level(OrdersSource, "OrderNo");
        level(ItemsSource, "PartNo");
        // Counts deletion notices per node, so a test can check that each node was announced
        // exactly once.
        Tree->SetOnDeletion([this](TObject*, TTreeNode* n) {
            ++Deleted[n];
            // The bookmark is still there while the handler runs.
            EXPECT_NE(TqelDBTreeView::NodeBookmark(n), nullptr);
        });
    }
    TTable* OpenDetail(const std::string& name, TDataSource* source, TDataSource* master,
                       const std::string& key) {
        // The fixture's Tables list owns each detail table, so the returned pointer stays valid
        // for the life of the fixture.
        auto t = std::make_unique<TTable>(nullptr);
        t->SetDatabaseName(DbName);
        t->SetTableName(name);
        // The index on the key is set together with the master fields so the detail can be limited
        // to the master's rows.
        t->SetIndexFieldNames(key);
        t->SetMasterSource(master);
        t->SetMasterFields(key);
        t->Open();
        source->SetDataSet(t.get());
        Tables.push_back(std::move(t));
        return Tables.back().get();
    }
    // The values of `field` in the rows of `table` whose `key` equals `value`, in the table's order.
    std::vector<std::string> Stored(const std::string& table, const std::string& key,
                                    const std::string& value, const std::string& field) {
        auto t = Reopen(table);
        std::vector<std::string> v;
        for (t->First(); !t->Eof(); t->Next())
            if (t->FieldByName(key)->AsString() == value) v.push_back(t->FieldByName(field)->AsString());
        // Sorted, like Texts, so results compare without depending on row or node order.
        std::sort(v.begin(), v.end());
        return v;
    }
    static std::vector<std::string> Texts(TTreeNode* parent) {
        std::vector<std::string> v;
        // Only direct children, not deeper descendants.
        for (TTreeNode* n = parent->GetFirstChild(); n; n = n->GetNextSibling()) v.push_back(n->GetText());
        std::sort(v.begin(), v.end());
        return v;
    }
    // The first root whose customer has at least `orders` orders.
    TTreeNode* CustomerWithOrders(size_t orders) {
        for (int i = 0; i < Tree->GetItems()->RootCount(); ++i) {
            TTreeNode* n = Tree->GetItems()->Root(i);
            // Side effect: Customers is left on the record of the last node examined, which for a
            // found node is that node's customer.
            Customers->SetBookmarkStr(*TqelDBTreeView::NodeBookmark(n));
            // Counting goes through a fresh table, so it still works while the Orders dataset is
            // closed.
            if (Stored("orders", "CustNo", Customers->FieldByName("CustNo")->AsString(), "OrderNo").size() >=
                orders)
                return n;
        }
        return nullptr;
    }
    void ClickNode(TTreeNode* n) {
        n->MakeVisible();
        ProcessMessages();
        TRect r = n->DisplayRect(true);
        // Clicks two pixels into the node's text, halfway down, so the hit lands on the label
        // rather than on the button or the indent.
        ClickControl(Tree, r.Left + 2, (r.Top + r.Bottom) / 2);
    }

    TTable *Customers = nullptr, *Orders = nullptr, *Items = nullptr;
    TDataSource *OrdersSource = nullptr, *ItemsSource = nullptr;
    TqelDBTreeView* Tree = nullptr;
    std::map<TTreeNode*, int> Deleted;
};

TEST_F(DBTreeTest, RootLevelListsTheFirstDataset) {
    ShowForm();
    // The defaults are sync on click and expand on double click.
    EXPECT_EQ(Tree->GetOptions(), (TqelDBTreeOptions{qdtSyncOnClick, qdtExpandOnDblClick}));
    EXPECT_TRUE(Tree->GetSyncQELNavPanel());
    // Level 0 has no parent node, hence nullptr.
    Tree->LoadLevel(0, nullptr);
    auto t = Reopen("customer");
    std::vector<std::string> companies;
    for (t->First(); !t->Eof(); t->Next()) companies.push_back(t->FieldByName("Company")->AsString());
    ASSERT_EQ(Tree->GetItems()->RootCount(), static_cast<int>(companies.size()));
    std::vector<std::string> texts;
    for (int i = 0; i < Tree->GetItems()->RootCount(); ++i) {
        TTreeNode* n = Tree->GetItems()->Root(i);
        texts.push_back(n->GetText());
        ASSERT_NE(TqelDBTreeView::NodeBookmark(n), nullptr);
        // Roots can expand before their children are loaded.
        EXPECT_TRUE(n->GetHasChildren());
        EXPECT_EQ(n->Count(), 0);
    }
    std::sort(texts.begin(), texts.end());
    std::sort(companies.begin(), companies.end());
    EXPECT_EQ(texts, companies);
    // Loading must leave the customers' controls enabled afterwards.
    EXPECT_FALSE(Customers->ControlsDisabled());
    SaveSnapshot(SnapshotPath("db_tree_roots"));
}

TEST_F(DBTreeTest, ExpansionLoadsTheChildrenOfTheNodesRecord) {
    ShowForm();
    Tree->LoadLevel(0, nullptr);
    // Three sample roots; expanding each one loads that customer's orders.
    for (int i : {0, 3, 7}) {
        TTreeNode* n = Tree->GetItems()->Root(i);
        n->Expand(false);
        // Moves Customers to the node's record so its CustNo can pick the expected orders.
        Customers->SetBookmarkStr(*TqelDBTreeView::NodeBookmark(n));
        auto expected = Stored("orders", "CustNo", Customers->FieldByName("CustNo")->AsString(), "OrderNo");
        EXPECT_EQ(Texts(n), expected) << n->GetText();
        // A customer without orders ends up collapsed, since there is nothing to show.
        EXPECT_EQ(n->GetExpanded(), !expected.empty());
        // The grandchildren are those of each order.
        if (TTreeNode* order = n->GetFirstChild()) {
            order->Expand(false);
            EXPECT_EQ(Texts(order), Stored("items", "OrderNo", order->GetText(), "PartNo"));
            // Leaves of the last level cannot expand.
            if (TTreeNode* item = order->GetFirstChild()) {
                EXPECT_FALSE(item->GetHasChildren());
            }
        }
    }
    // A second expansion loads nothing twice.
    TTreeNode* n = Tree->GetItems()->Root(0);
    int count = n->Count();
    n->Collapse(false);
    n->Expand(false);
    EXPECT_EQ(n->Count(), count);
}

TEST_F(DBTreeTest, ClickingALevel2NodePositionsTheWholePathAndTheFocusFollows) {
    ShowForm();
    Tree->LoadLevel(0, nullptr);
    // At least two orders, so the last child is not also the first.
    TTreeNode* customer = CustomerWithOrders(2);
    ASSERT_NE(customer, nullptr);
    customer->Expand(false);
    TTreeNode* order = customer->GetLastChild();
    order->Expand(false);
    ASSERT_GT(order->Count(), 0);
    TTreeNode* item = order->GetLastChild();
    // Elsewhere first, so each dataset has to move.
    Customers->First();
    Tree->SetFocus();
    ProcessMessages();
    std::vector<TWinControl*> announced;
    // Records every change of the active control while the node is clicked.
    Screen->SetOnActiveControlChange([&](TObject*) { announced.push_back(Screen->ActiveControl()); });
    ClickNode(item);
    EXPECT_EQ(Tree->GetSelected(), item);
    // Each dataset on the path was moved to the bookmark kept on the matching node.
    EXPECT_EQ(Customers->GetBookmarkStr(), *TqelDBTreeView::NodeBookmark(customer));
    EXPECT_EQ(Orders->GetBookmarkStr(), *TqelDBTreeView::NodeBookmark(order));
    EXPECT_EQ(Items->GetBookmarkStr(), *TqelDBTreeView::NodeBookmark(item));
    EXPECT_EQ(Orders->FieldByName("OrderNo")->AsString(), order->GetText());
    EXPECT_EQ(Items->FieldByName("PartNo")->AsString(), item->GetText());
    // The tree was announced again: first the form itself (no control), then the tree, which now names
    // the items level.
    ASSERT_GE(announced.size(), 2u);
    EXPECT_EQ(announced[announced.size() - 2], Form);
    EXPECT_EQ(announced.back(), Tree);
    // After the click the tree reports the items level's source and field as its own.
    EXPECT_EQ(Tree->GetDataSource(), ItemsSource);
    EXPECT_EQ(Tree->GetDataField(), "PartNo");
    // Moving the datasets ends with their controls enabled again.
    EXPECT_FALSE(Customers->ControlsDisabled() || Orders->ControlsDisabled() || Items->ControlsDisabled());
    // A level-0 click names the customers; without sync the focus is left alone.
    Tree->SetSyncQELNavPanel(false);
    announced.clear();
    ClickNode(customer);
    EXPECT_EQ(Tree->GetDataSource(), Source);
    EXPECT_EQ(Tree->GetDataField(), "Company");
    // With SyncQELNavPanel off, the focus is not announced again, though the reported data source
    // still follows the level clicked.
    EXPECT_TRUE(announced.empty());
    // Without qdtSyncOnClick a click moves nothing.
    Tree->SetOptions({});
    Customers->First();
    std::string first = Customers->GetBookmarkStr();
    ClickNode(order);
    EXPECT_EQ(Customers->GetBookmarkStr(), first);
}

TEST_F(DBTreeTest, AClosedDetailAddsNothing) {
    ShowForm();
    Tree->LoadLevel(0, nullptr);
    // Closed after the roots load, so expanding a customer finds the orders dataset unusable.
    Orders->Close();
    TTreeNode* n = CustomerWithOrders(1);
    ASSERT_NE(n, nullptr);
    n->Expand(false);
    EXPECT_EQ(n->Count(), 0);
    EXPECT_FALSE(n->GetExpanded());
    // The failed load also clears the node's mark that it may have children.
    EXPECT_FALSE(n->GetHasChildren());
}

TEST_F(DBTreeTest, ClearOnCollapseReloadsTheCurrentDetailRecords) {
    ShowForm();
    // Clear on collapse throws children away, so each expansion reads the detail rows again.
    Tree->SetOptions({qdtSyncOnClick, qdtClearOnCollapse});
    Tree->LoadLevel(0, nullptr);
    TTreeNode* n = CustomerWithOrders(1);
    n->Expand(false);
    std::vector<TTreeNode*> children;
    // Collects the child pointers before the collapse, to check the deletion counts against them.
    for (TTreeNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
    std::vector<std::string> before = Texts(n);
    n->Collapse(false);
    EXPECT_EQ(n->Count(), 0);
    // The node keeps its expand button after its children go.
    EXPECT_TRUE(n->GetHasChildren());
    // Every child was announced exactly once.
    for (TTreeNode* c : children) EXPECT_EQ(Deleted[c], 1);
    EXPECT_EQ(Deleted.size(), children.size());
    // A new order of that customer is there after the next expansion.
    Tree->PositionOn(n);
    Orders->Append();
    Orders->FieldByName("OrderNo")->SetAsInteger(999001);
    Orders->FieldByName("CustNo")->SetAsInteger(Customers->FieldByName("CustNo")->AsInteger());
    Orders->Post();
    n->Expand(false);
    // The expected list is the old orders plus the new one, sorted like Texts.
    before.push_back("999001");
    std::sort(before.begin(), before.end());
    EXPECT_EQ(Texts(n), before);
}

TEST_F(DBTreeTest, DeletionIsAnnouncedOnceANodeAndFreesTheBookmarks) {
    ShowForm();
    Tree->LoadLevel(0, nullptr);
    Tree->GetItems()->Root(0)->Expand(false);
    Tree->GetItems()->Root(1)->Expand(false);
    // Counts every node: all roots plus the orders loaded under the first two roots.
    int total = Tree->GetItems()->Count();
    Tree->GetItems()->Clear();
    // Clear announces each node exactly once.
    EXPECT_EQ(static_cast<int>(Deleted.size()), total);
    for (auto& [node, calls] : Deleted) EXPECT_EQ(calls, 1);
    // Freeing a loaded tree frees its bookmarks too (the leak checker watches this run).
    Deleted.clear();
    Tree->LoadLevel(0, nullptr);
    // The handler is detached first, so the destruction runs without calling back into the test.
    Tree->SetOnDeletion({});
    delete Tree;
    Tree = nullptr;
}

TEST_F(DBTreeTest, RemovingADataSourceClearsItsLevel) {
    ShowForm();
    // OrdersSource belongs to the form; freeing it must empty level 1's reference while level 0
    // keeps its source.
    delete OrdersSource;
    OrdersSource = nullptr;
    EXPECT_EQ(Tree->GetDataSources()->Items(1)->GetDataSource(), nullptr);
    EXPECT_EQ(Tree->GetDataSources()->Items(0)->GetDataSource(), Source);
    // A level with no data source loads no nodes.
    Tree->LoadLevel(1, nullptr);
    EXPECT_EQ(Tree->GetItems()->Count(), 0);
    Tree->LoadLevel(0, nullptr);
    TTreeNode* n = Tree->GetItems()->Root(0);
    n->Expand(false);
    // With level 1 empty, a customer node gets no children.
    EXPECT_EQ(n->Count(), 0);
}

TEST_F(DBTreeTest, OnGetTextAndImageFields) {
    ShowForm();
    // Both image indexes of a root are taken from the CustNo value of its row.
    Tree->GetDataSources()->Items(0)->SetImageField("CustNo");
    Tree->GetDataSources()->Items(0)->SetSelImageField("CustNo");
    std::vector<int> levels;
    // Prefixes each node's text with its key field; text arrives holding the level field's value.
    Tree->SetOnGetText([&](TObject* sender, int level, TDataSet* ds, std::string& text) {
        EXPECT_EQ(sender, Tree);
        levels.push_back(level);
        text = "#" + ds->FieldByName(level == 0 ? "CustNo" : "OrderNo")->AsString() + " " + text;
    });
    Tree->LoadLevel(0, nullptr);
    TTreeNode* n = Tree->GetItems()->Root(2);
    Customers->SetBookmarkStr(*TqelDBTreeView::NodeBookmark(n));
    std::string custNo = Customers->FieldByName("CustNo")->AsString();
    EXPECT_EQ(n->GetText(), "#" + custNo + " " + Customers->FieldByName("Company")->AsString());
    // Both indexes equal the numeric value of CustNo, while the state index, for which no field is
    // set, stays -1.
    EXPECT_EQ(n->GetImageIndex(), std::stoi(custNo));
    EXPECT_EQ(n->GetSelectedIndex(), std::stoi(custNo));
    EXPECT_EQ(n->GetStateIndex(), -1);
    // The handler ran once per root and for no other level, since nothing was expanded.
    EXPECT_EQ(static_cast<int>(levels.size()), Tree->GetItems()->RootCount());
    // A field that does not exist is an error of the level, raised with the controls enabled again.
    Tree->GetItems()->Clear();
    Tree->GetDataSources()->Items(0)->SetDataField("NoSuchField");
    EXPECT_THROW(Tree->LoadLevel(0, nullptr), EDatabaseError);
    EXPECT_FALSE(Customers->ControlsDisabled());
    // The failed load also closes the items' update block, leaving the update count at zero.
    EXPECT_EQ(Tree->GetItems()->UpdateCount(), 0);
}

TEST_F(DBTreeTest, AStaleBookmarkRaisesWithTheControlsEnabled) {
    ShowForm();
    Tree->LoadLevel(0, nullptr);
    TTreeNode* n = CustomerWithOrders(1);
    n->Expand(false);
    TTreeNode* order = n->GetFirstChild();
    Tree->PositionOn(order);
    // Deletes the very record that the order node's bookmark points at.
    Orders->Delete();
    // PositionOn now holds a bookmark for a missing row, and it raises.
    EXPECT_THROW(Tree->PositionOn(order), EDatabaseError);
    EXPECT_FALSE(Customers->ControlsDisabled());
    EXPECT_FALSE(Orders->ControlsDisabled());
}

TEST_F(DBTreeTest, LevelsAreWrittenToFormFilesAndTheSelectionPropertiesAreNot) {
    Tree->GetDataSources()->Items(2)->SetImageField("Qty");
    // A level's display name is the name of its data source.
    EXPECT_EQ(Tree->GetDataSources()->Items(1)->GetDisplayName(), "OrdersSource");
    // The tables belong to the test, not to the form.
    for (TDataSource* s : {Source, OrdersSource, ItemsSource}) s->SetDataSet(nullptr);
    std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("DataSources = <"), std::string::npos) << text;
    EXPECT_NE(text.find("DataSource = OrdersSource"), std::string::npos) << text;
    // A new blank form reads the text back, and component names in the text resolve to that form's
    // own copies.
    auto* form2 = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    Track(form2);
    ReadComponentText(text, form2, "tree.qfm");
    auto* copy = dynamic_cast<TqelDBTreeView*>(form2->FindComponent("Tree"));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetDataSources()->Count(), 3);
    // The level's link is resolved by name into form2, not to the original source.
    EXPECT_EQ(copy->GetDataSources()->Items(1)->GetDataSource(), form2->FindComponent("OrdersSource"));
    EXPECT_EQ(copy->GetDataSources()->Items(2)->GetDataField(), "PartNo");
    EXPECT_EQ(copy->GetDataSources()->Items(2)->GetImageField(), "Qty");
    // Assign copies the levels.
    auto* third = Make<TqelDBTreeView>(Form, "Third", {0, 0, 10, 10});
    // Assigning the collection copies each level's settings, and the source references still point
    // to the same sources.
    third->SetDataSources(Tree->GetDataSources());
    ASSERT_EQ(third->GetDataSources()->Count(), 3);
    EXPECT_EQ(third->GetDataSources()->Items(2)->GetImageField(), "Qty");
    EXPECT_EQ(third->GetDataSources()->Items(0)->GetDataSource(), Source);
}

} // namespace
} // namespace qel::test

namespace qel::test {
namespace {

TEST_F(DBTreeTest, MouseWheelEventsComeBeforeTheScrolling) {
    ShowForm();
    Tree->LoadLevel(0, nullptr);
    ProcessMessages();
    // Each case gives a wheel delta, which handlers claim the event, the calls expected of each
    // handler, and whether the tree should scroll.
    struct Case {
        int Delta;
        bool WheelHandles, UpDownHandles;
        int Wheel, Down, Up; // calls expected
        bool Scrolls;
    };
    // Negative deltas go to OnMouseWheelDown and positive ones to OnMouseWheelUp; a claim by
    // OnMouseWheel stops both and the scrolling, while a claim by the down or up handler stops
    // only the scrolling.
    const Case cases[] = {
        {-120, false, false, 1, 1, 0, true}, {120, false, false, 1, 0, 1, true},
        {-120, true, false, 1, 0, 0, false}, {120, true, true, 1, 0, 0, false},
        {-120, false, true, 1, 1, 0, false}, {120, false, true, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Delta) + (c.WheelHandles ? " wheel handles" : "") +
                     (c.UpDownHandles ? " up/down handles" : ""));
        int wheel = 0, down = 0, up = 0;
        TShiftState seenShift;
        int seenDelta = 0;
        TPoint seenPos;
        // Each pass sets fresh handlers that capture this case's counters and answers.
        Tree->SetOnMouseWheel([&](TObject*, TShiftState s, int delta, TPoint pos, bool& handled) {
            ++wheel;
            seenShift = s;
            seenDelta = delta;
            seenPos = pos;
            handled = c.WheelHandles;
        });
        Tree->SetOnMouseWheelDown([&](TObject*, TShiftState, TPoint, bool& handled) {
            ++down;
            handled = c.UpDownHandles;
        });
        Tree->SetOnMouseWheelUp([&](TObject*, TShiftState, TPoint, bool& handled) {
            ++up;
            handled = c.UpDownHandles;
        });
        // A top index of 10 leaves room to scroll either way.
        Tree->SetTopIndex(10);
        const int before = Tree->GetTopIndex();
        // The high word holds the delta as 16 bits, so -120 is sent as 65416 (0xFF88) and must
        // arrive as -120; the low word carries the Shift key, expected as ssShift.
        Tree->Perform(WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, static_cast<uint16_t>(c.Delta)),
                      PointToLParam(300, 200));
        EXPECT_EQ(wheel, c.Wheel);
        EXPECT_EQ(down, c.Down);
        EXPECT_EQ(up, c.Up);
        EXPECT_EQ(seenDelta, c.Delta);
        EXPECT_EQ(seenShift, TShiftState{ssShift});
        EXPECT_EQ(seenPos.X, 300);
        EXPECT_EQ(seenPos.Y, 200);
        // Whether the top row changed tells whether the default scrolling ran.
        EXPECT_EQ(Tree->GetTopIndex() != before, c.Scrolls);
    }
    // The events are published for form files.
    const TClassInfo* info = Tree->ClassType();
    // The three events must be published properties so that form files can store them.
    for (const char* name : {"OnMouseWheel", "OnMouseWheelDown", "OnMouseWheelUp"})
        EXPECT_NE(info->FindProperty(name), nullptr) << name;
}

} // namespace
} // namespace qel::test
