// The rich edit's editor window and the date/time chooser: the windows built in code, the commands,
// updating from the selection, the ruler, clipboard watching, showing and closing.
#include "text/rich_edit_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/app_events.h"
#include "foundation/form_factory.h"
#include "platform/controls/dialogs.h"
#include "platform/core/datetime.h"
#include "platform/core/format.h"
#include "platform/graphics/gdi.h"
#include "platform/windows/clipboard.h"
#include "platform/windows/winuser.h"

namespace qel {

namespace {

// Registers both windows built in this file with the form factory while static data is set up, so
// the date/time chooser can be created by class later. Each constructor reads GRegistered, which
// keeps this initializer tied to code that is actually used.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelsfRichEditDialog::StaticClass());
    FormFactory()->RegisterForm(TqelsfPasteDateTimeDialog::StaticClass());
    return true;
}();

// The size of every toolbar speed button. The button helper in the constructor moves its running x
// position by kButtonW, so the buttons of one toolbar sit side by side: the third starts at x =
// 46.
constexpr int kButtonW = 23, kButtonH = 22;

// ---- toolbar glyphs, drawn on a fuchsia ground (the automatic transparent colour)

enum class G {
    // Each value selects one case of DrawGlyph. The order only has to agree with the switch there.
    Print,
    Open,
    Save,
    PageSetup,
    Template,
    New,
    Close,
    SelectAll,
    Undo,
    Delete,
    Paste,
    Copy,
    Cut,
    DateTime,
    Underline,
    Italic,
    Bold,
    Bullet,
    AlignRight,
    AlignCenter,
    AlignLeft,
    AlignJustify,
    Outdent,
    Indent,
    Find,
    Replace,
    FindNext
};

// Draws a white sheet with a black outline. The pen and brush stay set to those colours for
// whatever the glyph draws next.
void Page(TCanvas* c, int l, int t, int r, int b) {
    c->GetPen()->SetColor(clBlack);
    c->GetBrush()->SetColor(clWhite);
    c->Rectangle(l, t, r, b);
}

// Draws one horizontal line from l to r at each listed y. The pen colour stays changed after the
// call.
void Lines(TCanvas* c, int l, int r, std::initializer_list<int> ys, TColor color = clNavy) {
    c->GetPen()->SetColor(color);
    for (int y : ys) {
        c->MoveTo(l, y);
        c->LineTo(r, y);
    }
}

// The clear brush lets the letter sit on the fuchsia ground with no box behind it. The brush is
// set back to solid afterwards because the shapes drawn later expect a filled brush.
void Letter(TCanvas* c, const char* text, TFontStyles style, int x, int y) {
    c->GetBrush()->SetStyle(bsClear);
    c->GetFont()->SetName("Arial");
    c->GetFont()->SetHeight(-13);
    c->GetFont()->SetStyle(style);
    c->GetFont()->SetColor(clBlack);
    c->TextOut(x, y, text);
    c->GetBrush()->SetStyle(bsSolid);
}

// Pen and brush get the same colour, so the outline cannot be told apart from the fill.
void Triangle(TCanvas* c, std::vector<TPoint> pts, TColor color) {
    c->GetPen()->SetColor(color);
    c->GetBrush()->SetColor(color);
    c->Polygon(pts);
}

// An 8×8 lens whose top-left corner is at (x, y). A handle drawn with a two-pixel pen runs from
// the lens's lower right toward (x+11, y+11). The pen width goes back to 1 so later lines are
// thin.
void Magnifier(TCanvas* c, int x, int y) {
    c->GetPen()->SetColor(clBlack);
    c->GetBrush()->SetColor(clAqua);
    c->Ellipse(x, y, x + 8, y + 8);
    c->GetPen()->SetWidth(2);
    c->MoveTo(x + 7, y + 7);
    c->LineTo(x + 11, y + 11);
    c->GetPen()->SetWidth(1);
}

// Draws glyph g onto a 16×16 canvas that is already filled with fuchsia. Pen and brush settings
// carry over from one helper call to the next within a glyph. SetGlyph makes a new picture for
// each button, so one glyph's settings never reach another glyph.
void DrawGlyph(TCanvas* c, G g) {
    switch (g) {
    case G::Print:
        Page(c, 4, 1, 12, 8);
        c->GetBrush()->SetColor(clSilver);
        c->Rectangle(1, 7, 15, 13);
        c->GetBrush()->SetColor(clLime);
        // FillRect paints with the lime brush set on the line before, leaving a small mark on the
        // printer's body.
        c->FillRect(TRect{11, 9, 13, 10});
        break;
    case G::Open:
        c->GetPen()->SetColor(clBlack);
        c->GetBrush()->SetColor(clYellow);
        c->Polygon({{1, 4}, {6, 4}, {7, 5}, {13, 5}, {13, 13}, {1, 13}});
        c->GetBrush()->SetColor(clOlive);
        c->Polygon({{3, 8}, {15, 8}, {13, 13}, {1, 13}});
        break;
    case G::Save:
        c->GetPen()->SetColor(clBlack);
        c->GetBrush()->SetColor(clNavy);
        c->Rectangle(1, 1, 15, 15);
        c->GetBrush()->SetColor(clWhite);
        c->Rectangle(4, 2, 12, 8);
        c->GetBrush()->SetColor(clSilver);
        c->Rectangle(4, 10, 12, 15);
        break;
    case G::PageSetup:
        Page(c, 2, 1, 13, 15);
        c->GetPen()->SetStyle(psDot);
        c->GetBrush()->SetStyle(bsClear);
        c->Rectangle(4, 3, 11, 13);
        c->GetPen()->SetStyle(psSolid);
        c->GetBrush()->SetStyle(bsSolid);
        break;
    case G::Template:
        Page(c, 2, 1, 13, 15);
        Lines(c, 4, 11, {4}, clRed);
        Lines(c, 4, 11, {7, 9, 11});
        break;
    case G::New:
        c->GetPen()->SetColor(clBlack);
        c->GetBrush()->SetColor(clWhite);
        c->Polygon({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}});
        Lines(c, 10, 13, {4}, clBlack);
        break;
    case G::Close:
        c->GetPen()->SetColor(clMaroon);
        c->GetPen()->SetWidth(2);
        c->MoveTo(3, 3);
        c->LineTo(12, 12);
        c->MoveTo(12, 3);
        c->LineTo(3, 12);
        c->GetPen()->SetWidth(1);
        break;
    case G::SelectAll:
        Page(c, 2, 1, 13, 15);
        c->GetBrush()->SetColor(clNavy);
        c->FillRect(TRect{4, 3, 11, 13});
        break;
    case G::Undo:
        c->GetPen()->SetColor(clNavy);
        c->GetPen()->SetWidth(2);
        c->MoveTo(4, 6);
        c->LineTo(10, 6);
        c->LineTo(12, 9);
        c->LineTo(10, 12);
        c->LineTo(6, 12);
        c->GetPen()->SetWidth(1);
        Triangle(c, {{1, 6}, {5, 2}, {5, 10}}, clNavy);
        break;
    case G::Delete:
        Page(c, 2, 1, 11, 13);
        c->GetPen()->SetColor(clRed);
        c->GetPen()->SetWidth(2);
        c->MoveTo(8, 8);
        c->LineTo(14, 14);
        c->MoveTo(14, 8);
        c->LineTo(8, 14);
        c->GetPen()->SetWidth(1);
        break;
    case G::Paste:
        c->GetPen()->SetColor(clBlack);
        c->GetBrush()->SetColor(clOlive);
        c->Rectangle(1, 2, 11, 15);
        Page(c, 6, 6, 15, 15);
        c->GetBrush()->SetColor(clSilver);
        c->Rectangle(4, 1, 8, 4);
        break;
    case G::Copy:
        Page(c, 1, 1, 9, 11);
        Page(c, 6, 5, 14, 15);
        break;
    case G::Cut:
        c->GetPen()->SetColor(clBlack);
        c->MoveTo(4, 1);
        c->LineTo(10, 10);
        c->MoveTo(11, 1);
        c->LineTo(5, 10);
        c->GetBrush()->SetStyle(bsClear);
        c->Ellipse(1, 9, 7, 15);
        c->Ellipse(8, 9, 14, 15);
        c->GetBrush()->SetStyle(bsSolid);
        break;
    case G::DateTime:
        c->GetPen()->SetColor(clBlack);
        c->GetBrush()->SetColor(clWhite);
        c->Ellipse(1, 1, 15, 15);
        c->MoveTo(8, 3);
        c->LineTo(8, 8);
        c->LineTo(12, 8);
        break;
    // The three style glyphs are a single Arial letter drawn in the style the button toggles,
    // nudged sideways so it sits near the centre.
    case G::Underline: Letter(c, "U", {fsUnderline}, 4, 0); break;
    case G::Italic: Letter(c, "I", {fsItalic}, 6, 0); break;
    case G::Bold: Letter(c, "B", {fsBold}, 4, 0); break;
    case G::Bullet:
        // Each bullet is a 2×2 black square placed to the left of one of the three text lines
        // drawn below.
        for (int y : {3, 8, 13}) {
            c->GetBrush()->SetColor(clBlack);
            c->FillRect(TRect{2, y - 1, 4, y + 1});
        }
        Lines(c, 6, 14, {3, 8, 13}, clBlack);
        break;
    case G::AlignLeft:
        Lines(c, 1, 14, {2, 6, 10, 14}, clBlack);
        Lines(c, 1, 10, {4, 8, 12}, clBlack);
        break;
    case G::AlignCenter:
        Lines(c, 1, 14, {2, 6, 10, 14}, clBlack);
        Lines(c, 4, 11, {4, 8, 12}, clBlack);
        break;
    case G::AlignRight:
        Lines(c, 1, 14, {2, 6, 10, 14}, clBlack);
        Lines(c, 5, 14, {4, 8, 12}, clBlack);
        break;
    case G::AlignJustify:
        // Every line spans the whole width but the paragraph's last, which starts at the left.
        Lines(c, 1, 14, {2, 4, 6, 8, 10}, clBlack);
        Lines(c, 1, 8, {12}, clBlack);
        break;
    case G::Outdent:
        Lines(c, 1, 14, {2, 14}, clBlack);
        Lines(c, 7, 14, {6, 8, 10}, clBlack);
        Triangle(c, {{1, 8}, {5, 5}, {5, 11}}, clNavy);
        break;
    case G::Indent:
        Lines(c, 1, 14, {2, 14}, clBlack);
        Lines(c, 7, 14, {6, 8, 10}, clBlack);
        Triangle(c, {{5, 8}, {1, 5}, {1, 11}}, clNavy);
        break;
    case G::Find: Magnifier(c, 2, 2); break;
    case G::Replace:
        Magnifier(c, 1, 1);
        Page(c, 9, 6, 15, 14);
        break;
    case G::FindNext:
        Magnifier(c, 1, 1);
        Triangle(c, {{10, 9}, {15, 12}, {10, 15}}, clNavy);
        break;
    }
}

