/*
 * Implements a bar of stacked pages with one header button per page, of which only the active page
 * is open. The bar keeps FPages and FButtons as parallel vectors, so index k in one always matches
 * index k in the other, and every insert, erase and move changes both. Buttons up to the active
 * page stack from the top and the remaining ones stack from the bottom, and the active page fills
 * the gap between them. SetActivePage checks OnChanging, moves the focus, animates the slide, lays
 * out again and then fires OnChange. Message pumping during an animation or an in-place edit can
 * destroy the bar, so those paths keep a copy of the FAlive flag and check it before touching
 * members.
 */
#include "buttons/button_bar.h"

#include <algorithm>

#include "foundation/edit_in_place.h"
#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/core/clock.h"
#include "platform/core/exceptions.h"
#include "platform/core/format.h"

namespace qel {

namespace {

TqelBarStepWait& StepWaitHook() {
    // The hook is empty until SetBarStepWait installs one, and WaitForStep uses its own message
    // loop while it stays empty.
    static TqelBarStepWait hook;
    return hook;
}

void WaitForStep(uint32_t deadline) {
    if (StepWaitHook()) {
        StepWaitHook()(deadline);
        return;
    }
    // The signed difference stays correct across tick-counter wraparound. For example, deadline 5
    // against tick 0xFFFFFFFE gives +7, so the loop still waits.
    while (static_cast<int32_t>(deadline - GetTickCount()) > 0) {
        Application->ProcessMessages();
        if (Application->Terminated()) return;
        const uint32_t left = deadline - GetTickCount();
        // Sleeps at most 2 ms at a time so messages are pumped between the short sleeps.
        if (static_cast<int32_t>(left) > 0) Clock().Sleep(std::min<uint32_t>(left, 2));
    }
}

} // namespace

bool IsButtonList(const TObject* object) {
    // Walks the class chain by name, so subclasses of TqelCustomButtonList also match. A null
    // object yields false.
    for (TClass c = object ? object->ClassType() : nullptr; c; c = c->Parent)
        if (c->Name == "TqelCustomButtonList") return true;
    return false;
}

TqelBarStepWait SetBarStepWait(TqelBarStepWait wait) {
    // Returns the previous hook so a caller can put it back later.
    TqelBarStepWait old = StepWaitHook();
    StepWaitHook() = std::move(wait);
    return old;
}

// ---- TqelBarBtn -----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelBarBtn)

TqelBarBtn::TqelBarBtn(TComponent* owner) : TqelPicSpeedBtn(owner) {
    FPopup = false;
}

TqelCustomButtonBar* TqelBarBtn::Bar() const {
    return FPage ? FPage->Bar() : nullptr;
}

void TqelBarBtn::Click() {
    TqelCustomButtonBar* bar = Bar();
    // A click is ignored while a caption is being edited in place.
    if (!bar || bar->Editing()) return;
    bar->SetActivePage(FPage);
    // Without qbbButtonDown the button does not stay pressed after opening its page.
    if (FDown && !bar->GetOptions().Contains(qbbButtonDown)) SetDown(false);
    inherited::Click();
}

void TqelBarBtn::DoMouseEnter() {
    TqelCustomButtonBar* bar = Bar();
    if (bar && bar->Editing()) return;
    inherited::DoMouseEnter();
    // With hot tracking, hovering over a button opens its page just as a click would.
    if (bar && bar->GetOptions().Contains(qbbHotTrack)) Click();
}

void TqelBarBtn::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TqelCustomButtonBar* bar = Bar();
    if (bar && bar->Editing()) return;
    inherited::MouseDown(button, shift, x, y);
    // The inherited handling runs first. After that, a right click starts the in-place caption
    // editor when qbbInPlaceEdit is set.
    if (bar && button == mbRight && bar->GetOptions().Contains(qbbInPlaceEdit)) bar->EditPageCaption(FPage);
}

void TqelBarBtn::MouseMove(TShiftState shift, int x, int y) {
    inherited::MouseMove(shift, x, y);
    TqelCustomButtonBar* bar = Bar();
    // Only a drag with the left button and no modifier keys is considered.
    if (!bar || !FPage || shift != TShiftState{ssLeft}) return;
    // A client docked into the page on a docking bar is dragged out itself. Otherwise the page
    // itself is dragged when its DragMode is automatic.
    if (bar->GetDockSite() && FPage->ControlCount() > 0 && FPage->Controls(0)->GetHostDockSite() == FPage) {
        FTracking = false;
        FPage->Controls(0)->BeginDrag(false);
    } else if (FPage->GetDragMode() == dmAutomatic) {
        FTracking = false;
        FPage->BeginDrag(false);
    }
}

void TqelBarBtn::DblClick() {
    inherited::DblClick();
    if (!FPage) return;
    // Only the page's first control counts as its docked client, and only while that control's
    // host dock site is the page.
    TControl* docked = FPage->ControlCount() > 0 && FPage->Controls(0)->GetHostDockSite() == FPage
                           ? FPage->Controls(0)
                           : nullptr;
    auto floatAt = [](TControl* c) {
        TPoint p = CursorPosition();
        // Floats the control at the cursor with its undock size. For example, cursor (200,300)
        // with undock size 150×100 gives the rect (200,300,350,400).
        c->ManualFloat(TRect(p.X, p.Y, p.X + c->GetUndockWidth(), p.Y + c->GetUndockHeight()));
    };
    if (docked)
        floatAt(docked);
    else if (FPage->GetDragMode() == dmAutomatic && FPage->GetDragKind() == dkDock)
        floatAt(FPage);
}

