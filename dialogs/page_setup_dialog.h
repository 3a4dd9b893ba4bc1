#pragma once
// The page setup dialog component: runs the page setup call for the program's printer with margins
// and minimum margins in inches or millimetres, and on OK makes the chosen printer and paper current
// and reads the margins back.
//
//   TqelPageSetupDialog dlg(form);
//   dlg.SetUnits(qpuMillimeters);
//   dlg.GetMargins()->SetLeft(20);
//   if (dlg.Execute()) Print(dlg.GetMargins()->PageRect());
//
// While the dialog is up it is centred on the main form's monitor (at a third of the free height),
// its window is subclassed so OnShow and OnClose fire once each, the program's other windows are
// disabled, and the help request of the dialog reaches the program's help when HelpContext is set.
#include <functional>
#include <memory>

#include "dialogs/print_margins.h"
#include "platform/controls/pagesetupdlg.h"

namespace qel {

QEL_ENUM(TqelPageSetupOption, qpsDefaultMinMargins, qpsDisableMargins, qpsDisableOrientation,
         qpsDisablePagePainting, qpsDisablePaper, qpsDisablePrinter, qpsUseMargins, qpsUseMinMargins,
         qpsShowHelp, qpsHideNetworkBtn)
using TqelPageSetupOptions = Set<TqelPageSetupOption>;

class TqelPageSetupDialog : public TComponent {
    QEL_CLASS(TqelPageSetupDialog, TComponent)
    explicit TqelPageSetupDialog(TComponent* owner);
    ~TqelPageSetupDialog() override;

    bool GetCtl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { FCtl3D = v; }
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int v) { FHelpContext = v; }
    TqelPrintMargins* GetMargins() const { return FMargins.get(); }
    void SetMargins(TqelPrintMargins* v) { FMargins->Assign(v); }
    TqelPrintMargins* GetMinMargins() const { return FMinMargins.get(); }
    void SetMinMargins(TqelPrintMargins* v) { FMinMargins->Assign(v); }
    TqelPageSetupOptions GetOptions() const { return FOptions; }
    // Default minimum margins exclude given ones: a set holding both is resolved towards what was
    // not set before.
    void SetOptions(TqelPageSetupOptions v);
    TqelPrintUnits GetUnits() const { return FUnits; }
    // Sets the unit of both margin objects too.
    void SetUnits(TqelPrintUnits v);

    // The page setup flags the options and the unit give.
    DWORD Flags() const;
    // Runs the dialog; true on OK.
    virtual bool Execute();
    // The dialog's window while it is up.
    HWND Handle() const { return FHandle; }

    QEL_EVENT(TNotifyEvent, OnClose)
    QEL_EVENT(TNotifyEvent, OnShow)

protected:
    // Messages of the dialog's window.
    virtual void WndProc(TMessage& message);
    // Sees the messages of the application's window while the dialog runs; true when handled.
    virtual bool MessageHook(TMessage& message);
    // Runs `dialogFunction` modal for the whole program: the other windows disabled, the active
    // window, the focus and the hook restored afterwards, also when an exception passes.
    virtual bool TaskModalDialog(const std::function<bool(PAGESETUPDLG*)>& dialogFunction,
                                 PAGESETUPDLG& data);
    virtual void DoShow();
    virtual void DoClose();

private:
    static uintptr_t DialogHook(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT ObjectWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void CentreOnMainMonitor(HWND wnd);

    bool FCtl3D = true;
    int FHelpContext = 0;
    std::unique_ptr<TqelPrintMargins> FMargins;
    std::unique_ptr<TqelPrintMargins> FMinMargins;
    TqelPageSetupOptions FOptions{qpsUseMargins};
    TqelPrintUnits FUnits = qpuInches;
    HWND FHandle = nullptr;
    WNDPROC FDefWndProc = nullptr;
    WNDPROC FObjectInstance = nullptr;
};

} // namespace qel