// Builds a 16×16 bitmap for the button: a fuchsia ground, then the glyph, then the bottom-left
// pixel reset to fuchsia. The reset keeps that pixel fuchsia whatever the glyph drew there.
void SetGlyph(TqelPicSpeedBtn* button, G g) {
    TPicture picture;
    TBitmap* bmp = picture.GetBitmap();
    bmp->SetSize(16, 16);
    TCanvas* c = bmp->GetCanvas();
    c->GetBrush()->SetColor(clFuchsia);
    c->FillRect(TRect{0, 0, 16, 16});
    DrawGlyph(c, g);
    // The bottom-left pixel names the transparent colour.
    c->SetPixel(0, 15, clFuchsia);
    button->SetPicture(&picture);
}

// The standard colours in the platform's order, then the window text colour.
const char* const kColorItems[] = {"clBlack", "clMaroon",  "clGreen",  "clOlive", "clNavy",      "clPurple",
                                   "clTeal",  "clGray",    "clSilver", "clRed",   "clLime",      "clYellow",
                                   "clBlue",  "clFuchsia", "clAqua",   "clWhite", "clWindowText"};
// The sizes offered in the size box. A size typed by hand does not have to be in this list;
// ParseFontSize decides whether it is accepted.
const char* const kSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                              "20", "22", "24", "26", "28", "36", "48", "72"};

} // namespace

// ---- TqelRulerMarker ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelRulerMarker)

TqelRulerMarker::TqelRulerMarker(TComponent* owner) : TLabel(owner) {
    // With AutoSize off, the fixed 10×9 bounds set below stay as they are. Transparency lets the
    // ruler show around the triangle.
    SetAutoSize(false);
    SetTransparent(true);
    DoSetBounds(0, 0, 10, 9);
}

// Repaints only when the direction actually changes.
void TqelRulerMarker::SetPointsDown(bool v) {
    if (v == FPointsDown) return;
    FPointsDown = v;
    Invalidate();
}

// Draws a triangle that fills the marker's bounds. It is shaded when the marker is enabled and
// face-coloured when it is disabled.
void TqelRulerMarker::Paint() {
    TCanvas* c = Canvas();
    const int w = GetWidth(), h = GetHeight();
    c->GetPen()->SetColor(clBlack);
    c->GetBrush()->SetColor(GetEnabled() ? clBtnShadow : clBtnFace);
    // Gives the x of the apex. For the default width of 10 it is (10−1)/2 = 4.
    const int half = (w - 1) / 2;
    if (FPointsDown)
        c->Polygon({{0, 0}, {w - 1, 0}, {half, h - 1}});
    else
        c->Polygon({{half, 0}, {w - 1, h - 1}, {0, h - 1}});
}

// ---- TqelsfRichEditDialog: building the window ----------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelsfRichEditDialog)