void TqelBarBtn::DragOver(TObject* source, int x, int y, TDragState state, bool& accept) {
    inherited::DragOver(source, x, y, state, accept);
    TqelCustomButtonBar* bar = Bar();
    // Items dragged from a button list open the page under the cursor at once.
    if (bar && FPage && bar->GetActivePage() != FPage && source && IsButtonList(source)) {
        // NoDelay makes Animate skip its waits, so the page opens at once while the drag goes on.
        bar->SetNoDelay(true);
        bar->SetActivePage(FPage);
        bar->SetNoDelay(false);
    }
}

// ---- TqelButtonPage -------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelButtonPage, [](auto& c) {
    Publish(c, {"Action"});
    c.Property("ButtonEnabled", &TqelButtonPage::GetButtonEnabled, &TqelButtonPage::SetButtonEnabled)
        .Default(true);
    c.Object("ButtonPicture", &TqelButtonPage::GetButtonPicture, &TqelButtonPage::SetButtonPicture);
    c.Property("ButtonVisible", &TqelButtonPage::GetButtonVisible, &TqelButtonPage::SetButtonVisible)
        .Default(true);
    Publish(c, {"Caption", "Enabled", "Font"});
    c.Property("ImageIndex", &TqelButtonPage::GetImageIndex, &TqelButtonPage::SetImageIndex)
        .Default(-1)
        .Stored(&TqelButtonPage::IsImageIndexStored);
    // Page order is not stored as a property. GetChildren writes pages in page order and
    // SetChildOrder restores it.
    c.Property("PageIndex", &TqelButtonPage::GetPageIndex, &TqelButtonPage::SetPageIndex).Stored(false);
    Publish(c, {"ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    c.Event("OnRename", &TqelButtonPage::GetOnRename, &TqelButtonPage::SetOnRename);
    Publish(c, {"OnContextPopup", "OnDragDrop", "OnDragOver", "OnEnter", "OnExit", "OnMouseDown",
                "OnMouseMove", "OnMouseUp"});
})

TqelButtonPage::TqelButtonPage(TComponent* owner)
    : TWinControl(owner), FButtonPicture(std::make_unique<TPicture>()) {
    // The page accepts child controls, which is how it holds its content.
    FControlStyle += csAcceptsControls;
    FControlStyle.Exclude(csSetCaption);
    // Pages start hidden. The bar shows only its active page.
    FVisible = false;
    FParentColor = true;
    FParentFont = true;
    FParentShowHint = true;
    FButtonPicture->SetOnChange(TNotifyEvent(this, &TqelButtonPage::PictureChanged));
}

TqelButtonPage::~TqelButtonPage() {
    // Taking the page out of the bar also deletes its button. The bar's own destructor clears FBar
    // first, so this step is skipped then.
    if (FBar) FBar->RemovePage(this);
    // Detaches the picture's change handler before the picture is freed, so the picture cannot
    // call back into a page that is being destroyed.
    FButtonPicture->SetOnChange({});
}

void TqelButtonPage::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    // Without CS_HREDRAW/CS_VREDRAW, a resize does not repaint the whole page, which avoids a full
    // redraw at each animation step that resizes it.
    params.WindowClassStyle &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TqelButtonPage::SetParent(TWinControl* parent) {
    if (parent == FParent) return;
    auto* bar = dynamic_cast<TqelCustomButtonBar*>(parent);
    // Any parent other than a bar, or null, is ignored silently.
    if (parent && !bar) return; // only a bar holds pages
    // The page leaves its old bar before the native reparent and joins the new bar only after it,
    // so it is never listed by two bars.
    if (FBar) FBar->RemovePage(this);
    inherited::SetParent(parent);
    if (bar) bar->InsertPage(this);
}

TqelBarBtn* TqelButtonPage::Button() const {
    if (!FBar) return nullptr;
    int i = FBar->IndexOfPage(this);
    // The button is found by index because buttons are parallel to pages.
    return i >= 0 ? FBar->Buttons(i) : nullptr;
}

int TqelButtonPage::GetPageIndex() const {
    return FBar ? FBar->IndexOfPage(this) : -1;
}

void TqelButtonPage::SetPageIndex(int value) {
    // MovePage throws for an index outside 0..PageCount()-1. A page with no bar ignores the call.
    if (FBar) FBar->MovePage(this, value);
}

void TqelButtonPage::SetButtonEnabled(bool value) {
    if (value == FButtonEnabled) return;
    FButtonEnabled = value;
    if (TqelBarBtn* b = Button()) b->SetEnabled(value);
}

void TqelButtonPage::SetButtonPicture(TPicture* value) {
    // Assign copies the picture into the owned one, and its change event reaches PictureChanged,
    // which refreshes the button.
    FButtonPicture->Assign(value);
}

void TqelButtonPage::PictureChanged(TObject*) {
    if (FBar) FBar->UpdateButton(this);
}

void TqelButtonPage::SetButtonVisible(bool value) {
    if (value == FButtonVisible) return;
    FButtonVisible = value;
    if (!FBar) return;
    if (value)
        FBar->ShowButton(this);
    else
        FBar->HideButton(this);
}

void TqelButtonPage::SetImageIndex(int value) {
    if (value == FImageIndex) return;
    FImageIndex = value;
    // The index matters only when the bar has an image list, so the button is refreshed only then.
    if (FBar && FBar->GetImages()) FBar->UpdateButton(this);
}

