/*
 * Builds a four-level data-bound tree of customers, orders, items and suppliers. After streaming,
 * the page paints the tree's twelve pictures into the image list and copies the three plain order
 * pictures into the legend images. It then opens the four queries in chain order, each with its
 * calculated fields added. Each showing of the page rebuilds the tree from the customer level. The
 * CalcFields handlers fill a display text per row and, for orders, a plain and a selected picture
 * index, while the tree handlers supply the item text and the pictures of the other levels.
 */
#include "shell/demo430.h"

#include "platform/core/format.h"
#include "platform/engine/session.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TfrmDemo430, [](auto& c) {
    c.Method("qryCustomerCalcFields", &TfrmDemo430::qryCustomerCalcFields);
    c.Method("qryOrdersCalcFields", &TfrmDemo430::qryOrdersCalcFields);
    c.Method("qryVendorCalcFields", &TfrmDemo430::qryVendorCalcFields);
    c.Method("qelDBTreeView1GetText", &TfrmDemo430::qelDBTreeView1GetText);
    c.Method("qelDBTreeView1GetImageIndex", &TfrmDemo430::qelDBTreeView1GetImageIndex);
    c.Method("qelDBTreeView1GetSelectedIndex", &TfrmDemo430::qelDBTreeView1GetSelectedIndex);
})

namespace {

// Every picture is blanked to this colour and added with it as the mask colour, so those pixels
// show as transparent in the list.
constexpr TColor kMask = clFuchsia;

// Fills the whole bitmap with the mask colour and leaves a black pen. Each Draw function starts
// from an empty frame even though DrawOrderTreeImages reuses one bitmap for every picture.
TCanvas* Blank(TBitmap& b) {
    TCanvas* c = b.GetCanvas();
    c->GetBrush()->SetColor(kMask);
    c->FillRect(TRect(0, 0, b.GetWidth(), b.GetHeight()));
    c->GetPen()->SetColor(clBlack);
    return c;
}

// A head and shoulders.
void DrawCustomer(TBitmap& b, TColor body) {
    TCanvas* c = Blank(b);
    c->GetBrush()->SetColor(body);
    c->Ellipse(2, 8, 14, 20);
    c->GetBrush()->SetColor(TColor(0x0080C0F0));
    c->Ellipse(4, 1, 12, 9);
}

// A sheet with a turned corner and a coin whose colour tells the size of the order.
void DrawOrder(TBitmap& b, TColor coin, bool selected) {
    TCanvas* c = Blank(b);
    c->GetBrush()->SetColor(selected ? TColor(0x00FFE8C8) : clWhite);
    c->Polygon({{2, 1}, {10, 1}, {13, 4}, {13, 15}, {2, 15}});
    c->MoveTo(10, 1);
    c->LineTo(10, 4);
    c->LineTo(13, 4);
    c->GetPen()->SetColor(clGray);
    for (int y = 6; y <= 8; y += 2) {
        c->MoveTo(4, y);
        c->LineTo(10, y);
    }
    c->GetPen()->SetColor(clBlack);
    c->GetBrush()->SetColor(coin);
    // The coin is drawn last, so it sits over the sheet's lower right corner and reaches past the
    // sheet's edge to x = 16.
    c->Ellipse(6, 8, 16, 16);
}

// A closed carton.
void DrawItem(TBitmap& b, TColor side) {
    TCanvas* c = Blank(b);
    c->GetBrush()->SetColor(side);
    c->Polygon({{1, 5}, {5, 1}, {15, 1}, {11, 5}});
    c->Rectangle(1, 5, 12, 16);
    c->GetBrush()->SetColor(TColor(0x00306090));
    c->Polygon({{11, 5}, {15, 1}, {15, 12}, {11, 15}});
}

// A factory with a chimney.
void DrawVendor(TBitmap& b, TColor wall) {
    TCanvas* c = Blank(b);
    c->GetBrush()->SetColor(clGray);
    c->Rectangle(11, 1, 14, 8);
    c->GetBrush()->SetColor(wall);
    c->Polygon({{1, 15}, {1, 6}, {5, 9}, {5, 6}, {9, 9}, {9, 6}, {15, 8}, {15, 15}});
    c->GetBrush()->SetColor(clYellow);
    c->Rectangle(3, 11, 6, 14);
    c->Rectangle(9, 11, 12, 14);
}

void Add(TCustomImageList* list, TBitmap& b) {
    list->AddMasked(&b, kMask);
}

} // namespace

