#pragma once
// The effect chooser of the effects image pages: a tree of the transition effects grouped by kind,
// a preview that plays the effect clicked, the effect selection being built, and speed and size.
//
//   if (ChooseImageEffect(image))   // modal; OK copied the choice into the image
//       label->SetCaption(EffectDisplayName(image->GetEffect()));
#include <string>
#include <vector>

#include "buttons/spin.h"
#include "effects/effects_image.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/forms.h"
#include "platform/controls/listbox.h"
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "platform/controls/tabs.h"
#include "platform/controls/treeview.h"
#include "platform/graphics/imagelist.h"

namespace qel {

// A group of the chooser's tree: its name and either subgroups or a range of effect ordinals.
struct TqelEffectGroup {
    std::string Name;
    int First = -1, Last = -1; // the leaves of a subgroup (inclusive); -1 for a group of subgroups
    std::vector<TqelEffectGroup> Subgroups;
};
// The tree's groups in order; their leaves, in tree order, are the effects in ordinal order.
const std::vector<TqelEffectGroup>& ImageEffectGroups();

class TqeldemofImageEffectChooser : public TForm {
    QEL_CLASS(TqeldemofImageEffectChooser, TForm)
    using TForm::TForm;

    TTreeView* trvEffects = nullptr;
    TPageControl* pgcChooser = nullptr;
    TTabSheet* tabPreview = nullptr;
    TTabSheet* tabSelection = nullptr;
    TTabSheet* tabSpeed = nullptr;
    TqelEffectsImage* qelEffectsImage1 = nullptr;
    TImage* imgPicture1 = nullptr;
    TImage* imgPicture2 = nullptr;
    TListBox* lstSelection = nullptr;
    TqelSpinEdit* speSpeed = nullptr;
    TqelSpinEdit* speSize = nullptr;
    TButton* btnOK = nullptr;
    TButton* btnCancel = nullptr;
    TPopupMenu* pmTree = nullptr;
    TMenuItem* mnuAddToSelection = nullptr;
    TPopupMenu* pmSelection = nullptr;
    TMenuItem* mnuDelete = nullptr;
    TMenuItem* mnuDeleteAll = nullptr;
    TImageList* ilEffects = nullptr;

    // The tree node of an effect ordinal (nullptr when none).
    TTreeNode* LeafOf(int effect) const;
    // Fills the selection list from the preview's selection: one line per entry, named after its leaf.
    void FillSelection();
    // Copies the image's settings into the chooser, and the chooser's back into an image.
    void LoadFrom(TqelCustomEffectsImage* image);
    void SaveTo(TqelCustomEffectsImage* image) const;
    // Swaps the preview's picture between the two sample pictures (the preview plays its effect).
    void SwapPreview();
    // Appends a leaf, or every leaf below a group in tree order, to the selection.
    void AddToSelection(TTreeNode* node);
    // Removes the list's current line and the selection entry at the same place.
    void DeleteCurrent();
    void DeleteAll();

    void trvEffectsMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void qelEffectsImage1Click(TObject* Sender);
    void mnuAddToSelectionClick(TObject* Sender);
    void mnuDeleteClick(TObject* Sender);
    void mnuDeleteAllClick(TObject* Sender);
    void pmSelectionPopup(TObject* Sender);
    void lstSelectionContextPopup(TObject* Sender, TPoint MousePos, bool& Handled);
    void lstSelectionKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void speSpeedChange(TObject* Sender);
    void speSizeChange(TObject* Sender);

protected:
    void AfterStreaming() override;

private:
    void BuildTree();
    void EnableSize();
    bool FShowingSecond = false;
};

// Lets the user choose the effect, selection, speed and size of an effects image in the chooser,
// modally. True (and the image changed) on "OK"; false for no image or "Cancel".
bool ChooseImageEffect(TqelCustomEffectsImage* image);

} // namespace qel
