#pragma once
// The super navigator: a self-contained record navigator on one data source with fourteen buttons.
// Besides first, prior, next and last it jumps MoveBy records back or forward, sets and returns to a
// bookmark, appends as well as inserts, and the four moving buttons between first and last repeat while
// held, at one of three speeds.
//
//   auto* nav = new TqelDBSuperNav(form);
//   nav->SetParent(form);
//   nav->SetDataSource(biolife);
//   nav->SetVisibleButtons({snbFirst, snbMoveBack, snbPrior, snbNext, snbMoveFwd, snbLast});
//   nav->SetMoveBy(10);
//   nav->SetNavSpeed(nsFast);       // held: 200 ms, then two records every 10 ms
//
// The buttons are the navigator's own (never written to form files). Its width is shared by the visible
// buttons, the pixels left over going one each to buttons spread from the left. With the focus, Left and
// Right move a focus mark between the buttons and Space clicks the marked one.
#include <array>
#include <memory>

#include "platform/controls/extctrls.h"
#include "platform/controls/forms.h"
#include "platform/data/dataset.h"

namespace qel {

QEL_ENUM(TSuperNavBtn, snbFirst, snbMoveBack, snbPrior, snbNext, snbMoveFwd, snbLast, snbAppend, snbBookmark,
         snbInsert, snbDelete, snbEdit, snbPost, snbCancel, snbRefresh)
using TSuperNavBtns = Set<TSuperNavBtn>;
QEL_ENUM(TqelNavSpeed, nsFast, nsMedium, nsSlow)
QEL_ENUM(TqelGlyphColor, gcBlack, gcColored)

constexpr int kSuperNavButtonCount = 14;
constexpr int kSuperNavMinButtonWidth = 20;
constexpr int kSuperNavMinButtonHeight = 18;

inline const TSuperNavBtns kAllSuperNavButtons{snbFirst, snbMoveBack, snbPrior,    snbNext,   snbMoveFwd,
                                               snbLast,  snbAppend,   snbBookmark, snbInsert, snbDelete,
                                               snbEdit,  snbPost,     snbCancel,   snbRefresh};

using TSuperNavClickEvent = TEvent<void(TObject* Sender, TSuperNavBtn Button)>;

// The default hint of a button ("First record", ...) and the part of its glyph resources' names.
const char* SuperNavDefaultHint(TSuperNavBtn button);
const char* SuperNavGlyphName(TSuperNavBtn button);

class TqelDBSuperNav;

// One button of the navigator. Buttons 1 to 4 repeat while held: the first repeat after the initial
// delay, then one every repeat interval.
class TqelSuperNavButton : public TSpeedButton {
    QEL_CLASS(TqelSuperNavButton, TSpeedButton)
    explicit TqelSuperNavButton(TComponent* owner);
    TSuperNavBtn Index() const { return FIndex; }
    bool Repeats() const { return FRepeat; }
    unsigned InitialDelay() const { return FInitialDelay; }
    unsigned RepeatInterval() const { return FRepeatInterval; }
    // The repeat timer (null until the first press).
    TTimer* RepeatTimer() const { return FTimer; }
    // True while the left button holds it down with the mouse over it.
    bool DownUnderMouse() const { return FDragging && FState == bsDown; }

protected:
    friend class TqelDBSuperNav;
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void TimerExpired(TObject*);
    void StopRepeat();