bool TqelButtonPage::IsImageIndexStored() const {
    return !(ActionLink() && ActionLink()->IsImageIndexLinked());
}

void TqelButtonPage::ActionChange(TObject* sender, bool checkDefaults) {
    inherited::ActionChange(sender, checkDefaults);
    if (auto* a = dynamic_cast<TCustomAction*>(sender))
        if (!checkDefaults || FImageIndex == -1) SetImageIndex(a->GetImageIndex());
    if (FBar) FBar->UpdateButton(this);
}

void TqelButtonPage::DoEnter() {
    // The focus rectangle on the button is shown only with qbbShowFocus.
    if (TqelBarBtn* b = Button(); b && FBar->GetOptions().Contains(qbbShowFocus)) b->SetFocusRect(true);
    inherited::DoEnter();
    // A page led by a button list hands the focus to it.
    if (ControlCount() > 0) {
        TControl* first = nullptr;
        // Finds the first child that is a button list, in child order, and focuses it if it can
        // take focus.
        for (int i = 0; i < ControlCount() && !first; ++i)
            if (IsButtonList(Controls(i))) first = Controls(i);
        if (auto* w = dynamic_cast<TWinControl*>(first); w && w->CanFocus()) w->SetFocus();
    }
}

void TqelButtonPage::DoExit() {
    if (TqelBarBtn* b = Button()) b->SetFocusRect(false);
    inherited::DoExit();
}

void TqelButtonPage::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED:
        // The inherited handler runs first so the button reads the caption after it has changed.
        inherited::Dispatch(m);
        if (FBar) FBar->UpdateButton(this);
        return;
    // The group message is passed on to every child control.
    case CM_QELLISTGROUP: Broadcast(m); return;
    default: inherited::Dispatch(m);
    }
}

// ---- TqelCustomButtonBar --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomButtonBar)

TqelCustomButtonBar::TqelCustomButtonBar(TComponent* owner) : TqelCustomEdgePanel(owner) {
    FParentColor = false;
    FColor = clBtnShadow;
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    SetBorderStyle(bsSingle);
    FTabStop = true;
    // Keeps the current position and gives the bar a starting size of 300×160.
    SetBounds(GetLeft(), GetTop(), 300, 160);
}

TqelCustomButtonBar::~TqelCustomButtonBar() {
    FDestroying = true;
    *FAlive = false;
    // The pages outlive the lists only as children about to be freed: they forget the bar first.
    for (TqelButtonPage* p : FPages) p->FBar = nullptr;
    for (TqelBarBtn* b : FButtons) b->FPage = nullptr;
    FPages.clear();
    FButtons.clear();
    FActivePage = nullptr;
}

int TqelCustomButtonBar::IndexOfPage(const TqelButtonPage* page) const {
    auto it = std::find(FPages.begin(), FPages.end(), page);
    return it == FPages.end() ? -1 : static_cast<int>(it - FPages.begin());
}

TRect TqelCustomButtonBar::InnerRect() const {
    // Subtracts the border and bevel widths on each enabled edge. For example, BorderWidth 2 with
    // one lowered outer bevel of width 1 gives w=3, so the rect shrinks by 3 on every side.
    TRect r = GetClientRect();
    int w = GetBorderWidth();
    if (GetBevelOuter() != bvNone) w += GetBevelWidth();
    if (GetBevelInner() != bvNone) w += GetBevelWidth();
    const TBevelEdges e = GetBevelEdges();
    if (e.Contains(beLeft)) r.Left += w;
    if (e.Contains(beTop)) r.Top += w;
    if (e.Contains(beRight)) r.Right -= w;
    if (e.Contains(beBottom)) r.Bottom -= w;
    return r;
}

void TqelCustomButtonBar::AlignControls(TControl*, TRect&) {
    // Layout waits until there is an active page and the bar is loaded and showing.
    // CM_SHOWINGCHANGED triggers a realign later.
    if (FPages.empty() || !FActivePage || ComponentState().Contains(csLoading) || !Showing()) return;
    const int k = IndexOfPage(FActivePage);
    if (k < 0) return;
    const bool designing = ComponentState().Contains(csDesigning);
    TRect r = InnerRect();
    // Buttons 0..k stack down from the top. With an inner height of 160, button height 21, 4 pages
    // and k=1, buttons 0 and 1 sit at 0 and 21 and r.Top ends at 42.
    for (int i = 0; i <= k; ++i) {
        TqelBarBtn* b = FButtons[static_cast<size_t>(i)];
        if (b->GetVisible()) {
            b->SetBounds(r.Left, r.Top, r.Width(), FButtonHeight);
            r.Top += FButtonHeight;
        } else if (designing) {
            // At design time a hidden button is parked just above the client area with a negative
            // top, so it is out of view.
            b->SetBounds(r.Left, -FButtonHeight, r.Width(), FButtonHeight);
        }
    }
    // Buttons after k stack upward from the bottom, last first. In the example above, button 3
    // lands at 139 and button 2 at 118, so the page gets 42..118, a height of 76.
    for (int i = PageCount() - 1; i > k; --i) {
        TqelBarBtn* b = FButtons[static_cast<size_t>(i)];
        if (b->GetVisible()) {
            b->SetBounds(r.Left, r.Bottom - FButtonHeight, r.Width(), FButtonHeight);
            r.Bottom -= FButtonHeight;
        } else if (designing) {
            b->SetBounds(r.Left, -FButtonHeight, r.Width(), FButtonHeight);
        }
    }
    if (r.Width() > 0 && r.Height() > 0) FActivePage->SetBoundsRect(r);
}

