#pragma once
// Tab controls: a row (or rows) of tabs along one side of a framed display area (TTabControl), the
// page control whose tabs are its pages (TPageControl with TTabSheet children), and the tabbed
// notebook of record dialogs (TTabbedNotebook with TTabPage children).
//
//   auto* pages = new TPageControl(form);
//   pages->SetParent(form);
//   auto* general = new TTabSheet(form);
//   general->SetPageControl(pages);
//   general->SetCaption("General");
//   pages->SetOnChanging(TTabChangingEvent([](TObject*, bool& allow) { allow = DataIsValid(); }));
//   pages->SetActivePage(general);          // a click on a tab or Ctrl+Tab asks OnChanging first
//
// Form files hold sheets as children of their page control:
//   object PageControl1: TPageControl
//     ActivePage = TabSheet1
//     object TabSheet1: TTabSheet
//       Caption = 'General'
//     end
//   end
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/forms.h"
#include "platform/graphics/imagelist.h"

namespace qel {

class TCustomTabControl;

QEL_ENUM(TTabPosition, tpTop, tpBottom, tpLeft, tpRight)
QEL_ENUM(TTabStyle, tsTabs, tsButtons, tsFlatButtons)

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;
using TDrawTabEvent = TEvent<void(TCustomTabControl* Control, int TabIndex, const TRect& Rect, bool Active)>;
using TTabGetImageEvent = TEvent<void(TObject* Sender, int TabIndex, int& ImageIndex)>;

class TCustomTabControl : public TCustomControl {
    QEL_CLASS(TCustomTabControl, TCustomControl)
    explicit TCustomTabControl(TComponent* owner);
    ~TCustomTabControl() override;

    // The tab captions; objects travel with them.
    TStrings* GetTabs() const { return FTabs.get(); }
    void SetTabs(TStrings* v) { FTabs->Assign(v); }
    // The selected tab (-1: none). Setting it from code changes without asking OnChanging.
    int GetTabIndex() const { return FTabIndex; }
    void SetTabIndex(int v);
    bool GetMultiLine() const { return FMultiLine; }
    void SetMultiLine(bool v);
    TTabPosition GetTabPosition() const { return FTabPosition; }
    void SetTabPosition(TTabPosition v);
    // Fixed tab thickness and length; 0 sizes the tabs to their captions.
    int GetTabHeight() const { return FTabHeight; }
    void SetTabHeight(int v);
    int GetTabWidth() const { return FTabWidth; }
    void SetTabWidth(int v);
    bool GetHotTrack() const { return FHotTrack; }
    void SetHotTrack(bool v);
    // Rows of a multi-line control end where their tabs end instead of filling the width.
    bool GetRaggedRight() const { return FRaggedRight; }
    void SetRaggedRight(bool v);
    // The rows above the selected one move to the opposite side of the display area.
    bool GetScrollOpposite() const { return FScrollOpposite; }
    void SetScrollOpposite(bool v);
    TTabStyle GetStyle() const { return FStyle; }
    void SetStyle(TTabStyle v);
    bool GetOwnerDraw() const { return FOwnerDraw; }
    void SetOwnerDraw(bool v);
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* v);

    // The area inside the frame that the tabs leave for pages (client coordinates).
    TRect DisplayRect();
    // The rectangle of a tab as drawn when not selected (client coordinates; empty when hidden).
    TRect TabRect(int index);
    // The tab under a client point, or -1.
    int IndexOfTabAt(int x, int y);
    // The number of tab rows.
    int RowCount();
    // The first tab shown by a single-line control whose tabs do not fit (scroll buttons move it).
    int FirstVisibleTab() const { return FFirstVisible; }
    void ScrollTabs(int delta);
    // The rectangles of the two scroll buttons of a single-line control (empty when not needed).
    TRect ScrollButtonRect(bool next);

    // OnChanging may veto; Change runs OnChange.
    virtual bool CanChange();
    virtual void Change();
    // Selects the tab like a user would: asks CanChange first; false when vetoed.
    bool SelectTab(int index);
    // The next tab after the selected one (wrapping), asking CanChange; Ctrl+Tab does this.
    void SelectNextTab(bool goForward);