// The order of the Add calls fixes the indices that OrderGlyph, LevelImage and the legend rely on:
// customer 0/1, orders 2 to 7 in plain/selected pairs, item 8/9 and supplier 10/11.
void DrawOrderTreeImages(TCustomImageList* list) {
    list->Clear();
    const int w = list->GetWidth(), h = list->GetHeight();
    TBitmap b(w, h);
    DrawCustomer(b, clTeal);
    Add(list, b); // 0
    DrawCustomer(b, clBlue);
    Add(list, b); // 1
    // These are the large, medium and small order in the order OrderGlyph counts them, giving
    // plain pictures 2, 4 and 6.
    const TColor coins[] = {clRed, TColor(0x0000A5FF), clLime};
    for (TColor coin : coins) {
        DrawOrder(b, coin, false);
        Add(list, b); // 2, 4, 6
        DrawOrder(b, coin, true);
        Add(list, b); // 3, 5, 7
    }
    DrawItem(b, TColor(0x0060A0D0));
    Add(list, b); // 8
    DrawItem(b, TColor(0x0080D0FF));
    Add(list, b); // 9
    DrawVendor(b, TColor(0x00405080));
    Add(list, b); // 10
    DrawVendor(b, TColor(0x006080C0));
    Add(list, b); // 11
}

void TfrmDemo430::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qryCustomer = dynamic_cast<TQuery*>(FindComponent("qryCustomer"));
    qryOrders = dynamic_cast<TQuery*>(FindComponent("qryOrders"));
    qryItems = dynamic_cast<TQuery*>(FindComponent("qryItems"));
    qryVendor = dynamic_cast<TQuery*>(FindComponent("qryVendor"));
    dsCustomer = dynamic_cast<TDataSource*>(FindComponent("dsCustomer"));
    dsOrders = dynamic_cast<TDataSource*>(FindComponent("dsOrders"));
    dsItems = dynamic_cast<TDataSource*>(FindComponent("dsItems"));
    dsVendor = dynamic_cast<TDataSource*>(FindComponent("dsVendor"));
    qelDBTreeView1 = dynamic_cast<TqelDBTreeView*>(FindComponent("qelDBTreeView1"));
    ilTree = dynamic_cast<TImageList*>(FindComponent("ilTree"));
    imgLarge = dynamic_cast<TImage*>(FindComponent("imgLarge"));
    imgMedium = dynamic_cast<TImage*>(FindComponent("imgMedium"));
    imgSmall = dynamic_cast<TImage*>(FindComponent("imgSmall"));
    lblStatus = dynamic_cast<TLabel*>(FindComponent("lblStatus"));

    // The pictures are drawn rather than stored; the legend shows the three order sizes.
    if (ilTree) {
        DrawOrderTreeImages(ilTree);
        // Indices 2, 4 and 6 are the plain large, medium and small order pictures, the same ones
        // OrderGlyph returns.
        const std::pair<TImage*, int> legend[] = {{imgLarge, 2}, {imgMedium, 4}, {imgSmall, 6}};
        for (auto [image, index] : legend) {
            if (!image) continue;
            TBitmap b;
            if (ilTree->GetBitmap(index, &b)) image->GetPicture()->SetBitmap(&b);
        }
    }

    // The queries open with the page when the main window's demonstration database exists; without
    // it (a page made on its own) the tree stays empty rather than making a database up.
    TQuery* chain[] = {qryCustomer, qryOrders, qryItems, qryVendor};
    // All four queries must exist, because the loop below opens each one and tells them apart by
    // identity. If one is missing, all four stay closed.
    for (TQuery* q : chain)
        if (!q) return;
    // Only the customer query's session and database are checked; the other three are opened
    // without a check of their own.
    TSession* session = Sessions().FindSession(qryCustomer->GetSessionName());
    if (!session || !session->FindDatabase(qryCustomer->GetDatabaseName())) return;
    try {
        for (TQuery* q : chain) {
            // The calculated fields stand beside the result's own columns: the columns become
            // fields of their own from a first opening, then the calculated ones are added.
            q->Open();
            // Fields are added only while the query is closed, which is why it is closed between
            // the two openings.
            q->Close();
            q->CreateDefaultFields();
            // Makes f a calculated field of q under the given name. The size applies only to
            // string fields, and setting the data set last attaches the finished field to q.
            auto calc = [q](TField* f, const char* name, int size = 0) {
                f->SetFieldName(name);
                f->SetFieldKind(fkCalculated);
                if (auto* s = dynamic_cast<TStringField*>(f)) s->SetSize(size);
                f->SetDataSet(q);
            };
            // Items get no calculated field; their text comes from qelDBTreeView1GetText at level
            // 2.
            if (q == qryCustomer || q == qryVendor) calc(new TStringField(q), "DisplayText", 100);
            if (q == qryOrders) {
                calc(new TStringField(q), "DisplayText", 120);
                calc(new TIntegerField(q), "GlyphIndex");
                calc(new TIntegerField(q), "SelGlyphIndex");
            }
            // The second opening runs with the calculated fields in place, so the CalcFields
            // handlers can fill them for each row.
            q->Open();
        }
    } catch (const std::exception& e) {
        // A failure stops the chain at that query: later queries stay closed and the message shows
        // in the status label.
        if (lblStatus) lblStatus->SetCaption(e.what());
    }
}

