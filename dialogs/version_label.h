#pragma once
// A label showing entries of the running program's version information (company, file version, build
// flags...) as lines of a caption, a tab and a value, typically on an about box. The entries are a
// collection stored in the form; their values are read from the program's version resource when the
// form is loaded at run time (a program without one shows the captions with empty values):
//
//   auto* v = new TqelVersionLabel(form);
//   v->SetParent(form);
//   auto* item = v->GetVersionInfo()->Add();
//   item->SetKey("FileVersion");
//   item->SetCaption("Version:");           // reads the values and shows "Version:<tab>1.2.0.0"
//   auto* flags = v->GetVersionInfo()->Add();
//   flags->SetKey("BuildFlags");            // "Pre-Release, Private" for those file flags
#include <cstdint>
#include <string>
#include <vector>

#include "platform/controls/stdctrls.h"
#include "platform/core/collection.h"

namespace qel {

class TqelCustomVersionLabel;

class TqelVersionInfoItem : public TCollectionItem {
    QEL_CLASS(TqelVersionInfoItem, TCollectionItem)
    explicit TqelVersionInfoItem(TCollection* collection = nullptr);

    // The version string to show ("CompanyName", "FileVersion"...) or "BuildFlags".
    const std::string& GetKey() const { return FKey; }
    void SetKey(const std::string& value);
    const std::string& GetCaption() const { return FCaption; }
    void SetCaption(const std::string& value);
    // The value read (not a change of the item: reading values sets it).
    const std::string& GetValue() const { return FValue; }
    void SetValue(const std::string& value) { FValue = value; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool value);

    std::string GetDisplayName() const override { return FKey; }
    // Copies the key and caption; the value is read again.
    void Assign(TPersistent* source) override;

private:
    std::string FKey, FCaption, FValue;
    bool FVisible = true;
};

class TqelVersionInfoCollection : public TOwnedCollection {
    QEL_CLASS(TqelVersionInfoCollection, TOwnedCollection)
    explicit TqelVersionInfoCollection(TqelCustomVersionLabel* label);

    TqelVersionInfoItem* Add() { return AddAs<TqelVersionInfoItem>(); }
    TqelVersionInfoItem* Items(int index) const { return ItemAs<TqelVersionInfoItem>(index); }

    // Reads every item's value from the running program's version information, in the items' order.
    virtual void ReadVersionValues();
    // The translation block the strings were read from ("040904E4" when the information has none).
    const std::string& Translation() const { return FTranslation; }

    // The flag words of fixed file flags: "Debug", "InfoInferred", "Patched", "Pre-Release", "Private",
    // "Special", in this order, joined by ", ".
    static std::string FlagText(uint32_t flags);

    QEL_EVENT(TNotifyEvent, OnUpdateVersionInfo)

protected:
    // Any change: at run time the values are read again; then OnUpdateVersionInfo and the text.
    void Update(TCollectionItem* item) override;
    TCollectionItem* CreateItem() override;

private:
    friend class TqelCustomVersionLabel;
    TqelCustomVersionLabel* FLabel;
    std::string FTranslation = "040904E4";
};

class TqelCustomVersionLabel : public TCustomLabel {
    QEL_CLASS(TqelCustomVersionLabel, TCustomLabel)
    explicit TqelCustomVersionLabel(TComponent* owner);
    ~TqelCustomVersionLabel() override;

    // An empty line after each entry.
    bool GetDoubleSpaced() const { return FDoubleSpaced; }
    void SetDoubleSpaced(bool value);
    // The distance from a line's start to its value, in average characters; 0 joins caption and value.
    int GetTabStop() const { return FTabStop; }
    // Values outside 0..255 are taken as the nearest of them.
    void SetTabStop(int value);
    TqelVersionInfoCollection* GetVersionInfo() const { return FVersionInfo.get(); }
    void SetVersionInfo(TqelVersionInfoCollection* value) { FVersionInfo->Assign(value); }
    TNotifyEvent GetOnUpdateVersionInfo() const { return FVersionInfo->GetOnUpdateVersionInfo(); }
    void SetOnUpdateVersionInfo(TNotifyEvent handler) { FVersionInfo->SetOnUpdateVersionInfo(handler); }

    // Rebuilds the caption from the visible items.
    virtual void BuildText();
    // The collection's change handling (reads the values at run time).
    void UpdateVersionInfo() { FVersionInfo->Update(nullptr); }

    void Loaded() override;

protected:
    void Paint() override;
    void DoDrawText(TRect& rect, unsigned flags) override;

private:
    // Lays the text out line by line, each tab advancing to the next multiple of the tab width, the
    // last part of a line wrapped at words. Draws when `draw`; returns the extent.
    TSize LayoutText(HDC dc, const TRect& rect, bool draw) const;

    bool FDoubleSpaced = true;
    int FTabStop = 10;
    std::unique_ptr<TqelVersionInfoCollection> FVersionInfo;
};

class TqelVersionLabel : public TqelCustomVersionLabel {
    QEL_CLASS(TqelVersionLabel, TqelCustomVersionLabel)
    using TqelCustomVersionLabel::TqelCustomVersionLabel;
};

} // namespace qel
