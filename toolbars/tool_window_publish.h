/*
 * Registers, through the class-description object c, the published properties and events that
 * concrete tool windows have in common, so that TqelToolWindow and TqelToolbar each make one call
 * instead of repeating the list. Each property binds a name to a getter and setter of
 * TqelCustomToolWindow, or of TControl for Color, and may add a default value or a rule for
 * whether it is stored. Names passed to Publish are listed by name only. Events bind a name to a
 * handler getter and setter in the same way.
 */
#pragma once
// The published properties that every concrete tool window shares, in one place: the tool window and
// the toolbar (and their descendants) list them alike.
#include <string_view>

#include "platform/controls/publish.h"
#include "toolbars/dock.h"

namespace qel {

template <typename C>
void PublishToolWindow(C& c, bool withResizable = false) {
    using W = TqelCustomToolWindow;
    c.Property("ActivateParent", &W::GetActivateParent, &W::SetActivateParent).Default(true);
    c.Property("BorderStyle", &W::GetBorderStyle, &W::SetBorderStyle).Default(qbsSingle);
    Publish(c, {"Caption"});
    c.Property("CloseButton", &W::GetCloseButton, &W::SetCloseButton).Default(true);
    c.Property("CloseButtonWhenDocked", &W::GetCloseButtonWhenDocked, &W::SetCloseButtonWhenDocked)
        .Default(false);
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnFace);
    c.Property("DefaultDock", &W::GetDefaultDock, &W::SetDefaultDock);
    c.Property("DockableTo", &W::GetDockableTo, &W::SetDockableTo).Default(AllDockPositions);
    // DockedTo is never stored. LastDock is stored only when IsLastDockStored returns true, and
    // the other properties are stored according to their defaults.
    c.Property("DockedTo", &W::GetDockedTo, &W::SetDockedTo).Stored(false);
    c.Property("DockMode", &W::GetDockMode, &W::SetDockMode).Default(qdmCanFloat);
    c.Property("DockPos", &W::GetDockPos, &W::SetDockPos).Default(-1);
    c.Property("DockRow", &W::GetDockRow, &W::SetDockRow).Default(0);
    c.Property("DragHandle", &W::GetDragHandle, &W::SetDragHandle).Default(qdhSingle);
    c.Property("FloatingMode", &W::GetFloatingMode, &W::SetFloatingMode).Default(qfmOnTopOfParentForm);
    Publish(c, {"Font"});
    c.Property("FullSize", &W::GetFullSize, &W::SetFullSize).Default(false);
    c.Property("HideWhenInactive", &W::GetHideWhenInactive, &W::SetHideWhenInactive).Default(true);
    // The Stored rule takes a member predicate here, while DockedTo above takes a constant.
    c.Property("LastDock", &W::GetLastDock, &W::SetLastDock).Stored(&W::IsLastDockStored);
    Publish(c, {"ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    (void)withResizable;
    c.Property("ShowCaption", &W::GetShowCaption, &W::SetShowCaption).Default(true);
    c.Property("UseLastDock", &W::GetUseLastDock, &W::SetUseLastDock).Default(true);
    Publish(c, {"Visible"});
    c.Event("OnClose", &W::GetOnClose, &W::SetOnClose);
    c.Event("OnCloseQuery", &W::GetOnCloseQuery, &W::SetOnCloseQuery);
    c.Event("OnDockChanged", &W::GetOnDockChanged, &W::SetOnDockChanged);
    c.Event("OnDockChanging", &W::GetOnDockChanging, &W::SetOnDockChanging);
    c.Event("OnDockChangingEx", &W::GetOnDockChangingEx, &W::SetOnDockChangingEx);
    c.Event("OnDockChangingHidden", &W::GetOnDockChangingHidden, &W::SetOnDockChangingHidden);
    c.Event("OnMove", &W::GetOnMove, &W::SetOnMove);
    c.Event("OnRecreated", &W::GetOnRecreated, &W::SetOnRecreated);
    c.Event("OnRecreating", &W::GetOnRecreating, &W::SetOnRecreating);
    Publish(c, {"OnResize"});
    c.Event("OnVisibleChanged", &W::GetOnVisibleChanged, &W::SetOnVisibleChanged);
}

} // namespace qel