TqelsfRichEditDialog::TqelsfRichEditDialog(TComponent* owner) : TqelForm(owner) {
    (void)GRegistered;
    SetName("qelsfRichEditDialog");
    SetCaption("Edit Rich Text");
    // With KeyPreview on, FormKeyDown sees Esc before the rich edit does, which is what lets
    // qreCancelOnEsc work while the editor has focus.
    SetKeyPreview(true);
    SetPosition(poDefault);
    SetClientWidth(620);
    SetClientHeight(420);
    SetShowHint(true);

    // ---- the main menu
    MainMenu = new TMainMenu(this);
    MainMenu->SetName("MainMenu");
    // Creates a menu item owned by the form. A shortcut is attached only when it is non-zero and a
    // click handler only when one is given. A null parent puts the item on the main menu bar
    // itself.
    auto item = [&](TMenuItem* parent, const char* name, const std::string& caption, TShortCut shortCut,
                    void (TqelsfRichEditDialog::*handler)(TObject*)) {
        auto* i = new TMenuItem(this);
        i->SetName(name);
        i->SetCaption(caption);
        if (shortCut) i->SetShortCut(shortCut);
        if (handler) i->SetOnClick(TNotifyEvent(this, handler));
        (parent ? parent : MainMenu->GetItems())->Add(i);
        return i;
    };
    // An item whose caption is "-" is a separator. It has no shortcut and no handler.
    auto sep = [&](TMenuItem* parent, const char* name) { return item(parent, name, "-", 0, nullptr); };
    using D = TqelsfRichEditDialog;
    mnuFile = item(nullptr, "mnuFile", "&File", 0, nullptr);
    miFileNew = item(mnuFile, "miFileNew", "&New", ShortCut('N', {ssCtrl}), &D::FileNewClick);
    miFileLoadTemplate = item(mnuFile, "miFileLoadTemplate", "Load &Template", 0, &D::FileLoadTemplateClick);
    miFileOpen = item(mnuFile, "miFileOpen", "&Open...", ShortCut('O', {ssCtrl}), &D::FileOpenClick);
    miFileSave = item(mnuFile, "miFileSave", "&Save", ShortCut('S', {ssCtrl}), &D::FileSaveClick);
    miFileSaveAs = item(mnuFile, "miFileSaveAs", "Save &As...", 0, &D::FileSaveAsClick);
    miSep1 = sep(mnuFile, "miSep1");
    miFilePrint = item(mnuFile, "miFilePrint", "&Print", ShortCut('P', {ssCtrl}), &D::FilePrintClick);
    miFilePageSetup = item(mnuFile, "miFilePageSetup", "Page Set&up", 0, &D::FilePageSetupClick);
    miSep2 = sep(mnuFile, "miSep2");
    miFileClose = item(mnuFile, "miFileClose", "&Close", ShortCut(VK_F4, {ssCtrl}), &D::FileCloseClick);
    mnuEdit = item(nullptr, "mnuEdit", "&Edit", 0, nullptr);
    miEditUndo = item(mnuEdit, "miEditUndo", "&Undo", ShortCut('Z', {ssCtrl}), &D::EditUndoClick);
    sep(mnuEdit, "miEditSep1");
    miEditCut = item(mnuEdit, "miEditCut", "Cu&t", ShortCut('X', {ssCtrl}), &D::EditCutClick);
    miEditCopy = item(mnuEdit, "miEditCopy", "&Copy", ShortCut('C', {ssCtrl}), &D::EditCopyClick);
    miEditPaste = item(mnuEdit, "miEditPaste", "&Paste", ShortCut('V', {ssCtrl}), &D::EditPasteClick);
    miEditDelete =
        item(mnuEdit, "miEditDelete", "&Delete", ShortCut(VK_DELETE, {ssCtrl}), &D::EditDeleteClick);
    miEditSelectAll = item(mnuEdit, "miEditSelectAll", "&Select All", 0, &D::EditSelectAllClick);
    mnuSearch = item(nullptr, "mnuSearch", "&Search", 0, nullptr);
    miSearchFind = item(mnuSearch, "miSearchFind", "&Find...", ShortCut('F', {ssCtrl}), &D::SearchFindClick);
    miSearchReplace =
        item(mnuSearch, "miSearchReplace", "&Replace...", ShortCut('R', {ssCtrl}), &D::SearchReplaceClick);
    miSearchAgain =
        item(mnuSearch, "miSearchAgain", "&Search Again", ShortCut(VK_F3, {}), &D::SearchAgainClick);
    mnuFormat = item(nullptr, "mnuFormat", "F&ormat", 0, nullptr);
    // Align has no handler of its own; it only holds the four radio items below.
    miFormatAlign = item(mnuFormat, "miFormatAlign", "&Align", 0, nullptr);
    // Radio items in group 1 uncheck one another. Each tag goes to FormatAlignClick, which casts
    // tags 0–2 straight to TAlignment and turns 3 into taJustify, so the tags must follow
    // TAlignment's order.
    auto radio = [&](const char* name, const std::string& caption, int tag) {
        TMenuItem* i = item(miFormatAlign, name, caption, 0, &D::FormatAlignClick);
        i->SetRadioItem(true);
        i->SetGroupIndex(1);
        i->SetTag(tag);
        return i;
    };
    miFormatAlignLeft = radio("miFormatAlignLeft", "&Left", 0);
    miFormatAlignCenter = radio("miFormatAlignCenter", "&Center", 2);
    miFormatAlignRight = radio("miFormatAlignRight", "&Right", 1);
    miFormatAlignJustify = radio("miFormatAlignJustify", "&Justify", 3);
    // Left is checked until the first UpdateControls shows the real alignment of the paragraph.
    miFormatAlignLeft->SetChecked(true);
    miFormatFont = item(mnuFormat, "miFormatFont", "&Font...", 0, &D::FormatFontClick);
    sep(mnuFormat, "miFormatSep1");
    miFormatBullet = item(mnuFormat, "miFormatBullet", "&Bullet", 0, &D::FormatBulletClick);
    miFormatIndent = item(mnuFormat, "miFormatIndent", "&Indent", 0, &D::FormatIndentClick);
    miFormatUnindent = item(mnuFormat, "miFormatUnindent", "&Unindent", 0, &D::FormatUnindentClick);
    SetMenu(MainMenu);

    // ---- the dock and its toolbars
    qelDock1 = new TqelDock(this);
    qelDock1->SetName("qelDock1");
    qelDock1->SetParent(this);
    // Creates a toolbar in the dock at a given row and position. These starting places are
    // replaced by ArrangeToolbars once the form is shown.
    auto toolbar = [&](const char* name, const std::string& caption, int row, int pos) {
        auto* t = new TqelToolbar(this);
        t->SetName(name);
        t->SetCaption(caption);
        t->SetDockRow(row);
        t->SetDockPos(pos);
        t->SetParent(qelDock1);
        return t;
    };
    tbrFile = toolbar("tbrFile", "File", 0, 0);
    tbrEdit = toolbar("tbrEdit", "Edit", 0, 200);
    tbrFind = toolbar("tbrFind", "Find", 0, 400);
    tbrFont = toolbar("tbrFont", "Font", 1, 0);
    tbrFormat = toolbar("tbrFormat", "Format", 1, 400);
    // A running left edge shared by the button helper. It is set back to 0 before each toolbar is
    // filled.
    int x = 0;
    // Creates a speed button at x, moves x along by one button width, draws its glyph and wires
    // its click handler. A hint such as "Print|Print the current document" holds a short part and
    // a long part.
    auto button = [&](TqelToolbar* bar, const char* name, const std::string& hint, G glyph,
                      void (TqelsfRichEditDialog::*handler)(TObject*)) {
        auto* b = new TqelPicSpeedBtn(this);
        b->SetName(name);
        b->SetBounds(x, 0, kButtonW, kButtonH);
        x += kButtonW;
        b->SetHint(hint);
        SetGlyph(b, glyph);
        if (handler) b->SetOnClick(TNotifyEvent(this, handler));
        b->SetParent(bar);
        return b;
    };
    x = 0;
    btnFilePrint =
        button(tbrFile, "btnFilePrint", "Print|Print the current document", G::Print, &D::FilePrintClick);
    btnFileOpen =
        button(tbrFile, "btnFileOpen", "Open|Open an existing document", G::Open, &D::FileOpenClick);
    btnFileSave =
        button(tbrFile, "btnFileSave", "Save|Save the current document", G::Save, &D::FileSaveClick);
    btnFilePageSetup = button(tbrFile, "btnFilePageSetup", "Page Setup|Change the printer page layout",
                              G::PageSetup, &D::FilePageSetupClick);
    btnFileLoadTemplate = button(tbrFile, "btnFileLoadTemplate",
                                 "New Template|Create a new document from the standard template", G::Template,
                                 &D::FileLoadTemplateClick);
    btnFileNew = button(tbrFile, "btnFileNew", "New|Create a new document", G::New, &D::FileNewClick);
    // A blank 10-pixel gap before Close. It is not made by the button helper, so x is moved along
    // by hand on the next lines.
    sepFileClose = new TqelToolbarSep(this);
    sepFileClose->SetName("sepFileClose");
    sepFileClose->SetBlank(true);
    sepFileClose->SetSizeHorz(10);
    sepFileClose->SetBounds(x, 0, 10, kButtonH);
    sepFileClose->SetParent(tbrFile);
    x += 10;
    btnFileClose = button(tbrFile, "btnFileClose", "Exit", G::Close, &D::FileCloseClick);
    x = 0;
    btnEditSelectAll = button(tbrEdit, "btnEditSelectAll", "Select All|Select the whole document",
                              G::SelectAll, &D::EditSelectAllClick);
    btnEditUndo = button(tbrEdit, "btnEditUndo", "Undo|Undo the last change", G::Undo, &D::EditUndoClick);
    btnEditDelete =
        button(tbrEdit, "btnEditDelete", "Delete|Delete the selection", G::Delete, &D::EditDeleteClick);
    btnEditPaste = button(tbrEdit, "btnEditPaste", "Paste|Insert the clipboard's contents", G::Paste,
                          &D::EditPasteClick);
    btnEditCopy = button(tbrEdit, "btnEditCopy", "Copy|Copy the selection to the clipboard", G::Copy,
                         &D::EditCopyClick);
    btnEditCut =
        button(tbrEdit, "btnEditCut", "Cut|Move the selection to the clipboard", G::Cut, &D::EditCutClick);
    btnEditDateTime = button(tbrEdit, "btnEditDateTime", "Date/Time|Insert current date and time",
                             G::DateTime, &D::EditDateTimeClick);
    x = 0;
    btnFontUnderline = button(tbrFont, "btnFontUnderline", "Underline|Underline the selection", G::Underline,
                              &D::FontUnderlineClick);
    btnFontItalic =
        button(tbrFont, "btnFontItalic", "Italic|Make the selection italic", G::Italic, &D::FontItalicClick);
    btnFontBold = button(tbrFont, "btnFontBold", "Bold|Make the selection bold", G::Bold, &D::FontBoldClick);
    // Underline, italic and bold get groups 3, 2 and 1. Each is alone in its group and AllowAllUp
    // is set, so each one toggles on its own instead of pressing the others up.
    int group = 3;
    for (TqelPicSpeedBtn* b : {btnFontUnderline, btnFontItalic, btnFontBold}) {
        b->SetGroupIndex(group--);
        b->SetAllowAllUp(true);
    }
    // The combos come after the three style buttons, where x = 69. The font box therefore starts
    // at 71, the colour box at 69+144 = 213 and the size box at 213+46 = 259.
    cboFontName = new TqelFontComboBox(this);
    cboFontName->SetName("cboFontName");
    cboFontName->SetBounds(x + 2, 0, 140, 22);
    cboFontName->SetHint("Font|Select the font of the selection");
    cboFontName->SetOnChange(TNotifyEvent(this, &D::FontNameChange));
    cboFontName->SetParent(tbrFont);
    x += 144;
    cboColor = new TqelColorComboBox(this);
    cboColor->SetName("cboColor");
    cboColor->SetBounds(x, 0, 44, 22);
    cboColor->SetHint("Color|Select the colour of the selection");
    // The colour box's own items are replaced by kColorItems. RebuildColors then builds the
    // colours from the new list.
    cboColor->GetItems()->Clear();
    for (const char* c : kColorItems) cboColor->GetItems()->Add(c);
    cboColor->RebuildColors();
    cboColor->SetOnChange(TNotifyEvent(this, &D::FontColorChange));
    cboColor->SetParent(tbrFont);
    x += 46;
    cboFontSize = new TComboBox(this);
    cboFontSize->SetName("cboFontSize");
    cboFontSize->SetBounds(x, 0, 44, 22);
    cboFontSize->SetHint("Size|Select the size of the selection");
    for (const char* s : kSizes) cboFontSize->GetItems()->Add(s);
    // "8" is shown only until UpdateControls writes the size of the selection.
    cboFontSize->SetText("8");
    // Typed text is filtered per key. The size is applied on Enter, when the box loses focus, or
    // when an entry is picked from the list, all through FontSizeCommit.
    cboFontSize->SetOnKeyPress(TKeyPressEvent(this, &D::FontSizeKeyPress));
    cboFontSize->SetOnExit(TNotifyEvent(this, &D::FontSizeCommit));
    cboFontSize->SetOnSelect(TNotifyEvent(this, &D::FontSizeCommit));
    cboFontSize->SetParent(tbrFont);
    x = 0;
    btnParaBullet =
        button(tbrFormat, "btnParaBullet", "Bullets|Bullets on or off", G::Bullet, &D::FormatBulletClick);
    // Group 5 with AllowAllUp makes the bullet button toggle, and its Down state decides the
    // numbering in FormatBulletClick.
    btnParaBullet->SetGroupIndex(5);
    btnParaBullet->SetAllowAllUp(true);
    btnParaAlignRight = button(tbrFormat, "btnParaAlignRight", "Align Right|Align to the right",
                               G::AlignRight, &D::FormatAlignClick);
    // The tags mean the same as those of the Align menu items, so FormatAlignClick serves both
    // buttons and menu items.
    btnParaAlignRight->SetTag(1);
    btnParaAlignCenter = button(tbrFormat, "btnParaAlignCenter", "Center|Centre the paragraph",
                                G::AlignCenter, &D::FormatAlignClick);
    btnParaAlignCenter->SetTag(2);
    btnParaAlignLeft = button(tbrFormat, "btnParaAlignLeft", "Align Left|Align to the left", G::AlignLeft,
                              &D::FormatAlignClick);
    btnParaAlignLeft->SetTag(0);
    btnParaAlignJustify = button(tbrFormat, "btnParaAlignJustify", "Justify|Spread the lines to both margins",
                                 G::AlignJustify, &D::FormatAlignClick);
    btnParaAlignJustify->SetTag(3);
    // Sharing group 4 means pressing one alignment button raises the others. Unlike the style
    // buttons, they do not have AllowAllUp set.
    for (TqelPicSpeedBtn* b : {btnParaAlignRight, btnParaAlignCenter, btnParaAlignLeft, btnParaAlignJustify})
        b->SetGroupIndex(4);
    btnParaAlignLeft->SetDown(true);
    btnParaOutdent = button(tbrFormat, "btnParaOutdent", "Decrease Indent|Move the paragraph left",
                            G::Outdent, &D::FormatUnindentClick);
    btnParaIndent = button(tbrFormat, "btnParaIndent", "Increase Indent|Move the paragraph right", G::Indent,
                           &D::FormatIndentClick);
    x = 0;
    btnEditFind = button(tbrFind, "btnEditFind", "Find|Show the find dialog", G::Find, &D::SearchFindClick);
    btnEditReplace = button(tbrFind, "btnEditReplace", "Replace|Show the replace dialog", G::Replace,
                            &D::SearchReplaceClick);
    btnEditFindNext =
        button(tbrFind, "btnEditFindNext", "Find Next|Find the next occurence of the search text",
               G::FindNext, &D::SearchAgainClick);

    // ---- the ruler
    Ruler = new TPanel(this);
    Ruler->SetName("Ruler");
    Ruler->SetAlign(alTop);
    Ruler->SetHeight(26);
    Ruler->SetBevelInner(bvLowered);
    Ruler->SetBorderWidth(1);
    Ruler->SetCaption("");
    Ruler->SetTop(100);
    Ruler->SetParent(this);
    // When the ruler resizes, RulerResize keeps the line's width and the markers' right limit in
    // step with it.
    Ruler->SetOnResize(TNotifyEvent(this, &D::RulerResize));
    RulerLine = new TBevel(this);
    RulerLine->SetName("RulerLine");
    RulerLine->SetShape(bsTopLine);
    // The line starts 4 pixels in and is 8 pixels narrower than the ruler, which leaves 4 pixels
    // free at each end.
    RulerLine->SetBounds(4, 12, RulerClientWidth() - 8, 2);
    RulerLine->SetParent(Ruler);
    // All three markers share the same mouse handlers. The handlers tell the markers apart by
    // Sender, compared with FirstInd, LeftInd and RightInd.
    auto marker = [&](const char* name, bool down, int top) {
        auto* m = new TqelRulerMarker(this);
        m->SetName(name);
        m->SetPointsDown(down);
        m->SetTop(top);
        m->SetOnMouseDown(TMouseEvent(this, &D::MarkerMouseDown));
        m->SetOnMouseMove(TMouseMoveEvent(this, &D::MarkerMouseMove));
        m->SetOnMouseUp(TMouseEvent(this, &D::MarkerMouseUp));
        m->SetParent(Ruler);
        return m;
    };
    // The first-indent marker points down from above the line at y 12. The left and right markers
    // point up from below it.
    FirstInd = marker("FirstInd", true, 3);
    FirstInd->SetHint("First Indent|Drag to set the first line's indent");
    LeftInd = marker("LeftInd", false, 14);
    LeftInd->SetHint("Left Indent|Drag to set the left indent");
    RightInd = marker("RightInd", false, 14);
    RightInd->SetHint("Right Indent|Drag to set the right indent");
    lblTab = new TLabel(this);
    lblTab->SetName("lblTab");
    lblTab->SetCaption("T");
    lblTab->SetVisible(false);
    lblTab->SetBounds(100, 3, 6, 13);
    lblTab->SetParent(Ruler);

    // ---- the status bar and the editor
    StatusBar = new TStatusBar(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetParent(this);
    // Panel 0 shows the line and column and panel 1 shows "Modified". Panel 2 gets no text in this
    // file.
    const int widths[] = {120, 60, 50};
    for (int w : widths) StatusBar->GetPanels()->Add()->SetWidth(w);
    StatusBar->GetPanels()->Items(1)->SetAlignment(taCenter);

    Editor = new TqelRichEdit(this);
    Editor->SetName("Editor");
    Editor->SetAlign(alClient);
    Editor->SetScrollBars(ssBoth);
    // With WantTabs on, Tab inserts a tab into the text instead of moving focus out of the editor.
    Editor->SetWantTabs(true);
    Editor->SetParent(this);
    Editor->SetOnChange(TNotifyEvent(this, &D::EditorChange));
    Editor->SetOnSelectionChange(TNotifyEvent(this, &D::EditorSelectionChange));
    Editor->SetOnCancel(TNotifyEvent(this, &D::EditorCancel));
    SetActiveControl(Editor);

    SetOnShow(TNotifyEvent(this, &D::FormShow));
    SetOnActivate(TNotifyEvent(this, &D::FormActivate));
    SetOnResize(TNotifyEvent(this, &D::FormResize));
    SetOnCloseQuery(TCloseQueryEvent(this, &D::FormCloseQuery));
    SetOnKeyDown(TKeyEvent(this, &D::FormKeyDown));

    // Hints go to the status bar through ApplicationHint. The destructor removes exactly this
    // handler, so both places must name the same method.
    ApplicationEvents()->AddOnHint(TNotifyEvent(this, &D::ApplicationHint));
    // The furthest right a marker may be dragged. For a ruler 620 pixels wide that is 606.
    FRightLimit = RulerClientWidth() - 14;
}

// Unhooks the hint handler before the form is gone, so the application does not call into a
// destroyed dialog.
TqelsfRichEditDialog::~TqelsfRichEditDialog() {
    ApplicationEvents()->RemoveOnHint(TNotifyEvent(this, &TqelsfRichEditDialog::ApplicationHint));
    // The chain must not keep a window that is going away.
    if (FViewerJoined && HandleAllocated()) {
        // Takes this window out of the clipboard chain and hands its place to FNextViewer.
        ChangeClipboardChain(Handle(), FNextViewer);
        FViewerJoined = false;
    }
}

// Joins the clipboard viewer chain each time the window is created. FNextViewer is cleared before
// the call because SetClipboardViewer sends WM_DRAWCLIPBOARD straight away, and Dispatch must not
// pass that message on to a stale window.
void TqelsfRichEditDialog::CreateWnd() {
    TqelForm::CreateWnd();
    FViewerJoined = true;
    FNextViewer = nullptr;
    FNextViewer = SetClipboardViewer(Handle());
}

// Leaves the chain while the handle is still valid, before the base class destroys it. CreateWnd
// joins again if the window is re-created.
void TqelsfRichEditDialog::DestroyWnd() {
    if (FViewerJoined) {
        ChangeClipboardChain(Handle(), FNextViewer);
        FViewerJoined = false;
        FNextViewer = nullptr;
    }
    TqelForm::DestroyWnd();
}

void TqelsfRichEditDialog::Dispatch(TMessage& message) {
    switch (message.Msg) {
    // Passes the notice on to the next viewer so the chain keeps working, then enables or disables
    // Paste to match the new clipboard contents.
    case WM_DRAWCLIPBOARD:
        if (FNextViewer) SendMessage(FNextViewer, message.Msg, message.WParam, message.LParam);
        UpdatePaste();
        message.Result = 0;
        return;
    // WParam names the window leaving the chain and LParam the one after it. If the leaving window
    // is the next viewer, this window links past it; otherwise the notice goes on down the chain.
    case WM_CHANGECBCHAIN:
        if (reinterpret_cast<HWND>(message.WParam) == FNextViewer)
            FNextViewer = reinterpret_cast<HWND>(message.LParam);
        else if (FNextViewer)
            SendMessage(FNextViewer, message.Msg, message.WParam, message.LParam);
        message.Result = 0;
        return;
    default: break;
    }
    TqelForm::Dispatch(message);
}

// ---- configuration ---------------------------------------------------------------------------------------

void TqelsfRichEditDialog::ConfigureFromOptions(TqelREEditorOptions options) {
    // Each option shows or hides a menu item and its toolbar button together, and qreFileSave
    // covers both Save and Save As. qreConfirmSaveOnClose and qreCancelOnEsc are not read here;
    // FormCloseQuery and FormKeyDown read them from Editor's own options.
    FOptions = options;
    auto has = [&](TqelREEditorOption o) { return options.Contains(o); };
    miFileNew->SetVisible(has(qreFileNew));
    btnFileNew->SetVisible(has(qreFileNew));
    miFileOpen->SetVisible(has(qreFileOpen));
    btnFileOpen->SetVisible(has(qreFileOpen));
    miFileLoadTemplate->SetVisible(has(qreFileLoadTemplate));
    btnFileLoadTemplate->SetVisible(has(qreFileLoadTemplate));
    miFileSave->SetVisible(has(qreFileSave));
    miFileSaveAs->SetVisible(has(qreFileSave));
    btnFileSave->SetVisible(has(qreFileSave));
    miFilePrint->SetVisible(has(qreFilePrint));
    btnFilePrint->SetVisible(has(qreFilePrint));
    miFilePageSetup->SetVisible(has(qreFilePageSetup));
    btnFilePageSetup->SetVisible(has(qreFilePageSetup));
    mnuEdit->SetVisible(has(qreEditMenu));
    mnuSearch->SetVisible(has(qreSearchMenu));
    mnuFormat->SetVisible(has(qreFormatMenu));
    tbrFile->SetVisible(has(qreFileToolbar));
    tbrEdit->SetVisible(has(qreEditToolbar));
    tbrFind->SetVisible(has(qreFindToolbar));
    tbrFont->SetVisible(has(qreFontToolbar));
    tbrFormat->SetVisible(has(qreFormatToolbar));
    StatusBar->SetVisible(has(qreStatusBar));
    // A File-menu separator is shown only when something on its side of the menu is visible. With
    // only Print and Page Setup enabled, miSep1 is hidden and miSep2 is shown.
    miSep1->SetVisible(has(qreFileNew) || has(qreFileOpen) || has(qreFileLoadTemplate) || has(qreFileSave));
    miSep2->SetVisible(has(qreFilePrint) || has(qreFilePageSetup));
}

// ---- commands --------------------------------------------------------------------------------------------

bool TqelsfRichEditDialog::CanFormat() const {
    // FUpdating is true while UpdateControls copies the selection into the controls. Handlers that
    // fire because of that copying then return instead of writing the same values back into the
    // text.
    return !FUpdating && !Editor->GetReadOnly();
}

// Clears the file name and the text, then clears Modified so that closing right afterwards closes
// without asking to save.
void TqelsfRichEditDialog::FileNewClick(TObject*) {
    if (FUpdating) return;
    Editor->SetFileName("");
    Editor->GetLines()->Clear();
    Editor->SetModified(false);
    ModifiedPanel();
}

void TqelsfRichEditDialog::FileOpenClick(TObject*) {
    if (FUpdating) return;
    Editor->ShowOpenDialog();
    // Focus goes back to the text after the open dialog, but only when the editor can take it.
    if (Editor->CanFocus()) Editor->SetFocus();
}

void TqelsfRichEditDialog::FileSaveClick(TObject*) {
    if (FUpdating) return;
    Editor->SaveFile();
}

void TqelsfRichEditDialog::FileSaveAsClick(TObject*) {
    if (FUpdating) return;
    Editor->ShowSaveAsDialog();
}

void TqelsfRichEditDialog::FilePrintClick(TObject*) {
    if (FUpdating) return;
    Editor->ShowPrintDialog();
}

void TqelsfRichEditDialog::FilePageSetupClick(TObject*) {
    if (FUpdating) return;
    Editor->ShowPageSetupDialog();
}

void TqelsfRichEditDialog::FileLoadTemplateClick(TObject*) {
    if (FUpdating) return;
    Editor->LoadTemplate();
}

void TqelsfRichEditDialog::FileCloseClick(TObject*) {
    if (FUpdating) return;
    Close();
}

void TqelsfRichEditDialog::EditUndoClick(TObject*) {
    if (FUpdating) return;
    // EM_UNDO needs a window, so the command does nothing before the editor has one.
    if (Editor->HandleAllocated()) Editor->Perform(EM_UNDO);
}

void TqelsfRichEditDialog::EditCutClick(TObject*) {
    if (FUpdating) return;
    Editor->CutToClipboard();
}

void TqelsfRichEditDialog::EditCopyClick(TObject*) {
    if (FUpdating) return;
    Editor->CopyToClipboard();
}

void TqelsfRichEditDialog::EditPasteClick(TObject*) {
    if (FUpdating) return;
    Editor->PasteFromClipboard();
}

void TqelsfRichEditDialog::EditDeleteClick(TObject*) {
    if (FUpdating) return;
    Editor->ClearSelection();
}

void TqelsfRichEditDialog::EditSelectAllClick(TObject*) {
    if (FUpdating) return;
    Editor->SelectAll();
}

// The chooser is created through the form factory with this form as owner. The unique_ptr frees it
// on every return path, including when the cast fails or the user cancels.
void TqelsfRichEditDialog::EditDateTimeClick(TObject*) {
    if (FUpdating) return;
    std::unique_ptr<TCustomForm> dlg(
        FormFactory()->CreateForm(TqelsfPasteDateTimeDialog::StaticClass(), this));
    auto* chooser = dynamic_cast<TqelsfPasteDateTimeDialog*>(dlg.get());
    if (!chooser) return;
    if (dlg->ShowModal() != mrOk) return;
    const std::string text = chooser->SelectedText();
    // The text goes in as the selection's text: the clipboard keeps what the user put there.
    if (!text.empty() && !Editor->GetReadOnly()) Editor->SetSelText(text);
}

void TqelsfRichEditDialog::SearchFindClick(TObject*) {
    if (FUpdating) return;
    Editor->ShowFindDialog();
}

void TqelsfRichEditDialog::SearchReplaceClick(TObject*) {
    if (FUpdating) return;
    Editor->ShowReplaceDialog();
}

void TqelsfRichEditDialog::SearchAgainClick(TObject*) {
    if (FUpdating) return;
    Editor->FindNext();
}

// When the click arrives the button's Down state has already toggled. That state is copied into
// the selection's style, and the other styles are left alone.
void TqelsfRichEditDialog::FontBoldClick(TObject*) {
    if (!CanFormat()) return;
    TFontStyles s = Editor->GetSelAttributes()->GetStyle();
    btnFontBold->GetDown() ? s.Include(fsBold) : s.Exclude(fsBold);
    Editor->GetSelAttributes()->SetStyle(s);
}

void TqelsfRichEditDialog::FontItalicClick(TObject*) {
    if (!CanFormat()) return;
    TFontStyles s = Editor->GetSelAttributes()->GetStyle();
    btnFontItalic->GetDown() ? s.Include(fsItalic) : s.Exclude(fsItalic);
    Editor->GetSelAttributes()->SetStyle(s);
}

void TqelsfRichEditDialog::FontUnderlineClick(TObject*) {
    if (!CanFormat()) return;
    TFontStyles s = Editor->GetSelAttributes()->GetStyle();
    btnFontUnderline->GetDown() ? s.Include(fsUnderline) : s.Exclude(fsUnderline);
    Editor->GetSelAttributes()->SetStyle(s);
}

void TqelsfRichEditDialog::FontNameChange(TObject*) {
    if (!CanFormat()) return;
    // A name typed without matching an entry leaves the index at −1, and then the selection keeps
    // its font.
    const int i = cboFontName->GetItemIndex();
    if (i < 0) return;
    Editor->GetSelAttributes()->SetName(cboFontName->GetItems()->Strings(i));
}

void TqelsfRichEditDialog::FontColorChange(TObject*) {
    if (!CanFormat()) return;
    if (cboColor->GetItemIndex() < 0) return;
    Editor->GetSelAttributes()->SetColor(cboColor->GetSelectedColor());
}

// Examples: "+12" gives 12. "12pt", "", "+", "-3", "0" and "-0" are refused. A very long string of
// digits gives MaxFontSize.
bool TqelsfRichEditDialog::ParseFontSize(const std::string& text, int& size) {
    // A whole number, optionally signed, with nothing else around it; more digits than an int holds
    // still name a size, the largest one.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch < '0' || ch > '9') return false;
        // Once value exceeds MaxFontSize it is held at MaxFontSize+1. value*10 therefore stays
        // small and can never overflow int64 however many digits follow.
        value = std::min<int64_t>(value * 10 + (ch - '0'), int64_t(MaxFontSize) + 1);
    }
    // A minus sign fails even for zero, and zero fails without one, so every accepted size is at
    // least 1.
    if (negative || value < 1) return false;
    size = static_cast<int>(std::min<int64_t>(value, MaxFontSize));
    return true;
}