bool TqelCustomButtonBar::AllowPageChange(TqelButtonPage* page) {
    bool allow = true;
    // While loading, the change is always allowed and OnChanging is not called.
    if (ComponentState().Contains(csLoading)) return true;
    FOnChanging(this, page, allow);
    return allow;
}

void TqelCustomButtonBar::PageChanged() {
    if (ComponentState().Contains(csLoading)) return;
    FOnChange(this);
}

void TqelCustomButtonBar::SetActivePage(TqelButtonPage* page) {
    // A second switch started from inside a switch is dropped, and so is a page that belongs to
    // another bar.
    if (FChanging || FDestroying || (page && page->FBar != this)) return;
    if (page == FActivePage) return;
    if (ComponentState().Contains(csLoading)) {
        // During loading the page is only recorded. Loaded shows it and sets the button states.
        FActivePage = page;
        return;
    }
    FChanging = true;
    std::shared_ptr<bool> alive = FAlive;
    // The guard clears FChanging on every return path, but only if the bar still exists, because a
    // destroyed bar must not be written to.
    struct Reset {
        TqelCustomButtonBar* Bar;
        std::shared_ptr<bool> Alive;
        ~Reset() {
            if (*Alive) Bar->FChanging = false;
        }
    } reset{this, alive};
    // The OnChanging handler can veto the switch or destroy the bar, and either case ends it here.
    if (!AllowPageChange(page) || !*alive) return;
    TqelButtonPage* old = FActivePage;
    TCustomForm* form = GetParentForm(this);
    if (form && old && form->GetActiveControl() && old->ContainsControl(form->GetActiveControl()))
        form->SetActiveControl(old);
    if (page) {
        // The bar's size is captured on the first switch and used as the page's provisional bounds
        // before Animate and Realign place it.
        if (FInitialSize.X == 0 && FInitialSize.Y == 0) FInitialSize = TPoint{GetWidth(), GetHeight()};
        page->SetBounds(0, 0, FInitialSize.X, FInitialSize.Y);
        page->BringToFront();
        page->SetVisible(true);
        // When the old page held the focus, the focus moves to the new page, or to the bar if the
        // page cannot take it.
        if (form && old && form->GetActiveControl() == old) {
            if (page->CanFocus())
                form->SetActiveControl(page);
            else if (CanFocus())
                form->SetActiveControl(this);
        }
    }
    // Alignment stays off during the slide so AlignControls does not snap the buttons back to
    // their places between steps.
    DisableAlign();
    Animate(old, page);
    if (!*alive) return;
    // Messages processed during the animation may have removed either page.
    if (old && IndexOfPage(old) < 0) old = nullptr;
    // If the target page has gone, the first page with a visible button opens instead, or no page
    // at all if there is none.
    if (page && IndexOfPage(page) < 0) {
        page = nullptr;
        for (size_t k = 0; k < FPages.size() && !page; ++k)
            if (FButtons[k]->GetVisible()) page = FPages[k];
        if (page) page->SetVisible(true);
    }
    FActivePage = page;
    ApplyFontColor();
    UpdateDownState();
    if (old && old != page) {
        old->SendToBack();
        old->SetVisible(false);
    }
    EnableAlign();
    Realign();
    // Once the new page has the focus, the focus moves on to its first control.
    if (form && page && form->GetActiveControl() == page) page->SelectFirst();
    PageChanged();
}

void TqelCustomButtonBar::Animate(TqelButtonPage* oldPage, TqelButtonPage* newPage) {
    const int i = oldPage ? IndexOfPage(oldPage) : -1, j = newPage ? IndexOfPage(newPage) : -1;
    // Nothing is animated unless both pages are in the bar and they differ.
    if (i < 0 || j < 0 || i == j) return;
    const TRect inner = InnerRect();
    const int count = PageCount();
    // The travel distance is the page area, which is the inner height less every button. With 160,
    // 4 buttons and height 21, that is 76.
    const int h = inner.Height() - count * FButtonHeight;
    if (h <= 0) return;
    const bool animate = FOptions.Contains(qbbAnimate) && Showing();
    const int n = animate ? std::max(1, FAnimationSteps) : 1;
    // Each step gets an equal share of the time. For example, 128 ms over 8 steps gives 16 ms.
    const uint32_t delay = animate ? static_cast<uint32_t>(FAnimationTime / n) : 0;
    // The last step also takes the remainder. For example, 76 over 8 steps is seven steps of 9 and
    // a last step of 13.
    const int d = h / n, rest = h % n;
    // A page opening above the old one grows down from just under its own button. A page opening
    // below grows up from just above the buttons that follow it.
    int newTop = j < i ? inner.Top + (j + 1) * FButtonHeight : inner.Bottom - (count - j - 1) * FButtonHeight;
    int newHeight = 0;
    TRect oldR = oldPage->BoundsRect();
    newPage->SetBounds(inner.Left, newTop, inner.Width(), 0);
    std::shared_ptr<bool> alive = FAlive;
    const uint32_t start = GetTickCount();
    for (int step = 1; step <= n; ++step) {
        const int dd = d + (step == n ? rest : 0);
        // A page removed during the messages processed between steps ends the animation.
        if (IndexOfPage(oldPage) != i || IndexOfPage(newPage) != j) return;
        if (j < i) {
            oldR.Top += dd;
            oldPage->SetBoundsRect(oldR);
            // The buttons between the two pages, from j+1 to i, slide down together with the old
            // page's top edge.
            for (int b = i; b > j; --b) {
                TqelBarBtn* btn = FButtons[static_cast<size_t>(b)];
                if (btn->GetVisible()) btn->SetTop(btn->GetTop() + dd);
            }
            newHeight += dd;
            newPage->SetBounds(inner.Left, newTop, inner.Width(), newHeight);
        } else {
            oldR.Bottom -= dd;
            oldPage->SetBoundsRect(oldR);
            // The buttons from i+1 to j slide up as the old page's bottom edge shrinks.
            for (int b = i + 1; b <= j; ++b) {
                TqelBarBtn* btn = FButtons[static_cast<size_t>(b)];
                if (btn->GetVisible()) btn->SetTop(btn->GetTop() - dd);
            }
            newTop -= dd;
            newHeight += dd;
            newPage->SetBounds(inner.Left, newTop, inner.Width(), newHeight);
        }
        if (animate && !FNoDelay) {
            Update();
            // Each deadline is measured from the start time, so a slow step does not push the
            // later ones back. A deadline that has already passed returns at once.
            WaitForStep(start + static_cast<uint32_t>(step) * delay);
            if (!*alive) return;
        }
    }
    if (IndexOfPage(oldPage) == i) oldPage->SetVisible(false);
}

