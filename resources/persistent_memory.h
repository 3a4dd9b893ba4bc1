#pragma once
// Binary data that components carry inside their form files, and data named by where it lives.
//
// TqelPersistentMemory is a block of bytes stored as one binary property "Data" (a 32-bit count and the
// bytes, written only when the block is not empty). New content is validated before it replaces the
// old, so refused bytes (a descendant's Validate raising) leave the block as it was:
//
//   class TMyClip : public TqelPersistentMemory { void Validate(TStream& s) override { ... } };
//   clip->SetData(bytes, size);              // Validate, OnChanging, copy, OnChange
//   clip->CopyToClipboardAs(myFormat);
//
// TqelResourceData names its bytes by exactly one source: bytes stored in the form (Data), a file
// (FileName) or a resource (ResourceName or ResourceID, of ResourceType, in ResourceModule or the
// program). Setting one source clears the others. Stored bytes can be written to a temporary file
// for code that wants a file name:
//
//   std::string file = data->SaveToTempFile();   // "" when there are no stored bytes
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/core/events.h"
#include "platform/core/filer.h"
#include "platform/core/resources.h"
#include "platform/core/streams.h"

namespace qel {

class TqelPersistentMemory : public TPersistent {
    QEL_CLASS(TqelPersistentMemory, TPersistent)
    TqelPersistentMemory();
    ~TqelPersistentMemory() override;
    TqelPersistentMemory(const TqelPersistentMemory&) = delete;
    TqelPersistentMemory& operator=(const TqelPersistentMemory&) = delete;

    bool IsEmpty() const { return FBytes.empty(); }
    // The bytes (null when empty) and their count.
    const uint8_t* Memory() const { return FBytes.empty() ? nullptr : FBytes.data(); }
    size_t Size() const { return FBytes.size(); }
    std::span<const uint8_t> Bytes() const { return {FBytes.data(), FBytes.size()}; }
    // Whether the content changed since construction (set before OnChanging).
    bool Modified() const { return FModified; }

    void Clear();
    // Count 0 clears. Otherwise the bytes are validated first: when Validate raises, the old content
    // stays and the exception passes on.
    void SetData(const void* data, size_t count);
    // SetData with `count` bytes read from the stream; EReadError when it holds fewer.
    void LoadFromStream(TStream& stream, size_t count);
    // Writes the bytes (no count).
    void SaveToStream(TStream& stream) const;
    // Creates or replaces the file; the platform's file errors pass to the caller.
    void SaveToFile(const std::string& fileName) const;

    // The bytes under a clipboard format (nothing when empty), and back. Bytes that Validate refuses
    // raise and leave the block as it was; the clipboard is closed and its block unlocked either way.
    void CopyToClipboardAs(unsigned format) const;
    void PasteFromClipboardAs(unsigned format);
    // Under the descendant's own clipboard format; nothing in the base.
    virtual void CopyToClipboard() {}
    virtual void PasteFromClipboard() {}

    void Assign(TPersistent* source) override;
    void DefineProperties(TFiler* filer) override;

    // Owner-set callbacks around a change of the content.
    TNotifyEvent GetOnChanging() const { return FOnChanging; }
    void SetOnChanging(TNotifyEvent e) { FOnChanging = e; }
    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent e) { FOnChange = e; }

protected:
    // Called with the new content (positioned at its start) before it is taken over; raise to refuse.
    virtual void Validate(TStream& stream) {}
    virtual void Changing();
    virtual void Changed();

private:
    void ReadData(TStream& stream);
    void WriteData(TStream& stream);
    void TakeOver(std::vector<uint8_t>&& bytes);

    std::vector<uint8_t> FBytes;
    bool FModified = false;
    TNotifyEvent FOnChanging;
    TNotifyEvent FOnChange;
};

class TqelResourceData : public TPersistent {
    QEL_CLASS(TqelResourceData, TPersistent)
    TqelResourceData();
    ~TqelResourceData() override;
    TqelResourceData(const TqelResourceData&) = delete;
    TqelResourceData& operator=(const TqelResourceData&) = delete;

    TqelPersistentMemory* GetData() const { return FData.get(); }
    // Assigns into the owned block (clearing the other sources when it changes).
    void SetData(TqelPersistentMemory* value);
    const std::string& GetFileName() const { return FFileName; }
    void SetFileName(const std::string& value);
    const std::string& GetResourceModule() const { return FResourceModule; }
    // Stored without touching the other sources; a loaded resource of the old module is forgotten.
    void SetResourceModule(const std::string& value);
    const std::string& GetResourceName() const { return FResourceName; }
    void SetResourceName(const std::string& value);
    int GetResourceID() const { return FResourceID; }
    void SetResourceID(int value);
    const std::string& GetResourceType() const { return FResourceType; }
    void SetResourceType(const std::string& value);

    // No stored bytes, no file name, no resource name or number (module and type do not count).
    virtual bool IsEmpty() const;
    virtual bool HasResource() const;
    // The resource's bytes, loaded on first use (nullopt without a resource). A module that cannot be
    // loaded or a resource that is not found raises the platform's EOSError for the reason.
    virtual std::optional<TResourceBytes> Handle();
    std::optional<TResourceBytes> LoadResourceHandle();
    // Forgets the loaded resource and clears every source (ResourceModule and ResourceType stay).
    virtual void Clear();

    // Writes the stored bytes into a new unique file in the temporary folder (deleting the one written
    // before) and returns its name; "" when there are no stored bytes.
    std::string SaveToTempFile();
    void DeleteTempFile();
    const std::string& TempFileName() const { return FTempFileName; }

    void Assign(TPersistent* source) override;

    TNotifyEvent GetOnChanging() const { return FOnChanging; }
    void SetOnChanging(TNotifyEvent e) { FOnChanging = e; }
    TNotifyEvent GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent e) { FOnChange = e; }

protected:
    virtual void Changed();
    virtual void Changing();

private:
    std::unique_ptr<TqelPersistentMemory> FData;
    std::string FFileName;
    std::string FResourceModule;
    std::string FResourceName;
    int FResourceID = 0;
    std::string FResourceType;
    HMODULE FModule = nullptr;
    bool FModuleLoaded = false;
    std::optional<TResourceBytes> FResource;
    std::string FTempFileName;
    TNotifyEvent FOnChanging;
    TNotifyEvent FOnChange;
};

} // namespace qel
