/*
 * Implements the navigation buttons: a base that follows the container's dataset and adapter, a
 * variant that also follows the container's active field, and the moving buttons (first, prior,
 * next, last, jump) with press-and-hold repeat. State comes in two ways: ContainerChanged reads
 * the new parent when the button is reparented, and the NPM_ broadcasts pass through Dispatch to
 * NavMessage. Both set the dataset and the link flag and then call Reevaluate, which lets the
 * subclass's UpdateState decide Enabled or simply disables. Free notifications on the dataset and
 * the active field clear the held pointers before those objects are freed.
 */
#include "navigation/nav_buttons.h"

#include <cstring>

#include "navigation/nav_glyphs.h"
#include "navigation/nav_notifier.h"
#include "navigation/nav_panel.h"
#include "navigation/nav_toolbar.h"
#include "platform/controls/forms.h"
#include "platform/controls/publish.h"

namespace qel {

// Reports what the notifier's RefocusActiveControl returns; the moving buttons call it after a
// mouse release so that the focus goes back to the data control.
bool NavRefocusActiveControl() {
    return GetNavPanelNotifier()->RefocusActiveControl();
}

// ---- TqelCustomnpBtn ----------------------------------------------------------------------------------

template <typename C>
static void PublishNavBtn(C& c) {
    using B = TqelCustomnpBtn;
    using P = TqelCustomPicSpeedBtn;
    Publish(c, {"Action", "Align", "Anchors", "Caption"});
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnFace);
    Publish(c, {"Constraints"});
    c.Property("DisabledShadow", &P::GetDisabledShadow, &P::SetDisabledShadow).Default(true);
    Publish(c, {"Font"});
    c.Property("GroupIndex", &P::GetGroupIndex, &P::SetGroupIndex).Default(0);
    Publish(c, {"Hint"});
    // ImageIndex is written only when IsImageIndexStored allows it, on top of its -1 default.
    c.Property("ImageIndex", &P::GetImageIndex, &P::SetImageIndex).Default(-1).Stored(&P::IsImageIndexStored);
    c.Property("Images", &P::GetImages, &P::SetImages);
    c.Property("Layout", &P::GetLayout, &P::SetLayout).Default(qblGlyphLeft);
    c.Property("Margin", &P::GetMargin, &P::SetMargin).Default(-1);
    c.Property("NumGlyphs", &P::GetNumGlyphs, &P::SetNumGlyphs).Default(1);
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
    Publish(c, {"ParentFont", "ParentShowHint"});
    // Picture is written only when IsPictureStored finds it differs from the button's default
    // glyph.
    c.Object("Picture", &P::GetPicture, &P::SetPicture).Stored(&B::IsPictureStored);
    c.Property("PictureHighlight", &P::GetPictureHighlight, &P::SetPictureHighlight).Default(qghNormal);
    c.Property("Popup", &P::GetPopup, &P::SetPopup).Default(true);
    Publish(c, {"PopupMenu", "ShowHint"});
    c.Property("Spacing", &P::GetSpacing, &P::SetSpacing).Default(4);
    c.Property("Style", &P::GetStyle, &P::SetStyle).Default(qbsThin);
    c.Property("TextStyle", &P::GetTextStyle, &P::SetTextStyle).Default(tsNormal);
    c.Property("TransparentColor", &P::GetTransparentColor, &P::SetTransparentColor)
        .Stored(&P::IsTransparentColorStored);
    Publish(c, {"Visible"});
    c.Event("BeforeClick", &P::GetBeforeClick, &P::SetBeforeClick);
    Publish(c, {"OnClick", "OnMouseDown", "OnMouseEnter", "OnMouseLeave", "OnMouseMove", "OnMouseUp"});
}

QEL_IMPLEMENT_CLASS(TqelCustomnpBtn, [](auto& c) { PublishNavBtn(c); })

TqelCustomnpBtn::TqelCustomnpBtn(TComponent* owner) : TqelCustomPicSpeedBtn(owner) {
    // Navigation buttons act on single clicks only.
    FControlStyle -= csDoubleClicks;
    SetBounds(0, 0, 25, 25);
    // Disabled until the container reports an active dataset.
    SetEnabled(false);
}

TqelCustomnpBtn::~TqelCustomnpBtn() {
    // Marks the button as destroying before the dataset is released, so SetParent, Notification,
    // Dispatch and the repeat timer, which all check IsDestroying, stop reacting.
    Destroying();
    // Drops the adapter and removes the free notification registered on the dataset.
    SetDataset(nullptr);
}

