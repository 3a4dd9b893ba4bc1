#pragma once
// The "DB Tree View" page: customers, their orders, the items of each order and the supplier of each
// item, as one tree over four linked queries. Order nodes carry a picture by the size of the order,
// explained by the legend under the tree.
#include "display/db_tree.h"
#include "platform/controls/extctrls.h"
#include "platform/engine/query.h"
#include "platform/graphics/imagelist.h"
#include "shell/demo_forms.h"

namespace qel {

class TfrmDemo430 : public TfrmSub {
    QEL_CLASS(TfrmDemo430, TfrmSub)
    using TfrmSub::TfrmSub;

    TQuery* qryCustomer = nullptr;
    TQuery* qryOrders = nullptr;
    TQuery* qryItems = nullptr;
    TQuery* qryVendor = nullptr;
    TDataSource* dsCustomer = nullptr;
    TDataSource* dsOrders = nullptr;
    TDataSource* dsItems = nullptr;
    TDataSource* dsVendor = nullptr;
    TqelDBTreeView* qelDBTreeView1 = nullptr;
    TImageList* ilTree = nullptr;
    TImage* imgLarge = nullptr;
    TImage* imgMedium = nullptr;
    TImage* imgSmall = nullptr;
    TLabel* lblStatus = nullptr;

    void qryCustomerCalcFields(TDataSet* DataSet);
    void qryOrdersCalcFields(TDataSet* DataSet);
    void qryVendorCalcFields(TDataSet* DataSet);
    void qelDBTreeView1GetText(TObject* Sender, int Level, TDataSet* Dataset, std::string& DisplayText);
    void qelDBTreeView1GetImageIndex(TObject* Sender, TTreeNode* Node);
    void qelDBTreeView1GetSelectedIndex(TObject* Sender, TTreeNode* Node);

    // Clears the tree, loads the customers and expands every node (which loads the rest).
    void RebuildTree();

    // The order amounts at which an order counts as large or medium, and the image of each size.
    static constexpr double LargeOrder = 50000;
    static constexpr double MediumOrder = 10000;
    static int OrderGlyph(double amountPaid) {
        return amountPaid > LargeOrder ? 2 : amountPaid > MediumOrder ? 4 : 6;
    }

protected:
    void AfterStreaming() override;
    void DoShow() override;
};

// Paints the twelve 16 x 16 pictures of the tree into `list` (cleared first): customer, large,
// medium and small order, item and supplier, each followed by its selected variant.
void DrawOrderTreeImages(TCustomImageList* list);

} // namespace qel