void TqelCustomButtonBar::UpdateDownState() {
    const bool keepDown = FOptions.Contains(qbbButtonDown);
    for (size_t k = 0; k < FButtons.size(); ++k) {
        TqelBarBtn* b = FButtons[k];
        // All-up is allowed first so every button of the shared group can be released. With
        // qbbButtonDown it is then disallowed, which keeps the active button down.
        b->SetAllowAllUp(true);
        b->SetDown(keepDown && FPages[k] == FActivePage);
        b->SetAllowAllUp(!keepDown);
    }
}

void TqelCustomButtonBar::ApplyFontColor() {
    // clNone turns the active-page colour off, and the buttons keep their fonts as they are.
    if (FActiveFontColor == clNone) return;
    for (size_t k = 0; k < FButtons.size(); ++k) {
        TqelBarBtn* b = FButtons[k];
        if (FPages[k] == FActivePage) {
            b->GetFont()->SetColor(FActiveFontColor);
        } else {
            // Turning ParentFont off and on makes the button take the bar's font again, which
            // undoes an earlier active colour.
            b->SetParentFont(false);
            b->SetParentFont(true);
        }
    }
}

void TqelCustomButtonBar::ForEachButton(const std::function<void(TqelBarBtn*)>& fn, bool disableAlign) {
    // With disableAlign set, the changes are batched into a single realign at the end.
    if (disableAlign) DisableAlign();
    for (TqelBarBtn* b : FButtons) fn(b);
    if (disableAlign) EnableAlign();
    if (disableAlign) Realign();
}

void TqelCustomButtonBar::InsertPage(TqelButtonPage* page) {
    // A page that is already listed is ignored.
    if (IndexOfPage(page) >= 0) return;
    DisableAlign();
    // The group index is allocated once, on the first insert, so all buttons of this bar form one
    // group.
    if (FGroupIndex == 0) FGroupIndex = NewOwnGroupIndex();
    auto* b = new TqelBarBtn(this);
    b->FPage = page;
    b->SetPopup(false);
    b->SetCaption(page->GetCaption());
    b->SetEnabled(page->GetButtonEnabled());
    b->SetHint(page->GetHint());
    b->SetImages(FImages);
    b->SetImageIndex(page->GetImageIndex());
    b->SetColor(FButtonColor);
    b->SetCursor(FButtonCursor);
    b->SetHeight(FButtonHeight);
    b->SetPictureHighlight(FButtonHighlight);
    b->SetStyle(FButtonStyle);
    // A margin of -1 centres the caption, and any other alignment uses a fixed margin of 5.
    b->SetMargin(FButtonAlign == qbbCenter ? -1 : 5);
    b->SetVisible(false);
    b->SetParent(this);
    // The button is brought in front of the pages, which are children of the same bar.
    b->BringToFront();
    page->FBar = this;
    // The page and its button are appended together so the two vectors stay parallel.
    FPages.push_back(page);
    FButtons.push_back(b);
    b->SetGroupIndex(FGroupIndex);
    UpdateDownState();
    EnableAlign();
    // While loading, showing the button is left to Loaded.
    if (!ComponentState().Contains(csLoading) && page->GetButtonVisible()) ShowButton(page);
}

void TqelCustomButtonBar::RemovePage(TqelButtonPage* page) {
    const int index = IndexOfPage(page);
    if (index < 0) return;
    const bool wasOpen = page == FActivePage && !FDestroying;
    if (wasOpen) {
        // Closing must not be refused or re-entered here: the page goes either way.
        FActivePage = nullptr;
        page->SetVisible(false);
    }
    page->FBar = nullptr;
    TqelBarBtn* b = FButtons[static_cast<size_t>(index)];
    FPages.erase(FPages.begin() + index);
    FButtons.erase(FButtons.begin() + index);
    b->FPage = nullptr;
    delete b;
    if (FDestroying) return;
    // During a switch the switch itself decides what opens.
    if (wasOpen && !FChanging) {
        int next = index;
        // The page that slides into the freed index opens, or the previous one if the last page
        // was removed. For example, removing index 2 of 3 opens index 1, and removing the only
        // page opens nothing.
        if (next == PageCount() && next > 0) --next;
        if (next < PageCount()) SetActivePage(FPages[static_cast<size_t>(next)]);
    }
    Realign();
}

