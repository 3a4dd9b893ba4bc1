#pragma once
// The button bar: a stack of full-width page buttons with one page open between them. The buttons of
// the pages up to the open one sit at the top, the later ones at the bottom; choosing another page
// slides the buttons between the two in a short animation on the tick clock.
//
//   auto* bar = new TqelButtonBar(form);
//   bar->SetParent(form);
//   auto* page = new TqelButtonPage(form);
//   page->SetCaption("&Files");
//   page->SetParent(bar);                 // joins the bar, gets its button
//   bar->SetActivePage(page);
#include <functional>
#include <memory>
#include <vector>

#include "buttons/pic_button.h"
#include "foundation/edge_panel.h"

namespace qel {

class TqelCustomButtonBar;
class TqelButtonPage;

QEL_ENUM(TqelBarButtonAlign, qbbCenter, qbbLeft)
QEL_ENUM(TqelButtonBarOption, qbbAnimate, qbbHotTrack, qbbDragTrack, qbbInPlaceEdit, qbbButtonDown,
         qbbShowFocus)
using TqelButtonBarOptions = Set<TqelButtonBarOption>;

using TqelButtonPageChangingEvent = TEvent<void(TObject* Sender, TqelButtonPage* Page, bool& AllowChange)>;
using TqelControlRenameEvent = TEvent<void(TObject* Sender, std::string& NewCaption)>;

// The private message that carries a button list's selection group across the pages of a bar:
// WParam the group index, LParam the sending list. Pages forward it to their children.
enum : uint32_t { CM_QELLISTGROUP = 0x700C };

// Waits for one animation step: processes messages until the tick count reaches `deadline`. Tests
// install their own to advance a manual clock; returns the previous hook.
// Whether an object is a button list (the lists open pages they drag over and take a page's focus).
bool IsButtonList(const TObject* object);

using TqelBarStepWait = std::function<void(uint32_t deadline)>;
TqelBarStepWait SetBarStepWait(TqelBarStepWait wait);

// The page button.
class TqelBarBtn : public TqelPicSpeedBtn {
    QEL_CLASS(TqelBarBtn, TqelPicSpeedBtn)
    explicit TqelBarBtn(TComponent* owner);
    TqelButtonPage* Page() const { return FPage; }
    bool EditingCaption() const { return FEditingCaption; }
    void Click() override;
    void DblClick() override;
    void DragOver(TObject* source, int x, int y, TDragState state, bool& accept) override;

protected:
    friend class TqelCustomButtonBar;
    void DoMouseEnter() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    TqelCustomButtonBar* Bar() const;
    TqelButtonPage* FPage = nullptr;
    bool FEditingCaption = false;
};

class TqelButtonPage : public TWinControl {
    QEL_CLASS(TqelButtonPage, TWinControl)
    explicit TqelButtonPage(TComponent* owner);
    ~TqelButtonPage() override;

    TqelCustomButtonBar* Bar() const { return FBar; }
    bool GetButtonEnabled() const { return FButtonEnabled; }
    void SetButtonEnabled(bool value);
    TPicture* GetButtonPicture() const { return FButtonPicture.get(); }
    void SetButtonPicture(TPicture* value);
    bool GetButtonVisible() const { return FButtonVisible; }
    void SetButtonVisible(bool value);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    int GetPageIndex() const;
    void SetPageIndex(int value);
    TqelBarBtn* Button() const;

    // Only a button bar (or none) is accepted as parent; any other is refused silently.
    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;
    void ActionChange(TObject* sender, bool checkDefaults) override;
    bool IsImageIndexStored() const;

    QEL_EVENT(TqelControlRenameEvent, OnRename)

protected:
    friend class TqelCustomButtonBar;
    void DoEnter() override;
    void DoExit() override;
    void CreateParams(TCreateParams& params) override;
    void PictureChanged(TObject* sender);

    TqelCustomButtonBar* FBar = nullptr;
    std::unique_ptr<TPicture> FButtonPicture;
    int FImageIndex = -1;
    bool FButtonEnabled = true;
    bool FButtonVisible = true;
};

class TqelCustomButtonBar : public TqelCustomEdgePanel {
    QEL_CLASS(TqelCustomButtonBar, TqelCustomEdgePanel)
    explicit TqelCustomButtonBar(TComponent* owner);
    ~TqelCustomButtonBar() override;

    int PageCount() const { return static_cast<int>(FPages.size()); }
    TqelButtonPage* Pages(int index) const { return FPages.at(static_cast<size_t>(index)); }
    TqelBarBtn* Buttons(int index) const { return FButtons.at(static_cast<size_t>(index)); }
    int IndexOfPage(const TqelButtonPage* page) const;

