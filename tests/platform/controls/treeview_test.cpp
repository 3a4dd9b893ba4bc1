// Tree views: the node lists, expanding and collapsing by mouse and keys with vetoes, selection with
// OnChanging, label editing, image index callbacks, scrolling, hidden selection and form files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/treeview.h"
#include "platform/core/filer.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// COLORREF keeps red in the low byte (0x00BBGGRR), and this swaps red and blue into the 0xRRGGBB
// form that PixelAt returns, so for clRed 0x0000FF becomes 0xFF0000.
uint32_t ScreenRGB(TColor c) {
    COLORREF r = ColorToColorRef(c);
    return ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

// The calls build the roots A, B, C (AddFirst puts A before its sibling B, and Add puts C after
// the last root). B gets the children B1, B1.5, B2, because AddChildFirst goes first and Insert
// goes before B2. B2 gets B2.1. That makes seven nodes in depth-first order, with B2.1 at absolute
// index 5.
TEST(TreeNodes, AddInsertLevelsIndexesAndDeletionOrder) {
    ControlsTestScope scope;
    TForm* form = scope.NewForm();
    auto* tree = scope.Make<TTreeView>(form, "Tree", Rect(0, 0, 200, 200));
    TTreeNodes* items = tree->GetItems();
    TTreeNode* b = items->Add(nullptr, "B");
    TTreeNode* a = items->AddFirst(b, "A");
    TTreeNode* c = items->Add(a, "C");
    TTreeNode* b2 = items->AddChild(b, "B2");
    TTreeNode* b1 = items->AddChildFirst(b, "B1");
    TTreeNode* b15 = items->Insert(b2, "B1.5");
    int data = 7;
    TTreeNode* b21 = items->AddChildObject(b2, "B2.1", &data);
    EXPECT_EQ(items->Count(), 7);
    EXPECT_EQ(items->RootCount(), 3);
    EXPECT_EQ(items->Root(0), a);
    EXPECT_EQ(items->Root(2), c);
    EXPECT_EQ(b->Count(), 3);
    EXPECT_EQ(b->Item(0), b1);
    EXPECT_EQ(b->Item(1), b15);
    EXPECT_EQ(b21->Level(), 2);
    EXPECT_EQ(b21->GetParent(), b2);
    EXPECT_EQ(b21->GetData(), &data);
    EXPECT_EQ(b15->Index(), 1);
    std::vector<std::string> order;
    for (TTreeNode* n = items->GetFirstNode(); n; n = n->GetNext()) order.push_back(n->GetText());
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "B1", "B1.5", "B2", "B2.1", "C"}));
    EXPECT_EQ(b21->AbsoluteIndex(), 5);
    EXPECT_EQ(items->Item(5), b21);
    EXPECT_EQ(c->GetPrev(), b21);
    EXPECT_TRUE(b->GetHasChildren());
    EXPECT_FALSE(a->GetHasChildren());
    a->SetHasChildren(true);
    EXPECT_TRUE(a->GetHasChildren());
    EXPECT_TRUE(b21->HasAsParent(b));
    // Valid absolute indexes run from 0 to 6 here, and B has three children, so both lookups are
    // one past the end and must raise EListError rather than return null.
    EXPECT_THROW(items->Item(7), EListError);
    EXPECT_THROW(b->Item(3), EListError);
    std::vector<std::string> deleted;
    tree->SetOnDeletion(TTVExpandedEvent([&](TObject*, TTreeNode* n) { deleted.push_back(n->GetText()); }));
    // Deleting a branch reports the children before their parent and the last child first, so B2.1
    // comes before B2 and B comes last; only A and C remain.
    b->Delete();
    EXPECT_EQ(deleted, (std::vector<std::string>{"B2.1", "B2", "B1.5", "B1", "B"}));
    EXPECT_EQ(items->Count(), 2);
    deleted.clear();
    items->Clear();
    EXPECT_EQ(deleted.size(), 2u);
    EXPECT_EQ(items->Count(), 0);
    EXPECT_EQ(items->GetFirstNode(), nullptr);
}