void TqelCustomButtonBar::MovePage(TqelButtonPage* page, int index) {
    const int from = IndexOfPage(page);
    if (from < 0) return;
    // The index must lie in 0..PageCount()-1 after the removal. Anything else throws before either
    // vector is touched.
    if (index < 0 || index >= PageCount())
        throw EListError(Format("%d is an invalid PageIndex value.  PageIndex must be between 0 and %d",
                                {index, PageCount() - 1}));
    TqelBarBtn* b = FButtons[static_cast<size_t>(from)];
    FPages.erase(FPages.begin() + from);
    FButtons.erase(FButtons.begin() + from);
    FPages.insert(FPages.begin() + index, page);
    FButtons.insert(FButtons.begin() + index, b);
    Realign();
}

void TqelCustomButtonBar::UpdateButton(TqelButtonPage* page) {
    const int i = IndexOfPage(page);
    if (i < 0) return;
    TqelBarBtn* b = FButtons[static_cast<size_t>(i)];
    b->SetCaption(page->GetCaption());
    b->SetPicture(page->GetButtonPicture());
    b->SetHint(page->GetHint());
    b->SetImages(FImages);
    b->SetImageIndex(page->GetImageIndex());
    // The action is assigned only when it differs, so the button is not re-linked to the same
    // action.
    if (page->GetAction() != b->GetAction()) b->SetAction(page->GetAction());
    ApplyFontColor();
}

void TqelCustomButtonBar::ShowButton(TqelButtonPage* page) {
    const int i = IndexOfPage(page);
    if (i < 0) return;
    UpdateButton(page);
    FButtons[static_cast<size_t>(i)]->SetVisible(true);
    // The first button to appear opens its page when no page is open yet.
    if (!ComponentState().Contains(csLoading) && !FActivePage) SetActivePage(page);
    Realign();
}

void TqelCustomButtonBar::HideButton(TqelButtonPage* page) {
    const int i = IndexOfPage(page);
    if (i < 0) return;
    FButtons[static_cast<size_t>(i)]->SetVisible(false);
    if (!ComponentState().Contains(csLoading)) {
        // Checked after this button has been hidden, so it no longer counts as visible.
        bool anyVisible =
            std::any_of(FButtons.begin(), FButtons.end(), [](TqelBarBtn* b) { return b->GetVisible(); });
        if (!anyVisible) {
            SetActivePage(nullptr);
        } else if (page == FActivePage) {
            // The search goes backward to the previous page, or forward only when the hidden
            // button was the first one.
            TqelButtonPage* next = FindNextPage(page, i == 0);
            SetActivePage(next && next != page ? next : nullptr);
        }
    }
    Realign();
}

TqelButtonPage* TqelCustomButtonBar::FindNextPage(TqelButtonPage* start, bool goForward) const {
    const int n = PageCount();
    if (n == 0) return nullptr;
    int s = start ? IndexOfPage(start) : -1;
    // Without a start the search begins at the wrap point, so forward it checks index 0 first and
    // backward it checks n-1 first.
    if (s < 0) s = goForward ? n - 1 : 0;
    const bool anyVisible =
        std::any_of(FButtons.begin(), FButtons.end(), [](TqelBarBtn* b) { return b->GetVisible(); });
    int i = s;
    for (int k = 0; k < n; ++k) {
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        // Reaching the start page again means no other page qualifies. For example, with 3 pages
        // going forward from 1, it checks 2, then 0, and then returns null.
        if (i == s && start) return nullptr;
        // When no button is visible, any page qualifies.
        if (!anyVisible || FButtons[static_cast<size_t>(i)]->GetVisible())
            return FPages[static_cast<size_t>(i)];
    }
    return nullptr;
}

void TqelCustomButtonBar::SelectNextPage(bool goForward) {
    if (TqelButtonPage* p = FindNextPage(FActivePage, goForward)) SetActivePage(p);
}

void TqelCustomButtonBar::EditActivePageCaption() {
    EditPageCaption(FActivePage);
}

void TqelCustomButtonBar::EditPageCaption(TqelButtonPage* page) {
    const int i = page ? IndexOfPage(page) : -1;
    // Editing is refused at design time, while another edit is running, and for a disabled or
    // hidden button.
    if (i < 0 || FEditing || ComponentState().Contains(csDesigning)) return;
    TqelBarBtn* b = FButtons[static_cast<size_t>(i)];
    if (!b->GetEnabled() || !b->GetVisible()) return;
    FEditing = true;
    b->FEditingCaption = true;
    std::shared_ptr<bool> alive = FAlive;
    std::string text = page->GetCaption();
    TFont font;
    font.Assign(b->GetFont());
    font.SetColor(clBlack);
    const bool accepted =
        EditInPlace(b, b->GetClientRect(), text, taCenter, clWindow, &font, bsSingle, false);
    // The bar can be destroyed while the editor runs, and then nothing more may be touched.
    if (!*alive) return;
    FEditing = false;
    // If the page has moved or gone, the button at i may be deleted, so its flag is left as it is.
    if (IndexOfPage(page) != i) return;
    b->FEditingCaption = false;
    if (accepted) {
        // OnRename sees the new text before it becomes the caption.
        page->FOnRename(page, text);
        page->SetCaption(text);
    }
}

