/*
 * Connects the editors on the aligned-button page to whichever control the rgControl chooser
 * selects. rgControlClick reads that control's check side, horizontal and vertical caption
 * alignment, word wrap and caption into the editors, with FLoading set so the editors' own events
 * write nothing back. Each editor's event then writes its one value to the chosen control through
 * ForChosen. For the push buttons, the three alignment editors reach both push buttons, while
 * caption and word wrap reach only the first. VisitAligned and ReadAligned pick among the three
 * caption-aligned button types by dynamic_cast. AfterStreaming must have run first, because every
 * handler works from the pointers it looks up.
 */
#include "shell/demo454.h"

namespace qel {

// These names are how the form file's events find the handlers below.
QEL_IMPLEMENT_CLASS(TfrmDemo454, [](auto& c) {
    c.Method("rgControlClick", &TfrmDemo454::rgControlClick);
    c.Method("rgAlignmentClick", &TfrmDemo454::rgAlignmentClick);
    c.Method("rgAlignHorzClick", &TfrmDemo454::rgAlignHorzClick);
    c.Method("rgAlignVertClick", &TfrmDemo454::rgAlignVertClick);
    c.Method("edCaptionChange", &TfrmDemo454::edCaptionChange);
    c.Method("chkWordWrapClick", &TfrmDemo454::chkWordWrapClick);
})

namespace {

// The chooser's items, in order.
enum { kCheckBox, kRadioButton, kButton, kPushButton };

// The check mark's side, for the controls that have one.
bool GetCheckAlignment(TControl* c, TAlignment& a) {
    // Any other control returns false and leaves `a` unchanged. rgControlClick uses that false to
    // disable the check-side editor.
    if (auto* x = dynamic_cast<TCustomCheckBox*>(c)) {
        a = x->GetAlignment();
        return true;
    }
    if (auto* x = dynamic_cast<TRadioButton*>(c)) {
        a = x->GetAlignment();
        return true;
    }
    return false;
}

void SetCheckAlignment(TControl* c, TAlignment a) {
    // A control that matches neither cast is left untouched, so an alignment sent to it is
    // ignored.
    if (auto* x = dynamic_cast<TCustomCheckBox*>(c)) x->SetAlignment(a);
    if (auto* x = dynamic_cast<TRadioButton*>(c)) x->SetAlignment(a);
}

// The three caption properties of whichever aligned button `c` is.
struct TAligned {
    // These defaults are what ReadAligned returns for a control that is none of the VisitAligned
    // types.
    TAlignment Horz = taLeftJustify;
    TqelVAlignment Vert = vaTop;
    bool WordWrap = false;
};

template <typename F>
void VisitAligned(TControl* c, F f) {
    // The generic lambda is instantiated once per type, and each cast is tried on its own. A
    // control of none of these types gets no call.
    if (auto* x = dynamic_cast<TqelCheckBox*>(c)) f(*x);
    if (auto* x = dynamic_cast<TqelRadioButton*>(c)) f(*x);
    if (auto* x = dynamic_cast<TqelButton*>(c)) f(*x);
}

TAligned ReadAligned(TControl* c) {
    TAligned a;
    VisitAligned(c, [&](auto& x) {
        a.Horz = x.GetAlignHorz();
        a.Vert = x.GetAlignVert();
        a.WordWrap = x.GetWordWrap();
    });
    return a;
}

} // namespace

// A component that is missing, or of another type, leaves its pointer nullptr. Every handler tests
// the pointers it uses before using them.
void TfrmDemo454::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelCheckBox1 = dynamic_cast<TqelCheckBox*>(FindComponent("qelCheckBox1"));
    qelRadioButton1 = dynamic_cast<TqelRadioButton*>(FindComponent("qelRadioButton1"));
    qelButton1 = dynamic_cast<TqelButton*>(FindComponent("qelButton1"));
    qelPushButton1 = dynamic_cast<TqelPushButton*>(FindComponent("qelPushButton1"));
    qelPushButton2 = dynamic_cast<TqelPushButton*>(FindComponent("qelPushButton2"));
    rgControl = dynamic_cast<TRadioGroup*>(FindComponent("rgControl"));
    rgAlignment = dynamic_cast<TRadioGroup*>(FindComponent("rgAlignment"));
    rgAlignHorz = dynamic_cast<TRadioGroup*>(FindComponent("rgAlignHorz"));
    rgAlignVert = dynamic_cast<TRadioGroup*>(FindComponent("rgAlignVert"));
    edCaption = dynamic_cast<TEdit*>(FindComponent("edCaption"));
    chkWordWrap = dynamic_cast<TqelCheckBox*>(FindComponent("chkWordWrap"));
}