// Shared fixture for the tree tests: one form holding a tree of 14 nodes, all collapsed, so three
// rows show at first.
struct TreeTest : ControlsTest {
    TForm* Form = nullptr;
    TTreeView* Tree = nullptr;
    // OnChange, OnExpanded and OnCollapsed append here in the order they fire, so a test can check
    // both which events ran and their order.
    std::vector<std::string> Log;
    // Root 0..2, each with children "<r>.0".."<r>.2"; "1.1" has children "1.1.0", "1.1.1".
    void Build(bool show = true) {
        Form = NewForm();
        Form->SetBounds(40, 40, 400, 400);
        Tree = Make<TTreeView>(Form, "Tree1", Rect(10, 10, 250, 300));
        TTreeNodes* items = Tree->GetItems();
        for (int r = 0; r < 3; ++r) {
            TTreeNode* root = items->Add(nullptr, "Node " + std::to_string(r));
            for (int c = 0; c < 3; ++c) {
                TTreeNode* ch = items->AddChild(root, "Node " + std::to_string(r) + "." + std::to_string(c));
                if (r == 1 && c == 1)
                    for (int g = 0; g < 2; ++g) items->AddChild(ch, "Node 1.1." + std::to_string(g));
            }
        }
        Tree->SetOnChange(TTVChangedEvent([this](TObject*, TTreeNode* n) {
            Log.push_back("change " + (n ? n->GetText() : std::string("-")));
        }));
        Tree->SetOnExpanded(
            TTVExpandedEvent([this](TObject*, TTreeNode* n) { Log.push_back("expanded " + n->GetText()); }));
        Tree->SetOnCollapsed(
            TTVExpandedEvent([this](TObject*, TTreeNode* n) { Log.push_back("collapsed " + n->GetText()); }));
        if (show) {
            Form->Show();
            ProcessMessages();
        }
    }
    // Walks every node in depth-first order, collapsed ones included, and returns the first whose
    // text matches, or nullptr.
    TTreeNode* Find(const std::string& text) {
        for (TTreeNode* n = Tree->GetItems()->GetFirstNode(); n; n = n->GetNext())
            if (n->GetText() == text) return n;
        return nullptr;
    }
    // Aims at the middle of the node's own indent column: with Indent 24 a root gives 1*24 + 2 -
    // 12 - 1 = 13. The x ignores the horizontal scroll position, so callers subtract it
    // themselves.
    TPoint ButtonOf(TTreeNode* n) {
        TRect r = n->DisplayRect(true);
        int level = n->Level() + 1;
        return {level * Tree->GetIndent() + 2 - Tree->GetIndent() / 2 - 1, r.Top + r.Height() / 2};
    }
    // Four pixels inside the left edge of the text rectangle, at its vertical middle.
    TPoint TextOf(TTreeNode* n) {
        TRect r = n->DisplayRect(true);
        return {r.Left + 4, r.Top + r.Height() / 2};
    }
};

TEST_F(TreeTest, MouseExpandsCollapsesAndSelects) {
    Build();
    EXPECT_EQ(Tree->RowCount(), 3);
    TTreeNode* n1 = Find("Node 1");
    TPoint b = ButtonOf(n1);
    // Clicking the button of Node 1 adds its three children as rows (3 becomes 6) and must not
    // select anything.
    ClickControl(Tree, b.X, b.Y);
    EXPECT_TRUE(n1->GetExpanded());
    EXPECT_EQ(Tree->RowCount(), 6);
    EXPECT_EQ(Tree->GetSelected(), nullptr) << "the button does not select";
    TTreeNode* n11 = Find("Node 1.1");
    TPoint t = TextOf(n11);
    ClickControl(Tree, t.X, t.Y);
    EXPECT_EQ(Tree->GetSelected(), n11);
    // A double click on a node with children toggles it.
    AdvanceClock(1000);
    DoubleClickControl(Tree, t.X, t.Y);
    EXPECT_TRUE(n11->GetExpanded());
    EXPECT_EQ(Tree->RowCount(), 8);
    EXPECT_FALSE(Tree->IsEditing());
    // Collapsing Node 1 hides the selected Node 1.1, so the selection moves to Node 1. The log
    // shows that change before the collapse.
    ClickControl(Tree, b.X, b.Y);
    EXPECT_FALSE(n1->GetExpanded());
    EXPECT_EQ(Tree->GetSelected(), n1) << "collapsing moves the selection out of the branch";
    EXPECT_EQ(Log, (std::vector<std::string>{"expanded Node 1", "change Node 1.1", "expanded Node 1.1",
                                             "change Node 1", "collapsed Node 1"}));
}

