// A form with the list controls: a list box with several selected items, an owner-drawn list box of
// colours, combo boxes of every style (one of them dropped), a tree view and masked edits.
//   lists_example [--backend headless|sdl] [--snapshot FILE]
// With --snapshot the program shows the form once, writes a PNG of the screen and exits.
#include <cstdio>
#include <string>

#include "platform/controls/combobox.h"
#include "platform/controls/listbox.h"
#include "platform/controls/maskedit.h"
#include "platform/controls/treeview.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

// Set at the end of BuildForm and used only by main's snapshot path, which drops this combo box
// open once the form is active.
TComboBox* gDropDown = nullptr;

// The control is made with the form as its constructor argument and parented to it; main deletes
// only the form, never the controls.
template <typename T>
T* Place(TForm* form, int x, int y, int w, int h) {
    auto* c = new T(form);
    c->SetParent(form);
    c->SetBounds(x, y, w, h);
    return c;
}

// Every caption gets the same 120×14 box whatever its text.
TLabel* Caption(TForm* form, int x, int y, const std::string& text) {
    auto* l = Place<TLabel>(form, x, y, 120, 14);
    l->SetCaption(text);
    return l;
}

// Builds the whole form, shows it, focuses the tree and records the drop-down combo box in
// gDropDown; the caller deletes the returned form.
TForm* BuildForm() {
    auto* form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
    form->SetCaption("Lists, combos, trees and masks");
    form->SetBounds(40, 30, 640, 420);

    Caption(form, 12, 8, "&Fruit (extended selection)");
    auto* list = Place<TListBox>(form, 12, 24, 150, 140);
    list->SetMultiSelect(true);
    for (const char* s : {"Apple", "Apricot", "Banana", "Cherry", "Damson", "Fig", "Grape", "Kiwi", "Lemon",
                          "Mango", "Melon", "Orange", "Peach", "Pear", "Plum"})
        list->GetItems()->Add(s);
    // With multi-select on, indexes 1, 3 and 4 (Apricot, Cherry, Damson) are all selected at once.
    list->SetSelected(1, true);
    list->SetSelected(3, true);
    list->SetSelected(4, true);

    Caption(form, 176, 8, "Colours (owner-drawn)");
    auto* colours = Place<TListBox>(form, 176, 24, 150, 140);
    colours->SetStyle(lbOwnerDrawFixed);
    colours->SetItemHeight(18);
    // values and names are parallel arrays of nine: entry i of names is drawn with colour i, and
    // both loops below count to 9 to match.
    const TColor values[] = {clRed, clGreen, clBlue, clYellow, clFuchsia, clAqua, clNavy, clMaroon, clOlive};
    const char* names[] = {"Red", "Green", "Blue", "Yellow", "Fuchsia", "Aqua", "Navy", "Maroon", "Olive"};
    for (int i = 0; i < 9; ++i) colours->GetItems()->Add(names[i]);
    colours->SetOnDrawItem(
        TDrawItemEvent([colours, values](TWinControl*, int index, TRect r, TOwnerDrawState) {
            TCanvas* cv = colours->Canvas();
            cv->FillRect(r);
            TColor text = cv->GetFont()->GetColor();
            cv->GetBrush()->SetColor(values[index]);
            cv->GetPen()->SetColor(clBlack);
            // The swatch covers r.Left+2 to r.Left+28, and the text starts at r.Left+34, which
            // leaves a gap of 6 pixels.
            cv->Rectangle(r.Left + 2, r.Top + 2, r.Left + 28, r.Bottom - 2);
            // With a clear brush, TextOut draws no background behind the name.
            cv->GetBrush()->SetStyle(bsClear);
            cv->GetFont()->SetColor(text);
            cv->TextOut(r.Left + 34, r.Top + 2, colours->GetItems()->Strings(index));
            // Sets the brush back to solid, because the next item's FillRect uses this same brush.
            cv->GetBrush()->SetStyle(bsSolid);
        }));
    // Index 2 selects Blue.
    colours->SetItemIndex(2);

    Caption(form, 340, 8, "&Tree");
    auto* tree = Place<TTreeView>(form, 340, 24, 280, 220);
    TTreeNodes* nodes = tree->GetItems();
    TTreeNode* customers = nodes->Add(nullptr, "Customers");
    for (const char* s : {"Action Club", "Blue Sports", "Cayman Divers", "Davy Jones' Locker"}) {
        TTreeNode* c = nodes->AddChild(customers, s);
        nodes->AddChild(c, "Orders");
        nodes->AddChild(c, "Contacts");
    }
    TTreeNode* parts = nodes->Add(nullptr, "Parts");
    nodes->AddChild(parts, "Regulators");
    nodes->AddChild(parts, "Fins");
    // Vendors has no child nodes but is marked as having children.
    nodes->Add(nullptr, "Vendors")->SetHasChildren(true);
    customers->Expand(false);
    customers->Item(1)->Expand(false);
    // customers->Item(1) is Blue Sports, and its Item(0) is the Orders node added in the loop
    // above.
    tree->SetSelected(customers->Item(1)->Item(0));

    Caption(form, 12, 176, "Drop-down &list");
    auto* dropList = Place<TComboBox>(form, 12, 192, 150, 21);
    dropList->SetStyle(csDropDownList);
    for (const char* s : {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"})
        dropList->GetItems()->Add(s);
    dropList->SetItemIndex(2);

    Caption(form, 176, 176, "Drop-&down");
    auto* dropDown = Place<TComboBox>(form, 176, 192, 150, 21);
    for (const char* s : {"Small", "Medium", "Large", "Extra large"}) dropDown->GetItems()->Add(s);
    // For this editable style the text is set directly, not through an item index.
    dropDown->SetText("Medium");

    Caption(form, 12, 226, "&Simple");
    auto* simple = Place<TComboBox>(form, 12, 242, 150, 110);
    simple->SetStyle(csSimple);
    simple->SetBounds(12, 242, 150, 110); // only a simple combo box keeps the height it is given
    for (const char* s : {"North", "East", "South", "West"}) simple->GetItems()->Add(s);
    simple->SetItemIndex(1);

    Caption(form, 176, 226, "&Phone");
    auto* phone = Place<TMaskEdit>(form, 176, 242, 150, 21);
    phone->SetEditMask("!\\(999\\)000-0000;1;_");
    // The text fills only part of the mask, so the remaining positions show as unfilled.
    phone->SetText("(617)555-12");
    Caption(form, 176, 272, "&Date");
    auto* date = Place<TMaskEdit>(form, 176, 288, 150, 21);
    date->SetEditMask("!99/99/0000;1;_");
    date->SetText("24/12/2026");

    Caption(form, 340, 256, "&Owner-drawn combo box");
    auto* ownerCombo = Place<TComboBox>(form, 340, 272, 150, 21);
    ownerCombo->SetStyle(csOwnerDrawFixed);
    for (int i = 0; i < 9; ++i) ownerCombo->GetItems()->Add(names[i]);
    ownerCombo->SetOnDrawItem(
        TDrawItemEvent([ownerCombo, values](TWinControl*, int index, TRect r, TOwnerDrawState) {
            TCanvas* cv = ownerCombo->Canvas();
            cv->FillRect(r);
            // A negative index means there is no item to draw, and indexing values with it would
            // read outside the array, so only the background is filled.
            if (index < 0) return;
            TColor text = cv->GetFont()->GetColor();
            cv->GetBrush()->SetColor(values[index]);
            cv->Rectangle(r.Left + 2, r.Top + 2, r.Left + 24, r.Bottom - 2);
            cv->GetBrush()->SetStyle(bsClear);
            cv->GetFont()->SetColor(text);
            cv->TextOut(r.Left + 30, r.Top + 1, ownerCombo->GetItems()->Strings(index));
            cv->GetBrush()->SetStyle(bsSolid);
        }));
    // Index 4 selects Fuchsia.
    ownerCombo->SetItemIndex(4);
    form->Show();
    // Focus is set after Show, once the form is on screen.
    tree->SetFocus();
    gDropDown = dropDown;
    return form;
}

} // namespace

int main(int argc, char** argv) {
    std::string snapshot;
    // Stops one short of the end, so a trailing --snapshot with no file name after it is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
    std::string backend = ChooseBackendName(argc, argv);
    // A snapshot run that chose sdl switches to headless, unless --backend is the very first
    // argument.
    if (!snapshot.empty() && backend == "sdl" && std::string(argc > 1 ? argv[1] : "") != "--backend")
        backend = "headless";
    if (!StartBackend(backend, 800, 600)) {
        std::fprintf(stderr, "lists_example: cannot start the %s backend\n", backend.c_str());
        // Falls back to headless once; it exits with 1 if headless itself was the backend that
        // failed or if the fallback also fails.
        if (backend == "headless" || !StartBackend("headless", 800, 600)) return 1;
    }
    Application->Initialize();
    TForm* form = BuildForm();
    if (!snapshot.empty()) {
        Application->ProcessMessages();
        // The drop-down list of the second combo box is shown open (once the form is active: activation
        // closes open lists).
        gDropDown->SetDroppedDown(true);
        Application->ProcessMessages();
        UpdateWindow(form->Handle());
        Application->ProcessMessages();
        GdiFlush();
        try {
            SaveScreenPng(snapshot);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "lists_example: %s\n", e.what());
            return 1;
        }
        // On success the only output is the snapshot's path.
        std::printf("%s\n", snapshot.c_str());
        delete form;
        // The form is deleted before the backend is cleared.
        SetBackend(nullptr);
        return 0;
    }
    Application->AddCreatedForm(form);
    // Runs until the application quits; the form is then deleted in the same way as on the
    // snapshot path.
    Application->Run();
    delete form;
    SetBackend(nullptr);
    return 0;
}
