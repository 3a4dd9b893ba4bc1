/*
 * Sets up the menu-toolbar page once its form is streamed in. It looks up the components, then
 * draws 16 x 16 pictures for three named menu items and a 16 x 16 weave tile that becomes the
 * tiled background of the third popup menu. The click handlers check radio items, toggle check
 * items, and start the companion program through the launcher only when both the launcher and the
 * file are present.
 */
#include "shell/demo472.h"

#include "platform/core/files.h"
#include "platform/graphics/bitmap.h"
#include "platform/system/process.h"
#include "shell/demo_pictures.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo472, [](auto& c) {
    c.Method("RadioItemClick", &TfrmDemo472::RadioItemClick);
    c.Method("CheckItemClick", &TfrmDemo472::CheckItemClick);
    c.Method("btnMDIMenusClick", &TfrmDemo472::btnMDIMenusClick);
})

namespace {

// A small picture for a menu row on the silver its corner pixel makes transparent.
void ItemPicture(TBitmap& b, int kind) {
    // The silver fill comes first, so every pixel the shapes leave uncovered, including the
    // corner, stays silver. Each Rectangle is filled with the current brush and outlined with the
    // black pen.
    b.SetSize(16, 16);
    TCanvas* c = b.GetCanvas();
    c->GetBrush()->SetColor(clSilver);
    c->FillRect({0, 0, 16, 16});
    c->GetPen()->SetColor(clBlack);
    switch (kind) {
    case 0: // a page
        c->GetBrush()->SetColor(clWhite);
        c->Rectangle(3, 1, 13, 15);
        // The page gets three text lines, at y = 4, 7 and 10.
        for (int y = 4; y < 13; y += 3) {
            c->MoveTo(5, y);
            c->LineTo(11, y);
        }
        break;
    case 1: // a folder
        c->GetBrush()->SetColor(clYellow);
        c->Rectangle(1, 4, 15, 14);
        c->Rectangle(1, 2, 7, 5);
        break;
    default: // a disk
        c->GetBrush()->SetColor(clNavy);
        c->Rectangle(2, 2, 14, 14);
        c->GetBrush()->SetColor(clWhite);
        c->Rectangle(5, 2, 11, 7);
        break;
    }
}

// The tiled background behind the title menu: a soft diagonal weave.
void WeaveTile(TBitmap& b) {
    b.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A pixel is a line pixel when x + y or x - y is a multiple of 8. For example, (3, 5)
            // gives 8 and is a line pixel. Adding 16 keeps x - y, which can be as low as -15,
            // non-negative before the modulo. Because 16 is a multiple of 8, the diagonals
            // continue across the edges of neighbouring tiles.
            const bool line = ((x + y) % 8) == 0 || ((x - y + 16) % 8) == 0;
            b.GetCanvas()->SetPixel(x, y, line ? TColor(0x00E0D0C0) : TColor(0x00F4ECE4));
        }
}

} // namespace

void TfrmDemo472::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelMenuToolbar1 = dynamic_cast<TqelMenuToolbar*>(FindComponent("qelMenuToolbar1"));
    qelPopupMenu1 = dynamic_cast<TqelPopupMenu*>(FindComponent("qelPopupMenu1"));
    qelPopupMenu2 = dynamic_cast<TqelPopupMenu*>(FindComponent("qelPopupMenu2"));
    qelPopupMenu3 = dynamic_cast<TqelPopupMenu*>(FindComponent("qelPopupMenu3"));
    qelLauncher1 = dynamic_cast<TqelLauncher*>(FindComponent("qelLauncher1"));
    // The pictures are drawn here rather than stored in the form file.
    const char* pictured[] = {"mnuPicNew", "mnuPicOpen", "mnuPicSave"};
    // The index also selects the picture: New gets a page, Open a folder and Save a disk. A menu
    // item that is not found gets no picture.
    for (int i = 0; i < 3; ++i)
        if (auto* item = dynamic_cast<TMenuItem*>(FindComponent(pictured[i]))) {
            TBitmap b;
            ItemPicture(b, i);
            item->SetBitmap(&b);
        }
    // A missing third popup menu keeps whatever background it has.
    if (qelPopupMenu3) {
        TBitmap tile;
        WeaveTile(tile);
        qelPopupMenu3->GetOptions()->SetBackground(&tile);
        qelPopupMenu3->GetOptions()->SetBackTiled(true);
    }
}

void TfrmDemo472::RadioItemClick(TObject* Sender) {
    // Clicking an item that is already checked leaves it checked.
    if (auto* item = dynamic_cast<TMenuItem*>(Sender)) item->SetChecked(true);
}

void TfrmDemo472::CheckItemClick(TObject* Sender) {
    // Each click flips the check state.
    if (auto* item = dynamic_cast<TMenuItem*>(Sender)) item->SetChecked(!item->GetChecked());
}

std::string TfrmDemo472::CompanionProgram() {
    // The delimiter call ensures exactly one separator sits between the folder and the file name.
    return IncludeTrailingPathDelimiter(ProgramFolder()) + "qelMDI.exe";
}

void TfrmDemo472::btnMDIMenusClick(TObject*) {
    const std::string program = CompanionProgram();
    // When the launcher or the file is missing, the click does nothing and shows no message.
    if (!qelLauncher1 || !FileExists(program)) return;
    qelLauncher1->SetLaunchType(qltProcessCommandLine);
    // Quoting keeps a program path that contains spaces as a single command-line argument.
    qelLauncher1->SetCommandLine(QuoteArgument(program));
    qelLauncher1->Execute();
}

} // namespace qel