void TqelCustomnpBtn::LoadDefaultGlyph() {
    const char* name = DefaultGlyphName();
    // Subclasses that name no glyph keep whatever picture they have.
    if (!name || !*name) return;
    QelRegisterNavGlyphs();
    FGlyph->GetPicture()->GetBitmap()->LoadFromResourceName(nullptr, name);
    // The resource bitmap is treated as two glyph images.
    FGlyph->SetNumGlyphs(2);
}

bool TqelCustomnpBtn::IsPictureStored() const {
    auto* shown = dynamic_cast<TBitmap*>(FGlyph->GetPicture()->GetGraphic());
    const char* name = DefaultGlyphName();
    // With no default glyph to compare against, any non-empty picture counts as the user's own.
    if (!name || !*name) return shown && !shown->Empty();
    // Without a picture there is nothing to store: the default comes back when the form is read.
    if (!shown || shown->Empty()) return false;
    // A monochrome picture is stored without comparing it with the default.
    if (shown->GetMonochrome()) return true;
    QelRegisterNavGlyphs();
    TBitmap def;
    def.LoadFromResourceName(nullptr, name);
    if (def.GetWidth() != shown->GetWidth() || def.GetHeight() != shown->GetHeight()) return true;
    // Compares row by row at four bytes per pixel: a 32×16 default compares 128 bytes in each of
    // 16 rows, and the first row that differs means the picture must be stored.
    const size_t rowBytes = static_cast<size_t>(def.GetWidth()) * sizeof(uint32_t);
    for (int y = 0; y < def.GetHeight(); ++y)
        if (std::memcmp(def.ScanLine(y), shown->ScanLine(y), rowBytes) != 0) return true;
    return false;
}

void TqelCustomnpBtn::SetDataset(TDataSet* value) {
    // Setting the same dataset again keeps its adapter.
    if (value == FDataset) return;
    // The old adapter goes before the dataset pointer changes. The free notification then moves to
    // the new dataset so that Notification can clear FDataset when that dataset is freed.
    FAdapter.reset();
    if (FDataset) FDataset->RemoveFreeNotification(this);
    FDataset = value;
    if (FDataset) {
        FDataset->FreeNotification(this);
        FAdapter = GetDSAdapterFactory().CreateAdapter(FDataset);
    }
}

bool TqelCustomnpBtn::DatasetActive() const {
    return FDataset && FDataset->GetActive();
}

void TqelCustomnpBtn::SetParent(TWinControl* parent) {
    inherited::SetParent(parent);
    if (IsDestroying()) return;
    ContainerChanged();
}

void TqelCustomnpBtn::ContainerChanged() {
    // Only a parent implementing the navigation container interface counts as a container; any
    // other parent disables the button.
    FContainer = dynamic_cast<TqelNavContainerIntf*>(GetParent());
    if (FContainer) {
        // A container without a data source serves no dataset: the one of an earlier container
        // must not stay behind.
        TDataSource* source = FContainer->GetDataSource();
        TDataSet* ds = source ? source->GetDataSet() : nullptr;
        SetDataset(ds);
        // The link counts as active only when there is a source, it is enabled and its dataset is
        // open.
        FLinkActive = source && source->GetEnabled() && ds && ds->GetActive();
        Reevaluate();
    } else {
        FLinkActive = false;
        SetEnabled(false);
    }
}

void TqelCustomnpBtn::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FDataset) {
        // The dataset is going away: the adapter wraps it and goes first.
        FAdapter.reset();
        FDataset = nullptr;
        // During destruction the enabled state is left alone.
        if (!IsDestroying()) SetEnabled(false);
    }
}

void TqelCustomnpBtn::Dispatch(TMessage& m) {
    // Every message numbered from NPM_ACTIVECHANGED through NPM_ACTIVEFIELDCHANGED goes to
    // NavMessage and never reaches the inherited handler. Subclasses therefore override
    // NavMessage, not Dispatch, to see them. Messages that arrive during destruction are dropped.
    if (m.Msg >= NPM_ACTIVECHANGED && m.Msg <= NPM_ACTIVEFIELDCHANGED) {
        if (!IsDestroying()) NavMessage(m);
        return;
    }
    inherited::Dispatch(m);
}

void TqelCustomnpBtn::Reevaluate() {
    // UpdateState is consulted only while the link is active, so subclasses can assume an open
    // link when it runs.
    if (FLinkActive)
        UpdateState();
    else
        SetEnabled(false);
}

void TqelCustomnpBtn::NavMessage(TMessage& m) {
    switch (m.Msg) {
    case NPM_ACTIVECHANGED:
        // LParam carries the dataset and WParam the link-active flag; a zero WParam disables the
        // button whatever the dataset.
        SetDataset(reinterpret_cast<TDataSet*>(m.LParam));
        FLinkActive = m.WParam != 0;
        Reevaluate();
        break;
    case NPM_DATASETCHANGED: Reevaluate(); break;
    default: break;
    }
}

