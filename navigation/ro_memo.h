#pragma once
// TqelROMemo: a memo for reports. Read-only here means more than the platform's memo makes of it:
// the mouse only gives it the focus and only the keys that move through the text pass. It prints
// its lines (Print Screen does it too), and it can mirror its caret and scrolling onto a partner memo,
// so that two reports side by side scroll together.
//
//   left->SetSyncMemo(right);      // scrolling the left memo scrolls the right one
//   right->SetSyncMemo(left);      // and back: mirroring never echoes
//   left->Print();                 // one print job, PrintLines lines a page
#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls/stdctrls.h"

namespace qel {

QEL_ENUM(TqelMemoSyncOption, qmsCaret, qmsHScroll, qmsVScroll, qmsSetRect, qmsMargins)
using TqelMemoSyncOptions = Set<TqelMemoSyncOption>;

// Prints text lines as one job on the program's printer: each line at x = `indent` (printer pixels),
// `linesPerPage` lines a page at most. The line pitch is 100 printer pixels at 600 dpi, scaled to the
// printer's resolution and never below the font's line height, and a page takes no more lines than fit
// on it.
void PrintTextLines(const std::vector<std::string>& lines, int indent, int linesPerPage,
                    const std::string& title = {});

class TqelROMemo : public TMemo {
    QEL_CLASS(TqelROMemo, TMemo)
    explicit TqelROMemo(TComponent* owner);
    ~TqelROMemo() override;

    bool GetReadOnly() const { return TCustomEdit::GetReadOnly(); }
    // Read-only also clears the selection length.
    void SetReadOnly(bool value);
    uint16_t GetMaxEditLines() const { return FMaxEditLines; }
    void SetMaxEditLines(uint16_t value) { FMaxEditLines = value; }
    uint8_t GetPrintIndent() const { return FPrintIndent; }
    void SetPrintIndent(uint8_t value) { FPrintIndent = value; }
    uint8_t GetPrintLines() const { return FPrintLines; }
    void SetPrintLines(uint8_t value) { FPrintLines = value; }
    bool GetPrinting() const { return FPrinting; }
    void SetPrinting(bool value) { FPrinting = value; }
    TqelROMemo* GetSyncMemo() const { return FSyncMemo; }
    // Never the memo itself (ignored).
    void SetSyncMemo(TqelROMemo* value);
    // SyncMemo as the form file sees it (another kind of memo is refused with EInvalidOperation).
    TCustomMemo* GetSyncMemoRef() const { return FSyncMemo; }
    void SetSyncMemoRef(TCustomMemo* value);
    TqelMemoSyncOptions GetSyncOptions() const { return FSyncOptions; }
    void SetSyncOptions(TqelMemoSyncOptions value) { FSyncOptions = value; }
    // Whether the partner is driving this memo now.
    bool Driven() const { return FDriven; }

    // Prints the lines (hourglass cursor meanwhile).
    void Print();
    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyUp(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Sends `message` to the partner with its driven flag set around it.
    void Mirror(TMessage message);
    // The partner's caret goes where this memo's is, and its top line follows this memo's.
    void MirrorCaret();

    uint16_t FMaxEditLines = 0;
    uint8_t FPrintIndent = 5;
    uint8_t FPrintLines = 60;
    bool FPrinting = true;
    TqelROMemo* FSyncMemo = nullptr;
    TqelMemoSyncOptions FSyncOptions{qmsCaret, qmsHScroll, qmsVScroll, qmsSetRect, qmsMargins};
    bool FDriven = false;
};

} // namespace qel
