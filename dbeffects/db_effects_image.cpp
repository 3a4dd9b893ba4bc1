/*
 * Connects an effects image to a dataset field. The data link resolves the picture and caption
 * fields by name whenever the names, the link's activity or the dataset layout change, and it
 * hands record changes and posting to the image through OnDataChange and OnUpdateData. On a record
 * change the image empties its picture, reads the new one (or only the caption when AutoDisplay is
 * off) and composes once. On posting, the picture is written back only when an edit made through
 * the image set the link's modified flag.
 */
#include "dbeffects/db_effects_image.h"

#include <cstring>

#include "effects/effects_image_publish.h"
#include "platform/controls/forms.h"
#include "platform/core/files.h"
#include "platform/core/format.h"
#include "platform/core/streams.h"
#include "platform/data/fields.h"
#include "resources/graphic_formats.h"

namespace qel {

// Read once by each image's constructor, so changing it later affects only images created
// afterwards.
bool qelDBPictureHeader = true;

void LoadDatabasePicture(TPicture* picture, TStream& stream) {
    stream.SetPosition(0);
    // Detection reads from the stream, which may move its position, so the position is reset to
    // the start again before the header is skipped.
    const std::string ext = DetectGraphicFormat(stream);
    // Bytes of no known picture format show nothing, without error.
    if (ext.empty()) {
        picture->SetGraphic(nullptr);
        return;
    }
    TGraphicClass cls = GraphicClassOfExtension(ext);
    // A format was recognised but no graphic class is registered for its extension, so this raises
    // and `picture` is left untouched.
    if (!cls) throw EInvalidGraphic(Format("Unknown picture file extension (.%s)", {ext}));
    std::unique_ptr<TGraphic> graphic = CreateGraphic(cls);
    stream.SetPosition(0);
    SkipPictureHeader(stream);
    graphic->LoadFromStream(stream);
    // The graphic is handed to the picture only after the whole load has succeeded, so a read that
    // raises leaves the previous picture in place.
    picture->SetGraphic(graphic.get());
}

// ---- data link
// -------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelDBEffectsImageDataLink, [](auto&) {})

TqelDBEffectsImageDataLink::TqelDBEffectsImageDataLink() {
    SetVisualControl(true);
}

void TqelDBEffectsImageDataLink::SetFieldName(const std::string& value) {
    // Setting the same name again does not resolve the fields again and sends no record
    // notification.
    if (value == FFieldName) return;
    FFieldName = value;
    UpdateFields();
}

void TqelDBEffectsImageDataLink::SetCaptionFieldName(const std::string& value) {
    if (value == FCaptionFieldName) return;
    FCaptionFieldName = value;
    UpdateFields();
}

TField* TqelDBEffectsImageDataLink::Resolve(const std::string& name) const {
    // An inactive link, an empty name or a missing dataset gives null without any lookup, so an
    // empty DataField shows no picture.
    if (!Active() || name.empty() || !DataSet()) return nullptr;
    return DataSet()->FieldByName(name); // an unknown name raises the field-not-found error
}

void TqelDBEffectsImageDataLink::UpdateFields() {
    TField* field = Resolve(FFieldName);
    TField* caption = Resolve(FCaptionFieldName);
    // Only a change in either resolved field updates the editing state and reloads the record; a
    // layout change that keeps both fields does nothing.
    if (field == FField && caption == FCaptionField) return;
    FField = field;
    FCaptionField = caption;
    UpdateEditing();
    RecordChanged(nullptr);
}

void TqelDBEffectsImageDataLink::UpdateEditing() {
    // Editing needs the dataset in edit state and a writable picture field. Each time this state
    // flips, the modified flag is dropped, so a change from an earlier edit session is never
    // written.
    const bool editing = Editing() && CanModify();
    if (editing != FEditingPicture) {
        FEditingPicture = editing;
        FModified = false;
    }
}

bool TqelDBEffectsImageDataLink::CanModify() const {
    return !GetReadOnly() && FField && FField->CanModify();
}

bool TqelDBEffectsImageDataLink::EditPicture() {
    // The result is the editing state that UpdateEditing keeps, which is refreshed through
    // EditingChanged.
    if (CanModify()) Edit();
    return FEditingPicture;
}

void TqelDBEffectsImageDataLink::ActiveChanged() {
    UpdateFields();
}

void TqelDBEffectsImageDataLink::LayoutChanged() {
    UpdateFields();
}

void TqelDBEffectsImageDataLink::EditingChanged() {
    UpdateEditing();
}

void TqelDBEffectsImageDataLink::RecordChanged(TField* field) {
    // A null field means the whole record changed; otherwise only changes to the picture or
    // caption field reach the image.
    if (field && field != FField && field != FCaptionField) return;
    // Cleared first: the notification may raise (a picture that cannot be read).
    FModified = false;
    OnDataChange(this);
}

void TqelDBEffectsImageDataLink::UpdateData() {
    // The flag is cleared whether or not anything was written, so the next post does not write the
    // same picture again.
    if (FModified && FField) OnUpdateData(this);
    FModified = false;
}

// ---- image
// -----------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomDBEffectsImage, [](auto&) {})

QEL_IMPLEMENT_CLASS(TqelDBEffectsImage, [](auto& c) {
    using T = TqelCustomDBEffectsImage;
    PublishEffectsImage(c, true);
    c.Property("AutoDisplay", &T::GetAutoDisplay, &T::SetAutoDisplay).Default(true);
    c.Property("DataField", &T::GetDataField, &T::SetDataField).Default(std::string());
    c.Property("DataFieldCaption", &T::GetDataFieldCaption, &T::SetDataFieldCaption).Default(std::string());
    c.Property("DataSource", &T::GetDataSource, &T::SetDataSource);
    c.Property("FilePath", &T::GetFilePath, &T::SetFilePath).Default(std::string());
    c.Property("QuickDraw", &T::GetQuickDraw, &T::SetQuickDraw).Default(true);
    c.Event("OnLoadFromFile", &T::GetOnLoadFromFile, &T::SetOnLoadFromFile);
    c.Event("OnSaveToFile", &T::GetOnSaveToFile, &T::SetOnSaveToFile);
    c.Event("OnSetFileName", &T::GetOnSetFileName, &T::SetOnSetFileName);
})

TqelCustomDBEffectsImage::TqelCustomDBEffectsImage(TComponent* owner)
    : TqelCustomEffectsImage(owner), FDataLink(std::make_unique<TqelDBEffectsImageDataLink>()),
      FPictureHeader(qelDBPictureHeader) {
    SetParentColor(false);
    // The link reports record changes and posting to the image through these two handlers.
    FDataLink->OnDataChange = TNotifyEvent(this, &TqelCustomDBEffectsImage::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TqelCustomDBEffectsImage::UpdateData);
}

TqelCustomDBEffectsImage::~TqelCustomDBEffectsImage() {
    // The handlers are unhooked before the data source is detached, so the detach cannot call back
    // into an image that is being destroyed.
    StopEffect();
    FDataLink->OnDataChange = nullptr;
    FDataLink->OnUpdateData = nullptr;
    FDataLink->SetDataSource(nullptr);
}

void TqelCustomDBEffectsImage::SetDataSource(TDataSource* value) {
    // Free notification moves from the old source to the new one, so Notification can clear the
    // link if the source is freed.
    if (TDataSource* old = FDataLink->GetDataSource()) old->RemoveFreeNotification(this);
    FDataLink->SetDataSource(value);
    if (value) value->FreeNotification(this);
}

void TqelCustomDBEffectsImage::Notification(TComponent* component, TOperation operation) {
    TqelCustomEffectsImage::Notification(component, operation);
    if (operation == opRemove && FDataLink && component == FDataLink->GetDataSource())
        FDataLink->SetDataSource(nullptr);
}

void TqelCustomDBEffectsImage::SetAutoDisplay(bool value) {
    if (value == FAutoDisplay) return;
    FAutoDisplay = value;
    // Turning AutoDisplay on loads the record's picture and composes it; turning it off keeps
    // whatever is already shown.
    if (value) {
        LoadPicture();
        Compose();
    }
}

bool TqelCustomDBEffectsImage::DoGetReadOnly() const {
    return !FDataLink->CanModify();
}

void TqelCustomDBEffectsImage::DoSetReadOnly(bool value) {
    FDataLink->SetReadOnly(value);
}

bool TqelCustomDBEffectsImage::CanModify() {
    // EditPicture is reached only when the field is writable, so asking whether the picture can be
    // modified switches the dataset into edit state only in that case.
    return FDataLink->CanModify() && FDataLink->EditPicture();
}

void TqelCustomDBEffectsImage::PictureEdited() {
    // Only a change made through the image is written back when the record is posted.
    FDataLink->SetModified(true);
}

void TqelCustomDBEffectsImage::LoadCaption() {
    if (TField* f = FDataLink->CaptionField()) SetCaption(f->GetText());
}

void TqelCustomDBEffectsImage::LoadPicture() {
    // The guard stops repeated calls from reading the same record again; DataChange clears it for
    // each new record.
    if (FLoaded) return;
    LoadCaption();
    TField* field = FDataLink->Field();
    TPicture* picture = GetPicture();
    FLoaded = true;
    if (!field) {
        picture->SetGraphic(nullptr);
        return;
    }
    if (auto* blob = dynamic_cast<TBlobField*>(field)) {
        TMemoryStream stream;
        blob->SaveToStream(stream);
        try {
            LoadDatabasePicture(picture, stream);
        } catch (...) {
            // After a failed read the guard is cleared so a later call tries again, and the error
            // still reaches the caller.
            FLoaded = false;
            throw;
        }
        return;
    }
    if (dynamic_cast<TStringField*>(field)) {
        // The file name is FilePath followed by the field text, for example "pics\" and "a.bmp"
        // give "pics\a.bmp". The handler may change the name; an empty name or a missing file
        // loads nothing.
        std::string fileName = FFilePath + field->GetText();
        TqelFileNameEvent handler = FOnLoadFromFile;
        handler(this, fileName);
        if (!fileName.empty() && FileExists(fileName)) picture->LoadFromFile(fileName);
        return;
    }
    // Other field types hold no picture.
}

void TqelCustomDBEffectsImage::DataChange(TObject*) {
    std::exception_ptr error;
    // Setting the graphic and loading would each report a change; with FComposing set, a single
    // Compose runs once the loading is done.
    FComposing = true; // the picture's change notifications do not compose one by one
    try {
        GetPicture()->SetGraphic(nullptr);
        FLoaded = false;
        if (FAutoDisplay)
            LoadPicture();
        else
            LoadCaption();
    } catch (...) {
        // A picture that cannot be read leaves the image empty; it still shows the record.
        GetPicture()->SetGraphic(nullptr);
        error = std::current_exception();
    }
    FComposing = false;
    Compose();
    // Reported to the application rather than raised: the notification runs inside the dataset's
    // own scrolling and posting, which an exception would leave half done.
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            // Only exceptions derived from std::exception reach this handler; any other kind
            // propagates out of the rethrow. Without an application object, the error is raised to
            // the caller.
            if (Application)
                Application->HandleException(this, e);
            else
                throw;
        }
    }
}

