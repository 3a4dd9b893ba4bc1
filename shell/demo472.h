#pragma once
// The "Menu Toolbars and Custom Menus" page: a menu toolbar "Menu Bar" with the page's main menu, three
// custom popup menus on drop-down toolbar buttons (radio, disabled, check and picture items; a title
// band over a tiled background), and "MDI Menus...", which starts the companion program when it lies
// beside this one.
#include "resources/launcher.h"
#include "shell/demo_forms.h"
#include "toolbars/menu_toolbar.h"

namespace qel {

class TfrmDemo472 : public TfrmSub {
    QEL_CLASS(TfrmDemo472, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelMenuToolbar* qelMenuToolbar1 = nullptr;
    TqelPopupMenu* qelPopupMenu1 = nullptr;
    TqelPopupMenu* qelPopupMenu2 = nullptr;
    TqelPopupMenu* qelPopupMenu3 = nullptr;
    TqelLauncher* qelLauncher1 = nullptr;

    // Radio items and the "Align" items check themselves; check items toggle.
    void RadioItemClick(TObject* Sender);
    void CheckItemClick(TObject* Sender);
    // Starts "qelMDI.exe" from the program's folder when it exists there.
    void btnMDIMenusClick(TObject* Sender);
    // The companion program's full name.
    static std::string CompanionProgram();

protected:
    void AfterStreaming() override;
};

} // namespace qel