void TqelCustomButtonBar::SetActiveFontColor(TColor value) {
    if (value == FActiveFontColor) return;
    FActiveFontColor = value;
    // Every button is reset to the bar's font first, and then only the active one is recoloured.
    ForEachButton(
        [](TqelBarBtn* b) {
            b->SetParentFont(false);
            b->SetParentFont(true);
        },
        false);
    ApplyFontColor();
}

void TqelCustomButtonBar::SetAnimationSteps(int value) {
    // The step count is kept within 1..255, which keeps the division in Animate away from zero.
    FAnimationSteps = std::clamp(value, 1, 255);
}

void TqelCustomButtonBar::SetAnimationTime(int value) {
    // The total animation time is kept within 0..65535.
    FAnimationTime = std::clamp(value, 0, 65535);
}

void TqelCustomButtonBar::SetButtonAlign(TqelBarButtonAlign value) {
    FButtonAlign = value;
    ForEachButton([value](TqelBarBtn* b) { b->SetMargin(value == qbbCenter ? -1 : 5); }, false);
}

void TqelCustomButtonBar::SetButtonColor(TColor value) {
    FButtonColor = value;
    ForEachButton([value](TqelBarBtn* b) { b->SetColor(value); }, false);
}

void TqelCustomButtonBar::SetButtonCursor(TCursor value) {
    FButtonCursor = value;
    ForEachButton([value](TqelBarBtn* b) { b->SetCursor(value); }, false);
}

void TqelCustomButtonBar::SetButtonHeight(int value) {
    // A negative height throws. A height of zero is accepted.
    if (value < 0) throw EInvalidOperation(Format("%s property out of range", {ClassName()}));
    if (value == FButtonHeight) return;
    FButtonHeight = value;
    ForEachButton([value](TqelBarBtn* b) { b->SetHeight(value); }, true);
}

void TqelCustomButtonBar::SetButtonHighlight(TqelGlyphHighlight value) {
    FButtonHighlight = value;
    ForEachButton([value](TqelBarBtn* b) { b->SetPictureHighlight(value); }, true);
}

void TqelCustomButtonBar::SetButtonStyle(TqelButtonStyle value) {
    FButtonStyle = value;
    ForEachButton([value](TqelBarBtn* b) { b->SetStyle(value); }, true);
}

void TqelCustomButtonBar::SetImages(TCustomImageList* value) {
    if (value == FImages) return;
    // The free notification makes Notification clear the reference when the image list is
    // destroyed.
    if (FImages) FImages->RemoveFreeNotification(this);
    FImages = value;
    if (value) value->FreeNotification(this);
    ForEachButton([value](TqelBarBtn* b) { b->SetImages(value); }, false);
}

void TqelCustomButtonBar::SetOptions(TqelButtonBarOptions value) {
    if (value == FOptions) return;
    FOptions = value;
    UpdateDownState();
}

void TqelCustomButtonBar::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FImages) SetImages(nullptr);
}

void TqelCustomButtonBar::DoEnter() {
    inherited::DoEnter();
    // Focus on the bar itself is passed to the open page.
    if (FActivePage && FActivePage->CanFocus()) FActivePage->SetFocus();
}

void TqelCustomButtonBar::Loaded() {
    inherited::Loaded();
    // Iterates over a copy because ShowButton and HideButton can switch pages and change the
    // lists.
    for (TqelButtonPage* p : std::vector<TqelButtonPage*>(FPages)) {
        if (p->GetButtonVisible())
            ShowButton(p);
        else
            HideButton(p);
    }
    if (FActivePage) {
        TqelButtonPage* open = FActivePage;
        // Only the page recorded during loading stays visible.
        for (TqelButtonPage* p : FPages) p->SetVisible(p == open);
        UpdateDownState();
        ApplyFontColor();
    }
    Realign();
}

void TqelCustomButtonBar::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Pages in page order, then anything else placed on the bar (never the page buttons).
    for (TqelButtonPage* p : FPages) proc(p);
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (dynamic_cast<TqelBarBtn*>(c) || dynamic_cast<TqelButtonPage*>(c)) continue;
        // Only controls owned by the streaming root are written.
        if (c->Owner() == root) proc(c);
    }
}

void TqelCustomButtonBar::SetChildOrder(TComponent* child, int order) {
    // A child order outside the page range is ignored rather than passed to MovePage, which would
    // throw.
    if (auto* p = dynamic_cast<TqelButtonPage*>(child);
        p && IndexOfPage(p) >= 0 && order >= 0 && order < PageCount())
        MovePage(p, order);
}

void TqelCustomButtonBar::DoAddDockClient(TControl* client, const TRect& dockRect) {
    // The page is owned by the bar's owner when there is one, so it is kept together with the
    // bar's other components.
    auto* page = new TqelButtonPage(Owner() ? Owner() : this);
    try {
        std::string caption = client->GetCaption();
        if (caption.empty()) caption = client->GetName();
        // Only the first line of the caption is used. For example, "Tools\r\nMore" becomes
        // "Tools".
        caption = caption.substr(0, caption.find_first_of("\r\n"));
        page->SetCaption(caption);
        page->SetParent(this);
        client->SetParent(page);
        page->SetButtonVisible(client->GetVisible());
        client->SetAlign(alClient);
        if (client->GetVisible()) SetActivePage(page);
    } catch (...) {
        // If any step fails, the page that was created is deleted and the error is passed on.
        delete page;
        throw;
    }
    (void)dockRect;
}