    void Dispatch(TMessage& message) override;
    void AdjustClientRect(TRect& rect) override;

    QEL_EVENT(TNotifyEvent, OnChange)
    QEL_EVENT(TTabChangingEvent, OnChanging)
    QEL_EVENT(TDrawTabEvent, OnDrawTab)
    QEL_EVENT(TTabGetImageEvent, OnGetImageIndex)

protected:
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    // Draws one tab's face (caption and image) inside `rect`; owner-drawn controls run OnDrawTab.
    virtual void DrawTab(int index, const TRect& rect, bool active);
    virtual int GetImageIndex(int tabIndex);
    // The tabs or the selection changed; the page control keeps its pages in step here.
    virtual void TabsChanged();
    // Whether the tab can be selected by the user (disabled sheets cannot).
    virtual bool TabEnabled(int) const { return true; }
    // The font of the captions (the control's font unless a descendant has its own).
    virtual TFont* TabsFont() const { return GetFont(); }
    // The length of every tab along the band (TabWidth; 0 sizes tabs to their captions).
    virtual int FixedTabLength(int available) { return FTabWidth; }
    // Ctrl+Tab (forward) or Ctrl+Shift+Tab: the next tab here, the next page in the page control.
    virtual void CtrlTabTurn(bool goForward) { SelectNextTab(goForward); }
    void InvalidateLayout();
    void UpdateLayout();
    bool Vertical() const { return FTabPosition == tpLeft || FTabPosition == tpRight; }
    bool ButtonStyle() const { return FStyle != tsTabs; }
    // Thickness of one row of tabs.
    int RowHeight();
    void TabsChange(TObject* sender);
    void ImagesChange(TObject* sender);
    std::unique_ptr<TStringList> FTabs;
    int FTabIndex = -1;
    bool FMultiLine = false;
    TTabPosition FTabPosition = tpTop;
    int FTabHeight = 0;
    int FTabWidth = 0;
    bool FHotTrack = false;
    bool FRaggedRight = false;
    bool FScrollOpposite = false;
    TTabStyle FStyle = tsTabs;
    bool FOwnerDraw = false;
    TCustomImageList* FImages = nullptr;
    std::unique_ptr<TChangeLink> FImageLink;
    int FFirstVisible = 0;
    int FHotIndex = -1;
    bool FUpdatingTabs = false;

    // Layout: each tab's rectangle (empty when hidden), the row it sits on, the band the rows take.
    bool FLayoutValid = false;
    std::vector<TRect> FTabRects;
    std::vector<int> FTabRows;
    int FRows = 1;
    int FBandSize = 0;
    bool FScrollNeeded = false;
};

class TTabControl : public TCustomTabControl {
    QEL_CLASS(TTabControl, TCustomTabControl)
    using TCustomTabControl::TCustomTabControl;
};

class TPageControl;

// One page of a page control: a container shown in the display area while its tab is selected.
class TTabSheet : public TCustomControl {
    QEL_CLASS(TTabSheet, TCustomControl)
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;
    TPageControl* GetPageControl() const { return FPageControl; }
    void SetPageControl(TPageControl* v);
    // The position among all pages (visible tabs or not).
    int GetPageIndex() const;
    void SetPageIndex(int v);
    // The position among the shown tabs, or -1 when the tab is hidden.
    int TabIndex() const;
    bool GetTabVisible() const { return FTabVisible; }
    void SetTabVisible(bool v);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int v);
    bool GetHighlighted() const { return FHighlighted; }
    void SetHighlighted(bool v);
    void Dispatch(TMessage& message) override;
    void SetParent(TWinControl* parent) override;
    void ReadState(TReader* reader) override;

    QEL_EVENT(TNotifyEvent, OnShow)
    QEL_EVENT(TNotifyEvent, OnHide)

protected:
    friend class TPageControl;
    virtual void DoShow();
    virtual void DoHide();
    void Paint() override;
    TPageControl* FPageControl = nullptr;
    bool FTabVisible = true;
    int FImageIndex = -1;
    bool FHighlighted = false;
};

