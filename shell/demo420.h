#pragma once
// The "Floating Toolbars" page: four docks around a work area, toolbars of lettered buttons with
// separators and a toolbar edit with a pop-up menu, tool windows holding a check list box (bottom) and
// a line (right), and a "Full Size" check box for the first tool window.
#include "layout/line.h"
#include "shell/demo_forms.h"
#include "text/check_list.h"
#include "toolbars/tool_window.h"
#include "toolbars/toolbar.h"
#include "toolbars/toolbar_button.h"

namespace qel {

class TfrmDemo420 : public TfrmSub {
    QEL_CLASS(TfrmDemo420, TfrmSub)
    using TfrmSub::TfrmSub;

    TqelToolWindow* qelToolWindow1 = nullptr;
    TCheckBox* chkFullSize = nullptr;

    // "Full Size" sets the first tool window's FullSize.
    void chkFullSizeClick(TObject* Sender);

protected:
    void AfterStreaming() override;
};

} // namespace qel
