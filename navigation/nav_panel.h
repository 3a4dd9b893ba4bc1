#pragma once
// The navigation panel: a bevelled panel that holds one data link and tells each of its direct child
// controls (windowed or not) about every data event by a message, so that navigation buttons and edits
// inside it need no data source of their own (see nav_container.h for the messages).
//
//   auto* nav = new TqelNavPanel(form);
//   nav->SetParent(form);
//   nav->SetDataSource(customers);   // every child now hears NPM_ACTIVECHANGED, NPM_DATASETSCROLLED, ...
//   nav->SetAutoDataSource(true);    // or: follow the data control that has the focus
//
// Nothing is sent while the panel is being destroyed or designed.
#include "foundation/edge_panel.h"
#include "navigation/nav_container.h"

namespace qel {

extern template class TqelNavContainer<TqelCustomEdgePanel>;

class TqelCustomNavPanel : public TqelNavContainer<TqelCustomEdgePanel> {
    QEL_CLASS(TqelCustomNavPanel, TqelCustomEdgePanel)
    // Top-aligned, bevelled at the bottom only (inner raised, outer lowered). The panel always registers
    // its owner form with the notifier.
    explicit TqelCustomNavPanel(TComponent* owner);
};

class TqelNavPanel : public TqelCustomNavPanel {
    QEL_CLASS(TqelNavPanel, TqelCustomNavPanel)
    explicit TqelNavPanel(TComponent* owner) : TqelCustomNavPanel(owner) {}
};

} // namespace qel