    TqelDBSuperNav* FNav = nullptr;
    TSuperNavBtn FIndex = snbFirst;
    bool FRepeat = false;
    unsigned FInitialDelay = 200;
    unsigned FRepeatInterval = 50;
    TTimer* FTimer = nullptr;
};

// Tells the navigator about the data source's editing, data and activity changes.
class TqelSuperNavDataLink : public TDataLink {
    QEL_CLASS(TqelSuperNavDataLink, TDataLink)
    explicit TqelSuperNavDataLink(TqelDBSuperNav* nav = nullptr);

protected:
    void EditingChanged() override;
    void DataSetChanged() override;
    void ActiveChanged() override;

private:
    TqelDBSuperNav* FNav;
};

class TqelDBSuperNav : public TCustomPanel {
    QEL_CLASS(TqelDBSuperNav, TCustomPanel)
    explicit TqelDBSuperNav(TComponent* owner);
    ~TqelDBSuperNav() override;

    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* v);
    TSuperNavBtns GetVisibleButtons() const { return FVisibleButtons; }
    void SetVisibleButtons(TSuperNavBtns v);
    TStrings* GetHints() const { return FHints.get(); }
    void SetHints(TStrings* v);
    bool GetConfirmDelete() const { return FConfirmDelete; }
    void SetConfirmDelete(bool v) { FConfirmDelete = v; }
    TqelNavSpeed GetNavSpeed() const { return FNavSpeed; }
    void SetNavSpeed(TqelNavSpeed v);
    uint16_t GetMoveBy() const { return FMoveBy; }
    void SetMoveBy(uint16_t v) { FMoveBy = v; }
    TqelGlyphColor GetGlyphColor() const { return FGlyphColor; }
    void SetGlyphColor(TqelGlyphColor v);
    bool GetFlat() const { return FFlat; }
    void SetFlat(bool v);
    // Before and after a button's action (published as BeforeAction and OnClick).
    TSuperNavClickEvent GetBeforeAction() const { return FBeforeAction; }
    void SetBeforeAction(TSuperNavClickEvent e) { FBeforeAction = e; }
    TSuperNavClickEvent GetOnNavClick() const { return FOnNavClick; }
    void SetOnNavClick(TSuperNavClickEvent e) { FOnNavClick = e; }

    TqelSuperNavButton* Button(TSuperNavBtn b) const { return FButtons[static_cast<size_t>(b)]; }
    // Clicks a button as the user does (its action when enabled).
    void BtnClick(TSuperNavBtn b);
    // The button carrying the keyboard focus mark.
    TSuperNavBtn FocusedButton() const { return FFocusedButton; }
    int ButtonWidth() const { return FButtonWidth; }
    // True while the bookmark button holds a bookmark.
    bool HasBookmark() const { return !FBookmark.empty(); }

    void SetBounds(int left, int top, int width, int height) override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    // The buttons are the navigator's own: form files hold none of them.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override {}

protected:
    friend class TqelSuperNavDataLink;
    friend class TqelSuperNavButton;
    void Notification(TComponent* component, TOperation operation) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void DataChanged();
    void EditingChanged();
    void ActiveChanged();
    void InitHints();
    void LoadGlyphs();
    // The size the visible buttons need, and their places.
    void AdjustSize(int& width, int& height);
    void ButtonClicked(TObject* sender);
    void BookmarkClicked(TObject* sender);
    void ButtonMouseDown(TSuperNavBtn b);
    void HintsChanged(TObject*);
    // Drops the bookmark and lets the bookmark button up (the dataset changed or closed).
    void ReleaseBookmark();
    TDataSet* ActiveDataSet() const;

    std::unique_ptr<TqelSuperNavDataLink> FDataLink;
    std::array<TqelSuperNavButton*, kSuperNavButtonCount> FButtons{};
    TSuperNavBtns FVisibleButtons = kAllSuperNavButtons;
    std::unique_ptr<TStringList> FHints;
    bool FConfirmDelete = true;
    TqelNavSpeed FNavSpeed = nsMedium;
    uint16_t FMoveBy = 50;
    TqelGlyphColor FGlyphColor = gcColored;
    bool FFlat = false;
    int FButtonWidth = kSuperNavMinButtonWidth;
    TSuperNavBtn FFocusedButton = snbFirst;
    TBookmark FBookmark;
    TDataSet* FBookmarkDataSet = nullptr;
    bool FSizing = false;
    TSuperNavClickEvent FBeforeAction, FOnNavClick;
};

} // namespace qel
