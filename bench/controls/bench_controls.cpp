// List box and tree view with many items: filling, scrolling to the end, selecting by key and repainting,
// each at 1,000 and 100,000 items, beside the baseline of drawing the same visible texts with TextOut.
// A scroll or a repaint should cost the same at both sizes: only the visible rows are drawn.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/common/headless_desktop.h"
#include "platform/controls/listbox.h"
#include "platform/controls/treeview.h"

using namespace qel;

namespace {

// The list and tree fill this area at (10,10) on the form, and bench::NewForm adds 40 by 60 pixels
// of frame room around it, so each fixture gets the same visible area.
constexpr int kWidth = 240, kHeight = 400;

// Every fixture puts its form at (50,50), so each benchmark paints the same region of the 1024x768
// desktop.
TForm* NewForm() {
    return bench::NewForm(50, 50, kWidth, kHeight);
}

using bench::Settle;

// The benchmarks and the baseline build the same texts from the same index, so they draw the same
// strings: index 500 gives "Item number 500".
std::string ItemText(int i) {
    return "Item number " + std::to_string(i);
}

// The destructor deletes only the form; the list is created with the form as its owner argument.
struct ListFixture {
    // Member initialisers run before the constructor body, so the form and the list both exist
    // when the body parents, sizes and fills the list.
    TForm* Form = NewForm();
    TListBox* List = new TListBox(Form);
    explicit ListFixture(int count) {
        List->SetParent(Form);
        List->SetBounds(10, 10, kWidth, kHeight);
        Form->Show();
        // The setup fill uses the same BeginUpdate/EndUpdate bracket that BM_ListBox_Fill times.
        List->GetItems()->BeginUpdate();
        for (int i = 0; i < count; ++i) List->GetItems()->Add(ItemText(i));
        List->GetItems()->EndUpdate();
        // Settling here means no paint left over from creation or filling is counted in the first
        // timed iteration.
        Settle(List);
    }
    ~ListFixture() { delete Form; }
};

struct TreeFixture {
    TForm* Form = NewForm();
    TTreeView* Tree = new TTreeView(Form);
    explicit TreeFixture(int count) {
        Tree->SetParent(Form);
        Tree->SetBounds(10, 10, kWidth, kHeight);
        Form->Show();
        Fill(count);
        Settle(Tree);
    }
    // Roots of ten children each, all expanded: `count` rows in all.
    void Fill(int count) {
        TTreeNodes* items = Tree->GetItems();
        items->BeginUpdate();
        TTreeNode* root = nullptr;
        for (int i = 0; i < count; ++i) {
            // An index divisible by 11 starts a root, and the next ten indices become its
            // children. With count 1000, roots fall at 0, 11, ..., 990 (91 roots), and the last
            // root gets only nine children (991..999). Index 0 always makes a root first, so
            // AddChild never receives a null root when count is above zero.
            if (i % 11 == 0)
                root = items->Add(nullptr, ItemText(i));
            else
                items->AddChild(root, ItemText(i));
        }
        // Expanding after every node is added, inside the update bracket, makes all count nodes
        // visible rows.
        for (int i = 0; i < items->RootCount(); ++i) items->Root(i)->SetExpanded(true);
        items->EndUpdate();
    }
    ~TreeFixture() { delete Form; }
};

// ---- list box --------------------------------------------------------------------------------------------

void BM_ListBox_Fill(benchmark::State& state) {
    // The fixture starts empty; each timed iteration fills it with n items.
    int n = static_cast<int>(state.range(0));
    ListFixture f(0);
    for (auto _ : state) {
        f.List->GetItems()->BeginUpdate();
        // Clearing at the start of each pass makes every iteration add exactly n items to an empty
        // list, instead of growing it.
        f.List->GetItems()->Clear();
        for (int i = 0; i < n; ++i) f.List->GetItems()->Add(ItemText(i));
        f.List->GetItems()->EndUpdate();
        Settle(f.List);
    }
    // Items per second are reported as iterations times n added items.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListBox_Fill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ListBox_ScrollToEnd(benchmark::State& state) {
    ListFixture f(static_cast<int>(state.range(0)));
    // The flag flips before each message, so odd iterations scroll to the bottom and even ones to
    // the top. Every step therefore really moves, whereas a repeated SB_BOTTOM would have nothing
    // to do.
    bool end = false;
    for (auto _ : state) {
        end = !end;
        f.List->Perform(WM_VSCROLL, end ? SB_BOTTOM : SB_TOP);
        Settle(f.List);
    }
}
BENCHMARK(BM_ListBox_ScrollToEnd)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ListBox_SelectByKey(benchmark::State& state) {
    ListFixture f(static_cast<int>(state.range(0)));
    // Focus is set once, outside the timed loop.
    f.List->SetFocus();
    bool end = false;
    for (auto _ : state) {
        end = !end;
        // END and HOME alternate, so each key press moves the selection between the first and the
        // last item.
        f.List->Perform(WM_KEYDOWN, end ? VK_END : VK_HOME);
        Settle(f.List);
    }
}
BENCHMARK(BM_ListBox_SelectByKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ListBox_Repaint(benchmark::State& state) {
    ListFixture f(static_cast<int>(state.range(0)));
    // Scrolling to the middle happens before timing: the top index is 500 for 1,000 items and
    // 50,000 for 100,000 items.
    f.List->SetTopIndex(static_cast<int>(state.range(0)) / 2);
    for (auto _ : state) {
        // The whole client area is invalidated, and Settle then paints it, so each iteration
        // measures one full repaint of the visible rows.
        f.List->Invalidate();
        Settle(f.List);
    }
}
BENCHMARK(BM_ListBox_Repaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// ---- tree view -------------------------------------------------------------------------------------------

void BM_TreeView_Fill(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    TreeFixture f(0);
    for (auto _ : state) {
        // Clear runs outside Fill's update bracket; Fill then rebuilds n rows with all roots
        // expanded.
        f.Tree->GetItems()->Clear();
        f.Fill(n);
        Settle(f.Tree);
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TreeView_Fill)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_TreeView_ScrollToEnd(benchmark::State& state) {
    TreeFixture f(static_cast<int>(state.range(0)));
    bool end = false;
    for (auto _ : state) {
        end = !end;
        // As in the list box case, alternating directions makes every scroll move.
        f.Tree->Perform(WM_VSCROLL, end ? SB_BOTTOM : SB_TOP);
        Settle(f.Tree);
    }
}
BENCHMARK(BM_TreeView_ScrollToEnd)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_TreeView_SelectByKey(benchmark::State& state) {
    TreeFixture f(static_cast<int>(state.range(0)));
    f.Tree->SetFocus();
    bool end = false;
    for (auto _ : state) {
        end = !end;
        f.Tree->Perform(WM_KEYDOWN, end ? VK_END : VK_HOME);
        Settle(f.Tree);
    }
}
BENCHMARK(BM_TreeView_SelectByKey)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_TreeView_Repaint(benchmark::State& state) {
    TreeFixture f(static_cast<int>(state.range(0)));
    // As with the list, the top row is the middle item, so repaint draws the same rows as the
    // baseline's first index.
    f.Tree->SetTopIndex(static_cast<int>(state.range(0)) / 2);
    for (auto _ : state) {
        f.Tree->Invalidate();
        Settle(f.Tree);
    }
}
BENCHMARK(BM_TreeView_Repaint)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// ---- baseline: the same visible texts drawn with TextOut into the same window --------------------------

void BM_Baseline_TextOutVisibleRows(benchmark::State& state) {
    // An empty list suffices here: only its window, font, item height and client rect are used,
    // and the texts are generated directly.
    ListFixture f(0);
    HWND wnd = f.List->Handle();
    int rowHeight = f.List->GetItemHeight();
    // One extra row covers a partly visible last row. For example, a 396-pixel client with
    // 16-pixel rows gives 24 + 1 = 25 rows.
    int rows = f.List->GetClientRect().Height() / rowHeight + 1;
    // The starting index is the same middle index the Repaint benchmarks scroll to: 500 or 50,000.
    int first = static_cast<int>(state.range(0)) / 2;
    TRect client = f.List->GetClientRect();
    for (auto _ : state) {
        HDC dc = GetDC(wnd);
        // The list's font is selected so the text is drawn with the same face and size as the
        // control's rows. The previous object is restored before the DC is released.
        HGDIOBJ old = SelectObject(dc, f.List->GetFont()->GetHandle());
        // The client area is cleared to the window colour, and transparent mode stops each TextOut
        // from painting its own background.
        FillSolidRect(dc, client, ColorToColorRef(clWindow));
        SetBkMode(dc, TRANSPARENT);
        for (int r = 0; r < rows; ++r) TextOut(dc, 2, r * rowHeight, ItemText(first + r));
        SelectObject(dc, old);
        ReleaseDC(wnd, dc);
    }
}
// The argument only changes which texts are drawn, not how many, so this baseline should cost the
// same at both sizes.
BENCHMARK(BM_Baseline_TextOutVisibleRows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

// Google Benchmark supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
