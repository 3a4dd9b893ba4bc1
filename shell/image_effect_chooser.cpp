/*
 * A modal chooser that edits an effects image's transition settings on a copy and writes them back
 * only on OK. ChooseImageEffect creates the form. LoadFrom copies the effect, speed, size and
 * selection into the preview image qelEffectsImage1, and SaveTo copies them back; while the form
 * runs, every change goes straight to that preview. The effect tree is built from
 * ImageEffectGroups, and each leaf stores its ordinal in its data pointer, which LeafOf,
 * FillSelection and the handlers read to map between nodes and effect numbers. The selection list
 * box and the preview's selection are kept parallel, with line i naming entry i.
 */
#include "shell/image_effect_chooser.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "effects/transition_effects.h"
#include "foundation/graphics_helpers.h"
#include "platform/core/filer.h"
#include "shell/demo412.h"

namespace qel {

// The handler names the form file binds its events to; each must match a method below.
QEL_IMPLEMENT_CLASS(TqeldemofImageEffectChooser, [](auto& c) {
    c.Method("trvEffectsMouseDown", &TqeldemofImageEffectChooser::trvEffectsMouseDown);
    c.Method("qelEffectsImage1Click", &TqeldemofImageEffectChooser::qelEffectsImage1Click);
    c.Method("mnuAddToSelectionClick", &TqeldemofImageEffectChooser::mnuAddToSelectionClick);
    c.Method("mnuDeleteClick", &TqeldemofImageEffectChooser::mnuDeleteClick);
    c.Method("mnuDeleteAllClick", &TqeldemofImageEffectChooser::mnuDeleteAllClick);
    c.Method("pmSelectionPopup", &TqeldemofImageEffectChooser::pmSelectionPopup);
    c.Method("lstSelectionContextPopup", &TqeldemofImageEffectChooser::lstSelectionContextPopup);
    c.Method("lstSelectionKeyDown", &TqeldemofImageEffectChooser::lstSelectionKeyDown);
    c.Method("speSpeedChange", &TqeldemofImageEffectChooser::speSpeedChange);
    c.Method("speSizeChange", &TqeldemofImageEffectChooser::speSizeChange);
})

const std::vector<TqelEffectGroup>& ImageEffectGroups() {
    // A leaf group lists effects First to Last inclusive, while a parent group has -1 for both and
    // holds only subgroups.
    auto leaves = [](const char* name, int first, int last) {
        return TqelEffectGroup{name, first, last, {}};
    };
    auto group = [](const char* name, std::vector<TqelEffectGroup> subgroups) {
        return TqelEffectGroup{name, -1, -1, std::move(subgroups)};
    };
    // Built once, on the first call. The ranges run from 0 to 136 without gaps in tree order,
    // which BuildTree relies on when it numbers the leaves.
    static const std::vector<TqelEffectGroup> groups = {
        group("Pattern", {leaves("Skip", 0, 4), leaves("Box", 5, 6), leaves("Blinds", 7, 8),
                          leaves("Dissolve", 9, 11), leaves("Wind", 12, 13)}),
        group("Special Effects", {leaves("Pour", 14, 17), leaves("Quad", 18, 27), leaves("Shapes", 28, 35)}),
        group("Resize", {leaves("Fold", 36, 41), leaves("Unfold", 42, 47), leaves("Squash", 48, 53),
                         leaves("UnSquash", 54, 59), leaves("Shrink", 60, 64), leaves("Expand", 65, 69),
                         leaves("Zoom", 70, 79)}),
        group("Move", {leaves("Push", 80, 83), leaves("Cover", 84, 95), leaves("Uncover", 96, 107)}),
        group("Wipe",
              {leaves("1D", 108, 111), leaves("Diagonal", 112, 115), leaves("2D", 116, 119),
               leaves("2D Reverse", 120, 123), leaves("Center", 124, 127), leaves("Clock", 128, 129)}),
        group("Other", {leaves("Plain", 130, 133), leaves("Selection", 134, 136)}),
    };
    return groups;
}

namespace {

// The tree's images: 0 a folder, 1 a leaf, 2 the selected leaf (16 x 16, masked on clFuchsia).
void FillChooserImages(TImageList* list) {
    list->Clear();
    list->SetSize(16, 16);
    for (int kind = 0; kind < 3; ++kind) {
        TBitmap b;
        b.SetSize(16, 16);
        TCanvas* c = b.GetCanvas();
        c->GetBrush()->SetStyle(bsSolid);
        c->GetBrush()->SetColor(clFuchsia);
        c->FillRect(TRect(0, 0, 16, 16));
        // Index 0 is a folder, 1 a leaf, and 2 the same leaf in another fill, used as the selected
        // image.
        c->GetPen()->SetColor(kind == 0 ? TColor(0x00006080) : clGreen);
        if (kind == 0) {
            c->GetBrush()->SetColor(TColor(0x0060D0F0));
            c->Polygon({{1, 3}, {6, 3}, {8, 5}, {14, 5}, {14, 13}, {1, 13}});
        } else {
            c->GetBrush()->SetColor(kind == 1 ? TColor(0x0040B040) : TColor(0x0000FF80));
            c->Polygon({{2, 14}, {3, 7}, {8, 2}, {14, 1}, {13, 8}, {8, 13}});
            // A line across the leaf shape draws its vein.
            c->MoveTo(2, 14);
            c->LineTo(10, 5);
        }
        list->AddMasked(&b, clFuchsia);
    }
}

int LeafOrdinal(const TTreeNode* node) {
    // The ordinal is stored in the node's data pointer itself, not in memory it points to;
    // BuildTree puts it there.
    return static_cast<int>(reinterpret_cast<std::intptr_t>(node->GetData()));
}

// The leaves below `node` (or the node itself when it is one), in tree order.
void CollectLeaves(TTreeNode* node, std::vector<TTreeNode*>& out) {
    // A node without children counts as a leaf. A group node recurses into each child in order, so
    // a whole group expands to all its effects.
    if (!node->GetHasChildren()) {
        out.push_back(node);
        return;
    }
    for (int i = 0; i < node->Count(); ++i) CollectLeaves(node->Item(i), out);
}

} // namespace

void TqeldemofImageEffectChooser::AfterStreaming() {
    TForm::AfterStreaming();
    trvEffects = dynamic_cast<TTreeView*>(FindComponent("trvEffects"));
    pgcChooser = dynamic_cast<TPageControl*>(FindComponent("pgcChooser"));
    tabPreview = dynamic_cast<TTabSheet*>(FindComponent("tabPreview"));
    tabSelection = dynamic_cast<TTabSheet*>(FindComponent("tabSelection"));
    tabSpeed = dynamic_cast<TTabSheet*>(FindComponent("tabSpeed"));
    qelEffectsImage1 = dynamic_cast<TqelEffectsImage*>(FindComponent("qelEffectsImage1"));
    imgPicture1 = dynamic_cast<TImage*>(FindComponent("imgPicture1"));
    imgPicture2 = dynamic_cast<TImage*>(FindComponent("imgPicture2"));
    lstSelection = dynamic_cast<TListBox*>(FindComponent("lstSelection"));
    speSpeed = dynamic_cast<TqelSpinEdit*>(FindComponent("speSpeed"));
    speSize = dynamic_cast<TqelSpinEdit*>(FindComponent("speSize"));
    btnOK = dynamic_cast<TButton*>(FindComponent("btnOK"));
    btnCancel = dynamic_cast<TButton*>(FindComponent("btnCancel"));
    pmTree = dynamic_cast<TPopupMenu*>(FindComponent("pmTree"));
    mnuAddToSelection = dynamic_cast<TMenuItem*>(FindComponent("mnuAddToSelection"));
    pmSelection = dynamic_cast<TPopupMenu*>(FindComponent("pmSelection"));
    mnuDelete = dynamic_cast<TMenuItem*>(FindComponent("mnuDelete"));
    mnuDeleteAll = dynamic_cast<TMenuItem*>(FindComponent("mnuDeleteAll"));
    // The methods below use these controls without checks, so a broken form file fails here with
    // an exception rather than later with a null pointer.
    if (!trvEffects || !pgcChooser || !qelEffectsImage1 || !imgPicture1 || !imgPicture2 || !lstSelection ||
        !speSpeed || !speSize)
        throw EInvalidOperation("The image effect chooser's form is incomplete");

    ilEffects = new TImageList(this);
    ilEffects->SetName("ilEffects");
    FillChooserImages(ilEffects);
    trvEffects->SetImages(ilEffects);
    // Must run after the image list is attached and before LoadFrom, which looks leaves up by
    // ordinal.
    BuildTree();

    // The sample pictures of the preview.
    const bool low = IsLowColorScreen();
    // On a low-colour screen, the 16-colour versions of both sample pictures are loaded.
    imgPicture1->GetPicture()->GetBitmap()->LoadFromResourceID(nullptr,
                                                               low ? kSlidePicture16Color1 : kSlidePicture1);
    imgPicture2->GetPicture()->GetBitmap()->LoadFromResourceID(nullptr,
                                                               low ? kSlidePicture16Color2 : kSlidePicture2);
    // The first picture appears at once, later ones with the chosen speed.
    qelEffectsImage1->SetEffectSpeed(0);
    pgcChooser->SetActivePage(tabPreview);
    FShowingSecond = false;
    qelEffectsImage1->SetPicture(imgPicture1->GetPicture());
    qelEffectsImage1->SetEffectSpeed(500);
    EnableSize();
}

void TqeldemofImageEffectChooser::BuildTree() {
    TTreeNodes* nodes = trvEffects->GetItems();
    nodes->BeginUpdate();
    nodes->Clear();
    auto addGroup = [&](auto& self, TTreeNode* parent, const TqelEffectGroup& g) -> void {
        TTreeNode* node = nodes->AddChild(parent, g.Name);
        node->SetImageIndex(0);
        node->SetSelectedIndex(0);
        for (const TqelEffectGroup& sub : g.Subgroups) self(self, node, sub);
        // Leaves come after subgroups, and a First of -1 skips this loop for parent groups.
        for (int e = g.First; g.First >= 0 && e <= g.Last; ++e) {
            std::string text = EffectIdentifier(e);
            // Drops a leading "qtf" from the identifier, so the tree shows the shorter name.
            if (text.rfind("qtf", 0) == 0) text.erase(0, 3);
            TTreeNode* leaf = nodes->AddChild(node, text);
            leaf->SetImageIndex(1);
            leaf->SetSelectedIndex(2);
        }
    };
    for (const TqelEffectGroup& g : ImageEffectGroups()) addGroup(addGroup, nullptr, g);
    nodes->EndUpdate();
    // Every leaf carries its position among the leaves, which is its effect ordinal.
    int ordinal = 0;
    // Numbers the leaves in GetNext order, which visits each node before its children. With
    // ImageEffectGroups' ranges in order, the n-th leaf is effect n; for example, the first Pour
    // leaf gets 14.
    for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNext())
        if (!n->GetHasChildren()) n->SetData(reinterpret_cast<void*>(static_cast<std::intptr_t>(ordinal++)));
}