void TqelCustomButtonBar::DoRemoveDockClient(TControl* client) {
    client->SetAlign(alNone);
    for (TqelButtonPage* p : std::vector<TqelButtonPage*>(FPages))
        if (p->ControlCount() == 0 && p->Owner()) {
            // The page the client left is empty now.
            delete p;
            break;
        }
}

void TqelCustomButtonBar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_DIALOGKEY: {
        const uint16_t key = static_cast<uint16_t>(m.WParam);
        const TShiftState shift = KeyboardStateToShiftState();
        // Ctrl+Tab moves forward and Ctrl+Shift+Tab moves back, but only when the focus is on the
        // bar or inside it.
        if (key == VK_TAB && shift.Contains(ssCtrl) && !shift.Contains(ssAlt) && IsEnabledChain()) {
            TCustomForm* f = GetParentForm(this);
            TWinControl* focused = f ? f->FocusedControl() : nullptr;
            if (focused && (focused == this || ContainsControl(focused))) {
                SelectNextPage(!shift.Contains(ssShift));
                m.Result = 1;
                return;
            }
        }
        break;
    }
    case CM_DIALOGCHAR:
        if (m.LParam & AltKeyData) {
            for (size_t k = 0; k < FPages.size(); ++k) {
                if (FButtons[k]->GetVisible() &&
                    IsAccel(static_cast<uint32_t>(m.WParam), FPages[k]->GetCaption())) {
                    SetActivePage(FPages[k]);
                    // The focus moves only if the switch actually happened, because OnChanging may
                    // have refused it.
                    if (FActivePage == FPages[k]) {
                        if (TCustomForm* f = GetParentForm(this)) {
                            TWinControl* first = FindNextControl(nullptr, true, true, false);
                            if (first) f->SetActiveControl(first);
                        }
                    }
                    m.Result = 1;
                    return;
                }
            }
        }
        break;
    case CM_SHOWINGCHANGED:
        inherited::Dispatch(m);
        // AlignControls skips layout while the bar is not showing, so the layout is done again
        // when it appears.
        Realign();
        return;
    case CM_DOCKNOTIFICATION: {
        auto* client = reinterpret_cast<TControl*>(m.LParam);
        for (TqelButtonPage* p : FPages) {
            // The page that holds the client follows the first line of the client's caption and
            // the client's visibility.
            if (!client || client->GetParent() != p) continue;
            if (m.WParam == CM_TEXTCHANGED) {
                std::string caption = client->GetCaption();
                p->SetCaption(caption.substr(0, caption.find_first_of("\r\n")));
            } else if (m.WParam == CM_VISIBLECHANGED) {
                p->SetButtonVisible(client->GetVisible());
            }
            break;
        }
        return;
    }
    default: break;
    }
    inherited::Dispatch(m);
}

QEL_IMPLEMENT_CLASS(TqelButtonBar, [](auto& c) {
    using B = TqelCustomButtonBar;
    c.Property("ActiveFontColor", &B::GetActiveFontColor, &B::SetActiveFontColor).Default(clNone);
    c.Property("ActivePage", &B::GetActivePage, &B::SetActivePage);
    Publish(c, {"Align", "Anchors"});
    c.Property("AnimationSteps", &B::GetAnimationSteps, &B::SetAnimationSteps).Default(8);
    c.Property("AnimationTime", &B::GetAnimationTime, &B::SetAnimationTime).Default(128);
    c.Property("BevelEdges", &TqelCustomEdgePanel::GetBevelEdges, &TqelCustomEdgePanel::SetBevelEdges)
        .Default(AllBevelEdges);
    c.Property("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter).Default(bvLowered);
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    Publish(c, {"BorderWidth"});
    c.Property("BorderStyle", &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle).Default(bsSingle);
    c.Property("ButtonAlign", &B::GetButtonAlign, &B::SetButtonAlign).Default(qbbCenter);
    c.Property("ButtonColor", &B::GetButtonColor, &B::SetButtonColor).Default(clBtnFace);
    c.Property("ButtonCursor", &B::GetButtonCursor, &B::SetButtonCursor).Default(crHandPoint);
    c.Property("ButtonHeight", &B::GetButtonHeight, &B::SetButtonHeight).Default(21);
    c.Property("ButtonHighlight", &B::GetButtonHighlight, &B::SetButtonHighlight).Default(qghNormal);
    c.Property("ButtonStyle", &B::GetButtonStyle, &B::SetButtonStyle).Default(qbsMidHighlight);
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnShadow);
    Publish(c, {"Constraints", "DockSite", "DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("Images", &B::GetImages, &B::SetImages);
    c.Property("Options", &B::GetOptions, &B::SetOptions)
        .Default(TqelButtonBarOptions{qbbAnimate, qbbHotTrack, qbbDragTrack, qbbInPlaceEdit});
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
    Publish(c, {"ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible"});
    c.Event("OnChange", &B::GetOnChange, &B::SetOnChange);
    c.Event("OnChanging", &B::GetOnChanging, &B::SetOnChanging);
    Publish(c, {"OnContextPopup", "OnDockDrop", "OnDockOver", "OnEnter", "OnExit", "OnGetSiteInfo",
                "OnResize", "OnUnDock"});
})

} // namespace qel
