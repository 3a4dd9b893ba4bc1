// The "DB Tree View" page: customers, their orders, the items of each order and each item's supplier,
// built from four linked queries on a private copy of the demonstration database and fully expanded
// when the page shows.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>

#include "platform/core/filer.h"
#include "platform/core/format.h"
#include "platform/engine/database.h"
#include "platform/engine/session.h"
#include "platform/engine/table.h"
#include "qel_demo_db_path.h"
#include "shell/demo430.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// Each test gets its own copy of the demonstration database. OpenDatabase opens it twice: once as
// "QELDEMOS" for the page's queries, and once as "TREECHECK", which Rows and the direct table
// edits use. Expected values therefore come from the stored tables, read apart from the queries
// under test. Pages records every form shown so that TearDown can delete them.
class TreeDemoTest : public ControlsTest {
protected:
    void SetUp() override {
        // A folder of this process's own: test runs of other checkouts may copy the same file at once.
        static const std::string dir = [] {
            // The static initializer runs once per process, so every test in the run shares this
            // folder and reuses the same demo.db path inside it.
            std::string t = (std::filesystem::temp_directory_path() / "qel_tree_demo_XXXXXX").string();
            // mkdtemp rewrites the trailing XXXXXX in place in t's own buffer, which is why
            // t.data() is passed. On failure it returns null, and the shared "/tmp" is used
            // instead.
            char* d = mkdtemp(t.data());
            return std::string(d ? d : "/tmp");
        }();
        FileName = dir + "/demo.db";
        // overwrite_existing matters because the path is reused by every test. Without it, the
        // second SetUp would fail on the existing file, and the customer appended by
        // ShowingAgainRebuildsFromTheCurrentData could not be replaced by a fresh copy.
        std::filesystem::copy_file(QEL_DEMO_DB_PATH, FileName,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        // The forms go first, so their queries are destroyed while the database and session they
        // were opened through still exist. The copied file is removed only after Check, Db and
        // Session have all been released.
        for (TCustomForm* f : Pages) delete f;
        Pages.clear();
        Check.reset();
        Db.reset();
        Session.reset();
        std::filesystem::remove(FileName);
    }
    // The program's session and "QELDEMOS" database, as the main window makes them.
    void OpenDatabase() {
        // The session is made active before Db is bound to it by name. Check sets no session name,
        // so it opens on whichever session the engine uses by default.
        Session = std::make_unique<TSession>(nullptr);
        Session->SetSessionName("DemoSession");
        Session->SetActive(true);
        Db = std::make_unique<TDatabase>(nullptr);
        Db->SetSessionName("DemoSession");
        Db->SetDatabaseName("QELDEMOS");
        Db->GetParams()->Add("PATH=" + FileName);
        Db->Open();
        // A second connection on the same file, independent of the page's queries, so Rows reads
        // what is actually stored.
        Check = std::make_unique<TDatabase>(nullptr);
        Check->SetDatabaseName("TREECHECK");
        Check->GetParams()->Add("PATH=" + FileName);
        Check->Open();
    }
    TfrmDemo430* ShowPage() {
        // The form is created without an owner, so only the Pages list ensures TearDown deletes
        // it. ProcessMessages lets the show-time tree build run before the caller looks at the
        // tree.
        auto* f = CreateComponent<TfrmDemo430>(nullptr);
        Pages.push_back(f);
        f->SetBounds(0, 0, 600, 446);
        f->Show();
        ProcessMessages();
        return f;
    }
    // The rows of a table as stored, read apart from the page's queries.
    std::vector<std::map<std::string, std::string>> Rows(const std::string& table) {
        TTable t(nullptr);
        t.SetDatabaseName("TREECHECK");
        t.SetTableName(table);
        t.Open();
        std::vector<std::map<std::string, std::string>> rows;
        // Every field is read through AsString, so keys and values compare as text. For example,
        // CustNo groups orders by the customer number's string form, and AmountPaid is parsed back
        // with stod.
        for (t.First(); !t.Eof(); t.Next()) {
            std::map<std::string, std::string> r;
            for (TField* f : t.Fields().List()) r[f->GetFieldName()] = f->AsString();
            rows.push_back(r);
        }
        return rows;
    }
    static std::vector<std::string> Texts(TTreeNode* parent) {
        std::vector<std::string> v;
        // Only direct children are collected, in sibling order. A node without children yields an
        // empty vector.
        for (TTreeNode* n = parent->GetFirstChild(); n; n = n->GetNextSibling()) v.push_back(n->GetText());
        return v;
    }
    void ClickNode(TfrmDemo430* f, TTreeNode* n) {
        // MakeVisible scrolls the node into view, and ProcessMessages lets that take effect before
        // DisplayRect is read. The click lands 2 pixels inside the left end of the text, halfway
        // down the text rectangle.
        n->MakeVisible();
        ProcessMessages();
        TRect r = n->DisplayRect(true);
        ClickControl(f->qelDBTreeView1, r.Left + 2, (r.Top + r.Bottom) / 2);
    }

    std::string FileName;
    std::unique_ptr<TSession> Session;
    std::unique_ptr<TDatabase> Db, Check;
    std::vector<TCustomForm*> Pages;
};

TEST_F(TreeDemoTest, OrderSizeThresholds) {
    struct Case {
        double Paid;
        int Glyph;
    };
    // The thresholds are strict: 50000 itself gets glyph 4 and 50000.01 gets glyph 2. Likewise
    // 10000 gets glyph 6 and 10000.01 gets glyph 4. Zero, negative and tiny amounts all fall to 6,
    // and 1e9 is still 2.
    const Case cases[] = {{50000.01, 2}, {50000, 4}, {10000.01, 4}, {10000, 6}, {0, 6}, {-5, 6}, {1e9, 2}};
    for (const Case& c : cases) EXPECT_EQ(TfrmDemo430::OrderGlyph(c.Paid), c.Glyph) << c.Paid;
}

TEST_F(TreeDemoTest, WithoutTheDatabaseThePageShowsAnEmptyTree) {
    // OpenDatabase is not called, so the "QELDEMOS" database the queries need is never opened.
    auto* f = ShowPage();
    ASSERT_TRUE(f->qelDBTreeView1 && f->qryCustomer && f->ilTree);
    EXPECT_FALSE(f->qryCustomer->GetActive());
    EXPECT_EQ(f->qelDBTreeView1->GetItems()->Count(), 0);
    // The pictures and the legend are there all the same.
    EXPECT_EQ(f->ilTree->Count(), 12);
    EXPECT_EQ(f->lblStatus->GetCaption(), "");
}

TEST_F(TreeDemoTest, PageBuildsTheWholeTreeFromTheFourQueries) {
    OpenDatabase();
    auto* f = ShowPage();
    ASSERT_TRUE(f->qelDBTreeView1 && f->qryCustomer && f->qryOrders && f->qryItems && f->qryVendor);
    EXPECT_EQ(f->lblStatus->GetCaption(), "");
    ASSERT_TRUE(f->qryCustomer->GetActive());
    // Only the first SQL line is pinned exactly; the orders query is checked by its line count
    // alone.
    EXPECT_EQ(f->qryItems->SQL()->Get(0),
              "Select ITEMS.ItemNo, ITEMS.Qty, PARTS.Description, PARTS.VendorNo ");
    EXPECT_EQ(f->qryOrders->SQL()->Count(), 3);
    TqelDBTreeView* tree = f->qelDBTreeView1;

    // What is stored, keyed the way the tree groups it.
    auto customers = Rows("customer");
    // The roots are expected in company order, so the stored customers are sorted the same way
    // before they are compared index by index.
    std::sort(customers.begin(), customers.end(),
              [](auto& a, auto& b) { return a.at("Company") < b.at("Company"); });
    // Orders are grouped by CustNo and items by OrderNo. Parts and vendors are keyed by their
    // numbers, so each item's description and each vendor's name can be looked up directly.
    std::map<std::string, std::vector<std::map<std::string, std::string>>> ordersOf, itemsOf;
    for (auto& o : Rows("orders")) ordersOf[o["CustNo"]].push_back(o);
    for (auto& i : Rows("items")) itemsOf[i["OrderNo"]].push_back(i);
    std::map<std::string, std::map<std::string, std::string>> parts, vendors;
    for (auto& p : Rows("parts")) parts[p["PartNo"]] = p;
    for (auto& v : Rows("vendors")) vendors[v["VendorNo"]] = v;

    // Every customer is a root, including those without orders.
    ASSERT_EQ(tree->GetItems()->RootCount(), static_cast<int>(customers.size()));
    int orderNodes = 0, itemNodes = 0, large = 0, medium = 0, small = 0;
    for (size_t c = 0; c < customers.size(); ++c) {
        auto& cust = customers[c];
        TTreeNode* cn = tree->GetItems()->Root(static_cast<int>(c));
        // Root text is "Company, State Country". For example, the customer added in the next test
        // shows as "Aardvark Divers, HI US".
        ASSERT_EQ(cn->GetText(), cust["Company"] + ", " + cust["State"] + " " + cust["Country"]);
        auto orders = ordersOf[cust["CustNo"]];
        // Orders are compared newest first, by SaleDate as text. stable_sort keeps the stored
        // order among orders with equal dates.
        std::stable_sort(orders.begin(), orders.end(),
                         [](auto& a, auto& b) { return a.at("SaleDate") > b.at("SaleDate"); });
        ASSERT_EQ(cn->Count(), static_cast<int>(orders.size())) << cust["Company"];
        if (!orders.empty()) {
            // Customers with orders must already be expanded after the page shows. Customers
            // without orders are not checked.
            EXPECT_TRUE(cn->GetExpanded());
        }
        // The order nodes are walked in step with the sorted orders, so a missing or misordered
        // node fails at the first mismatch.
        TTreeNode* on = cn->GetFirstChild();
        for (auto& o : orders) {
            ++orderNodes;
            ASSERT_NE(on, nullptr);
            // Each order is its own node, newest first; its number and payment name it.
            EXPECT_NE(on->GetText().find(" Order: " + Format("%4s", {o["OrderNo"]}) + " Ship To: "),
                      std::string::npos)
                << on->GetText();
            // An empty AmountPaid counts as 0, which puts that order among the small ones with
            // glyph 6.
            const double paid = std::stod(o["AmountPaid"].empty() ? "0" : o["AmountPaid"]);
            EXPECT_TRUE(on->GetText().ends_with(" Paid: " + Format("%m", {paid}))) << on->GetText();
            // These are the same thresholds as OrderGlyph. Each size has its own picture, and the
            // selected picture is the next index (for example 2 and 3 for a large order).
            const int glyph = paid > 50000 ? 2 : paid > 10000 ? 4 : 6;
            (glyph == 2 ? large : glyph == 4 ? medium : small)++;
            EXPECT_EQ(on->GetImageIndex(), glyph) << on->GetText();
            EXPECT_EQ(on->GetSelectedIndex(), glyph + 1);
            auto items = itemsOf[o["OrderNo"]];
            ASSERT_EQ(on->Count(), static_cast<int>(items.size())) << on->GetText();
            // Item order within an order is not fixed by the test, so the expected and shown texts
            // are compared as sorted lists.
            std::vector<std::string> want, got = Texts(on);
            for (auto& i : items) {
                ++itemNodes;
                // "%4s" right-aligns the quantity in four columns. A quantity of 2 and a part
                // "Fins" give "   2 x Fins".
                want.push_back(Format("%4s", {i["Qty"]}) + " x " + parts[i["PartNo"]]["Description"]);
            }
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want);
            // Each item names its supplier below it.
            for (TTreeNode* in = on->GetFirstChild(); in; in = in->GetNextSibling()) {
                // Every item has exactly one child, its supplier.
                ASSERT_EQ(in->Count(), 1) << in->GetText();
                const std::string text = in->GetFirstChild()->GetText();
                EXPECT_TRUE(text.starts_with("Supplier: ")) << text;
                EXPECT_NE(text.find("  Phone: "), std::string::npos) << text;
            }
            on = on->GetNextSibling();
        }
    }
    // The sample holds orders of every size, and every node is there.
    EXPECT_GT(orderNodes, 100);
    EXPECT_GT(large, 0);
    EXPECT_GT(medium, 0);
    EXPECT_GT(small, 0);
    // The total is customers plus orders plus two nodes per item, because each item carries one
    // supplier node. Any extra or missing node anywhere in the tree changes this count.
    EXPECT_EQ(tree->GetItems()->Count(), static_cast<int>(customers.size()) + orderNodes + 2 * itemNodes);

