#pragma once
// The status bar (panels or one simple text, owner-drawn panels, size grip) and the progress bar.
//
//   auto* bar = new TStatusBar(form);          // aligned to the bottom of its parent
//   bar->SetParent(form);
//   auto* p = bar->GetPanels()->Add();
//   p->SetWidth(120);
//   p->SetText("Ready");
//   bar->SetSimplePanel(true);                 // one text over the whole bar instead of the panels
//   bar->SetSimpleText("Loading...");
//
//   auto* progress = new TProgressBar(form);
//   progress->SetRange(0, 300);                // Min and Max may also pass through an inverted pair
//   progress->SetStep(30);
//   progress->StepIt();
#include <memory>
#include <string>

#include "platform/controls/extctrls.h"
#include "platform/core/collection.h"

namespace qel {

class TStatusBar;

QEL_ENUM(TStatusPanelBevel, pbNone, pbLowered, pbRaised)
QEL_ENUM(TStatusPanelStyle, psText, psOwnerDraw)

class TStatusPanel : public TCollectionItem {
    QEL_CLASS(TStatusPanel, TCollectionItem)
    explicit TStatusPanel(TCollection* collection = nullptr);
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment v);
    TStatusPanelBevel GetBevel() const { return FBevel; }
    void SetBevel(TStatusPanelBevel v);
    TStatusPanelStyle GetStyle() const { return FStyle; }
    void SetStyle(TStatusPanelStyle v);
    const std::string& GetText() const { return FText; }
    void SetText(const std::string& v);
    int GetWidth() const { return FWidth; }
    void SetWidth(int v);
    void Assign(TPersistent* source) override;
    std::string GetDisplayName() const override;

private:
    TAlignment FAlignment = taLeftJustify;
    TStatusPanelBevel FBevel = pbLowered;
    TStatusPanelStyle FStyle = psText;
    std::string FText;
    int FWidth = 50;
};

class TStatusPanels : public TCollection {
    QEL_CLASS(TStatusPanels, TCollection)
    explicit TStatusPanels(TStatusBar* bar = nullptr);
    TStatusPanel* Add() { return AddAs<TStatusPanel>(); }
    TStatusPanel* Items(int index) const { return ItemAs<TStatusPanel>(index); }
    TStatusPanel* operator[](int index) const { return Items(index); }
    TPersistent* GetOwner() const override;

protected:
    void Update(TCollectionItem* item) override;

private:
    TStatusBar* FStatusBar;
};

using TDrawPanelEvent = TEvent<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

class TStatusBar : public TCustomControl {
    QEL_CLASS(TStatusBar, TCustomControl)
    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;
    TStatusPanels* GetPanels() const { return FPanels.get(); }
    void SetPanels(TStatusPanels* v) { FPanels->Assign(v); }
    bool GetSimplePanel() const { return FSimplePanel; }
    void SetSimplePanel(bool v);
    const std::string& GetSimpleText() const { return FSimpleText; }
    void SetSimpleText(const std::string& v);
    // The grip in the bottom-right corner that sizes the form (shown while the form is sizeable and
    // not maximised).
    bool GetSizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool v);
    bool SizeGripShown() const;
    // Client rectangle of a panel (the last one reaches the bar's end); empty for a bad index.
    TRect PanelRect(int index);
    // The rectangle the simple text takes.
    TRect SimpleRect();
    TRect GripRect();
    void Dispatch(TMessage& message) override;
    void PanelsChanged();

    QEL_EVENT(TDrawPanelEvent, OnDrawPanel)

protected:
    void Paint() override;
    virtual void DrawPanel(TStatusPanel* panel, const TRect& rect);
    void DrawPanelText(const std::string& text, TAlignment alignment, TRect rect);
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    std::unique_ptr<TStatusPanels> FPanels;
    bool FSimplePanel = false;
    std::string FSimpleText;
    bool FSizeGrip = true;
};

// ---- progress bar
// --------------------------------------------------------------------------------------------------

QEL_ENUM(TProgressBarOrientation, pbHorizontal, pbVertical)

class TProgressBar : public TCustomControl {
    QEL_CLASS(TProgressBar, TCustomControl)
    explicit TProgressBar(TComponent* owner);
    int GetMin() const { return FMin; }
    int GetMax() const { return FMax; }
    // Min and Max are taken as given even when they cross for a moment (one is set before the other);
    // the bar shows an inverted pair as empty and keeps Position until the range is sound again.
    void SetMin(int v);
    void SetMax(int v);
    void SetRange(int min, int max);
    int GetPosition() const { return FPosition; }
    // Clamped into the range.
    void SetPosition(int v);
    int GetStep() const { return FStep; }
    void SetStep(int v) { FStep = v; }
    // Advances Position by Step (or `delta`), wrapping to Min past Max as the platform bar does.
    void StepIt();
    void StepBy(int delta);
    bool GetSmooth() const { return FSmooth; }
    void SetSmooth(bool v);
    TProgressBarOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TProgressBarOrientation v);
    // The filled extent in pixels along the bar (what Paint draws).
    int FilledExtent() const;
    // The width of one block of a non-smooth bar.
    int BlockSize() const;

protected:
    void Paint() override;
    void Loaded() override;
    int ClampPosition(int v) const;
    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
    bool FSmooth = false;
    TProgressBarOrientation FOrientation = pbHorizontal;
};

} // namespace qel
