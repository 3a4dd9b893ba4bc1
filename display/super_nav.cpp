// The super navigator: fourteen speed buttons on one data link, their enabled states, the actions on the
// dataset, the latching bookmark button, held-button repeat on a timer, sizing that spreads the spare
// pixels over the buttons, and a keyboard focus mark.
#include "display/super_nav.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/dialogs.h"
#include "platform/controls/publish.h"
#include "platform/core/streams.h"

namespace qel {

namespace {

// A button's default hint, and the name part its glyph resources are registered and loaded under.
struct TButtonInfo {
    const char* Hint;
    const char* Glyph;
};

// Indexed by TSuperNavBtn, so entries must follow the enum's order from snbFirst to snbRefresh;
// SuperNavDefaultHint, SuperNavGlyphName and RegisterSuperNavGlyphs all index it directly.
constexpr TButtonInfo kButtons[kSuperNavButtonCount] = {
    {"First record", "FIRST"},   {"Move back", "MOVEBACK"},   {"Prior record", "PRIOR"},
    {"Next record", "NEXT"},     {"Move forward", "MOVEFWD"}, {"Last record", "LAST"},
    {"Append record", "APPEND"}, {"Bookmark", "BOOKMARK"},    {"Insert record", "INSERT"},
    {"Delete record", "DELETE"}, {"Edit record", "EDIT"},     {"Post edit", "POST"},
    {"Cancel edit", "CANCEL"},   {"Refresh data", "REFRESH"},
};

// ---- glyphs --------------------------------------------------------------------------------------

constexpr int kGlyph = 12; // each image is 12 x 12

using TShape = std::vector<std::vector<TPoint>>;

// Flips each point across the cell's vertical centre line: x becomes 11 - x, so x = 3 lands at 8
// and x = 8 at 3.
TShape Mirror(const TShape& s) {
    TShape m = s;
    for (auto& poly : m)
        for (TPoint& p : poly) p.X = kGlyph - 1 - p.X;
    return m;
}

// The shapes of a button's picture, as polygons on a 12 x 12 cell.
TShape GlyphShape(TSuperNavBtn b) {
    const TShape left = {{{8, 1}, {8, 10}, {3, 5}, {3, 6}}};
    const TShape twoLeft = {{{5, 1}, {5, 10}, {1, 5}, {1, 6}}, {{10, 1}, {10, 10}, {6, 5}, {6, 6}}};
    const TShape first = {{{1, 1}, {2, 1}, {2, 10}, {1, 10}}, {{9, 1}, {9, 10}, {4, 5}, {4, 6}}};
    const TShape plus = {{{5, 1}, {6, 1}, {6, 10}, {5, 10}}, {{1, 5}, {10, 5}, {10, 6}, {1, 6}}};
    switch (b) {
    case snbFirst: return first;
    case snbMoveBack: return twoLeft;
    case snbPrior: return left;
    // Mirror(left) gives (3,1), (3,10), (8,5), (8,6): the same triangle pointing right.
    case snbNext: return Mirror(left);
    case snbMoveFwd: return Mirror(twoLeft);
    case snbLast: return Mirror(first);
    case snbAppend:
        return {{{5, 0}, {6, 0}, {6, 7}, {5, 7}},
                {{2, 3}, {9, 3}, {9, 4}, {2, 4}},
                {{1, 9}, {10, 9}, {10, 10}, {1, 10}}};
    case snbBookmark: return {{{3, 1}, {8, 1}, {8, 10}, {6, 7}, {5, 7}, {3, 10}}};
    case snbInsert: return plus;
    case snbDelete: return {{{1, 5}, {10, 5}, {10, 6}, {1, 6}}};
    case snbEdit: return {{{5, 1}, {6, 1}, {10, 9}, {1, 9}}};
    case snbPost: return {{{1, 5}, {3, 5}, {5, 7}, {9, 1}, {10, 3}, {5, 10}}};
    case snbCancel: return {{{1, 2}, {2, 1}, {10, 9}, {9, 10}}, {{9, 1}, {10, 2}, {2, 10}, {1, 9}}};
    default: // refresh: a ring open at the top right, with an arrow head
        return {{{5, 1},
                 {8, 1},
                 {8, 0},
                 {11, 3},
                 {8, 6},
                 {8, 4},
                 {5, 4},
                 {4, 5},
                 {4, 7},
                 {6, 8},
                 {7, 8},
                 {9, 7},
                 {10, 8},
                 {7, 11},
                 {4, 11},
                 {1, 8},
                 {1, 4}}};
    }
}

// A glyph strip (the bottom-left pixel of each is ground: the button takes it as the transparent colour):
// two images (enabled, disabled; the bookmark button four: up, disabled, down, latched).
// Coloured glyphs stand on fuchsia and are reduced to 16 colours; black ones on white, at 1 bit.
std::string GlyphBitmap(TSuperNavBtn b, bool colored) {
    // Only the latching bookmark needs four images, so its strip is 48 x 12 and every other strip
    // is 24 x 12.
    int images = b == snbBookmark ? 4 : 2;
    TBitmap bmp(kGlyph * images, kGlyph);
    TCanvas* cv = bmp.GetCanvas();
    TColor ground = colored ? clFuchsia : clWhite;
    cv->GetBrush()->SetColor(ground);
    cv->FillRect({0, 0, kGlyph * images, kGlyph});
    TShape shape = GlyphShape(b);
    for (int i = 0; i < images; ++i) {
        TColor ink = clBlack;
        if (colored) {
            // This relies on snbFirst to snbLast coming first in the enum: moving buttons are
            // navy, delete and cancel maroon, the rest green.
            bool moving = b <= snbLast;
            ink = moving ? clNavy : (b == snbDelete || b == snbCancel ? clMaroon : clGreen);
        }
        // The second image is the disabled picture: grey when coloured, black when not (it is
        // thinned below). The third image keeps the base ink, and in black-and-white the fourth
        // does too.
        if (i == 1) ink = colored ? clGray : clBlack;
        if (i == 3 && colored) ink = clRed;
        cv->GetPen()->SetColor(ink);
        cv->GetBrush()->SetColor(ink);
        // poly is a copy, so shifting it by i * 12 into its image slot leaves the shape unchanged
        // for the next image.
        for (auto poly : shape) {
            for (TPoint& p : poly) p.X += i * kGlyph;
            cv->Polygon(poly);
        }
        if (i == 1 && !colored) {
            // A disabled black glyph is the picture thinned to every other pixel.
            for (int y = 0; y < kGlyph; ++y)
                for (int x = kGlyph; x < 2 * kGlyph; ++x)
                    if ((x + y) & 1) cv->SetPixel(x, y, clWhite);
        }
    }
    // The finished strip is written to a memory stream so its bytes can be registered as resource
    // data.
    TMemoryStream out;
    bmp.SaveToStream(out);
    return std::string(out.Bytes());
}

// Builds both sets (SUNAV_ coloured, SUNBW_ black) for all fourteen buttons once per process,
// however many navigators are created; call_once also makes a concurrent first construction wait
// for that single build.
void RegisterSuperNavGlyphs() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < kSuperNavButtonCount; ++i) {
            auto b = static_cast<TSuperNavBtn>(i);
            RegisterGraphicResource("BITMAP", std::string("SUNAV_") + kButtons[i].Glyph,
                                    GlyphBitmap(b, true));
            RegisterGraphicResource("BITMAP", std::string("SUNBW_") + kButtons[i].Glyph,
                                    GlyphBitmap(b, false));
        }
    });
}

} // namespace