    // A supplier node: the whole path moves, and the supplier is the item's part's vendor.
    TTreeNode* order = nullptr;
    // The loop picks the second order of the first customer with at least two orders, and its last
    // item. Clicking that item's supplier then has to move every linked query off its first
    // record.
    for (int i = 0; i < tree->GetItems()->RootCount() && !order; ++i)
        if (TTreeNode* r = tree->GetItems()->Root(i); r->Count() > 1)
            order = r->GetFirstChild()->GetNextSibling();
    ASSERT_NE(order, nullptr);
    ASSERT_GT(order->Count(), 0);
    TTreeNode* item = order->GetLastChild();
    TTreeNode* vendor = item->GetFirstChild();
    // Selecting a node positions each query on the record the node came from, all the way up its
    // path. The checks below compare each query's current row with the node texts.
    ClickNode(f, vendor);
    EXPECT_EQ(tree->GetSelected(), vendor);
    EXPECT_EQ(f->qryCustomer->FieldByName("DisplayText")->AsString(), order->GetParent()->GetText());
    EXPECT_EQ(f->qryOrders->FieldByName("DisplayText")->AsString(), order->GetText());
    EXPECT_EQ(Format("%4s", {f->qryItems->FieldByName("Qty")->AsString()}) + " x " +
                  f->qryItems->FieldByName("Description")->AsString(),
              item->GetText());
    auto& v = vendors[f->qryItems->FieldByName("VendorNo")->AsString()];
    EXPECT_EQ(vendor->GetText(), "Supplier: " + v["VendorName"] + "  Phone: " + v["Phone"]);
    EXPECT_EQ(f->qryVendor->FieldByName("DisplayText")->AsString(), vendor->GetText());
    // The tree's data source follows the level of the selected node; at supplier level it is the
    // vendor source.
    EXPECT_EQ(tree->GetDataSource(), f->dsVendor);