void TqelsfRichEditDialog::FontSizeCommit(TObject*) {
    if (!CanFormat()) return;
    int size = 0;
    // The size is set only when it differs, so committing the unchanged text leaves the attributes
    // alone.
    if (ParseFontSize(cboFontSize->GetText(), size) && size != Editor->GetSelAttributes()->GetSize())
        Editor->GetSelAttributes()->SetSize(size);
    // The box shows the size the selection has now (a refused text goes back to it).
    UpdateControls();
}

// Enter is swallowed and commits the size. Apart from digits, only the few codes listed get
// through; every other key press is dropped. ParseFontSize still checks the whole text when it is
// committed.
void TqelsfRichEditDialog::FontSizeKeyPress(TObject* Sender, char& Key) {
    const unsigned char k = static_cast<unsigned char>(Key);
    if (k == '\r') {
        Key = 0;
        FontSizeCommit(Sender);
        return;
    }
    const bool accepted = k == 8 || (k >= '0' && k <= '9') || (k >= 33 && k <= 40) || k == 46;
    if (!accepted) Key = 0;
}

void TqelsfRichEditDialog::FormatAlignClick(TObject* Sender) {
    if (!CanFormat()) return;
    auto* c = dynamic_cast<TComponent*>(Sender);
    if (!c) return;
    // Tags outside 0–3 are ignored, so a control wired here by mistake with another tag changes
    // nothing.
    const int tag = static_cast<int>(c->GetTag());
    if (tag < 0 || tag > 3) return;
    const TAlignment align = tag == 3 ? taJustify : static_cast<TAlignment>(tag);
    Editor->GetParagraph()->SetAlignment(align);
    ShowAlignment(align);
}

