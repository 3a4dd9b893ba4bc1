/*
 * Gives a read-only report memo stricter input rules, printing, and the ability to mirror its
 * caret and scrolling onto a partner memo. PrintTextLines lays the lines out page by page as one
 * print job, and Print feeds it the memo's lines. Dispatch first lets the base memo handle each
 * message and then repeats chosen caret and scroll messages on FSyncMemo. The partner's FDriven
 * flag is held true around each repeat so that the partner's own Dispatch does not send the
 * message back. FSyncMemo is free-notified, so Notification clears it when the partner is
 * destroyed.
 */
#include "navigation/ro_memo.h"

#include <algorithm>

#include "platform/controls/forms.h"
#include "platform/printer/printers.h"

namespace qel {

// The title is set only when non-empty, before BeginDoc opens the job.
void PrintTextLines(const std::vector<std::string>& lines, int indent, int linesPerPage,
                    const std::string& title) {
    TPrinter* p = Printer();
    if (!title.empty()) p->SetTitle(title);
    p->BeginDoc();
    try {
        // 100 printer pixels a line were meant for 600 dpi: at a coarser resolution the same pitch
        // would run off the page, so it follows the resolution, the font and the page height.
        TCanvas* c = p->GetCanvas();
        // With 100*res/600, a 600 dpi printer gives a pitch of 100 and a 300 dpi one gives 50,
        // unless the "Wg" text height is taller.
        const int pitch = std::max({1, 100 * p->GetResolutionY() / 600, c->TextHeight("Wg")});
        // Line n is drawn at y = n*pitch and needs room below it, so fit = H/pitch - 1. A
        // 6600-pixel page with pitch 100 holds 65 lines, and the max with 1 keeps at least one.
        const int fit = std::max(1, p->GetPageHeight() / pitch - 1);
        // A zero or negative linesPerPage means as many lines as fit, and a larger request is
        // capped at fit. Requests of 60 and 65 fit give 60.
        const int perPage = linesPerPage > 0 ? std::min(linesPerPage, fit) : fit;
        int n = 0;
        for (const std::string& line : lines) {
            if (n == perPage) {
                p->NewPage();
                n = 0;
            }
            // n is incremented before drawing, so the first line of a page sits at y = pitch
            // rather than at 0.
            ++n;
            p->GetCanvas()->TextOut(indent, n * pitch, line);
        }
        p->EndDoc();
    } catch (...) {
        // Any exception aborts the open job before it is rethrown, so no half-printed document
        // stays pending.
        p->Abort();
        throw;
    }
}

// The defaults here equal the field initializers in the class declaration.
QEL_IMPLEMENT_CLASS(TqelROMemo, [](auto& c) {
    using M = TqelROMemo;
    c.Property("MaxEditLines", &M::GetMaxEditLines, &M::SetMaxEditLines).Default(uint16_t(0));
    c.Property("PrintIndent", &M::GetPrintIndent, &M::SetPrintIndent).Default(uint8_t(5));
    c.Property("PrintLines", &M::GetPrintLines, &M::SetPrintLines).Default(uint8_t(60));
    c.Property("Printing", &M::GetPrinting, &M::SetPrinting).Default(true);
    // Declared through the memo base: the class cannot name itself while its table is being built.
    c.Property("SyncMemo", &M::GetSyncMemoRef, &M::SetSyncMemoRef);
    c.Property("SyncOptions", &M::GetSyncOptions, &M::SetSyncOptions)
        .Default(TqelMemoSyncOptions{qmsCaret, qmsHScroll, qmsVScroll, qmsSetRect, qmsMargins});
})

TqelROMemo::TqelROMemo(TComponent* owner) : TMemo(owner) {}

TqelROMemo::~TqelROMemo() {
    // Marking the memo as destroying makes Dispatch stop mirroring. Clearing the partner then
    // drops its free notification on this memo.
    Destroying();
    SetSyncMemo(nullptr);
}

void TqelROMemo::SetReadOnly(bool value) {
    TCustomEdit::SetReadOnly(value);
    // Turning read-only on collapses any selection; turning it off leaves the selection alone.
    if (value) SetSelLength(0);
}

void TqelROMemo::SetSyncMemo(TqelROMemo* value) {
    // Setting the memo itself or the current partner does nothing. The old partner's free
    // notification is removed before the new one registers.
    if (value == this || value == FSyncMemo) return;
    if (FSyncMemo) FSyncMemo->RemoveFreeNotification(this);
    FSyncMemo = value;
    if (FSyncMemo) FSyncMemo->FreeNotification(this);
}

void TqelROMemo::SetSyncMemoRef(TCustomMemo* value) {
    auto* memo = dynamic_cast<TqelROMemo*>(value);
    // Null is accepted and clears the partner; any other memo class throws before anything
    // changes.
    if (value && !memo) throw EInvalidOperation("SyncMemo must be a TqelROMemo");
    SetSyncMemo(memo);
}

void TqelROMemo::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    // Forgets the partner when it is freed, so Dispatch never reaches a destroyed memo.
    if (operation == opRemove && component == FSyncMemo) FSyncMemo = nullptr;
}

void TqelROMemo::Print() {
    // The cursor is restored on both the normal and the exception path. Without a Screen, printing
    // runs with no cursor change.
    const TCursor saved = Screen ? Screen->GetCursor() : crDefault;
    if (Screen) Screen->SetCursor(crHourGlass);
    try {
        std::vector<std::string> lines;
        // Lines are copied out first, so PrintTextLines works on a plain vector titled with the
        // component name.
        for (int i = 0; i < GetLines()->Count(); ++i) lines.push_back(GetLines()->Get(i));
        PrintTextLines(lines, FPrintIndent, FPrintLines, GetName());
    } catch (...) {
        if (Screen) Screen->SetCursor(saved);
        throw;
    }
    if (Screen) Screen->SetCursor(saved);
}