// The enum value is the index into kButtons, so button must be one of its fourteen values.
const char* SuperNavDefaultHint(TSuperNavBtn button) {
    return kButtons[static_cast<size_t>(button)].Hint;
}

const char* SuperNavGlyphName(TSuperNavBtn button) {
    return kButtons[static_cast<size_t>(button)].Glyph;
}

// ---- TqelSuperNavButton --------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSuperNavButton)

TqelSuperNavButton::TqelSuperNavButton(TComponent* owner) : TSpeedButton(owner) {}

// Draws the focus mark only on the navigator's focused button, and only while the navigator itself
// has focus; a button with no navigator paints plainly.
void TqelSuperNavButton::Paint() {
    TSpeedButton::Paint();
    if (!FNav || FNav->FFocusedButton != FIndex || !FNav->Focused()) return;
    // The focus mark: 3 pixels inside the edges, one further while pressed.
    TRect r = InflateRect(GetClientRect(), -3, -3);
    // The mark moves one pixel with the pressed face.
    if (FState == bsDown || FState == bsExclusive) r = OffsetRect(r, 1, 1);
    Canvas()->GetBrush()->SetColor(clBtnFace);
    Canvas()->DrawFocusRect(r);
}

// The navigator hears of the press first, so the pressed button becomes the focused one before the
// speed button handles it. Only repeating buttons in an enabled chain start the timer, which is
// created on the first press and reused afterwards.
void TqelSuperNavButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (FNav && button == mbLeft) FNav->ButtonMouseDown(FIndex);
    TSpeedButton::MouseDown(button, shift, x, y);
    if (button != mbLeft || !FRepeat || !IsEnabledChain() || IsDestroying()) return;
    if (!FTimer) {
        FTimer = new TTimer(this);
        FTimer->SetOnTimer(TNotifyEvent(this, &TqelSuperNavButton::TimerExpired));
    }
    // Turning the timer off before setting the interval restarts the countdown from the full
    // initial delay, even if it was still running.
    FTimer->SetEnabled(false);
    FTimer->SetInterval(FInitialDelay);
    FTimer->SetEnabled(true);
}

