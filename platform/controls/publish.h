/*
 * Turns lists of property and event names into registrations on a class builder, each name bound
 * to its TControl or TWinControl getter and setter with the default value or stored predicate the
 * platform gives it. Publish walks a name list in the order given and hands each name to
 * PublishOne, so a class's table follows the order of its own calls and the class can register its
 * own properties between two Publish calls. PublishOne tries Action first, then the names only
 * windowed controls have (through PublishWinOne, for builders whose class derives from
 * TWinControl), then the TControl names. A name that no branch matches registers nothing and
 * raises no error.
 */
#pragma once
// Declares the published properties that many control classes share, by name, so each class's table
// lists them in the platform's order with the class's own properties in between:
//   QEL_IMPLEMENT_CLASS(TButton, [](auto& c) {
//       Publish(c, {"Action", "Anchors", "BiDiMode"});
//       c.Property("Cancel", &TButton::GetCancel, &TButton::SetCancel).Default(false);
//       Publish(c, {"Caption", ...});
//   })
#include <initializer_list>
#include <string_view>

#include "platform/controls/actions.h"

namespace qel {

// Registers one of the names only windowed controls carry and returns true, or returns false
// without touching the builder so PublishOne goes on to the TControl names. Names are compared
// exactly, case included; the member pointers are TWinControl's, which is why only builders of
// TWinControl descendants reach this.
template <typename C>
bool PublishWinOne(TClassBuilder<C>& c, std::string_view n) {
    if (n == "BorderWidth") {
        c.Property("BorderWidth", &TWinControl::GetBorderWidth, &TWinControl::SetBorderWidth).Default(0);
        return true;
    }
    if (n == "Ctl3D") {
        // Ctl3D has no fixed default: TWinControl's IsCtl3DStored decides whether the value is
        // written.
        c.Property("Ctl3D", &TWinControl::GetCtl3D, &TWinControl::SetCtl3D)
            .Stored(&TWinControl::IsCtl3DStored);
        return true;
    }
    if (n == "DockSite") {
        c.Property("DockSite", &TWinControl::GetDockSite, &TWinControl::SetDockSite).Default(false);
        return true;
    }
    if (n == "ParentCtl3D") {
        c.Property("ParentCtl3D", &TWinControl::GetParentCtl3D, &TWinControl::SetParentCtl3D).Default(true);
        return true;
    }
    if (n == "TabOrder") {
        // TabOrder defaults to -1, the value a control has before it is given a place in the tab
        // order.
        c.Property("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder).Default(-1);
        return true;
    }
    if (n == "TabStop") {
        // TabStop defaults to false here; a class that wants another default, as TRichEdit does,
        // registers TabStop itself instead of naming it.
        c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(false);
        return true;
    }
    if (n == "UseDockManager") {
        c.Property("UseDockManager", &TWinControl::GetUseDockManager, &TWinControl::SetUseDockManager)
            .Default(false);
        return true;
    }
    // Events are registered through Event and carry neither a default nor a stored predicate.
    if (n == "OnDockDrop") {
        c.Event("OnDockDrop", &TWinControl::GetOnDockDrop, &TWinControl::SetOnDockDrop);
        return true;
    }
    if (n == "OnDockOver") {
        c.Event("OnDockOver", &TWinControl::GetOnDockOver, &TWinControl::SetOnDockOver);
        return true;
    }
    if (n == "OnUnDock") {
        c.Event("OnUnDock", &TWinControl::GetOnUnDock, &TWinControl::SetOnUnDock);
        return true;
    }
    if (n == "OnEnter") {
        c.Event("OnEnter", &TWinControl::GetOnEnter, &TWinControl::SetOnEnter);
        return true;
    }
    if (n == "OnExit") {
        c.Event("OnExit", &TWinControl::GetOnExit, &TWinControl::SetOnExit);
        return true;
    }
    if (n == "OnKeyDown") {
        c.Event("OnKeyDown", &TWinControl::GetOnKeyDown, &TWinControl::SetOnKeyDown);
        return true;
    }
    if (n == "OnKeyPress") {
        c.Event("OnKeyPress", &TWinControl::GetOnKeyPress, &TWinControl::SetOnKeyPress);
        return true;
    }
    if (n == "OnKeyUp") {
        c.Event("OnKeyUp", &TWinControl::GetOnKeyUp, &TWinControl::SetOnKeyUp);
        return true;
    }
    return false;
}

// Registers the single property or event called n. Action is checked before anything else, so it
// is found for every builder; an unknown name, or a windowed name given to a builder of a
// non-windowed class, falls through every branch and leaves the table as it was.
template <typename C>
void PublishOne(TClassBuilder<C>& c, std::string_view n) {
    if (n == "Action") {
        c.Property("Action", &TControl::GetAction, &TControl::SetAction);
        return;
    }
    // Decided at compile time: for a class that does not derive from TWinControl the PublishWinOne
    // call is not instantiated at all, so its TWinControl member pointers are never paired with
    // such a builder.
    if constexpr (std::is_base_of_v<TWinControl, C>) {
        if (PublishWinOne(c, n)) return;
    }
    // Each TControl property names either a Default value or one of TControl's Is...Stored
    // predicates; Enabled and Visible name both. Constraints and Font go through Object rather
    // than Property, and every On... name through Event, where only OnClick has a stored
    // predicate. The chain compares n with each string in turn, so the first branch that matches
    // wins and the rest are skipped.
    if (n == "Align")
        c.Property("Align", &TControl::GetAlign, &TControl::SetAlign).Default(alNone);
    else if (n == "Anchors")
        c.Property("Anchors", &TControl::GetAnchors, &TControl::SetAnchors).Default(TAnchors{akLeft, akTop});
    else if (n == "AutoSize")
        c.Property("AutoSize", &TControl::GetAutoSize, &TControl::SetAutoSize).Default(false);
    else if (n == "BiDiMode")
        c.Property("BiDiMode", &TControl::GetBiDiMode, &TControl::SetBiDiMode).Default(bdLeftToRight);
    else if (n == "Caption")
        c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption)
            .Stored(&TControl::IsCaptionStored);
    else if (n == "Color")
        c.Property("Color", &TControl::GetColor, &TControl::SetColor).Stored(&TControl::IsColorStored);
    else if (n == "Constraints")
        c.Object("Constraints", &TControl::GetConstraints, &TControl::SetConstraints);
    else if (n == "DragCursor")
        c.Property("DragCursor", &TControl::GetDragCursor, &TControl::SetDragCursor).Default(-12);
    else if (n == "DragKind")
        c.Property("DragKind", &TControl::GetDragKind, &TControl::SetDragKind).Default(dkDrag);
    else if (n == "DragMode")
        c.Property("DragMode", &TControl::GetDragMode, &TControl::SetDragMode).Default(dmManual);
    else if (n == "Enabled")
        c.Property("Enabled", &TControl::GetEnabled, &TControl::SetEnabled)
            .Default(true)
            .Stored(&TControl::IsEnabledStored);
    else if (n == "Font")
        c.Object("Font", &TControl::GetFont, &TControl::SetFont);
    else if (n == "ParentBiDiMode")
        c.Property("ParentBiDiMode", &TControl::GetParentBiDiMode, &TControl::SetParentBiDiMode)
            .Default(true);
    else if (n == "ParentColor")
        c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(true);
    else if (n == "ParentFont")
        c.Property("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(true);
    else if (n == "ParentShowHint")
        c.Property("ParentShowHint", &TControl::GetParentShowHint, &TControl::SetParentShowHint)
            .Default(true);
    else if (n == "PopupMenu")
        c.Property("PopupMenu", &TControl::GetPopupMenu, &TControl::SetPopupMenu);
    else if (n == "ShowHint")
        c.Property("ShowHint", &TControl::GetShowHint, &TControl::SetShowHint)
            .Stored(&TControl::IsShowHintStored);
    else if (n == "Visible")
        c.Property("Visible", &TControl::GetVisible, &TControl::SetVisible)
            .Default(true)
            .Stored(&TControl::IsVisibleStored);
    else if (n == "OnCanResize")
        c.Event("OnCanResize", &TControl::GetOnCanResize, &TControl::SetOnCanResize);
    else if (n == "OnClick")
        c.Event("OnClick", &TControl::GetOnClick, &TControl::SetOnClick).Stored(&TControl::IsOnClickStored);
    else if (n == "OnConstrainedResize")
        c.Event("OnConstrainedResize", &TControl::GetOnConstrainedResize, &TControl::SetOnConstrainedResize);
    else if (n == "OnContextPopup")
        c.Event("OnContextPopup", &TControl::GetOnContextPopup, &TControl::SetOnContextPopup);
    else if (n == "OnDblClick")
        c.Event("OnDblClick", &TControl::GetOnDblClick, &TControl::SetOnDblClick);
    else if (n == "OnDragDrop")
        c.Event("OnDragDrop", &TControl::GetOnDragDrop, &TControl::SetOnDragDrop);
    else if (n == "OnDragOver")
        c.Event("OnDragOver", &TControl::GetOnDragOver, &TControl::SetOnDragOver);
    else if (n == "OnEndDock")
        c.Event("OnEndDock", &TControl::GetOnEndDock, &TControl::SetOnEndDock);
    else if (n == "OnEndDrag")
        c.Event("OnEndDrag", &TControl::GetOnEndDrag, &TControl::SetOnEndDrag);
    else if (n == "OnMouseDown")
        c.Event("OnMouseDown", &TControl::GetOnMouseDown, &TControl::SetOnMouseDown);
    else if (n == "OnMouseEnter")
        c.Event("OnMouseEnter", &TControl::GetOnMouseEnter, &TControl::SetOnMouseEnter);
    else if (n == "OnMouseLeave")
        c.Event("OnMouseLeave", &TControl::GetOnMouseLeave, &TControl::SetOnMouseLeave);
    else if (n == "OnMouseMove")
        c.Event("OnMouseMove", &TControl::GetOnMouseMove, &TControl::SetOnMouseMove);
    else if (n == "OnMouseUp")
        c.Event("OnMouseUp", &TControl::GetOnMouseUp, &TControl::SetOnMouseUp);
    else if (n == "OnResize")
        c.Event("OnResize", &TControl::GetOnResize, &TControl::SetOnResize);
    else if (n == "OnStartDock")
        c.Event("OnStartDock", &TControl::GetOnStartDock, &TControl::SetOnStartDock);
    else if (n == "OnStartDrag")
        c.Event("OnStartDrag", &TControl::GetOnStartDrag, &TControl::SetOnStartDrag);
}

// Accepts any builder type and calls PublishOne for each name in list order; nothing here checks
// for duplicates, so a name given twice is handed to PublishOne twice.
template <typename B>
void Publish(B& c, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names) PublishOne(c, n);
}

// The drag, drop and dock events most controls publish, in the platform's order, for the common
// mouse-and-key case.
template <typename B>
void PublishWinEvents(B& c) {
    // Each name still passes through PublishOne, so OnEnter, OnExit and the three key events are
    // registered only when the builder's class derives from TWinControl; the others reach any
    // control.
    Publish(c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock",
                "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
}

} // namespace qel