TTreeNode* TqeldemofImageEffectChooser::LeafOf(int effect) const {
    // A linear search over all nodes. It returns null when no leaf carries that ordinal, and
    // LoadFrom then selects nothing.
    for (TTreeNode* n = trvEffects->GetItems()->GetFirstNode(); n; n = n->GetNext())
        if (!n->GetHasChildren() && LeafOrdinal(n) == effect) return n;
    return nullptr;
}

void TqeldemofImageEffectChooser::FillSelection() {
    const TqelEffectSelection& sel = qelEffectsImage1->GetEffectSelection();
    TStrings* lines = lstSelection->GetItems();
    lines->BeginUpdate();
    lines->Clear();
    // An entry that names no effect keeps its number.
    for (int e : sel) lines->Add(std::to_string(e));
    // Each line first holds its entry's bare number. This pass overwrites the lines whose number
    // matches a leaf with that leaf's text, and duplicate entries each get it. Example: selection
    // {14, 200} shows leaf 14's text, then "200".
    for (TTreeNode* n = trvEffects->GetItems()->GetFirstNode(); n; n = n->GetNext()) {
        if (n->GetHasChildren()) continue;
        for (size_t i = 0; i < sel.size(); ++i)
            if (sel[i] == LeafOrdinal(n)) lines->Put(static_cast<int>(i), n->GetText());
    }
    lines->EndUpdate();
}