// The repeat stops before the base handles the release, so no further tick clicks after the button
// comes up.
void TqelSuperNavButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) StopRepeat();
    TSpeedButton::MouseUp(button, shift, x, y);
}

void TqelSuperNavButton::StopRepeat() {
    if (FTimer) FTimer->SetEnabled(false);
}

// The first tick comes after FInitialDelay and switches the timer to FRepeatInterval. Each tick
// clicks only while the button is down under the mouse. At nsFast every tick after the first finds
// the interval at 10 and clicks twice. When a click raises, the timer stops so the failing action
// does not repeat, and the exception goes on to the caller.
void TqelSuperNavButton::TimerExpired(TObject*) {
    try {
        // The fastest speed moves twice on each of its 10 ms ticks.
        if (FTimer->GetInterval() == 10 && DownUnderMouse()) Click();
        FTimer->SetInterval(FRepeatInterval);
        if (DownUnderMouse()) Click();
    } catch (...) {
        StopRepeat();
        throw;
    }
}

// ---- TqelSuperNavDataLink ------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelSuperNavDataLink)

TqelSuperNavDataLink::TqelSuperNavDataLink(TqelDBSuperNav* nav) : FNav(nav) {
    SetVisualControl(true);
}

// Each of the three dataset notices is handed to the navigator, which resets the enabled states of
// the buttons.
void TqelSuperNavDataLink::EditingChanged() {
    if (FNav) FNav->EditingChanged();
}

void TqelSuperNavDataLink::DataSetChanged() {
    if (FNav) FNav->DataChanged();
}

void TqelSuperNavDataLink::ActiveChanged() {
    if (FNav) FNav->ActiveChanged();
}

// ---- TqelDBSuperNav ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBSuperNav, [](auto& c) {
    using N = TqelDBSuperNav;
    Publish(c, {"Align", "Anchors", "Constraints"});
    c.Property("ConfirmDelete", &N::GetConfirmDelete, &N::SetConfirmDelete).Default(true);
    Publish(c, {"Ctl3D"});
    c.Property("DataSource", &N::GetDataSource, &N::SetDataSource);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled"});
    c.Property("Flat", &N::GetFlat, &N::SetFlat).Default(false);
    c.Property("GlyphColor", &N::GetGlyphColor, &N::SetGlyphColor).Default(gcColored);
    c.Object("Hints", &N::GetHints, &N::SetHints);
    // The number of records that move back and move forward step.
    c.Property("MoveBy", &N::GetMoveBy, &N::SetMoveBy).Default(uint16_t{50});
    c.Property("NavSpeed", &N::GetNavSpeed, &N::SetNavSpeed).Default(nsMedium);
    Publish(c, {"ParentCtl3D", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"});
    // With TabStop on, pressing a button gives the navigator focus (see ButtonMouseDown), and the
    // arrow keys and space then work.
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(false);
    c.Property("VisibleButtons", &N::GetVisibleButtons, &N::SetVisibleButtons).Default(kAllSuperNavButtons);
    Publish(c, {"Visible"});
    c.Event("BeforeAction", &N::GetBeforeAction, &N::SetBeforeAction);
    c.Event("OnClick", &N::GetOnNavClick, &N::SetOnNavClick);
    Publish(c, {"OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit",
                "OnResize", "OnStartDock", "OnStartDrag"});
})