// Each case builds a fresh tree, presses its keys, and checks the selected text and the visible
// row count. For example, in "star expands all below", Node 1 opens fully (3 + 3 + 2 = 8 rows),
// End goes to Node 2, and Up lands on Node 1.2, the row just above it.
TEST_F(TreeTest, KeyboardTable) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* selected;
        int rows;
    };
    const Case cases[] = {
        {"down selects the first", {VK_DOWN}, "Node 0", 3},
        {"right expands", {VK_DOWN, VK_RIGHT}, "Node 0", 6},
        {"right twice goes to the first child", {VK_DOWN, VK_RIGHT, VK_RIGHT}, "Node 0.0", 6},
        {"left goes to the parent", {VK_DOWN, VK_RIGHT, VK_RIGHT, VK_LEFT}, "Node 0", 6},
        {"left collapses", {VK_DOWN, VK_RIGHT, VK_LEFT}, "Node 0", 3},
        {"end", {VK_END}, "Node 2", 3},
        {"plus and minus", {VK_END, VK_ADD, VK_DOWN, VK_DOWN}, "Node 2.1", 6},
        {"star expands all below", {VK_DOWN, VK_DOWN, VK_MULTIPLY, VK_END, VK_UP}, "Node 1.2", 8},
        {"down walks through expanded children",
         {VK_DOWN, VK_DOWN, VK_ADD, VK_DOWN, VK_DOWN, VK_DOWN},
         "Node 1.2",
         6},
        {"up at the top stays", {VK_HOME, VK_UP}, "Node 0", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        Tree->SetFocus();
        ProcessMessages();
        for (int k : c.keys) PressKey(k);
        ASSERT_NE(Tree->GetSelected(), nullptr);
        EXPECT_EQ(Tree->GetSelected()->GetText(), c.selected);
        EXPECT_EQ(Tree->RowCount(), c.rows);
        // The form is deleted and the log cleared at the end of each case, so the next Build
        // starts with a new tree and an empty log.
        Untrack(Form);
        delete Form;
        Log.clear();
    }
}

TEST_F(TreeTest, VetoesOfChangingExpandingAndCollapsing) {
    Build();
    bool allowChange = true, allowExpand = true, allowCollapse = true;
    Tree->SetOnChanging(TTVChangingEvent([&](TObject*, TTreeNode*, bool& allow) { allow = allowChange; }));
    Tree->SetOnExpanding(TTVExpandingEvent([&](TObject*, TTreeNode*, bool& allow) { allow = allowExpand; }));
    Tree->SetOnCollapsing(
        TTVCollapsingEvent([&](TObject*, TTreeNode*, bool& allow) { allow = allowCollapse; }));
    Tree->SetFocus();
    PressKey(VK_DOWN);
    EXPECT_EQ(Tree->GetSelected(), Find("Node 0"));
    // With OnChanging refusing, a key, a click and a direct SetSelected must all leave Node 0
    // selected.
    allowChange = false;
    PressKey(VK_DOWN);
    TPoint t = TextOf(Find("Node 2"));
    ClickControl(Tree, t.X, t.Y);
    Tree->SetSelected(Find("Node 1"));
    EXPECT_EQ(Tree->GetSelected(), Find("Node 0")) << "OnChanging refused every change";
    allowChange = true;
    // A refused expand must hold both for the Right key on Node 0 and for Expand called in code on
    // Node 1.
    allowExpand = false;
    PressKey(VK_RIGHT);
    Find("Node 1")->Expand(false);
    EXPECT_FALSE(Find("Node 0")->GetExpanded());
    EXPECT_FALSE(Find("Node 1")->GetExpanded());
    allowExpand = true;
    PressKey(VK_RIGHT);
    EXPECT_TRUE(Find("Node 0")->GetExpanded());
    allowCollapse = false;
    PressKey(VK_LEFT);
    EXPECT_TRUE(Find("Node 0")->GetExpanded());
    // Refused changes, expansions and collapses fire none of the after-events, so only the two
    // allowed steps are logged.
    EXPECT_EQ(Log, (std::vector<std::string>{"change Node 0", "expanded Node 0"}));
}