// Clearing the index first means the next SetItemIndex changes from -1 to kCheckBox, not from a
// value the form file may already hold. This is done before TfrmSub::DoCreate.
void TfrmDemo454::DoCreate() {
    if (rgControl) {
        rgControl->SetItemIndex(-1);
        rgControl->SetItemIndex(kCheckBox);
    }
    TfrmSub::DoCreate();
}

template <typename F>
void TfrmDemo454::ForChosen(bool bothPushButtons, F f) {
    // An index of -1, or any value outside the four items, reaches the default case and f is never
    // called.
    if (!rgControl) return;
    switch (rgControl->GetItemIndex()) {
    case kCheckBox: f(static_cast<TControl*>(qelCheckBox1)); break;
    case kRadioButton: f(static_cast<TControl*>(qelRadioButton1)); break;
    case kButton: f(static_cast<TControl*>(qelButton1)); break;
    case kPushButton:
        f(static_cast<TControl*>(qelPushButton1));
        // Only callers that pass true reach the second push button; the caption and word-wrap
        // editors pass false.
        if (bothPushButtons) f(static_cast<TControl*>(qelPushButton2));
        break;
    default: break;
    }
}

void TfrmDemo454::rgControlClick(TObject*) {
    // Loading needs every editor, so one missing editor leaves them all as they were.
    if (!rgControl || !rgAlignment || !rgAlignHorz || !rgAlignVert || !edCaption || !chkWordWrap) return;
    TControl* chosen = nullptr;
    ForChosen(false, [&](TControl* c) { chosen = c; });
    if (!chosen) return;
    // The setters below can raise the editors' change events. While FLoading is set, those
    // handlers return without writing the loaded values back to the control.
    FLoading = true;
    TAlignment check = taLeftJustify;
    const bool hasCheck = GetCheckAlignment(chosen, check);
    rgAlignment->SetEnabled(hasCheck);
    // taLeftJustify maps to item 0 and any other side to item 1. For example, a radio button
    // aligned taRightJustify selects item 1, and a button with no check mark clears the selection
    // with -1.
    rgAlignment->SetItemIndex(hasCheck ? (check == taLeftJustify ? 0 : 1) : -1);
    const TAligned a = ReadAligned(chosen);
    // The item index is the enum's numeric value, so rgAlignHorz's items must be in TAlignment's
    // order. rgAlignHorzClick casts the index back the same way.
    rgAlignHorz->SetItemIndex(static_cast<int>(a.Horz));
    rgAlignVert->SetItemIndex(static_cast<int>(a.Vert));
    edCaption->SetText(chosen->GetCaption());
    const bool push = rgControl->GetItemIndex() == kPushButton;
    // Word wrap is disabled for the push buttons but still shows their stored value.
    chkWordWrap->SetEnabled(!push);
    chkWordWrap->SetChecked(a.WordWrap);
    FLoading = false;
}

void TfrmDemo454::rgAlignmentClick(TObject*) {
    // A negative index is the cleared selection rgControlClick sets for controls without a check
    // mark.
    if (FLoading || !rgAlignment || rgAlignment->GetItemIndex() < 0) return;
    const TAlignment a = rgAlignment->GetItemIndex() == 0 ? taLeftJustify : taRightJustify;
    ForChosen(true, [&](TControl* c) { SetCheckAlignment(c, a); });
}

void TfrmDemo454::rgAlignHorzClick(TObject*) {
    if (FLoading || !rgAlignHorz || rgAlignHorz->GetItemIndex() < 0) return;
    const auto h = static_cast<TAlignment>(rgAlignHorz->GetItemIndex());
    ForChosen(true, [&](TControl* c) { VisitAligned(c, [&](auto& x) { x.SetAlignHorz(h); }); });
}

void TfrmDemo454::rgAlignVertClick(TObject*) {
    if (FLoading || !rgAlignVert || rgAlignVert->GetItemIndex() < 0) return;
    // This is the reverse of the cast in rgControlClick, so rgAlignVert's items must follow
    // TqelVAlignment's order.
    const auto v = static_cast<TqelVAlignment>(rgAlignVert->GetItemIndex());
    ForChosen(true, [&](TControl* c) { VisitAligned(c, [&](auto& x) { x.SetAlignVert(v); }); });
}

void TfrmDemo454::edCaptionChange(TObject*) {
    if (FLoading || !edCaption) return;
    const std::string text = edCaption->GetText();
    // The caption goes to the first push button only, because ForChosen is passed false here.
    ForChosen(false, [&](TControl* c) { c->SetCaption(text); });
}

void TfrmDemo454::chkWordWrapClick(TObject*) {
    if (FLoading || !chkWordWrap) return;
    const bool wrap = chkWordWrap->GetChecked();
    ForChosen(false, [&](TControl* c) { VisitAligned(c, [&](auto& x) { x.SetWordWrap(wrap); }); });
}

} // namespace qel