void TqelCustomDBEffectsImage::UpdateData(TObject*) {
    SavePicture();
}

void TqelCustomDBEffectsImage::SavePicture() {
    TField* field = FDataLink->Field();
    if (!field) return;
    TGraphic* graphic = GetPicture()->GetGraphic();
    // A missing or empty graphic clears the field instead of storing anything.
    const bool empty = !graphic || graphic->Empty();
    if (auto* blob = dynamic_cast<TBlobField*>(field)) {
        if (empty) {
            field->Clear();
            return;
        }
        TMemoryStream stream;
        // Bitmaps are always stored bare; other graphics get the 8-byte header only when
        // FPictureHeader is set.
        const bool header = FPictureHeader && !dynamic_cast<TBitmap*>(graphic);
        if (header) {
            const uint8_t head[8] = {1, 0, 0, 1, 0, 0, 0, 0};
            stream.WriteBuffer(head, sizeof head);
        }
        graphic->SaveToStream(stream);
        if (header) {
            // The byte count after the header is written little-endian at offset 4. For example, a
            // 1000-byte graphic makes a 1008-byte stream and stores 232, 3, 0, 0.
            const uint64_t size = static_cast<uint64_t>(stream.Size()) - 8;
            const uint8_t s[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                                  uint8_t(size >> 24)};
            stream.SetPosition(4);
            stream.WriteBuffer(s, 4);
        }
        // The stream is rewound because the blob reads from the current position.
        stream.SetPosition(0);
        blob->LoadFromStream(stream);
        return;
    }
    if (dynamic_cast<TStringField*>(field)) {
        // The stored name is read before anything is saved so that it can be compared with the
        // name the application returns.
        const std::string stored = field->GetText();
        if (empty) {
            field->Clear();
            return;
        }
        std::string fileName = FFilePath + stored;
        TqelFileNameEvent onSave = FOnSaveToFile;
        onSave(this, fileName);
        // The save handler can empty the name to skip writing a file.
        if (!fileName.empty()) graphic->SaveToFile(fileName);
        // The field keeps the name it held unless the application gives another.
        std::string name = stored;
        TqelFileNameEvent onSet = FOnSetFileName;
        onSet(this, name);
        // The field is written only when the name changed, so an unchanged name leaves the field
        // untouched.
        if (name != stored) field->SetText(name);
    }
}

void TqelCustomDBEffectsImage::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_TEXTCHANGED: return; // the caption comes from the caption field with the record
    // Controls that ask this image for its data link get the link's address in the message result.
    case CM_GETDATALINK: m.Result = reinterpret_cast<intptr_t>(FDataLink.get()); return;
    default: TqelCustomEffectsImage::Dispatch(m); return;
    }
}

} // namespace qel