// Any alignment other than right, centre or justify is shown as left. The radio group and button
// group then clear the other choices.
void TqelsfRichEditDialog::ShowAlignment(TAlignment Align) {
    TqelPicSpeedBtn* button = btnParaAlignLeft;
    TMenuItem* item = miFormatAlignLeft;
    if (Align == taRightJustify) {
        button = btnParaAlignRight;
        item = miFormatAlignRight;
    } else if (Align == taCenter) {
        button = btnParaAlignCenter;
        item = miFormatAlignCenter;
    } else if (Align == taJustify) {
        button = btnParaAlignJustify;
        item = miFormatAlignJustify;
    }
    button->SetDown(true);
    item->SetChecked(true);
}

void TqelsfRichEditDialog::FormatFontClick(TObject*) {
    if (FUpdating) return;
    Editor->ShowFontDialog();
    if (Editor->CanFocus()) Editor->SetFocus();
    // The font dialog can change every attribute, so all the controls are read back from the
    // selection.
    UpdateControls();
}

// A click on the button has already toggled its Down state, but the menu item toggles it by hand
// here. Either way the button's state then drives both the check mark and the numbering.
void TqelsfRichEditDialog::FormatBulletClick(TObject* Sender) {
    if (!CanFormat()) return;
    if (Sender == miFormatBullet) btnParaBullet->SetDown(!btnParaBullet->GetDown());
    miFormatBullet->SetChecked(btnParaBullet->GetDown());
    Editor->GetParagraph()->SetNumbering(btnParaBullet->GetDown() ? nsBullet : nsNone);
}