    TqelButtonPage* GetActivePage() const { return FActivePage; }
    void SetActivePage(TqelButtonPage* page);
    TColor GetActiveFontColor() const { return FActiveFontColor; }
    void SetActiveFontColor(TColor value);
    int GetAnimationSteps() const { return FAnimationSteps; }
    void SetAnimationSteps(int value);
    int GetAnimationTime() const { return FAnimationTime; }
    void SetAnimationTime(int value);
    TqelBarButtonAlign GetButtonAlign() const { return FButtonAlign; }
    void SetButtonAlign(TqelBarButtonAlign value);
    TColor GetButtonColor() const { return FButtonColor; }
    void SetButtonColor(TColor value);
    TCursor GetButtonCursor() const { return FButtonCursor; }
    void SetButtonCursor(TCursor value);
    int GetButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int value);
    TqelGlyphHighlight GetButtonHighlight() const { return FButtonHighlight; }
    void SetButtonHighlight(TqelGlyphHighlight value);
    TqelButtonStyle GetButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TqelButtonStyle value);
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* value);
    TqelButtonBarOptions GetOptions() const { return FOptions; }
    void SetOptions(TqelButtonBarOptions value);

    // The client rectangle less the borders on the bevelled edges.
    TRect InnerRect() const;
    // The page after (or before) the open one whose button is visible, with wrap-around; null when
    // there is none other.
    TqelButtonPage* FindNextPage(TqelButtonPage* start, bool goForward) const;
    void SelectNextPage(bool goForward);
    // Edits the caption of a page's button in place (right click); EditActivePageCaption for the open one.
    void EditPageCaption(TqelButtonPage* page);
    virtual void EditActivePageCaption();
    bool Editing() const { return FEditing; }
    bool Changing() const { return FChanging; }
    // True while a button-list drag hovering a page button is opening that page.
    void SetNoDelay(bool value) { FNoDelay = value; }

    void AlignControls(TControl* control, TRect& rect) override;
    void Dispatch(TMessage& message) override;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void SetChildOrder(TComponent* child, int order) override;
    void Loaded() override;

    QEL_EVENT(TqelButtonPageChangingEvent, OnChanging)
    QEL_EVENT(TNotifyEvent, OnChange)

protected:
    friend class TqelButtonPage;
    friend class TqelBarBtn;
    virtual bool AllowPageChange(TqelButtonPage* page);
    virtual void PageChanged();
    void DoEnter() override;
    void Notification(TComponent* component, TOperation operation) override;
    void DoAddDockClient(TControl* client, const TRect& dockRect) override;
    void DoRemoveDockClient(TControl* client) override;

    void InsertPage(TqelButtonPage* page);
    void RemovePage(TqelButtonPage* page);
    void MovePage(TqelButtonPage* page, int index);
    void ShowButton(TqelButtonPage* page);
    void HideButton(TqelButtonPage* page);
    void UpdateButton(TqelButtonPage* page);
    void ApplyFontColor();
    void UpdateDownState();
    void Animate(TqelButtonPage* oldPage, TqelButtonPage* newPage);
    void ForEachButton(const std::function<void(TqelBarBtn*)>& fn, bool disableAlign);

    std::vector<TqelButtonPage*> FPages;
    std::vector<TqelBarBtn*> FButtons;
    TqelButtonPage* FActivePage = nullptr;
    TCustomImageList* FImages = nullptr;
    TColor FActiveFontColor = clNone;
    TColor FButtonColor = clBtnFace;
    TCursor FButtonCursor = crHandPoint;
    TqelGlyphHighlight FButtonHighlight = qghNormal;
    TqelButtonStyle FButtonStyle = qbsMidHighlight;
    TqelBarButtonAlign FButtonAlign = qbbCenter;
    TqelButtonBarOptions FOptions{qbbAnimate, qbbHotTrack, qbbDragTrack, qbbInPlaceEdit};
    int FButtonHeight = 21;
    int FAnimationSteps = 8;
    int FAnimationTime = 128;
    int FGroupIndex = 0;
    TPoint FInitialSize;
    bool FChanging = false;
    bool FNoDelay = false;
    bool FEditing = false;
    bool FDestroying = false;
    // Flips to false when the bar goes away, so that an animation running a message loop can stop.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TqelButtonBar : public TqelCustomButtonBar {
    QEL_CLASS(TqelButtonBar, TqelCustomButtonBar)
    using TqelCustomButtonBar::TqelCustomButtonBar;
};

} // namespace qel