void TqeldemofImageEffectChooser::EnableSize() {
    speSize->SetEnabled(EffectUsesSize(qelEffectsImage1->GetEffect()));
}

void TqeldemofImageEffectChooser::LoadFrom(TqelCustomEffectsImage* image) {
    // The spin edits are set first. The preview then takes their values clamped: size at least 1,
    // and speed within 0 to 65535 to fit a uint16_t.
    speSize->SetValue(image->GetEffectSize());
    speSpeed->SetValue(image->GetEffectSpeed());
    qelEffectsImage1->SetEffectSize(std::max(1, speSize->GetValue()));
    qelEffectsImage1->SetEffectSpeed(static_cast<uint16_t>(std::clamp(speSpeed->GetValue(), 0, 0xFFFF)));
    qelEffectsImage1->SetEffect(image->GetEffect());
    // The selection goes to the preview before FillSelection, which builds the list from it.
    qelEffectsImage1->SetEffectSelection(image->GetEffectSelection());
    FillSelection();
    EnableSize();
    // Selects and scrolls to the current effect's leaf when one exists.
    if (TTreeNode* leaf = LeafOf(image->GetEffect())) {
        trvEffects->SetSelected(leaf);
        leaf->MakeVisible();
    }
}

// Copies from the preview, which holds every change made in the form.
void TqeldemofImageEffectChooser::SaveTo(TqelCustomEffectsImage* image) const {
    image->SetEffect(qelEffectsImage1->GetEffect());
    image->SetEffectSpeed(qelEffectsImage1->GetEffectSpeed());
    image->SetEffectSize(qelEffectsImage1->GetEffectSize());
    image->SetEffectSelection(qelEffectsImage1->GetEffectSelection());
}