// Lazy has its button set but no children. The OnExpanding handler fills it, which gives 3 roots +
// Lazy + 3 children = 7 rows. The Count() == 0 guard keeps a second expansion from adding the
// children again.
TEST_F(TreeTest, ExpandingANodeThatOnlySaysItHasChildrenLetsOnExpandingFillIt) {
    Build();
    TTreeNode* lazy = Tree->GetItems()->Add(nullptr, "Lazy");
    lazy->SetHasChildren(true);
    Tree->SetOnExpanding(TTVExpandingEvent([&](TObject*, TTreeNode* n, bool&) {
        if (n == lazy && n->Count() == 0)
            for (int i = 0; i < 3; ++i) Tree->GetItems()->AddChild(n, "Child " + std::to_string(i));
    }));
    lazy->Expand(false);
    EXPECT_TRUE(lazy->GetExpanded());
    EXPECT_EQ(Tree->RowCount(), 7);
    // The handler adds nothing for Empty, so expanding it finds no children: it stays collapsed
    // and its button is cleared.
    TTreeNode* empty = Tree->GetItems()->Add(nullptr, "Empty");
    empty->SetHasChildren(true);
    empty->Expand(false);
    EXPECT_FALSE(empty->GetExpanded());
    EXPECT_FALSE(empty->GetHasChildren()) << "a node that had nothing to show loses its button";
}

