/*
 * Registers the panel classes and publishes the edge-panel properties, plus AutoDataSource and
 * AutoField (both default false) and DataSource, which is stored only when IsDataSourceStored says
 * so. The constructor makes the panel's data link and sets its default alignment and bevels.
 */
#include "navigation/nav_panel.h"

#include "foundation/edge_panel_publish.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelCustomNavPanel)
QEL_IMPLEMENT_CLASS(TqelNavPanel, [](auto& c) {
    PublishEdgePanel(c);
    c.Property("AutoDataSource", &TqelNavPanel::GetAutoDataSource, &TqelNavPanel::SetAutoDataSource)
        .Default(false);
    c.Property("AutoField", &TqelNavPanel::GetAutoField, &TqelNavPanel::SetAutoField).Default(false);
    c.Property("DataSource", &TqelNavPanel::GetDataSource, &TqelNavPanel::SetDataSource)
        .Stored(&TqelNavPanel::IsDataSourceStored);
})

TqelCustomNavPanel::TqelCustomNavPanel(TComponent* owner) : TqelNavContainer<TqelCustomEdgePanel>(owner) {
    FDataLink = new TqelNavPanelDataLink(this);
    SetAlign(alTop);
    SetBevelEdges(TBevelEdges{beBottom});
    SetBevelInner(bvRaised);
    SetBevelOuter(bvLowered);
}

} // namespace qel