TqelDBSuperNav::TqelDBSuperNav(TComponent* owner)
    : TCustomPanel(owner), FDataLink(std::make_unique<TqelSuperNavDataLink>(this)),
      FHints(std::make_unique<TStringList>()) {
    // Must come before LoadGlyphs, which loads the SUNAV_ and SUNBW_ resources that this
    // registers.
    RegisterSuperNavGlyphs();
    // The buttons fill it: no children of the user's, no caption, and nothing of the panel shows through.
    FControlStyle.Exclude(csAcceptsControls);
    FControlStyle.Exclude(csSetCaption);
    FControlStyle.Include(csOpaque);
    SetBevelOuter(bvNone);
    SetBevelInner(bvNone);
    // While FSizing is set, the navigator's own SetBounds skips AdjustSize, so no layout runs over
    // a half-built button array.
    FSizing = true;
    for (int i = 0; i < kSuperNavButtonCount; ++i) {
        auto* b = new TqelSuperNavButton(this);
        b->FNav = this;
        b->FIndex = static_cast<TSuperNavBtn>(i);
        // Only move back, prior, next and move forward (indices 1 to 4) repeat while held.
        b->FRepeat = i >= snbMoveBack && i <= snbMoveFwd;
        b->SetVisible(FVisibleButtons.Contains(b->FIndex));
        b->SetBounds(i * kSuperNavMinButtonWidth, 0, kSuperNavMinButtonWidth, kSuperNavMinButtonHeight);
        // Two images per strip, enabled and disabled; the bookmark switches to four below.
        b->SetNumGlyphs(2);
        b->SetOnClick(TNotifyEvent(this, &TqelDBSuperNav::ButtonClicked));
        b->SetFlat(FFlat);
        b->SetParent(this);
        FButtons[static_cast<size_t>(i)] = b;
    }
    FSizing = false;
    // Runs after the loop because InitHints goes through every entry of FButtons.
    InitHints();
    TqelSuperNavButton* bm = Button(snbBookmark);
    // Group index 1 with AllowAllUp makes the bookmark a latch: a click leaves it down, and the
    // next click brings it up.
    bm->SetGroupIndex(1);
    bm->SetAllowAllUp(true);
    bm->SetNumGlyphs(4);
    bm->SetOnClick(TNotifyEvent(this, &TqelDBSuperNav::BookmarkClicked));
    LoadGlyphs();
    // The hook is attached after the first InitHints, so from here on any change to the list sets
    // the hints again.
    FHints->OnChange = TNotifyEvent(this, &TqelDBSuperNav::HintsChanged);
    // With Align alNone, AdjustSize trims the width to a whole multiple of the button width. With
    // fourteen visible buttons and a minimum width of at most 25, 353 / 14 = 25, so the width
    // becomes 350.
    SetBounds(GetLeft(), GetTop(), 353, 25);
    // No data source is set yet, so this disables every button.
    ActiveChanged();
}

// The hint handler is detached first, so clearing FHints cannot call back into the navigator.
// Repeat timers are stopped, the data source is dropped so the link sends no more notices, and any
// held bookmark is freed on its dataset.
TqelDBSuperNav::~TqelDBSuperNav() {
    FHints->OnChange = {};
    for (TqelSuperNavButton* b : FButtons)
        if (b) b->StopRepeat();
    FDataLink->SetDataSource(nullptr);
    ReleaseBookmark();
}