TEST_F(TreeTest, LabelEditingTable) {
    enum Start { F2, SlowClick, Code };
    struct Case {
        const char* name;
        Start start;
        bool readOnly, vetoEditing;
        const char* typed;
        int endKey;
        const char* result;
        bool editedCalled;
    };
    // The OnEdited handler appends "!", so a result ending in "!" proves the handler ran. Escape
    // and refused edits leave "Node 1" with no handler call.
    const Case cases[] = {
        {"F2 and Enter", F2, false, false, "Renamed", VK_RETURN, "Renamed!", true},
        {"F2 and Escape", F2, false, false, "Renamed", VK_ESCAPE, "Node 1", false},
        {"click on the selected node", SlowClick, false, false, "Clicked", VK_RETURN, "Clicked!", true},
        {"in code", Code, false, false, "Coded", VK_RETURN, "Coded!", true},
        {"read-only", F2, true, false, "Nope", VK_RETURN, "Node 1", false},
        {"OnEditing refuses", F2, false, true, "Nope", VK_RETURN, "Node 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Build();
        bool edited = false;
        Tree->SetReadOnly(c.readOnly);
        Tree->SetOnEditing(
            TTVEditingEvent([&](TObject*, TTreeNode*, bool& allow) { allow = !c.vetoEditing; }));
        // OnEdited sees the new text and may change it.
        Tree->SetOnEdited(TTVEditedEvent([&](TObject*, TTreeNode*, std::string& s) {
            edited = true;
            s += "!";
        }));
        TTreeNode* n1 = Find("Node 1");
        Tree->SetFocus();
        Tree->SetSelected(n1);
        ProcessMessages();
        switch (c.start) {
        case F2: PressKey(VK_F2); break;
        case SlowClick: {
            AdvanceClock(1000);
            TPoint t = TextOf(n1);
            ClickControl(Tree, t.X, t.Y);
            // A single click on the node that is already selected starts editing only after the
            // double-click time has passed. Advancing past it and pumping messages lets the edit
            // begin.
            EXPECT_FALSE(Tree->IsEditing()) << "editing waits for the double-click time";
            AdvanceClock(GetDoubleClickTime() + 10);
            ProcessMessages();
            break;
        }
        case Code: n1->EditText(); break;
        }
        bool shouldEdit = !c.readOnly && !c.vetoEditing;
        EXPECT_EQ(Tree->IsEditing(), shouldEdit);
        if (shouldEdit) {
            ASSERT_NE(Tree->Editor(), nullptr);
            EXPECT_EQ(Tree->Editor()->GetText(), "Node 1");
            EXPECT_TRUE(Tree->Editor()->Focused());
            TypeText(c.typed);
        }
        // The end key is pressed even when no edit started, and the text must stay unchanged then.
        PressKey(c.endKey);
        EXPECT_FALSE(Tree->IsEditing());
        EXPECT_EQ(n1->GetText(), c.result);
        EXPECT_EQ(edited, c.editedCalled);
        // Whether the edit is accepted, cancelled or never begun, focus must end on the tree
        // itself and not on the editor.
        EXPECT_TRUE(Tree->Focused());
        Untrack(Form);
        delete Form;
        Log.clear();
    }
}

TEST_F(TreeTest, ImageIndexCallbacksForDrawnNodesAndSelectedImage) {
    // The form stays hidden until the images and callbacks are in place, so the first paint
    // already asks for indexes.
    Build(false);
    auto* images = new TImageList(Form);
    images->SetWidth(16);
    images->SetHeight(16);
    // The list order fixes the indexes: red 0, lime 1, blue 2.
    for (TColor col : {clRed, clLime, clBlue}) {
        TBitmap bmp;
        bmp.SetSize(16, 16);
        bmp.GetCanvas()->GetBrush()->SetColor(col);
        bmp.GetCanvas()->FillRect(Rect(0, 0, 16, 16));
        images->Add(&bmp, nullptr);
    }
    Tree->SetImages(images);
    std::vector<std::string> asked, askedSelected;
    Tree->SetOnGetImageIndex(TTVExpandedEvent([&](TObject*, TTreeNode* n) {
        asked.push_back(n->GetText());
        n->SetImageIndex(0);
    }));
    Tree->SetOnGetSelectedIndex(TTVExpandedEvent([&](TObject*, TTreeNode* n) {
        askedSelected.push_back(n->GetText());
        n->SetSelectedIndex(2);
    }));
    Tree->GetItems()->Root(1)->SetSelected(true);
    Form->Show();
    ProcessMessages();
    // Only the three collapsed roots are drawn, so the image callback is asked for them alone. The
    // selected-image callback is asked only for the selected Node 1.
    EXPECT_EQ(asked, (std::vector<std::string>{"Node 0", "Node 1", "Node 2"}));
    EXPECT_EQ(askedSelected, (std::vector<std::string>{"Node 1"}));
    TRect r1 = Find("Node 1")->DisplayRect(true), r0 = Find("Node 0")->DisplayRect(true);
    // The selected node shows its selected image (blue), the others their image (red).
    EXPECT_EQ(PixelAt(Tree, r1.Left - 19 + 8, r1.Top + r1.Height() / 2), 0x0000FFu);
    EXPECT_EQ(PixelAt(Tree, r0.Left - 19 + 8, r0.Top + r0.Height() / 2), 0xFF0000u);
    // A row must be at least one pixel taller than the 16-pixel images.
    EXPECT_GE(Tree->ItemHeight(), 17);
}

TEST_F(TreeTest, HideSelectionDecidesHowTheSelectionLooksWithoutFocus) {
    Build();
    auto* other = Make<TEdit>(Form, "Other", Rect(260, 10, 380, 31));
    TTreeNode* n1 = Find("Node 1");
    Tree->SetFocus();
    Tree->SetSelected(n1);
    ProcessMessages();
    TRect r = n1->DisplayRect(true);
    // The point sits just inside the right and top edges of the text rectangle, where only the
    // selection fill shows.
    int x = r.Right - 2, y = r.Top + 2;
    EXPECT_EQ(PixelAt(Tree, x, y), ScreenRGB(clHighlight));
    other->SetFocus();
    ProcessMessages();
    // Without focus and with HideSelection set, the selected text takes the window background.
    // After HideSelection is turned off, it takes clBtnFace instead.
    EXPECT_EQ(PixelAt(Tree, x, y), ScreenRGB(clWindow));
    Tree->SetHideSelection(false);
    ProcessMessages();
    EXPECT_EQ(PixelAt(Tree, x, y), ScreenRGB(clBtnFace));
    SaveSnapshot(SnapshotPath("treeview.png"));
}

TEST_F(TreeTest, ScrollingAndUpdatesOfLargeTrees) {
    Build();
    TTreeNodes* items = Tree->GetItems();
    // Within BeginUpdate and EndUpdate the 1000 roots must not scroll the view; the row count is
    // checked after EndUpdate.
    items->BeginUpdate();
    for (int i = 0; i < 1000; ++i) items->Add(nullptr, "Extra " + std::to_string(i));
    EXPECT_EQ(Tree->GetTopIndex(), 0);
    items->EndUpdate();
    EXPECT_EQ(Tree->RowCount(), 1003);
    EXPECT_TRUE(Tree->GetScrollBarInfo(SB_VERT).Visible);
    Tree->SetFocus();
    PressKey(VK_END);
    EXPECT_EQ(Tree->GetSelected()->GetText(), "Extra 999");
    // End selects the last row and scrolls only as far as needed to show it, so that row ends up
    // at the bottom of the view.
    EXPECT_EQ(Tree->GetTopIndex(), 1003 - Tree->VisibleRows());
    EXPECT_EQ(Tree->GetNodeAt(5, 1), Tree->GetTopItem());
    Tree->Perform(WM_VSCROLL, SB_TOP);
    EXPECT_EQ(Tree->GetTopIndex(), 0);
    // A wheel delta of -120 is one notch down, and it scrolls three rows.
    Tree->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, -120));
    EXPECT_EQ(Tree->GetTopIndex(), 3);
    // Deleting the selected node moves the selection to its neighbour.
    Tree->GetSelected()->Delete();
    EXPECT_EQ(Tree->GetSelected()->GetText(), "Extra 998");
    EXPECT_EQ(Log.back(), "change Extra 998");
    // The search starts after Extra 998, the last node, wraps to the top, and matches "no" against
    // "Node 0" without regard to case.
    TypeText("no");
    EXPECT_EQ(Tree->GetSelected()->GetText(), "Node 0") << "typing finds the next node by its start";
}

