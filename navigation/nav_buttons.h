#pragma once
// Navigation buttons: picture speed buttons that each perform one dataset operation on the dataset of
// the navigation container they sit in. A button holds no data source: the container tells it about
// every data event (NPM_ messages) and the button re-decides whether its operation is possible.
// Operations that plain datasets lack (emptying a table, transactions) go through a dataset adapter
// the button makes for its dataset. After acting, a button gives the focus back to the data control
// the user was working in.
//
//   auto* nav = new TqelNavPanel(form);
//   nav->SetParent(form);
//   auto* next = new TqelnpNext(form);
//   next->SetParent(nav);                 // takes nav's dataset; enabled while not at the end
//   nav->SetDataSource(customers);
//
// This header holds the common base, the active-field button and the moving buttons (first, prior,
// next, last and the two jumps; prior, next and the jumps repeat while held). The editing, deleting,
// emptying and transaction buttons are in nav_edit_buttons.h.
#include <cstdint>
#include <memory>

#include "adapters/dataset_adapter.h"
#include "buttons/pic_button.h"
#include "navigation/nav_container.h"

namespace qel {

class TTimer;

// Gives the focus back to the data control the user last worked in; false when it could not.
// Every navigation button refocuses through this one call.
bool NavRefocusActiveControl();

// The base of every navigation button.
class TqelCustomnpBtn : public TqelCustomPicSpeedBtn {
    QEL_CLASS(TqelCustomnpBtn, TqelCustomPicSpeedBtn)
    explicit TqelCustomnpBtn(TComponent* owner);
    ~TqelCustomnpBtn() override;

    // The adapter made for Dataset (owned; null without a dataset).
    TqelDatasetAdapter* Adapter() const { return FAdapter.get(); }
    TDataSet* Dataset() const { return FDataset; }
    // Serves `value` from now on: a new adapter is made when it differs from Dataset.
    void SetDataset(TDataSet* value);
    // The navigation panel or toolbar the button sits on (null on any other parent).
    TWinControl* NavContainer() const { return FContainer ? FContainer->ContainerControl() : nullptr; }
    TqelNavContainerIntf* Container() const { return FContainer; }

    // Decides Enabled from the dataset's state; nothing in the base.
    virtual void UpdateState() {}

    void SetParent(TWinControl* parent) override;
    void Dispatch(TMessage& message) override;

    // The name of the glyph resource the button shows until a picture is given ("" for none).
    virtual const char* DefaultGlyphName() const { return ""; }
    // Whether the picture differs from the default glyph (so a form file stores it).
    bool IsPictureStored() const;

protected:
    void Notification(TComponent* component, TOperation operation) override;
    // Loads the default glyph; descendants call it from their constructors.
    void LoadDefaultGlyph();
    // Active: a dataset that is open.
    bool DatasetActive() const;
    // The parent changed: learn the container and its dataset.
    virtual void ContainerChanged();
    // Messages of the container; descendants add theirs and call the inherited handler.
    virtual void NavMessage(TMessage& message);
    // UpdateState while the container's link is active; disabled otherwise (a link that went
    // inactive still reports the end of an edit on the dataset it no longer serves).
    void Reevaluate();