    // The level pictures come from the tree's image events when the nodes are drawn.
    ClickNode(f, item);
    tree->Repaint();
    ProcessMessages();
    struct Want {
        TTreeNode* Node;
        int Image, Selected;
    };
    // A Selected value of -1 means the selected picture is not checked for that level.
    const Want wants[] = {{order->GetParent(), 0, -1}, {item, 8, 9}, {vendor, 10, -1}};
    for (const Want& w : wants) {
        EXPECT_EQ(w.Node->GetImageIndex(), w.Image) << w.Node->GetText();
        if (w.Selected >= 0) {
            EXPECT_EQ(w.Node->GetSelectedIndex(), w.Selected) << w.Node->GetText();
        }
    }
    SaveSnapshot(SnapshotPath("demo430.png"));
}

TEST_F(TreeDemoTest, ShowingAgainRebuildsFromTheCurrentData) {
    OpenDatabase();
    auto* f = ShowPage();
    const int before = f->qelDBTreeView1->GetItems()->Count();
    ASSERT_GT(before, 0);
    // A new customer without orders appears after the page shows again.
    {
        // The customer is appended through the TREECHECK connection, so the page learns of it only
        // by re-reading.
        TTable t(nullptr);
        t.SetDatabaseName("TREECHECK");
        t.SetTableName("customer");
        t.Open();
        t.Append();
        t.FieldByName("CustNo")->SetAsInteger(99999);
        t.FieldByName("Company")->SetAsString("Aardvark Divers");
        t.FieldByName("State")->SetAsString("HI");
        t.FieldByName("Country")->SetAsString("US");
        t.Post();
    }
    // The customer query is reopened and the page shown again. The rebuild must then add exactly
    // one root, and no children, because the new customer has no orders.
    f->qryCustomer->Close();
    f->qryCustomer->Open();
    f->Hide();
    f->Show();
    ProcessMessages();
    EXPECT_EQ(f->qelDBTreeView1->GetItems()->Count(), before + 1);
    TTreeNode* added = nullptr;
    for (int i = 0; i < f->qelDBTreeView1->GetItems()->RootCount(); ++i)
        if (TTreeNode* r = f->qelDBTreeView1->GetItems()->Root(i); r->GetText() == "Aardvark Divers, HI US")
            added = r;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Count(), 0);
}

} // namespace
} // namespace qel