TEST_F(TreeTest, FormFileRoundTripKeepsTheNodesAndRejectsDamagedData) {
    Build();
    Form->SetName("TreeForm");
    Find("Node 1.1")->SetImageIndex(3);
    Find("Node 1.1")->SetSelectedIndex(4);
    Tree->SetShowLines(false);
    Tree->SetIndent(24);
    std::string text = WriteComponent(Form);
    EXPECT_NE(text.find("Items.Data = {"), std::string::npos) << text;
    TForm* copy = NewForm();
    ReadComponentText(text, copy);
    auto* t2 = dynamic_cast<TTreeView*>(copy->FindComponent("Tree1"));
    ASSERT_NE(t2, nullptr);
    // Build made 3 roots + 9 children + 2 grandchildren = 14 nodes, and all of them must come
    // back.
    EXPECT_EQ(t2->GetItems()->Count(), 14);
    EXPECT_FALSE(t2->GetShowLines());
    EXPECT_EQ(t2->GetIndent(), 24);
    // Depth-first, Node 0 and its three children take indexes 0 to 3, Node 1 takes 4 and Node 1.0
    // takes 5, so index 6 is Node 1.1.
    TTreeNode* n = t2->GetItems()->Item(6);
    EXPECT_EQ(n->GetText(), "Node 1.1");
    EXPECT_EQ(n->GetImageIndex(), 3);
    EXPECT_EQ(n->GetSelectedIndex(), 4);
    EXPECT_EQ(n->Count(), 2);
    // Writing the copy again must give the same text byte for byte.
    EXPECT_EQ(WriteComponent(copy), text);
    // A node count larger than the data holds is an error, not a crash or a huge allocation.
    std::string bad = text;
    size_t at = bad.find("Items.Data = {");
    ASSERT_NE(at, std::string::npos);
    // The search starts 14 characters on, which is the length of "Items.Data = {". The eight hex
    // digits found there are overwritten.
    size_t hex = bad.find_first_of("0123456789ABCDEF", at + 14);
    bad.replace(hex, 8, "FFFFFF7F");
    TForm* broken = NewForm();
    EXPECT_THROW(ReadComponentText(bad, broken), EReadError);
}

} // namespace
} // namespace qel