    std::unique_ptr<TqelDatasetAdapter> FAdapter;
    TDataSet* FDataset = nullptr;
    TqelNavContainerIntf* FContainer = nullptr;
    bool FLinkActive = false;
};

// A button that also follows the container's active field (the field of the focused data control).
// Placed on a container, it switches the container's AutoField on.
class TqelnpActiveFieldBtn : public TqelCustomnpBtn {
    QEL_CLASS(TqelnpActiveFieldBtn, TqelCustomnpBtn)
    using TqelCustomnpBtn::TqelCustomnpBtn;
    ~TqelnpActiveFieldBtn() override;
    TField* GetActiveField() const { return FActiveField; }

protected:
    void NavMessage(TMessage& message) override;
    void ContainerChanged() override;
    void Notification(TComponent* component, TOperation operation) override;
    void SetActiveFieldInternal(TField* field);
    TField* FActiveField = nullptr;
};

// The moving buttons: they re-decide on every scroll and refocus when the mouse is released.
class TqelCustomnpNavBtn : public TqelCustomnpBtn {
    QEL_CLASS(TqelCustomnpNavBtn, TqelCustomnpBtn)
    using TqelCustomnpBtn::TqelCustomnpBtn;

protected:
    void NavMessage(TMessage& message) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
};

// Moving buttons that repeat while held, faster and faster with Accelerate: after RepeatInitialpause
// the first step, then every Repeatpause; with Accelerate every fourth tick shortens the pause by a
// quarter down to 50 ms, and from there each tick moves one record more.
class TqelCustomnpRepNavBtn : public TqelCustomnpNavBtn {
    QEL_CLASS(TqelCustomnpRepNavBtn, TqelCustomnpNavBtn)
    explicit TqelCustomnpRepNavBtn(TComponent* owner);

    bool GetAccelerate() const { return FAccelerate; }
    void SetAccelerate(bool value) { FAccelerate = value; }
    bool GetRepeatEnabled() const { return FRepeatEnabled; }
    void SetRepeatEnabled(bool value) { FRepeatEnabled = value; }
    uint16_t GetRepeatInitialpause() const { return FRepeatInitialpause; }
    void SetRepeatInitialpause(uint16_t value) { FRepeatInitialpause = value; }
    uint16_t GetRepeatpause() const { return FRepeatpause; }
    void SetRepeatpause(uint16_t value) { FRepeatpause = value; }

    // The repeat timer (null before the first press), the ticks so far and the extra records per tick.
    TTimer* RepeatTimer() const { return FTimer; }
    int RepeatTicks() const { return FTicks; }
    int ExtraRepeats() const { return FExtraRepeats; }

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    // One tick of the repeat timer.
    void RepeatStep(TObject* sender);
    void StopRepeat();

    TTimer* FTimer = nullptr;
    int FTicks = 0;
    int FExtraRepeats = 0;
    uint16_t FRepeatInitialpause = 200;
    uint16_t FRepeatpause = 50;
    bool FAccelerate = true;
    bool FRepeatEnabled = true;
};

// Repeating buttons that move by MoveBy records.
class TqelCustomnpJumpBtn : public TqelCustomnpRepNavBtn {
    QEL_CLASS(TqelCustomnpJumpBtn, TqelCustomnpRepNavBtn)
    using TqelCustomnpRepNavBtn::TqelCustomnpRepNavBtn;
    int GetMoveBy() const { return FMoveBy; }
    void SetMoveBy(int value) { FMoveBy = value; }

protected:
    int FMoveBy = 10;
};

#define QEL_NP_BUTTON(Class, Base, Glyph)                                                                    \
    class Class : public Base {                                                                              \
        QEL_CLASS(Class, Base)                                                                               \
        explicit Class(TComponent* owner);                                                                   \
        void UpdateState() override;                                                                         \
        const char* DefaultGlyphName() const override { return Glyph; }                                      \
                                                                                                             \
    protected:                                                                                               \
        void ClickAction() override;                                                                         \
    };

QEL_NP_BUTTON(TqelnpFirst, TqelCustomnpNavBtn, "DBN_FIRST")
QEL_NP_BUTTON(TqelnpPrev, TqelCustomnpRepNavBtn, "DBN_PRIOR")
QEL_NP_BUTTON(TqelnpNext, TqelCustomnpRepNavBtn, "DBN_NEXT")
QEL_NP_BUTTON(TqelnpLast, TqelCustomnpNavBtn, "DBN_LAST")
QEL_NP_BUTTON(TqelnpJumpFwd, TqelCustomnpJumpBtn, "DBN_JUMPFWD")
QEL_NP_BUTTON(TqelnpJumpBack, TqelCustomnpJumpBtn, "DBN_JUMPBACK")

} // namespace qel