// ---- TqelnpActiveFieldBtn -----------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelnpActiveFieldBtn)

TqelnpActiveFieldBtn::~TqelnpActiveFieldBtn() {
    Destroying();
    // Removes the free notification from the field, as the base destructor does for the dataset.
    SetActiveFieldInternal(nullptr);
}

void TqelnpActiveFieldBtn::SetActiveFieldInternal(TField* field) {
    if (field == FActiveField) return;
    if (FActiveField) FActiveField->RemoveFreeNotification(this);
    FActiveField = field;
    if (FActiveField) FActiveField->FreeNotification(this);
}

void TqelnpActiveFieldBtn::NavMessage(TMessage& m) {
    if (m.Msg == NPM_ACTIVEFIELDCHANGED) {
        SetActiveFieldInternal(reinterpret_cast<TField*>(m.LParam));
        Reevaluate();
        return;
    }
    inherited::NavMessage(m);
}

void TqelnpActiveFieldBtn::ContainerChanged() {
    inherited::ContainerChanged();
    // Switches AutoField on in a panel or toolbar parent before its active field is read.
    if (auto* panel = dynamic_cast<TqelCustomNavPanel*>(GetParent()))
        panel->SetAutoField(true);
    else if (auto* bar = dynamic_cast<TqelCustomNavToolbar*>(GetParent()))
        bar->SetAutoField(true);
    SetActiveFieldInternal(FContainer ? FContainer->GetActiveField() : nullptr);
}

void TqelnpActiveFieldBtn::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation == opRemove && component == FActiveField) {
        FActiveField = nullptr;
        // Reevaluates so that UpdateState sees the button now has no field.
        if (!IsDestroying()) Reevaluate();
    }
}

// ---- moving buttons -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomnpNavBtn)

void TqelCustomnpNavBtn::NavMessage(TMessage& m) {
    if (m.Msg == NPM_DATASETSCROLLED) {
        // Scrolling changes Bof and Eof, which decide the moving buttons' Enabled state.
        Reevaluate();
        return;
    }
    inherited::NavMessage(m);
}

void TqelCustomnpNavBtn::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    if (!IsDestroying()) NavRefocusActiveControl();
}

// The form-file default of RepeatInitialpause is the value the constructor sets, so that a stored 100
// reads back as 100.
QEL_IMPLEMENT_CLASS(TqelCustomnpRepNavBtn, [](auto& c) {
    using R = TqelCustomnpRepNavBtn;
    c.Property("Accelerate", &R::GetAccelerate, &R::SetAccelerate).Default(true);
    c.Property("RepeatEnabled", &R::GetRepeatEnabled, &R::SetRepeatEnabled).Default(true);
    c.Property("RepeatInitialpause", &R::GetRepeatInitialpause, &R::SetRepeatInitialpause).Default(200);
    c.Property("Repeatpause", &R::GetRepeatpause, &R::SetRepeatpause).Default(50);
})

TqelCustomnpRepNavBtn::TqelCustomnpRepNavBtn(TComponent* owner) : TqelCustomnpNavBtn(owner) {}

void TqelCustomnpRepNavBtn::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseDown(button, shift, x, y);
    // Repeat starts only on a left press of an enabled button that has RepeatEnabled set.
    if (button != mbLeft || !FRepeatEnabled || !GetEnabled() || IsDestroying()) return;
    // The timer is created on the first press, owned by the button, and reused afterwards.
    if (!FTimer) {
        FTimer = new TTimer(this);
        FTimer->SetOnTimer(TNotifyEvent(this, &TqelCustomnpRepNavBtn::RepeatStep));
    }
    FTimer->SetEnabled(false);
    // The first tick waits the initial pause; RepeatStep then switches to Repeatpause. The
    // counters restart with each press.
    FTimer->SetInterval(FRepeatInitialpause);
    FTicks = 0;
    FExtraRepeats = 0;
    FTimer->SetEnabled(true);
}

void TqelCustomnpRepNavBtn::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    // Any mouse release ends the repeat, whichever button was released.
    StopRepeat();
}

void TqelCustomnpRepNavBtn::StopRepeat() {
    if (FTimer) FTimer->SetEnabled(false);
}