namespace qel {
namespace {

TEST_F(TreeTest, RowsWiderThanTheTreeScrollHorizontally) {
    Build();
    const int client = Tree->GetClientRect().Width();
    EXPECT_FALSE(Tree->GetScrollBarInfo(SB_HORZ).Visible);
    TTreeNode* n2 = Find("Node 2");
    TTreeNode* wide = Tree->GetItems()->AddChild(n2, std::string(60, 'W'));
    // A child under a collapsed node is not a row, so it cannot widen the content.
    EXPECT_FALSE(Tree->GetScrollBarInfo(SB_HORZ).Visible) << "a collapsed branch is no row";
    n2->Expand(false);
    ProcessMessages();
    const int width = Tree->ContentWidth();
    EXPECT_EQ(width, wide->DisplayRect(true).Right) << "the widest row ends with its text";
    ASSERT_GT(width, client);
    TScrollBarInfo h = Tree->GetScrollBarInfo(SB_HORZ);
    EXPECT_TRUE(h.Visible);
    // The bar follows the Win32 range convention of Max = width - 1 with Page = client width. That
    // makes the largest position width - client.
    EXPECT_EQ(h.Max, width - 1);
    EXPECT_EQ(h.Page, client);
    EXPECT_EQ(h.Pos, 0);

    // The rows move left by the scroll position, pixel for pixel.
    const int y = wide->DisplayRect(true).Top + wide->DisplayRect(true).Height() / 2;
    std::vector<uint32_t> before;
    for (int x = 0; x < client; ++x) before.push_back(PixelAt(Tree, x, y));
    struct Step {
        WPARAM code;
        int pos;
    };
    // One line moves 8 pixels and a page moves one client width. SB_PAGEUP from width - client is
    // clamped at zero, and the thumb message carries its target position in the high word.
    const Step steps[] = {
        {SB_LINEDOWN, 8},
        {SB_LINEDOWN, 16},
        {SB_LINEUP, 8},
        {SB_TOP, 0},
        {SB_BOTTOM, width - client},
        {SB_PAGEUP, std::max(width - 2 * client, 0)},
        {MAKEWPARAM(SB_THUMBPOSITION, 20), 20},
    };
    for (const Step& s : steps) {
        Tree->Perform(WM_HSCROLL, s.code);
        EXPECT_EQ(Tree->GetScrollX(), s.pos) << s.code;
        EXPECT_EQ(Tree->GetScrollBarInfo(SB_HORZ).Pos, s.pos);
    }
    ProcessMessages();
    // At position 20, each pixel at x must show what was at x + 20 before the scroll.
    for (int x = 0; x + 20 < client; ++x)
        ASSERT_EQ(PixelAt(Tree, x, y), before[static_cast<size_t>(x + 20)]) << x;

    // Clicks land on what is drawn there: the text selects its node, the button folds its branch.
    TPoint t = TextOf(wide);
    ClickControl(Tree, t.X, t.Y);
    EXPECT_EQ(Tree->GetSelected(), wide);
    // ButtonOf ignores the scroll, so the click subtracts the 6 pixels set here. Folding Node 2
    // removes the wide row, which hides the bar and resets the position to 0.
    Tree->SetScrollX(6);
    TPoint b = ButtonOf(n2);
    ClickControl(Tree, b.X - 6, b.Y);
    EXPECT_FALSE(n2->GetExpanded());
    EXPECT_FALSE(Tree->GetScrollBarInfo(SB_HORZ).Visible) << "the wide row went";
    EXPECT_EQ(Tree->GetScrollX(), 0);

    // A text that grows past the edge shows the bar; back to its old text, the bar goes.
    TTreeNode* n0 = Find("Node 0");
    // Changing a node's text updates the content width at once, without a repaint.
    n0->SetText(std::string(50, 'M'));
    EXPECT_TRUE(Tree->GetScrollBarInfo(SB_HORZ).Visible);
    EXPECT_EQ(Tree->ContentWidth(), n0->DisplayRect(true).Right);
    n0->SetText("Node 0");
    EXPECT_FALSE(Tree->GetScrollBarInfo(SB_HORZ).Visible);
    // With the bar hidden, even SB_BOTTOM must leave the position at 0.
    Tree->Perform(WM_HSCROLL, SB_BOTTOM);
    EXPECT_EQ(Tree->GetScrollX(), 0) << "nothing to scroll";
}

} // namespace
} // namespace qel