void TqelsfRichEditDialog::FormatIndentClick(TObject*) {
    if (!CanFormat()) return;
    TParaAttributes* p = Editor->GetParagraph();
    p->SetFirstIndent(p->GetFirstIndent() + 24);
    UpdateControls();
}

void TqelsfRichEditDialog::FormatUnindentClick(TObject*) {
    if (!CanFormat()) return;
    TParaAttributes* p = Editor->GetParagraph();
    // The first indent never goes left of the page's edge (the ruler stops there too).
    p->SetFirstIndent(std::max(p->GetFirstIndent() - 24, 0));
    UpdateControls();
}

// ---- updating from the selection
// ---------------------------------------------------------------------------

void TqelsfRichEditDialog::UpdateControls() {
    // FUpdating is raised for the whole copy so that the change and click handlers set off by
    // SetText, SetItemIndex and SetDown return at once. If anything throws, the flag is cleared
    // before the exception moves on, so the controls do not stay locked.
    FUpdating = true;
    try {
        TParaAttributes* para = Editor->GetParagraph();
        const int first = para->GetFirstIndent(), left = para->GetLeftIndent(),
                  right = para->GetRightIndent();
        const int rulerWidth = RulerClientWidth();
        // Indents turn into marker lefts by ×4/3 plus 2. With first 24 and left 12, FirstInd goes
        // to 34 and LeftInd to (12+24)*4/3+2 = 50.
        FirstInd->SetLeft(first * 4 / 3 + 2);
        LeftInd->SetLeft((left + first) * 4 / 3 + 2);
        FRightLimit = rulerWidth - 14;
        RulerLine->SetWidth(std::max(rulerWidth - 8, 0));
        // The right marker is placed from the ruler's right end. With width 600 and right indent 0
        // it goes to 600 − 8 − 6 = 586.
        RightInd->SetLeft(rulerWidth - (right + 6) * 4 / 3 - 6);
        TTextAttributes* attr = Editor->GetSelAttributes();
        const TFontStyles style = attr->GetStyle();
        btnFontBold->SetDown(style.Contains(fsBold));
        btnFontItalic->SetDown(style.Contains(fsItalic));
        btnFontUnderline->SetDown(style.Contains(fsUnderline));
        const bool bullet = para->GetNumbering() == nsBullet;
        btnParaBullet->SetDown(bullet);
        miFormatBullet->SetChecked(bullet);
        cboFontSize->SetText(IntToStr(attr->GetSize()));
        // A font name that is not in the list gives IndexOf −1, which leaves the font box with no
        // entry chosen.
        cboFontName->SetItemIndex(cboFontName->GetItems()->IndexOf(attr->GetName()));
        cboColor->SetSelectedColor(attr->GetColor());
        ShowAlignment(para->GetAlignment());
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
    // Runs after the flag is cleared; it only sets the status panel and enabled states.
    UpdateStatus();
}

void TqelsfRichEditDialog::UpdateStatus() {
    const int start = Editor->GetSelStart();
    // Line and column are both shown from 1. With SelStart 57 on line index 3, which starts at
    // character 50, the panel reads "Line: 4" and "Col: 8".
    const int line = Editor->LineFromChar(start);
    const int col = start - Editor->LineIndex(line) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "Line: %3d   Col: %3d", line + 1, col);
    StatusBar->GetPanels()->Items(0)->SetText(text);
    const bool selected = Editor->GetSelLength() > 0;
    // Cut, Copy and Delete are enabled only while something is selected.
    for (TMenuItem* i : {miEditCopy, miEditCut, miEditDelete}) i->SetEnabled(selected);
    for (TqelPicSpeedBtn* b : {btnEditCopy, btnEditCut, btnEditDelete}) b->SetEnabled(selected);
    const bool undo = Editor->CanUndo();
    miEditUndo->SetEnabled(undo);
    btnEditUndo->SetEnabled(undo);
}

