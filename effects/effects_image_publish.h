#pragma once
// The published properties of the effects images, shared by the plain and the data-aware image
// (class tables only).
#include "effects/effects_image.h"
#include "platform/controls/publish.h"

namespace qel {

// The data-aware image takes its picture and caption from fields (neither is stored) and has its
// parent colour off by default.
template <typename C>
inline void PublishEffectsImage(C& c, bool dataAware) {
    using T = TqelCustomEffectsImage;
    Publish(c, {"Align"});
    c.Property("Alignment", &T::GetAlignment, &T::SetAlignment).Default(taCenter);
    Publish(c, {"Anchors", "BiDiMode"});
    if (!dataAware) Publish(c, {"Caption"});
    c.Object("CaptionStyle", &T::GetCaptionStyle, &T::SetCaptionStyle);
    Publish(c, {"Color", "Constraints", "DragCursor", "DragKind", "DragMode"});
    c.Property("Effect", &T::GetEffect, &T::SetEffect).Default(qtfNone);
    c.Property("EffectPause", &T::GetEffectPause, &T::SetEffectPause).Default(uint16_t(0));
    c.Property("EffectSelIndex", &T::GetEffectSelIndex, &T::SetEffectSelIndex).Default(-1);
    c.Property("EffectSize", &T::GetEffectSize, &T::SetEffectSize).Default(8);
    c.Property("EffectSpeed", &T::GetEffectSpeed, &T::SetEffectSpeed).Default(uint16_t(500));
    Publish(c, {"Enabled", "Font"});
    c.Property("Layout", &T::GetLayout, &T::SetLayout).Default(tlCenter);
    Publish(c, {"ParentBiDiMode"});
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(!dataAware);
    Publish(c, {"ParentFont", "ParentShowHint"});
    if (!dataAware) c.Object("Picture", &T::GetPicture, &T::SetPicture);
    c.Property("PictureSize", &T::GetPictureSize, &T::SetPictureSize).Default(qpsCenterBestFit);
    Publish(c, {"PopupMenu"});
    // Always written, so that a form file states it whatever the default of a descendant.
    c.Property("ReadOnly", &T::GetReadOnly, &T::SetReadOnly).Stored(true);
    c.Property("ShowAccelChar", &T::GetShowAccelChar, &T::SetShowAccelChar).Default(true);
    Publish(c, {"ShowHint"});
    c.Property("SuspendOnAppInactive", &T::GetSuspendOnAppInactive, &T::SetSuspendOnAppInactive)
        .Default(true);
    c.Property("Transparent", &T::GetTransparent, &T::SetTransparent).Default(false);
    Publish(c, {"Visible"});
    c.Property("WordWrap", &T::GetWordWrap, &T::SetWordWrap).Default(true);
    c.Event("OnAnimateNext", &T::GetOnAnimateNext, &T::SetOnAnimateNext);
    Publish(
        c, {"OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag"});
    c.Event("OnEffectEnd", &T::GetOnEffectEnd, &T::SetOnEffectEnd);
    c.Event("OnEffectStep", &T::GetOnEffectStep, &T::SetOnEffectStep);
    Publish(c, {"OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
}

} // namespace qel