namespace {
bool IsCaretKey(uint16_t key) {
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: return true;
    default: return false;
    }
}
} // namespace

void TqelROMemo::KeyDown(uint16_t& key, TShiftState shift) {
    // While read-only at run time, only unshifted caret keys and Ctrl+Home/Ctrl+End pass. Every
    // other key is zeroed so the base memo ignores it.
    if (GetReadOnly() && !IsDesigning()) {
        const bool plain = shift.Empty() && IsCaretKey(key);
        const bool ctrlEnds = shift == TShiftState{ssCtrl} && (key == VK_END || key == VK_HOME);
        if (!plain && !ctrlEnds) {
            key = 0;
            return;
        }
    }
    // A MaxEditLines of 0 means no limit. Otherwise Enter is swallowed once the line count reaches
    // it, here and in KeyPress.
    if (key == VK_RETURN && FMaxEditLines != 0 && GetLines()->Count() >= FMaxEditLines) {
        key = 0;
        return;
    }
    inherited::KeyDown(key, shift);
}

void TqelROMemo::KeyPress(char& key) {
    // Read-only swallows every character at run time, including those from keys KeyDown let
    // through.
    if (GetReadOnly() && !IsDesigning()) {
        key = 0;
        return;
    }
    if (key == '\r' && FMaxEditLines != 0 && GetLines()->Count() >= FMaxEditLines) {
        key = 0;
        return;
    }
    inherited::KeyPress(key);
}

void TqelROMemo::KeyUp(uint16_t& key, TShiftState shift) {
    // Print Screen prints the memo instead of reaching the base handler when Printing is on.
    if (key == VK_SNAPSHOT && FPrinting) {
        key = 0;
        Print();
        return;
    }
    inherited::KeyUp(key, shift);
}

void TqelROMemo::Mirror(TMessage m) {
    TqelROMemo* partner = FSyncMemo;
    // Leaves the partner's Dispatch with FDriven set, so it skips mirroring and the message does
    // not bounce back. The flag is cleared on both exit paths.
    partner->FDriven = true;
    try {
        partner->Perform(m.Msg, m.WParam, m.LParam);
    } catch (...) {
        partner->FDriven = false;
        throw;
    }
    partner->FDriven = false;
}

void TqelROMemo::MirrorCaret() {
    TqelROMemo* partner = FSyncMemo;
    partner->FDriven = true;
    try {
        const int at = GetSelStart();
        // A selection from at to at collapses the partner's selection to a caret at this memo's
        // position. EM_SCROLLCARET then brings that caret into view.
        partner->Perform(EM_SETSEL, static_cast<uintptr_t>(at), at);
        partner->Perform(EM_SCROLLCARET);
        const auto mine = Perform(EM_GETFIRSTVISIBLELINE);
        const auto theirs = partner->Perform(EM_GETFIRSTVISIBLELINE);
        // Aligns the top lines afterwards: mine 10 and theirs 4 scrolls the partner down 6 lines.
        if (mine != theirs) partner->Perform(EM_LINESCROLL, 0, mine - theirs);
    } catch (...) {
        partner->FDriven = false;
        throw;
    }
    partner->FDriven = false;
}

void TqelROMemo::Dispatch(TMessage& m) {
    if (GetReadOnly() && !IsDesigning()) {
        switch (m.Msg) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            // Only the focus: no caret, no selection, no context menu.
            if (CanFocus() && !Focused()) SetFocus();
            return;
        case WM_RBUTTONUP:
        case WM_CONTEXTMENU: return;
        case WM_NCHITTEST:
            if (Focused()) {
                // A focused read-only memo reports HTNOWHERE to hit-tests.
                m.Result = HTNOWHERE;
                return;
            }
            break;
        default: break;
        }
    }
    inherited::Dispatch(m);
    // Mirroring happens after the base memo has processed the message, so MirrorCaret reads the
    // caret's new position.
    if (!FSyncMemo || FDriven || IsDestroying()) return;
    const bool caret = FSyncOptions.Contains(qmsCaret);
    const bool h = FSyncOptions.Contains(qmsHScroll), v = FSyncOptions.Contains(qmsVScroll);
    switch (m.Msg) {
    case EM_SETSEL:
    case EM_SCROLLCARET:
        if (caret) Mirror(m);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (caret) MirrorCaret();
        break;
    case WM_KEYUP:
        // PgUp and PgDn are excluded from caret mirroring on key-up, while the other caret keys
        // mirror.
        if (caret && IsCaretKey(static_cast<uint16_t>(m.WParam)) && m.WParam != VK_PRIOR &&
            m.WParam != VK_NEXT)
            MirrorCaret();
        break;
    case WM_HSCROLL:
        if (h) Mirror(m);
        break;
    case WM_VSCROLL:
    case EM_SCROLL:
        if (v) Mirror(m);
        break;
    case EM_LINESCROLL:
        if (h || v) {
            TMessage part = m;
            // WParam carries horizontal characters and LParam vertical lines, so the axis that is
            // not synced is zeroed. (3,5) with only vertical sync sends (0,5).
            if (!h) part.WParam = 0;
            if (!v) part.LParam = 0;
            Mirror(part);
        }
        break;
    case EM_SETRECT:
    case EM_SETRECTNP:
        if (FSyncOptions.Contains(qmsSetRect)) Mirror(m);
        break;
    case EM_SETMARGINS:
        if (FSyncOptions.Contains(qmsMargins)) Mirror(m);
        break;
    default: break;
    }
}

} // namespace qel