void TqelsfRichEditDialog::UpdatePaste() {
    // Returns at once while Editor is still null, since a clipboard message can arrive on the
    // window before the editor exists.
    if (!Editor) return;
    const bool paste = Editor->CanPaste();
    miEditPaste->SetEnabled(paste);
    btnEditPaste->SetEnabled(paste);
}

void TqelsfRichEditDialog::ModifiedPanel() {
    StatusBar->GetPanels()->Items(1)->SetText(Editor->GetModified() ? "Modified" : "");
}

void TqelsfRichEditDialog::EditorChange(TObject*) {
    ModifiedPanel();
    const bool undo = Editor->CanUndo();
    miEditUndo->SetEnabled(undo);
    btnEditUndo->SetEnabled(undo);
}

void TqelsfRichEditDialog::EditorSelectionChange(TObject*) {
    UpdateControls();
}

// Clearing Modified first means the close query that follows sees no changes and sets mrCancel
// without asking to save.
void TqelsfRichEditDialog::EditorCancel(TObject*) {
    Editor->SetModified(false);
    SetModalResult(mrCancel);
}

void TqelsfRichEditDialog::ApplicationHint(TObject*) {
    const std::string hint = Application->GetHint();
    // A non-empty hint takes over the whole bar as simple text. An empty one brings the panels
    // back.
    if (!hint.empty()) {
        StatusBar->SetSimpleText(hint);
        StatusBar->SetSimplePanel(true);
    } else {
        StatusBar->SetSimplePanel(false);
    }
}

// ---- showing, resizing, closing
// ------------------------------------------------------------------------------

void TqelsfRichEditDialog::ArrangeToolbars() {
    auto shown = [](TqelToolbar* t) { return t->GetVisible(); };
    auto width = [&](TqelToolbar* t) { return shown(t) ? t->GetWidth() : 0; };
    // The total width of the visible toolbars decides the layout below. Hidden toolbars count as
    // 0.
    const int total = width(tbrFile) + width(tbrEdit) + width(tbrFind) + width(tbrFont) + width(tbrFormat);
    // Suspending arrangement keeps the dock from laying itself out again after each row or
    // position change. The single ArrangeRows at the end does that work instead.
    qelDock1->SuspendArrange();
    int pos = 0;
    auto place = [&](TqelToolbar* t, int row) {
        if (!shown(t)) return;
        t->SetDockRow(row);
        t->SetDockPos(pos);
        pos += t->GetWidth();
    };
    place(tbrFile, 0);
    place(tbrEdit, 0);
    place(tbrFind, 0);
    // If everything fits, say 500 pixels in a 620-pixel dock, Font and Format go on row 0 after
    // Find. Otherwise, say 700 pixels, they start a second row at position 0.
    if (total >= qelDock1->GetWidth()) pos = 0;
    const int second = total < qelDock1->GetWidth() ? 0 : 1;
    // Format moves to the start of its row when Font is hidden (pos restarts at 0 then).
    place(tbrFont, second);
    place(tbrFormat, second);
    qelDock1->ResumeArrange();
    qelDock1->ArrangeRows();
}

// FShowing holds back resizing until the form is activated. The editor's Modified flag is cleared
// after its text has been shown, so loading the text does not count as an edit.
void TqelsfRichEditDialog::FormShow(TObject*) {
    FShowing = true;
    UpdateControls();
    EditorChange(Editor);
    SetActiveControl(Editor);
    UpdatePaste();
    Editor->SetModified(false);
    ModifiedPanel();
    ArrangeToolbars();
}

void TqelsfRichEditDialog::FormActivate(TObject*) {
    // Only the first activation after showing does anything here; later activations return at
    // once.
    if (!FShowing) return;
    FShowing = false;
    // A size change while showing was put off until now.
    if (FResizePending) FormResize(this);
}

void TqelsfRichEditDialog::FormResize(TObject*) {
    if (!Editor) return;
    if (FShowing) {
        FResizePending = true;
        return;
    }
    FResizePending = false;
    // The children take their new places first, so the editor's own reaction to its new size (a
    // default rectangle) comes before the rectangle set here, and the ruler has its new width.
    Realign();
    // The formatting rectangle is inset 6 pixels at each side. For a client width of 600 the text
    // runs from 6 to 594.
    const TRect r{6, 0, Editor->GetClientWidth() - 6, Editor->GetClientHeight()};
    Editor->SetFormatRect(&r);
    UpdateControls();
}

void TqelsfRichEditDialog::RulerResize(TObject*) {
    if (RulerLine) RulerLine->SetWidth(std::max(RulerClientWidth() - 8, 0));
    FRightLimit = RulerClientWidth() - 14;
}

void TqelsfRichEditDialog::FormCloseQuery(TObject*, bool& CanClose) {
    // If the text is unchanged, the answer is No and the result is mrCancel. If it changed and no
    // confirmation is set, the answer is Yes and the result is mrOk, so the changes are kept.
    // Cancel in the message box keeps the form open.
    int answer = mrNo;
    if (Editor->GetModified()) {
        answer = mrYes;
        if (Editor->GetEditorOptions().Contains(qreConfirmSaveOnClose))
            answer = MessageDlg("Save changes?", mtConfirmation, mbYesNoCancel, 0);
    }
    if (answer == mrCancel) {
        CanClose = false;
        return;
    }
    CanClose = true;
    SetModalResult(answer == mrYes ? mrOk : mrCancel);
}