void TqelCustomnpRepNavBtn::RepeatStep(TObject*) {
    ++FTicks;
    // The timer stays off while the clicks run and is turned on again only at the end, so
    // returning early leaves it off and ends the repeat.
    FTimer->SetEnabled(false);
    // Only while the button still shows pressed and holds the mouse: dragged off, released elsewhere
    // or disabled by the last step (the end of the data) ends the repeat.
    const bool pressed = FFaceState == gsDown || FFaceState == gsExclusive;
    if (!pressed || GetCaptureControl() != this || !GetEnabled() || IsDestroying()) return;
    for (int i = 0; i <= FExtraRepeats; ++i) {
        // Each extra click checks again, because a click that reaches the end of the data disables
        // the button.
        if (!GetEnabled() || IsDestroying()) return;
        Click();
    }
    unsigned interval = FTimer->GetInterval();
    if (FTicks == 1) {
        // Example with Accelerate on and Repeatpause 100: tick 1 sets 100, tick 4 sets 75, tick 8
        // sets 56 and tick 12 sets 50 (42 raised to the floor). From tick 16, every fourth tick
        // adds one more Click per tick instead of shortening the interval. A Repeatpause below 50
        // is raised to 50 only when Accelerate is set.
        interval = FAccelerate && FRepeatpause < 50 ? 50u : FRepeatpause;
    } else if (FAccelerate && FTicks % 4 == 0) {
        if (interval > 50) {
            interval = interval * 3 / 4;
            if (interval < 50) interval = 50;
        } else {
            ++FExtraRepeats;
        }
    }
    FTimer->SetInterval(interval);
    FTimer->SetEnabled(true);
}

QEL_IMPLEMENT_CLASS(TqelCustomnpJumpBtn)

// ---- the six moving buttons ---------------------------------------------------------------------------

template <typename C>
static void PublishMoveBy(C& c) {
    // MoveBy is the number of records a jump button moves, 10 by default.
    c.Property("MoveBy", &TqelCustomnpJumpBtn::GetMoveBy, &TqelCustomnpJumpBtn::SetMoveBy).Default(10);
}

QEL_IMPLEMENT_CLASS(TqelnpFirst)
QEL_IMPLEMENT_CLASS(TqelnpPrev)
QEL_IMPLEMENT_CLASS(TqelnpNext)
QEL_IMPLEMENT_CLASS(TqelnpLast)
QEL_IMPLEMENT_CLASS(TqelnpJumpFwd, [](auto& c) { PublishMoveBy(c); })
QEL_IMPLEMENT_CLASS(TqelnpJumpBack, [](auto& c) { PublishMoveBy(c); })

TqelnpFirst::TqelnpFirst(TComponent* owner) : TqelCustomnpNavBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpFirst::UpdateState() {
    // Each moving button is enabled only while its move can still change the record.
    SetEnabled(DatasetActive() && !FDataset->Bof());
}
void TqelnpFirst::ClickAction() {
    // FDataset may already have been cleared by Notification, hence the check.
    if (FDataset) FDataset->First();
}

TqelnpPrev::TqelnpPrev(TComponent* owner) : TqelCustomnpRepNavBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpPrev::UpdateState() {
    // The backward buttons (Prior and JumpBack) and Last are also disabled on a unidirectional
    // dataset.
    SetEnabled(DatasetActive() && !FDataset->Bof() && !FDataset->IsUniDirectional());
}
void TqelnpPrev::ClickAction() {
    if (FDataset) FDataset->Prior();
}

TqelnpNext::TqelnpNext(TComponent* owner) : TqelCustomnpRepNavBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpNext::UpdateState() {
    SetEnabled(DatasetActive() && !FDataset->Eof());
}
void TqelnpNext::ClickAction() {
    if (FDataset) FDataset->Next();
}

TqelnpLast::TqelnpLast(TComponent* owner) : TqelCustomnpNavBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpLast::UpdateState() {
    SetEnabled(DatasetActive() && !FDataset->Eof() && !FDataset->IsUniDirectional());
}
void TqelnpLast::ClickAction() {
    if (FDataset) FDataset->Last();
}

TqelnpJumpFwd::TqelnpJumpFwd(TComponent* owner) : TqelCustomnpJumpBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpJumpFwd::UpdateState() {
    SetEnabled(DatasetActive() && !FDataset->Eof());
}
void TqelnpJumpFwd::ClickAction() {
    // A positive count moves forward and the negated one in JumpBack moves back; the dataset stops
    // at Eof or Bof.
    if (FDataset) FDataset->MoveBy(FMoveBy);
}

TqelnpJumpBack::TqelnpJumpBack(TComponent* owner) : TqelCustomnpJumpBtn(owner) {
    LoadDefaultGlyph();
}
void TqelnpJumpBack::UpdateState() {
    SetEnabled(DatasetActive() && !FDataset->Bof() && !FDataset->IsUniDirectional());
}
void TqelnpJumpBack::ClickAction() {
    if (FDataset) FDataset->MoveBy(-FMoveBy);
}

} // namespace qel
