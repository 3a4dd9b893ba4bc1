/*
 * Builds the native button style for captions that align horizontally and vertically and wrap, and
 * registers the alignment properties and their stored defaults for the four button classes.
 * AlignedButtonStyle is what TqelAlignedButton::CreateParams applies to every window it creates.
 * The push-button variants start centred both ways, and their registered defaults match.
 */
#include "buttons/aligned_buttons.h"

#include "platform/controls/publish.h"

namespace qel {

DWORD AlignedButtonStyle(DWORD style, TAlignment horz, TqelVAlignment vert, bool wordWrap) {
    // Clearing the caption bits first lets a re-created window drop an alignment that is no longer
    // selected, instead of OR-ing old and new together.
    style &= ~kAlignedButtonBits;
    switch (horz) {
    case taLeftJustify: style |= BS_LEFT; break;
    case taRightJustify: style |= BS_RIGHT; break;
    case taCenter: style |= BS_CENTER; break;
    }
    switch (vert) {
    case vaTop: style |= BS_TOP; break;
    case vaBottom: style |= BS_BOTTOM; break;
    case vaCenter: style |= BS_VCENTER; break;
    }
    if (wordWrap) style |= BS_MULTILINE;
    return style;
}

namespace {

// The three properties with the defaults of the class.
template <typename C>
void PublishAlignment(TClassBuilder<C>& c, TAlignment horz, TqelVAlignment vert) {
    c.Property("AlignHorz", &C::GetAlignHorz, &C::SetAlignHorz).Default(horz);
    c.Property("AlignVert", &C::GetAlignVert, &C::SetAlignVert).Default(vert);
    // WordWrap defaults to true for every class because the TqelAlignedButton constructor sets
    // FWordWrap to true.
    c.Property("WordWrap", &C::GetWordWrap, &C::SetWordWrap).Default(true);
}

} // namespace

QEL_IMPLEMENT_CLASS(TqelCheckBox, [](auto& c) { PublishAlignment(c, taLeftJustify, vaTop); })
QEL_IMPLEMENT_CLASS(TqelRadioButton, [](auto& c) { PublishAlignment(c, taLeftJustify, vaTop); })
QEL_IMPLEMENT_CLASS(TqelPushButton, [](auto& c) { PublishAlignment(c, taCenter, vaCenter); })
QEL_IMPLEMENT_CLASS(TqelButton, [](auto& c) { PublishAlignment(c, taCenter, vaCenter); })

TqelCheckBox::TqelCheckBox(TComponent* owner) : TqelAlignedButton<TCheckBox>(owner) {}

TqelRadioButton::TqelRadioButton(TComponent* owner) : TqelAlignedButton<TRadioButton>(owner) {}

TqelPushButton::TqelPushButton(TComponent* owner) : TqelRadioButton(owner) {
    // Assigning the fields directly, rather than through the setters, skips Change and its
    // RecreateWnd while the window does not exist yet.
    FAlignHorz = taCenter;
    FAlignVert = vaCenter;
    SetBounds(0, 0, 100, 25);
}

void TqelPushButton::CreateParams(TCreateParams& params) {
    // The inherited call clears the caption bits, BS_PUSHLIKE among them, so the flag must be
    // OR-ed in afterwards or it would be lost.
    inherited::CreateParams(params);
    params.Style |= BS_PUSHLIKE;
}

TqelButton::TqelButton(TComponent* owner) : TqelAlignedButton<TButton>(owner) {
    FAlignHorz = taCenter;
    FAlignVert = vaCenter;
}

} // namespace qel