void TqelsfRichEditDialog::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
    // Key is set to 0 so the Esc press goes no further once CancelEdit has handled it.
    if (Key == VK_ESCAPE && Editor->GetEditorOptions().Contains(qreCancelOnEsc)) {
        Key = 0;
        Editor->CancelEdit();
    }
}

// ---- the ruler
// ----------------------------------------------------------------------------------------------

int TqelsfRichEditDialog::RulerClientWidth() const {
    // The ruler has no border outside its client area, so its client width is its width; the window's
    // own rectangle can lag behind while the form is being laid out.
    return Ruler->GetWidth();
}

// Inverts a one-pixel column on the screen over the editor's full height. Doing the same twice at
// the same x restores the screen, which is how the drag erases its guide line.
void TqelsfRichEditDialog::InvertLine(int screenX) {
    if (!Editor->HandleAllocated()) return;
    TRect r{};
    GetWindowRect(Editor->Handle(), &r);
    HDC dc = GetDC(nullptr);
    PatBlt(dc, screenX, r.Top, 1, r.Bottom - r.Top, DSTINVERT);
    ReleaseDC(nullptr, dc);
}

void TqelsfRichEditDialog::MarkerMouseDown(TObject* Sender, TMouseButton Button, TShiftState, int X, int) {
    auto* m = dynamic_cast<TqelRulerMarker*>(Sender);
    // Ignores buttons other than the left and any second press while a drag is running.
    if (!m || Button != mbLeft || FDragging) return;
    FDragMarker = m;
    FDragOfs = m->GetWidth() / 2;
    FRightLimit = RulerClientWidth() - 14;
    // The marker centres itself on the pointer.
    m->SetLeft(m->GetLeft() + X - FDragOfs);
    SetCaptureControl(m);
    FDragging = true;
    FFirstMove = true;
}

void TqelsfRichEditDialog::MarkerMouseMove(TObject* Sender, TShiftState, int X, int) {
    // FLineBusy stops a move that arrives while the last one is still being drawn from drawing
    // over it.
    if (!FDragging || Sender != FDragMarker || FLineBusy) return;
    FLineBusy = true;
    TqelRulerMarker* m = FDragMarker;
    const int wanted = m->GetLeft() + X - FDragOfs;
    // The marker snaps to the nearest multiple of RulerGrid and is then held between 0 and
    // FRightLimit.
    int left = static_cast<int>(std::nearbyint(double(wanted) / RulerGrid)) * RulerGrid;
    if (left < 0) left = 0;
    if (left > FRightLimit) left = FRightLimit;
    m->SetLeft(left);
    TPoint p{left + FDragOfs, 0};
    p = Ruler->ClientToScreen(p);
    // On the first move there is no line on screen yet, so only the new one is drawn. After that
    // the old line is inverted back before the new one appears.
    if (!FFirstMove && FLineShown) InvertLine(FLineX);
    FFirstMove = false;
    FLineX = p.X;
    InvertLine(FLineX);
    FLineShown = true;
    FLineBusy = false;
}

void TqelsfRichEditDialog::MarkerMouseUp(TObject* Sender, TMouseButton Button, TShiftState, int, int) {
    if (!FDragging || Sender != FDragMarker || Button != mbLeft) return;
    FDragging = false;
    SetCaptureControl(nullptr);
    // Removes the guide line before the indents change, so nothing stays inverted on the screen.
    if (FLineShown) InvertLine(FLineX);
    FLineShown = false;
    TqelRulerMarker* m = FDragMarker;
    FDragMarker = nullptr;
    TParaAttributes* para = Editor->GetParagraph();
    const int half = FDragOfs;
    if (CanFormat()) {
        // The left indent is stored relative to the first indent. Moving FirstInd therefore also
        // recomputes the left indent so that LeftInd keeps its place on the ruler.
        if (m == FirstInd || m == LeftInd) {
            // This is the reverse of UpdateControls. A marker left at 34 with half-width 5 gives
            // (34+5−6)*3/4 = 24, the same first indent that placed it there.
            if (m == FirstInd) para->SetFirstIndent(std::max((FirstInd->GetLeft() + half - 6) * 3 / 4, 0));
            const int leftHalf = LeftInd->GetWidth() / 2;
            // LeftInd at 50 gives (50+5−6)*3/4 = 36, and 36 − 24 = 12 is the left indent. Neither
            // value goes below 0.
            para->SetLeftIndent(
                std::max((LeftInd->GetLeft() + leftHalf - 6) * 3 / 4 - para->GetFirstIndent(), 0));
        } else if (m == RightInd) {
            // RightInd at 586 on a 600-pixel ruler gives (600+5−586−2)*3/4 − 12 = 0, undoing the
            // placement in UpdateControls.
            para->SetRightIndent(std::max((RulerClientWidth() + half - m->GetLeft() - 2) * 3 / 4 - 12, 0));
        }
    }
    // Read-only text or a running update skips the change above. The markers then snap back to the
    // paragraph's real indents.
    UpdateControls();
}

// ---- TqelsfPasteDateTimeDialog
// ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelsfPasteDateTimeDialog)

TqelsfPasteDateTimeDialog::TqelsfPasteDateTimeDialog(TComponent* owner) : TqelForm(owner) {
    (void)GRegistered;
    SetName("qelsfPasteDateTimeDialog");
    SetCaption("Date and Time");
    // A fixed dialog border; the list and buttons below are placed by absolute bounds.
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetClientWidth(260);
    SetClientHeight(206);
    lblFormats = new TLabel(this);
    lblFormats->SetName("lblFormats");
    lblFormats->SetCaption("&Available formats:");
    lblFormats->SetBounds(8, 8, 160, 13);
    lblFormats->SetParent(this);
    lstFormats = new TListBox(this);
    lstFormats->SetName("lstFormats");
    lstFormats->SetBounds(8, 26, 244, 136);
    lstFormats->SetParent(this);
    lstFormats->SetOnDblClick(TNotifyEvent(this, &TqelsfPasteDateTimeDialog::FormatsDblClick));
    // The label's accelerator moves focus to the list.
    lblFormats->SetFocusControl(lstFormats);
    btnOk = new TButton(this);
    btnOk->SetName("btnOk");
    btnOk->SetCaption("OK");
    btnOk->SetDefault(true);
    // OK and Cancel close the modal window through their modal results. Enter and Esc press them
    // because of Default and Cancel.
    btnOk->SetModalResult(mrOk);
    btnOk->SetBounds(96, 172, 75, 25);
    btnOk->SetParent(this);
    btnCancel = new TButton(this);
    btnCancel->SetName("btnCancel");
    btnCancel->SetCaption("Cancel");
    btnCancel->SetCancel(true);
    btnCancel->SetModalResult(mrCancel);
    btnCancel->SetBounds(177, 172, 75, 25);
    btnCancel->SetParent(this);
    SetActiveControl(lstFormats);
    // The list is filled once, with the moment the chooser was created.
    ListFormats(Now());
}

const std::vector<std::string>& TqelsfPasteDateTimeDialog::Patterns() {
    // One list entry for each pattern, in this order, so the list always holds seven formatted
    // strings.
    static const std::vector<std::string> p{"ddddd", "dddddd", "dd mmm yyyy", "yyyy-mm-dd", "c", "t", "tt"};
    return p;
}

void TqelsfPasteDateTimeDialog::ListFormats(TDateTime at) {
    TStrings* items = lstFormats->GetItems();
    items->Clear();
    for (const std::string& p : Patterns()) items->Add(FormatDateTime(p, at));
    // The first entry is selected at the start, so OK inserts something without the user choosing
    // first.
    lstFormats->SetItemIndex(0);
}

std::string TqelsfPasteDateTimeDialog::SelectedText() const {
    const int i = lstFormats->GetItemIndex();
    // An empty string when nothing valid is selected. EditDateTimeClick then inserts nothing.
    if (i < 0 || i >= lstFormats->GetItems()->Count()) return {};
    return lstFormats->GetItems()->Strings(i);
}

void TqelsfPasteDateTimeDialog::FormatsDblClick(TObject*) {
    // A double-click on an entry accepts it, just like OK.
    if (lstFormats->GetItemIndex() >= 0) SetModalResult(mrOk);
}

} // namespace qel
