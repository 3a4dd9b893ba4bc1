/*
 * Declares the concrete edge panel's published properties in one template, so every class
 * registration that calls it gets the same list. Names whose inherited declaration is kept go
 * through Publish. Properties whose default this panel states are declared with their getter,
 * setter and default.
 */
#pragma once
// The published properties of the concrete edge panel, in one place, so descendants that publish the
// same list (the navigation panel) declare it alike.
#include "foundation/edge_panel.h"
#include "platform/controls/publish.h"

namespace qel {

template <typename C>
void PublishEdgePanel(C& c) {
    Publish(c, {"Align"});
    // The default here is centred, while the picture group registers Alignment as left-justified
    // to match what its constructor sets.
    c.Property("Alignment", &TCustomPanel::GetAlignment, &TCustomPanel::SetAlignment).Default(taCenter);
    Publish(c, {"Anchors"});
    c.Property("BevelEdges", &TqelCustomEdgePanel::GetBevelEdges, &TqelCustomEdgePanel::SetBevelEdges)
        .Default(AllBevelEdges);
    c.Property("BevelInner", &TCustomPanel::GetBevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
    c.Property("BevelOuter", &TCustomPanel::GetBevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
    c.Property("BevelWidth", &TCustomPanel::GetBevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
    Publish(c, {"BorderWidth"});
    c.Property("BorderStyle", &TCustomPanel::GetBorderStyle, &TCustomPanel::SetBorderStyle).Default(bsNone);
    Publish(c, {"Caption", "Color", "Constraints", "Ctl3D", "UseDockManager", "DockSite", "DragCursor",
                "DragKind", "DragMode", "Enabled", "Font"});
    c.Property("Locked", &TCustomPanel::GetLocked, &TCustomPanel::SetLocked).Default(false);
    Publish(c, {"ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint",
                "TabOrder", "TabStop"});
    // BevelEdges and Transparent are bound to TqelCustomEdgePanel accessors, so C must register a
    // class derived from it.
    c.Property("Transparent", &TqelCustomEdgePanel::GetTransparent, &TqelCustomEdgePanel::SetTransparent)
        .Default(false);
    Publish(c, {"Visible"});
    Publish(c, {"OnCanResize", "OnClick", "OnConstrainedResize", "OnContextPopup", "OnDblClick", "OnDragDrop",
                "OnDragOver", "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove",
                "OnMouseUp", "OnResize", "OnStartDock", "OnStartDrag"});
}

} // namespace qel
