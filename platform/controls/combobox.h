#pragma once
// Combo boxes: an edit (or a drawn selection) with a list of items that drops down under it, stays open
// beside it (csSimple), or is owner-drawn.
//
//   auto* combo = new TComboBox(form);
//   combo->SetParent(form);
//   combo->SetStyle(csDropDownList);
//   combo->GetItems()->SetCommaText("Red,Green,Blue");
//   combo->SetOnSelect([&](TObject*) { apply(combo->GetItemIndex()); }); // only what the user picked
//
// The drop-down list is a pop-up list box window that tracks the mouse while it has the capture and
// closes on a click outside it, on Escape, or when the combo box loses the focus. Setting ItemIndex or
// Text in code fires no OnChange, OnClick or OnSelect.
#include <memory>
#include <string>

#include "platform/controls/listbox.h"

namespace qel {

QEL_ENUM(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)

class TCustomComboBox;

// The list of a combo box: a pop-up window under the combo box, or a child below the edit (csSimple).
class TComboListBox : public TCustomListBox {
    QEL_CLASS(TComboListBox, TCustomListBox)
    explicit TComboListBox(TCustomComboBox* combo);
    void Dispatch(TMessage& message) override;
    TCustomComboBox* Combo() const { return FCombo; }

protected:
    void CreateParams(TCreateParams& params) override;

private:
    friend class TCustomComboBox;
    TCustomComboBox* FCombo;
    bool FPopup = true;
    bool FButtonStillDown = false; // dropped by a press on the combo box that is not released yet
};

// The edit part of csDropDown and csSimple combo boxes.
class TComboEdit : public TCustomEdit {
    QEL_CLASS(TComboEdit, TCustomEdit)
    explicit TComboEdit(TCustomComboBox* combo);

protected:
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void Change() override;
    void DoExit() override;
    void DoEnter() override;

private:
    TCustomComboBox* FCombo;
};

// The Items of a combo box: each change is a combo box message (CB_ADDSTRING, CB_DELETESTRING, ...).
class TComboBoxStrings : public TStrings {
    QEL_CLASS(TComboBoxStrings, TStrings)
    explicit TComboBoxStrings(TCustomComboBox* combo = nullptr) : FCombo(combo) {}
    int Count() const override;
    std::string Get(int index) const override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* obj) override;
    void Insert(int index, const std::string& s) override;
    void Delete(int index) override;
    void Clear() override;
    int Add(const std::string& s) override;
    int IndexOf(const std::string& s) const override;

protected:
    void SetUpdateState(bool updating) override;

private:
    TCustomComboBox* FCombo;
};

class TCustomComboBox : public TCustomControl {
    QEL_CLASS(TCustomComboBox, TCustomControl)
    explicit TCustomComboBox(TComponent* owner);
    ~TCustomComboBox() override;

    TStrings* GetItems() const { return FItems.get(); }
    void SetItems(TStrings* v) { FItems->Assign(v); }
    TComboBoxStyle GetStyle() const { return FStyle; }
    void SetStyle(TComboBoxStyle v);
    int GetItemIndex() const;
    void SetItemIndex(int v);
    int GetItemHeight() const;
    void SetItemHeight(int v);
    int GetDropDownCount() const { return FDropDownCount; }
    void SetDropDownCount(int v) { FDropDownCount = std::max(v, 1); }
    bool GetDroppedDown() const { return FDroppedDown; }
    void SetDroppedDown(bool v);
    bool GetSorted() const;
    void SetSorted(bool v);
    TEditCharCase GetCharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase v);
    int GetMaxLength() const { return FMaxLength; }
    void SetMaxLength(int v);
    int GetSelStart() const;
    void SetSelStart(int v);
    int GetSelLength() const;
    void SetSelLength(int v);
    std::string GetSelText() const;
    void SelectAll();
    void Clear();
    // The list window (a pop-up, or the child of a csSimple combo box) and the edit part (nullptr for the
    // styles without one).
    TComboListBox* ListBox() const { return FList.get(); }
    TComboEdit* EditControl() const { return FEdit; }
    // The screen rectangle of the dropped list.
    TRect DroppedRect() const;
    // The client rectangle of the button that drops the list (empty for csSimple).
    TRect ButtonRect() const;
    bool Focused() const override;
    void SetFocus() override;
    void SetBounds(int left, int top, int width, int height) override;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TNotifyEvent, OnChange)
    QEL_EVENT(TNotifyEvent, OnDropDown)
    QEL_EVENT(TNotifyEvent, OnCloseUp)
    QEL_EVENT(TNotifyEvent, OnSelect)
    QEL_EVENT(TDrawItemEvent, OnDrawItem)
    QEL_EVENT(TMeasureItemEvent, OnMeasureItem)

protected:
    friend class TComboListBox;
    friend class TComboEdit;
    friend class TComboBoxStrings;
    virtual void Change();
    virtual void Select();
    virtual void DropDown();
    virtual void CloseUp();
    virtual void DrawItem(int index, TRect rect, TOwnerDrawState state);
    virtual void MeasureItem(int index, int& height);
    std::string GetTextValue() const override;
    void SetTextValue(const std::string& v) override;
    void Paint() override;
    void CreateParams(TCreateParams& params) override;
    void Loaded() override;
    void Resize() override;
    void DoExit() override;
    void KeyDown(uint16_t& key, TShiftState shift) override;
    void KeyPress(char& key) override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    bool CanAutoSize(int& newWidth, int& newHeight) override;
    // Keys the combo box handles whether the combo box or its edit has the focus; true when used.
    bool HandleKey(uint16_t key, TShiftState shift);
    // Opens the list: OnDropDown, position under (or above) the combo box, capture.
    void ShowList(bool byMouse);
    // Closes the list, keeping the highlighted item when `accept`.
    void HideList(bool accept);
    // Makes `index` the selection because the user chose it: text, then OnChange, OnClick, OnSelect.
    void UserSelect(int index);
    void SetSelectionQuiet(int index);
    void UpdateEditBounds();
    void UpdateEditText();
    bool HasEdit() const { return FStyle == csDropDown || FStyle == csSimple; }
    bool IsOwnerDraw() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }
    int FontHeight() const;
    int EditHeight() const;
    std::string ApplyCharCase(const std::string& s) const;

    std::unique_ptr<TComboListBox> FList;
    std::unique_ptr<TComboBoxStrings> FItems;
    TComboEdit* FEdit = nullptr;
    TComboBoxStyle FStyle = csDropDown;
    int FItemIndex = -1;
    int FStoredItemIndex = -1; // read from a form file before the items
    int FItemHeight = 16;
    mutable int FFontHeight = 0;
    int FDropDownCount = 8;
    bool FDroppedDown = false;
    bool FButtonPushed = false;
    int FIndexBeforeDrop = -1;
    TEditCharCase FCharCase = ecNormal;
    int FMaxLength = 0;
    std::string FText; // csDropDownList and owner-draw styles without an edit
    bool FInternalText = false;
};

class TComboBox : public TCustomComboBox {
    QEL_CLASS(TComboBox, TCustomComboBox)
    using TCustomComboBox::TCustomComboBox;
};

} // namespace qel