class TPageControl : public TCustomTabControl {
    QEL_CLASS(TPageControl, TCustomTabControl)
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;
    int PageCount() const { return static_cast<int>(FPages.size()); }
    TTabSheet* Pages(int index) const;
    TTabSheet* GetActivePage() const { return FActivePage; }
    // Shows the page (its tab must be visible; hidden-tab pages can still be shown from code).
    void SetActivePage(TTabSheet* page);
    int GetActivePageIndex() const;
    void SetActivePageIndex(int v);
    // The page after (or before) `current` among pages, wrapping; with checkTabVisible only pages
    // whose tab shows.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    // Selects the next page as Ctrl+Tab does (OnChanging may veto).
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void ShowControl(TControl* control) override;
    void Dispatch(TMessage& message) override;

protected:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void UpdateTabsFromPages();
    void ChangeActivePage(TTabSheet* page);
    void Change() override;
    void TabsChanged() override;
    bool TabEnabled(int index) const override;
    int GetImageIndex(int tabIndex) override;
    void DrawTab(int index, const TRect& rect, bool active) override;
    void CtrlTabTurn(bool goForward) override { SelectNextPage(goForward); }
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;
    std::vector<TTabSheet*> FPages;
    TTabSheet* FActivePage = nullptr;
    bool FSyncing = false;
};

// ---- the tabbed notebook
// ---------------------------------------------------------------------------------------------

class TTabbedNotebook;

// A page of a tabbed notebook; its Caption is the tab's text.
class TTabPage : public TCustomControl {
    QEL_CLASS(TTabPage, TCustomControl)
    explicit TTabPage(TComponent* owner);
    ~TTabPage() override;
    TTabbedNotebook* Notebook() const { return FNotebook; }
    void SetParent(TWinControl* parent) override;
    void ReadState(TReader* reader) override;
    void Dispatch(TMessage& message) override;

private:
    friend class TTabbedNotebook;
    TTabbedNotebook* FNotebook = nullptr;
};

using TPageChangeEvent = TEvent<void(TObject* Sender, int NewTab, bool& AllowChange)>;

// A notebook whose pages are named by their captions (Pages lists them), with its own tab font and a
// number of tabs per row (rows form as needed).
class TTabbedNotebook : public TCustomTabControl {
    QEL_CLASS(TTabbedNotebook, TCustomTabControl)
    explicit TTabbedNotebook(TComponent* owner);
    ~TTabbedNotebook() override;
    // The captions of the pages; adding a string adds a page, deleting one deletes its page.
    TStrings* GetPages() const { return FPages.get(); }
    void SetPages(TStrings* v);
    int PageCount() const { return static_cast<int>(FPageList.size()); }
    TTabPage* Page(int index) const;
    int GetPageIndex() const { return FTabIndex; }
    // Selects a page (from code, without asking OnChange).
    void SetPageIndex(int v);
    std::string GetActivePage() const;
    void SetActivePage(const std::string& v);
    TFont* GetTabFont() const { return FTabFont.get(); }
    void SetTabFont(TFont* v) { FTabFont->Assign(v); }
    int GetTabsPerRow() const { return FTabsPerRow; }
    void SetTabsPerRow(int v);
    // The page of a caption, or -1.
    int GetIndexForPage(const std::string& caption) const;
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    void Dispatch(TMessage& message) override;

    // OnChange asks before the page changes (NewTab, AllowChange); OnClick follows a change.
    QEL_EVENT(TPageChangeEvent, OnPageChange)

protected:
    friend class TTabPage;
    bool CanChange() override;
    void Change() override;
    void TabsChanged() override;
    TFont* TabsFont() const override { return FTabFont.get(); }
    int FixedTabLength(int available) override;
    void Loaded() override;
    void AddPage(TTabPage* page);
    void RemovePage(TTabPage* page);
    void SyncFromPages();
    void PagesChange(TObject* sender);
    void ShowActive();
    std::unique_ptr<TStringList> FPages;
    std::vector<TTabPage*> FPageList;
    std::unique_ptr<TFont> FTabFont;
    int FTabsPerRow = 3;
    int FPendingTab = -1;
    bool FSyncing = false;
    bool FBuilding = false;
};

} // namespace qel