// ---- properties ----------------------------------------------------------------------------------

void TqelDBSuperNav::SetDataSource(TDataSource* v) {
    // The same source does nothing. Otherwise the free notification moves from the old source to
    // the new one, so Notification can clear a source that is freed; while loading, Loaded runs
    // ActiveChanged instead.
    if (v == FDataLink->GetDataSource()) return;
    if (TDataSource* old = FDataLink->GetDataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(v);
    if (v) v->FreeNotification(this);
    if (!IsLoading()) ActiveChanged();
}

void TqelDBSuperNav::Notification(TComponent* component, TOperation operation) {
    TCustomPanel::Notification(component, operation);
    // A freed data source is cleared through SetDataSource, which leaves every button disabled.
    if (operation == opRemove && FDataLink && component == FDataLink->GetDataSource()) SetDataSource(nullptr);
}

// If the focused button becomes hidden, focus passes to the first visible one in enum order; with
// none visible it stays where it was. Applying the current bounds again runs AdjustSize, so the
// visible buttons share the width.
void TqelDBSuperNav::SetVisibleButtons(TSuperNavBtns v) {
    FVisibleButtons = v;
    for (TqelSuperNavButton* b : FButtons) b->SetVisible(v.Contains(b->FIndex));
    if (!FVisibleButtons.Contains(FFocusedButton))
        for (TqelSuperNavButton* b : FButtons)
            if (v.Contains(b->FIndex)) {
                FFocusedButton = b->FIndex;
                break;
            }
    SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
    Invalidate();
}

void TqelDBSuperNav::SetHints(TStrings* v) {
    FHints->Assign(v); // the list's change notice gives the buttons their hints
}

void TqelDBSuperNav::HintsChanged(TObject*) {
    InitHints();
}

void TqelDBSuperNav::InitHints() {
    // Every button first gets its default hint, then line i of Hints replaces button i's hint
    // unless the line is empty; lines past the fourteenth are ignored. For example, Hints of ""
    // and "Back 50" changes only the move-back hint.
    for (TqelSuperNavButton* b : FButtons) b->SetHint(SuperNavDefaultHint(b->FIndex));
    for (int i = 0; i < std::min(FHints->Count(), kSuperNavButtonCount); ++i)
        if (!FHints->Strings(i).empty()) FButtons[static_cast<size_t>(i)]->SetHint(FHints->Strings(i));
}

void TqelDBSuperNav::SetNavSpeed(TqelNavSpeed v) {
    if (v == FNavSpeed) return;
    FNavSpeed = v;
    // Delay before repeating starts: 400 ms slow, 200 otherwise. Repeat interval: 10 ms fast, 50
    // medium, 100 slow. Every button gets both values, but only the four repeating ones use them.
    unsigned delay = v == nsSlow ? 400 : 200;
    unsigned interval = v == nsFast ? 10 : v == nsMedium ? 50 : 100;
    for (TqelSuperNavButton* b : FButtons) {
        b->FInitialDelay = delay;
        b->FRepeatInterval = interval;
    }
}

void TqelDBSuperNav::SetGlyphColor(TqelGlyphColor v) {
    if (v == FGlyphColor) return;
    FGlyphColor = v;
    // Loads the other resource set into every button.
    LoadGlyphs();
    // Turning each button off and on repaints it with its new picture.
    for (TqelSuperNavButton* b : FButtons) {
        bool e = b->GetEnabled();
        b->SetEnabled(!e);
        b->SetEnabled(e);
    }
}

// Loads each button's strip by resource name and sets it to 4-bit for coloured or 1-bit for black,
// matching how GlyphBitmap drew it. A fresh bitmap is used for each button.
void TqelDBSuperNav::LoadGlyphs() {
    for (TqelSuperNavButton* b : FButtons) {
        TBitmap bmp;
        bmp.LoadFromResourceName(nullptr, std::string(FGlyphColor == gcColored ? "SUNAV_" : "SUNBW_") +
                                              SuperNavGlyphName(b->FIndex));
        bmp.SetPixelFormat(FGlyphColor == gcColored ? pf4bit : pf1bit);
        b->SetGlyph(&bmp);
    }
}

void TqelDBSuperNav::SetFlat(bool v) {
    if (v == FFlat) return;
    FFlat = v;
    for (TqelSuperNavButton* b : FButtons) b->SetFlat(v);
}

// ---- sizing --------------------------------------------------------------------------------------

void TqelDBSuperNav::AdjustSize(int& width, int& height) {
    // While loading, the streamed size is left alone; Loaded lays out the buttons once all
    // properties are read.
    if (IsLoading()) return;
    int count = 0;
    for (TqelSuperNavButton* b : FButtons) count += b->GetVisible() ? 1 : 0;
    // At least one button is counted, so an all-hidden navigator does not divide by zero, and each
    // visible button is at least the minimum width and height.
    count = std::max(count, 1);
    width = std::max(width, count * kSuperNavMinButtonWidth);
    height = std::max(height, kSuperNavMinButtonHeight);
    FButtonWidth = width / count;
    // Unaligned, the navigator shrinks to a whole multiple of the button width, leaving no spare
    // pixels. Aligned, it keeps the size its parent gives it and spreads the remainder.
    if (GetAlign() == alNone) width = count * FButtonWidth;
    // The spare pixels go one each to buttons spread from the left, by an error counter.
    int spare = width - count * FButtonWidth;
    // Example: aligned width 360 with 14 buttons gives 25 each and 10 spare. The counter starts at
    // 7 and falls by 10 for each button; every time it goes negative, that button gets 26 and the
    // counter gains 14. Ten of the fourteen buttons widen, and the total is exactly 360.
    int counter = count / 2;
    int x = 0;
    // Set so that any SetBounds on the navigator reached while placing the buttons does not start
    // a nested layout.
    FSizing = true;
    for (TqelSuperNavButton* b : FButtons) {
        if (!b->GetVisible()) {
            // Hidden buttons are parked just past the right edge so they take no space.
            b->SetBounds(width + 1, 0, FButtonWidth, height);
            continue;
        }
        int w = FButtonWidth;
        counter -= spare;
        if (counter < 0) {
            counter += count;
            ++w;
        }
        b->SetBounds(x, 0, w, height);
        x += w;
    }
    FSizing = false;
}

void TqelDBSuperNav::SetBounds(int left, int top, int width, int height) {
    // Every size change runs through AdjustSize, unless a layout is under way or the buttons do
    // not exist yet.
    if (!FSizing && FButtons[0]) AdjustSize(width, height);
    TCustomPanel::SetBounds(left, top, width, height);
}

void TqelDBSuperNav::Loaded() {
    TCustomPanel::Loaded();
    // AdjustSize was skipped during loading, so it runs now on the streamed size. The base
    // SetBounds applies the result without a second layout.
    int w = GetWidth(), h = GetHeight();
    AdjustSize(w, h);
    if (w != GetWidth() || h != GetHeight()) TCustomPanel::SetBounds(GetLeft(), GetTop(), w, h);
    // Hints and button states are set again now that Hints, Enabled and DataSource have all been
    // read.
    InitHints();
    ActiveChanged();
}

// ---- states --------------------------------------------------------------------------------------

TDataSet* TqelDBSuperNav::ActiveDataSet() const {
    // A closed dataset counts as none, so every state check treats closed and missing alike.
    return FDataLink->Active() ? FDataLink->DataSet() : nullptr;
}

// Drops a bookmark whose dataset is no longer the active one, then sets the position buttons. At
// the first record (Bof) the backward three go off, at the last (Eof) the forward three; an empty
// dataset is both, which also disables bookmark and delete.
void TqelDBSuperNav::DataChanged() {
    TDataSet* ds = ActiveDataSet();
    if (FBookmarkDataSet && FBookmarkDataSet != ds) ReleaseBookmark();
    if (!GetEnabled() || !ds) return;
    bool bof = ds->Bof(), eof = ds->Eof();
    bool canModify = ds->CanModify();
    for (TSuperNavBtn b : {snbFirst, snbMoveBack, snbPrior}) Button(b)->SetEnabled(!bof);
    for (TSuperNavBtn b : {snbNext, snbMoveFwd, snbLast}) Button(b)->SetEnabled(!eof);
    Button(snbBookmark)->SetEnabled(!(bof && eof));
    Button(snbDelete)->SetEnabled(canModify && !(bof && eof));
}

// Append, insert and refresh follow CanModify. Edit is on only when not editing; post and cancel
// only while editing. A read-only dataset leaves all six off.
void TqelDBSuperNav::EditingChanged() {
    TDataSet* ds = ActiveDataSet();
    if (!GetEnabled() || !ds) return;
    bool canModify = ds->CanModify();
    bool editing = FDataLink->Editing();
    for (TSuperNavBtn b : {snbAppend, snbInsert, snbRefresh}) Button(b)->SetEnabled(canModify);
    Button(snbEdit)->SetEnabled(canModify && !editing);
    Button(snbPost)->SetEnabled(canModify && editing);
    Button(snbCancel)->SetEnabled(canModify && editing);
}

void TqelDBSuperNav::ActiveChanged() {
    // A bookmark belongs to the dataset that gave it: a closed or other dataset drops it.
    if (FBookmarkDataSet && FBookmarkDataSet != ActiveDataSet()) ReleaseBookmark();
    // When the navigator is disabled or has no open dataset, all fourteen buttons go off.
    // Otherwise the two passes run, and between them they set every button.
    if (!GetEnabled() || !ActiveDataSet()) {
        for (TqelSuperNavButton* b : FButtons) b->SetEnabled(false);
        return;
    }
    DataChanged();
    EditingChanged();
}

// Frees the dataset's bookmark only if one is held, then clears both fields and raises the latch;
// a second call does nothing more. The button is checked because this can run before the buttons
// exist.
void TqelDBSuperNav::ReleaseBookmark() {
    if (FBookmarkDataSet && !FBookmark.empty()) FBookmarkDataSet->FreeBookmark(FBookmark);
    FBookmark.clear();
    FBookmarkDataSet = nullptr;
    if (FButtons[snbBookmark] && FButtons[snbBookmark]->GetDown()) FButtons[snbBookmark]->SetDown(false);
}

// ---- clicks --------------------------------------------------------------------------------------

void TqelDBSuperNav::ButtonClicked(TObject* sender) {
    // Only navigator buttons are acted on; any other sender is ignored.
    auto* b = dynamic_cast<TqelSuperNavButton*>(sender);
    if (b) BtnClick(b->FIndex);
}

void TqelDBSuperNav::BtnClick(TSuperNavBtn index) {
    if (index == snbBookmark) {
        // As a click on it: the latch toggles, then the bookmark follows.
        TqelSuperNavButton* bm = Button(snbBookmark);
        bm->SetDown(!bm->GetDown());
        BookmarkClicked(bm);
        return;
    }
    // At design time only the bookmark latch reacts; no event handler or dataset call runs.
    if (IsDesigning()) return;
    // BeforeAction fires even with no active dataset. OnClick fires last for every non-bookmark
    // click, whether or not an action ran.
    FBeforeAction(this, index);
    // This checks the source's state, not ActiveDataSet: an inactive source skips the action but
    // still fires OnClick.
    TDataSet* ds = FDataLink->GetDataSource() ? FDataLink->DataSet() : nullptr;
    if (ds && FDataLink->GetDataSource()->State() != dsInactive) {
        switch (index) {
        case snbFirst: ds->First(); break;
        // FMoveBy is unsigned, so it is cast before negating: with MoveBy 50 this moves -50
        // instead of wrapping.
        case snbMoveBack: ds->MoveBy(-static_cast<int>(FMoveBy)); break;
        case snbPrior: ds->Prior(); break;
        case snbNext: ds->Next(); break;
        case snbMoveFwd: ds->MoveBy(FMoveBy); break;
        case snbLast: ds->Last(); break;
        case snbAppend: ds->Append(); break;
        case snbInsert: ds->Insert(); break;
        case snbDelete:
            // Deletes unless confirmation is on and the user answers Cancel.
            if (!FConfirmDelete || MessageDlg("Delete record?", mtConfirmation, mbOKCancel, 0) != mrCancel)
                ds->Delete();
            break;
        case snbEdit: ds->Edit(); break;
        case snbPost: ds->Post(); break;
        case snbCancel: ds->Cancel(); break;
        case snbRefresh: ds->Refresh(); break;
        default: break;
        }
    }
    FOnNavClick(this, index);
}

// At design time nothing is stored and no event fires. Without an open dataset the latch is forced
// back up. When down, any old bookmark is freed and a new one taken; ReleaseBookmark raises the
// latch, so it is pressed again. When up, the mark is copied out before ReleaseBookmark clears it,
// and the navigator returns to it only if the active dataset is the one that gave it.
void TqelDBSuperNav::BookmarkClicked(TObject*) {
    TqelSuperNavButton* bm = Button(snbBookmark);
    TDataSet* ds = ActiveDataSet();
    if (IsDesigning()) return;
    if (!ds) {
        bm->SetDown(false);
    } else if (bm->GetDown()) {
        ReleaseBookmark();
        bm->SetDown(true);
        FBookmark = ds->GetBookmark();
        FBookmarkDataSet = ds;
    } else {
        // Going back frees the bookmark even when the record is gone.
        TBookmark mark = FBookmark;
        TDataSet* owner = FBookmarkDataSet;
        ReleaseBookmark();
        if (owner == ds && !mark.empty()) ds->GotoBookmark(mark);
    }
    FOnNavClick(this, snbBookmark);
}

// The pressed button becomes the focused one. With TabStop on, the navigator takes focus so the
// keys act on it, and both the old and new buttons repaint so the mark moves.
void TqelDBSuperNav::ButtonMouseDown(TSuperNavBtn b) {
    TSuperNavBtn old = FFocusedButton;
    FFocusedButton = b;
    if (GetTabStop() && CanFocus() && !Focused()) SetFocus();
    if (old != b) Button(old)->Invalidate();
    Button(b)->Invalidate();
}

// ---- keys and focus ------------------------------------------------------------------------------

void TqelDBSuperNav::KeyDown(uint16_t& key, TShiftState shift) {
    // The base, and through it OnKeyDown, sees the key first; a key it zeroes is left alone.
    TCustomPanel::KeyDown(key, shift);
    if (key == 0) return;
    int at = static_cast<int>(FFocusedButton);
    // Steps from the focused button to the next visible one in that direction, skipping hidden
    // buttons; at either end nothing changes. With prior hidden, right from move back lands on
    // next.
    auto move = [&](int step) {
        for (int i = at + step; i >= 0 && i < kSuperNavButtonCount; i += step)
            if (FButtons[static_cast<size_t>(i)]->GetVisible()) {
                TSuperNavBtn old = FFocusedButton;
                FFocusedButton = static_cast<TSuperNavBtn>(i);
                Button(old)->Invalidate();
                Button(FFocusedButton)->Invalidate();
                return;
            }
    };
    switch (key) {
    case VK_LEFT: move(-1); break;
    case VK_RIGHT: move(1); break;
    case VK_SPACE:
        // A disabled focused button ignores space.
        if (Button(FFocusedButton)->GetEnabled()) BtnClick(FFocusedButton);
        break;
    // Other keys return before key is zeroed, so they pass on unhandled.
    default: return;
    }
    key = 0;
}

// Arrow keys are claimed, so the dialog does not use them to move focus away. A focus change
// repaints the focused button to show or hide its mark, and an Enabled change runs ActiveChanged
// again so all buttons follow it. The FButtons[0] check covers messages that arrive before the
// buttons exist.
void TqelDBSuperNav::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        TCustomPanel::Dispatch(m);
        if (FButtons[0]) Button(FFocusedButton)->Invalidate();
        return;
    case CM_ENABLEDCHANGED:
        TCustomPanel::Dispatch(m);
        if (FButtons[0]) ActiveChanged();
        return;
    default: break;
    }
    TCustomPanel::Dispatch(m);
}

} // namespace qel