void TqeldemofImageEffectChooser::SwapPreview() {
    // Toggles which sample the preview shows, so each swap shows the other picture with the
    // current effect and speed.
    FShowingSecond = !FShowingSecond;
    qelEffectsImage1->SetPicture(FShowingSecond ? imgPicture2->GetPicture() : imgPicture1->GetPicture());
}

void TqeldemofImageEffectChooser::AddToSelection(TTreeNode* node) {
    if (!node) return;
    std::vector<TTreeNode*> leaves;
    CollectLeaves(node, leaves);
    TqelEffectSelection sel = qelEffectsImage1->GetEffectSelection();
    for (TTreeNode* leaf : leaves) {
        // Appends one list line and one selection entry per leaf, keeping the two parallel; adding
        // a group adds all its effects in tree order.
        lstSelection->GetItems()->Add(leaf->GetText());
        sel.push_back(LeafOrdinal(leaf));
    }
    qelEffectsImage1->SetEffectSelection(sel);
}

void TqeldemofImageEffectChooser::DeleteCurrent() {
    const int index = lstSelection->GetItemIndex();
    if (index < 0 || index >= lstSelection->GetItems()->Count()) return;
    lstSelection->GetItems()->Delete(index);
    TqelEffectSelection sel = qelEffectsImage1->GetEffectSelection();
    // The guard keeps a list longer than the selection from erasing past the end.
    if (index < static_cast<int>(sel.size())) sel.erase(sel.begin() + index);
    qelEffectsImage1->SetEffectSelection(sel);
    // The line above becomes the current one (the first line when the first was deleted).
    const int count = lstSelection->GetItems()->Count();
    // Example: with three lines, deleting index 2 leaves two and selects index 1. Deleting index 0
    // selects index 0, the former second line. Deleting the only line selects -1.
    lstSelection->SetItemIndex(count == 0 ? -1 : std::clamp(index - 1, 0, count - 1));
}

