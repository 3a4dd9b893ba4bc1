#pragma once
// The data-aware effects image: shows the picture held by a field of the current record (the bytes of
// a binary field, or the file named by a string field) with a caption from a second field, and
// reveals each record's picture with a transition effect.
//
//   auto* img = new TqelDBEffectsImage(form);
//   img->SetParent(form);
//   img->SetDataSource(source);
//   img->SetDataField("Graphic");
//   img->SetDataFieldCaption("Common_Name");
//
// Only pictures changed through the image (paste, cut, resource load, clear) are written back when
// the record is posted; re-compositions (resizing, layout, caption style) never write. Binary fields
// store bitmaps as they are and other graphics behind the 8-byte database picture header.
#include <memory>
#include <string>

#include "effects/effects_image.h"
#include "platform/data/dataset.h"

namespace qel {

class TField;
class TqelCustomDBEffectsImage;

// (Sender, FileName): lets the application change a file name before it is used.
using TqelFileNameEvent = TEvent<void(TObject* Sender, std::string& FileName)>;

// Whether binary picture fields get the database picture header before graphics other than bitmaps
// (the default for new images).
extern bool qelDBPictureHeader;

// Reads the picture held by the bytes of a binary field (from the stream's start) into `picture`: no
// picture for bytes of no known format; a known format read past a database picture header. Raises
// EInvalidGraphic for a format without a graphic class ("Unknown picture file extension (.%s)") and
// for picture data that cannot be read, leaving `picture` as it was.
void LoadDatabasePicture(TPicture* picture, TStream& stream);

class TqelDBEffectsImageDataLink : public TDataLink {
    QEL_CLASS(TqelDBEffectsImageDataLink, TDataLink)
    TqelDBEffectsImageDataLink();

    const std::string& GetFieldName() const { return FFieldName; }
    void SetFieldName(const std::string& value);
    const std::string& GetCaptionFieldName() const { return FCaptionFieldName; }
    void SetCaptionFieldName(const std::string& value);
    TField* Field() const { return FField; }
    TField* CaptionField() const { return FCaptionField; }
    bool GetEditing() const { return FEditingPicture; }
    bool GetModified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    bool CanModify() const;
    // Puts the dataset into edit state when the picture field can be modified; true when editing.
    bool EditPicture();

    TNotifyEvent OnDataChange, OnUpdateData;

protected:
    void ActiveChanged() override;
    void LayoutChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateFields();
    TField* Resolve(const std::string& name) const;
    void UpdateEditing();

    std::string FFieldName, FCaptionFieldName;
    TField* FField = nullptr;
    TField* FCaptionField = nullptr;
    bool FEditingPicture = false;
    bool FModified = false;
};

class TqelCustomDBEffectsImage : public TqelCustomEffectsImage {
    QEL_CLASS(TqelCustomDBEffectsImage, TqelCustomEffectsImage)
    explicit TqelCustomDBEffectsImage(TComponent* owner);
    ~TqelCustomDBEffectsImage() override;

    TqelDBEffectsImageDataLink* DataLink() const { return FDataLink.get(); }
    TDataSource* GetDataSource() const { return FDataLink->GetDataSource(); }
    void SetDataSource(TDataSource* value);
    const std::string& GetDataField() const { return FDataLink->GetFieldName(); }
    void SetDataField(const std::string& value) { FDataLink->SetFieldName(value); }
    const std::string& GetDataFieldCaption() const { return FDataLink->GetCaptionFieldName(); }
    void SetDataFieldCaption(const std::string& value) { FDataLink->SetCaptionFieldName(value); }
    bool GetAutoDisplay() const { return FAutoDisplay; }
    void SetAutoDisplay(bool value);
    bool GetQuickDraw() const { return FQuickDraw; }
    void SetQuickDraw(bool value) { FQuickDraw = value; }
    const std::string& GetFilePath() const { return FFilePath; }
    void SetFilePath(const std::string& value) { FFilePath = value; }
    bool GetPictureHeader() const { return FPictureHeader; }
    void SetPictureHeader(bool value) { FPictureHeader = value; }
    // Whether the picture shows the current record's value.
    bool PictureLoaded() const { return FLoaded; }

    // Reads the record's picture (when not loaded yet) and caption.
    void LoadPicture();
    // Writes the picture into the field (the link's update notification).
    void SavePicture();

    bool DoGetReadOnly() const override;
    void DoSetReadOnly(bool value) override;
    bool CanModify() override;
    void Dispatch(TMessage& message) override;

    QEL_EVENT(TqelFileNameEvent, OnLoadFromFile)
    QEL_EVENT(TqelFileNameEvent, OnSaveToFile)
    QEL_EVENT(TqelFileNameEvent, OnSetFileName)

protected:
    void Notification(TComponent* component, TOperation operation) override;
    void PictureEdited() override;
    void DataChange(TObject* sender);
    void UpdateData(TObject* sender);
    void LoadCaption();

private:
    std::unique_ptr<TqelDBEffectsImageDataLink> FDataLink;
    bool FAutoDisplay = true;
    bool FLoaded = false;
    bool FQuickDraw = true;
    bool FPictureHeader = true;
    std::string FFilePath;
};

class TqelDBEffectsImage : public TqelCustomDBEffectsImage {
    QEL_CLASS(TqelDBEffectsImage, TqelCustomDBEffectsImage)
    explicit TqelDBEffectsImage(TComponent* owner) : TqelCustomDBEffectsImage(owner) {}
};

} // namespace qel