// The tree is rebuilt on every showing, so it follows the queries' current rows.
void TfrmDemo430::DoShow() {
    TfrmSub::DoShow();
    RebuildTree();
}

void TfrmDemo430::RebuildTree() {
    if (!qelDBTreeView1) return;
    qelDBTreeView1->GetItems()->Clear();
    if (!qryCustomer || !qryCustomer->GetActive()) return;
    // A failure while loading or expanding keeps the nodes added so far and shows the message in
    // the status label.
    try {
        qelDBTreeView1->LoadLevel(0, nullptr);
        qelDBTreeView1->FullExpand();
    } catch (const std::exception& e) {
        if (lblStatus) lblStatus->SetCaption(e.what());
    }
}

void TfrmDemo430::qryCustomerCalcFields(TDataSet* DataSet) {
    // For example, Company A, State B and Country C give "A, B C".
    DataSet->FieldByName("DisplayText")
        ->SetAsString(DataSet->FieldByName("Company")->AsString() + ", " +
                      DataSet->FieldByName("State")->AsString() + " " +
                      DataSet->FieldByName("Country")->AsString());
}

void TfrmDemo430::qryOrdersCalcFields(TDataSet* DataSet) {
    // One space is appended to a date shorter than 8 characters, so a 7-character date becomes 8
    // and a 6-character date becomes 7.
    std::string date = DataSet->FieldByName("SaleDate")->AsString();
    if (date.size() < 8) date += ' ';
    const double paid = DataSet->FieldByName("AmountPaid")->AsFloat();
    DataSet->FieldByName("DisplayText")
        ->SetAsString(date + " Order: " + Format("%4s", {DataSet->FieldByName("OrderNo")->AsString()}) +
                      " Ship To: " + DataSet->FieldByName("ShipToContact")->AsString() +
                      " Paid: " + Format("%m", {paid}));
    // OrderGlyph picks 2, 4 or 6 by amount, and the selected picture is the next index. For
    // example, 25000 paid is above 10000 but not above 50000, which gives 4 and 5. Exactly 50000
    // counts as medium because the test is strictly greater.
    const int glyph = OrderGlyph(paid);
    DataSet->FieldByName("GlyphIndex")->SetAsInteger(glyph);
    DataSet->FieldByName("SelGlyphIndex")->SetAsInteger(glyph + 1);
}

void TfrmDemo430::qryVendorCalcFields(TDataSet* DataSet) {
    DataSet->FieldByName("DisplayText")
        ->SetAsString("Supplier: " + DataSet->FieldByName("VendorName")->AsString() +
                      "  Phone: " + DataSet->FieldByName("Phone")->AsString());
}

void TfrmDemo430::qelDBTreeView1GetText(TObject*, int Level, TDataSet* Dataset, std::string& DisplayText) {
    // Only item nodes (level 2) get their text here: Qty 3 and Description D give "   3 x D".
    // Other levels keep the text that was passed in.
    if (Level == 2)
        DisplayText = Format("%4s", {Dataset->FieldByName("Qty")->AsString()}) + " x " +
                      Dataset->FieldByName("Description")->AsString();
}

namespace {
// The picture of a node of the customer, item and supplier levels (orders take theirs from their
// calculated fields), plain or selected.
int LevelImage(int level, bool selected) {
    // Orders (level 1) fall to the default of -1. The two handlers below read -1 as leaving the
    // node's index untouched.
    switch (level) {
    case 0: return selected ? 1 : 0;
    case 2: return selected ? 9 : 8;
    case 3: return selected ? 11 : 10;
    default: return -1;
    }
}
} // namespace

void TfrmDemo430::qelDBTreeView1GetImageIndex(TObject*, TTreeNode* Node) {
    if (int i = LevelImage(Node->Level(), false); i >= 0) Node->SetImageIndex(i);
}

void TfrmDemo430::qelDBTreeView1GetSelectedIndex(TObject*, TTreeNode* Node) {
    if (int i = LevelImage(Node->Level(), true); i >= 0) Node->SetSelectedIndex(i);
}

} // namespace qel