void TqeldemofImageEffectChooser::DeleteAll() {
    lstSelection->GetItems()->Clear();
    qelEffectsImage1->SetEffectSelection({});
}

void TqeldemofImageEffectChooser::trvEffectsMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X,
                                                      int Y) {
    // Double clicks and other buttons are left to the tree.
    if (Button != mbLeft || Shift.Contains(ssDouble)) return;
    TTreeNode* node = trvEffects->GetNodeAt(X, Y);
    // Only a press on the item itself (its picture or text) counts: the tree has selected it then. A
    // press on the expand button was the tree's own.
    if (!node || node != trvEffects->GetSelected()) return;
    // Example: with text starting at x 40 and 16-pixel images, presses left of x 24 return, which
    // covers the indent and the expand button.
    const int imageWidth = trvEffects->GetImages() ? trvEffects->GetImages()->GetWidth() : 0;
    if (X < node->DisplayRect(true).Left - imageWidth) return;
    // A press on a group toggles it open or closed.
    if (node->GetHasChildren()) {
        node->SetExpanded(!node->GetExpanded());
        return;
    }
    // The ordinal is the effect number, so it casts straight to TqelTransitionEffect; the swap
    // then shows the new effect.
    qelEffectsImage1->SetEffect(static_cast<TqelTransitionEffect>(LeafOrdinal(node)));
    EnableSize();
    SwapPreview();
}

void TqeldemofImageEffectChooser::qelEffectsImage1Click(TObject*) {
    SwapPreview();
}

void TqeldemofImageEffectChooser::mnuAddToSelectionClick(TObject*) {
    AddToSelection(trvEffects->GetSelected());
}

void TqeldemofImageEffectChooser::mnuDeleteClick(TObject*) {
    DeleteCurrent();
}

void TqeldemofImageEffectChooser::mnuDeleteAllClick(TObject*) {
    DeleteAll();
}

void TqeldemofImageEffectChooser::pmSelectionPopup(TObject*) {
    // Delete is offered only when a line is current; Delete All stays available.
    if (mnuDelete) mnuDelete->SetEnabled(lstSelection->GetItemIndex() >= 0);
}

void TqeldemofImageEffectChooser::lstSelectionContextPopup(TObject*, TPoint, bool& Handled) {
    // Nothing to offer for an empty list.
    if (lstSelection->GetItems()->Count() == 0) Handled = true;
}

void TqeldemofImageEffectChooser::lstSelectionKeyDown(TObject*, uint16_t& Key, TShiftState) {
    if (Key == VK_DELETE) {
        DeleteCurrent();
        // Zeroing Key stops further handling of the Delete press.
        Key = 0;
    }
}

void TqeldemofImageEffectChooser::speSpeedChange(TObject*) {
    // The form file sets the values before the form knows its controls.
    if (!qelEffectsImage1 || !speSpeed) return;
    // Clamped so a spin value outside 0 to 65535 cannot wrap in the uint16_t cast; for example,
    // 70000 becomes 65535.
    qelEffectsImage1->SetEffectSpeed(static_cast<uint16_t>(std::clamp(speSpeed->GetValue(), 0, 0xFFFF)));
}

void TqeldemofImageEffectChooser::speSizeChange(TObject*) {
    if (!qelEffectsImage1 || !speSize) return;
    // A size below 1 becomes 1.
    qelEffectsImage1->SetEffectSize(std::max(1, speSize->GetValue()));
}

bool ChooseImageEffect(TqelCustomEffectsImage* image) {
    if (!image) return false;
    // The unique_ptr deletes the chooser when this function returns, including when ShowModal
    // throws.
    std::unique_ptr<TqeldemofImageEffectChooser> chooser(
        CreateComponent<TqeldemofImageEffectChooser>(Application));
    chooser->LoadFrom(image);
    // Only mrOk writes back; any other result leaves the image untouched and returns false.
    const bool ok = chooser->ShowModal() == mrOk;
    if (ok) chooser->SaveTo(image);
    return ok;
}

} // namespace qel
