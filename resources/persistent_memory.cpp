/*
 * Implements a byte block that checks new content through Validate on a read-only stream before
 * taking it over, raising Changing and Changed around each accepted change, and a source holder
 * built on it. The block saves itself as the binary property "Data": a 4-byte little-endian count,
 * then the bytes. Clipboard copy and paste move the bytes through a movable global memory block.
 * TqelResourceData keeps stored bytes, a file name or a named or numbered resource; each source
 * setter calls Clear before storing its own value. A resource is found lazily, its module loaded
 * once, and cached until module, type or source changes.
 */
#include "resources/persistent_memory.h"

#include <cstring>

#include "platform/controls/clipbrd.h"
#include "platform/core/exceptions.h"
#include "platform/core/files.h"
#include "platform/core/globalmem.h"

namespace qel {

// ---- TqelPersistentMemory ----------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelPersistentMemory)

TqelPersistentMemory::TqelPersistentMemory() = default;
TqelPersistentMemory::~TqelPersistentMemory() = default;

// Modified is set before the handler runs, so an OnChanging handler already sees true; no method
// here sets it back.
void TqelPersistentMemory::Changing() {
    FModified = true;
    if (FOnChanging) FOnChanging(this);
}

void TqelPersistentMemory::Changed() {
    if (FOnChange) FOnChange(this);
}

// Runs the change events even when the block is already empty, and skips Validate; shrink_to_fit
// also releases the capacity.
void TqelPersistentMemory::Clear() {
    Changing();
    FBytes.clear();
    FBytes.shrink_to_fit();
    Changed();
}

void TqelPersistentMemory::TakeOver(std::vector<uint8_t>&& bytes) {
    // The new content is checked on its own copy, so a refusal leaves the old bytes untouched.
    TReadOnlyMemoryStream check(bytes.data(), static_cast<int64_t>(bytes.size()));
    Validate(check);
    // Reached only after Validate accepted the bytes, so refused content fires no event and leaves
    // Modified as it was.
    Changing();
    FBytes = std::move(bytes);
    Changed();
}

// A zero count clears even with null data; a nonzero count with null data raises before anything
// changes, e.g. SetData(nullptr, 5) throws while SetData(nullptr, 0) clears.
void TqelPersistentMemory::SetData(const void* data, size_t count) {
    if (count == 0) {
        Clear();
        return;
    }
    if (!data) throw EInvalidPointer("Invalid pointer operation");
    const auto* p = static_cast<const uint8_t*>(data);
    TakeOver(std::vector<uint8_t>(p, p + count));
}

void TqelPersistentMemory::LoadFromStream(TStream& stream, size_t count) {
    if (count == 0) {
        Clear();
        return;
    }
    // A count larger than what the stream still holds is a damaged or forged count: refused before
    // anything is allocated for it.
    const int64_t left = stream.Size() - stream.Position();
    // Example: Size 100 and Position 90 leave 10, so a count of 11 raises; a position past the end
    // gives a negative left and raises too.
    if (left < 0 || count > static_cast<uint64_t>(left)) throw EReadError("Stream read error");
    std::vector<uint8_t> bytes(count);
    stream.ReadBuffer(bytes.data(), static_cast<int64_t>(count));
    TakeOver(std::move(bytes));
}

void TqelPersistentMemory::SaveToStream(TStream& stream) const {
    stream.WriteBuffer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
}

void TqelPersistentMemory::SaveToFile(const std::string& fileName) const {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

void TqelPersistentMemory::CopyToClipboardAs(unsigned format) const {
    // An empty block puts nothing on the clipboard, so no zero-size global block is ever
    // allocated.
    if (IsEmpty()) return;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, FBytes.size());
    if (!h) throw EOutOfResources("Out of memory while copying to the clipboard");
    if (void* p = GlobalLock(h)) {
        std::memcpy(p, FBytes.data(), FBytes.size());
        GlobalUnlock(h);
    }
    try {
        // Once SetAsHandle returns, the block is not freed here.
        Clipboard()->SetAsHandle(format, h);
    } catch (...) {
        // Not handed over: the block is still ours.
        GlobalFree(h);
        throw;
    }
}

void TqelPersistentMemory::PasteFromClipboardAs(unsigned format) {
    TClipboard* clipboard = Clipboard();
    clipboard->Open();
    // Closed and unlocked again however the paste ends, also when Validate refuses the bytes.
    struct TClose {
        TClipboard* C;
        ~TClose() { C->Close(); }
    } close{clipboard};
    // A missing format, a null handle or a failed lock returns quietly: the content, Modified and
    // the events stay untouched.
    if (!clipboard->HasFormat(format)) return;
    HGLOBAL h = clipboard->GetAsHandle(format);
    if (!h) return;
    const void* p = GlobalLock(h);
    if (!p) return;
    struct TUnlock {
        HGLOBAL H;
        ~TUnlock() { GlobalUnlock(H); }
    } unlock{h};
    // The count is the size GlobalSize reports for the block; a zero size clears the content
    // through SetData.
    SetData(p, GlobalSize(h));
}

// A null source clears. Another block is copied through SetData, so this object's own Validate
// judges the source's bytes; other types go to the base.
void TqelPersistentMemory::Assign(TPersistent* source) {
    if (!source) {
        Clear();
        return;
    }
    if (auto* m = dynamic_cast<TqelPersistentMemory*>(source)) {
        if (m == this) return;
        SetData(m->Memory(), m->Size());
        return;
    }
    TPersistent::Assign(source);
}

void TqelPersistentMemory::DefineProperties(TFiler* filer) {
    TPersistent::DefineProperties(filer);
    bool hasData = !IsEmpty();
    // Inside an inherited form the bytes are written only when they differ from the ancestor's.
    // Example: an ancestor with 3 bytes and an empty descendant differ, so a count of 0 is written
    // and loading clears the inherited bytes.
    if (auto* anc = dynamic_cast<TqelPersistentMemory*>(filer->Ancestor())) hasData = anc->FBytes != FBytes;
    filer->DefineBinaryProperty(
        "Data", [this](TStream& s) { ReadData(s); }, [this](TStream& s) { WriteData(s); }, hasData);
}

void TqelPersistentMemory::ReadData(TStream& stream) {
    uint8_t raw[4];
    stream.ReadBuffer(raw, 4);
    // The count is read little-endian whatever the host: bytes 10 00 00 00 give 16. LoadFromStream
    // then refuses a count beyond the stream's end, and 0 clears.
    const uint32_t count =
        uint32_t(raw[0]) | (uint32_t(raw[1]) << 8) | (uint32_t(raw[2]) << 16) | (uint32_t(raw[3]) << 24);
    LoadFromStream(stream, count);
}

void TqelPersistentMemory::WriteData(TStream& stream) {
    const auto count = static_cast<uint32_t>(FBytes.size());
    // The layout ReadData expects: 300 bytes give 2C 01 00 00, then the bytes themselves.
    const uint8_t raw[4] = {uint8_t(count), uint8_t(count >> 8), uint8_t(count >> 16), uint8_t(count >> 24)};
    stream.WriteBuffer(raw, 4);
    SaveToStream(stream);
}

// ---- TqelResourceData --------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelResourceData, [](auto& c) {
    // Registered as an object, so the block's own DefineProperties writes its binary data; the
    // properties below are left out of the form when they hold their default.
    c.Object("Data", &TqelResourceData::GetData, &TqelResourceData::SetData);
    c.Property("FileName", &TqelResourceData::GetFileName, &TqelResourceData::SetFileName)
        .Default(std::string());
    c.Property("ResourceModule", &TqelResourceData::GetResourceModule, &TqelResourceData::SetResourceModule)
        .Default(std::string());
    c.Property("ResourceName", &TqelResourceData::GetResourceName, &TqelResourceData::SetResourceName)
        .Default(std::string());
    c.Property("ResourceID", &TqelResourceData::GetResourceID, &TqelResourceData::SetResourceID).Default(0);
    c.Property("ResourceType", &TqelResourceData::GetResourceType, &TqelResourceData::SetResourceType)
        .Default(std::string());
})

TqelResourceData::TqelResourceData() : FData(std::make_unique<TqelPersistentMemory>()) {}

TqelResourceData::~TqelResourceData() {
    // The temporary file written by SaveToTempFile goes with the object.
    DeleteTempFile();
}

void TqelResourceData::Changed() {
    if (FOnChange) FOnChange(this);
}

void TqelResourceData::Changing() {
    if (FOnChanging) FOnChanging(this);
}

bool TqelResourceData::IsEmpty() const {
    return FData->IsEmpty() && FFileName.empty() && FResourceName.empty() && FResourceID == 0;
}

bool TqelResourceData::HasResource() const {
    return !FResourceName.empty() || FResourceID != 0;
}

std::optional<TResourceBytes> TqelResourceData::Handle() {
    if (FResource) return FResource;
    if (!HasResource()) return std::nullopt;
    return LoadResourceHandle();
}

std::optional<TResourceBytes> TqelResourceData::LoadResourceHandle() {
    if (FResource) return FResource;
    if (!HasResource()) return std::nullopt;
    // The module is loaded at most once until SetResourceModule or Assign resets the flag; an
    // empty ResourceModule loads nothing and passes the null FModule on.
    if (!FModuleLoaded && !FResourceModule.empty()) {
        HMODULE m = qel::LoadResourceModule(FResourceModule);
        if (!m) RaiseLastOSError();
        FModule = m;
        FModuleLoaded = true; // once loaded it stays loaded
    }
    std::optional<TResourceBytes> found;
    // Assign copies name and number as they are, so both can be set; the name then wins over the
    // number.
    if (!FResourceName.empty())
        found = FindModuleResource(FModule, FResourceName, FResourceType);
    else if (FResourceID != 0)
        found = FindModuleResource(FModule, FResourceID, FResourceType);
    else
        return std::nullopt;
    // Nothing is cached on failure, so the next call searches again.
    if (!found) RaiseLastOSError();
    FResource = found;
    return FResource;
}

// Raises no events itself; the setters wrap it in Changing and Changed. The loaded module,
// ResourceModule, ResourceType and the temporary file stay.
void TqelResourceData::Clear() {
    FResource.reset();
    FData->Clear();
    FFileName.clear();
    FResourceName.clear();
    FResourceID = 0;
}

void TqelResourceData::SetData(TqelPersistentMemory* value) {
    // Equal size and equal bytes count as the same, and a null value matches an empty block; then
    // no source is cleared and no event fires.
    const bool same =
        value ? (value == FData.get() ||
                 (value->Size() == FData->Size() &&
                  (value->Size() == 0 || std::memcmp(value->Memory(), FData->Memory(), value->Size()) == 0)))
              : FData->IsEmpty();
    if (same) return;
    // Validated by the block before anything is cleared.
    auto fresh = std::make_unique<TqelPersistentMemory>();
    fresh->Assign(value);
    Changing();
    // Clear empties FData before the copy from fresh refills it. With a null value fresh stays
    // empty, so every source ends cleared.
    Clear();
    FData->Assign(fresh.get());
    Changed();
}

void TqelResourceData::SetFileName(const std::string& value) {
    // Assigning an empty name while one is set still clears every source, stored bytes included.
    if (value == FFileName) return;
    Changing();
    Clear();
    FFileName = value;
    Changed();
}

void TqelResourceData::SetResourceName(const std::string& value) {
    if (value == FResourceName) return;
    Changing();
    Clear();
    FResourceName = value;
    Changed();
}

void TqelResourceData::SetResourceID(int value) {
    if (value == FResourceID) return;
    Changing();
    Clear();
    FResourceID = value;
    Changed();
}

void TqelResourceData::SetResourceModule(const std::string& value) {
    if (value == FResourceModule) return;
    FResourceModule = value;
    // The platform keeps every module it loaded, so switching back and forth loads nothing twice.
    FModule = nullptr;
    FModuleLoaded = false;
    FResource.reset();
}

void TqelResourceData::SetResourceType(const std::string& value) {
    if (value == FResourceType) return;
    FResourceType = value;
    FResource.reset();
}

std::string TqelResourceData::SaveToTempFile() {
    if (FData->IsEmpty()) return {};
    // Only one temporary file is tracked: the earlier one is deleted first, and on a failed save
    // FTempFileName stays empty.
    DeleteTempFile();
    std::string name;
    // GetTempFileName creates the file with a unique name, so a failed save must delete it.
    if (!GetTempFileName(GetTempPath(), "", 0, name)) RaiseLastOSError();
    try {
        FData->SaveToFile(name);
    } catch (...) {
        DeleteFile(name);
        throw;
    }
    FTempFileName = name;
    return name;
}

void TqelResourceData::DeleteTempFile() {
    if (FTempFileName.empty()) return;
    DeleteFile(FTempFileName);
    FTempFileName.clear();
}

void TqelResourceData::Assign(TPersistent* source) {
    auto* src = dynamic_cast<TqelResourceData*>(source);
    // Any other class goes to the base; a null source falls through to Clear with both events.
    if (source && !src) {
        TPersistent::Assign(source);
        return;
    }
    if (src == this) return;
    Changing();
    if (src) {
        // The fields are copied as they are, not through the setters that clear the other sources:
        // the destination keeps its own bytes when the source has none.
        if (!src->FData->IsEmpty()) FData->Assign(src->FData.get());
        FFileName = src->FFileName;
        FResourceModule = src->FResourceModule;
        FResourceName = src->FResourceName;
        FResourceID = src->FResourceID;
        // Another module or resource: what was loaded no longer applies.
        FResource.reset();
        FModule = nullptr;
        FModuleLoaded = false;
    } else {
        Clear();
    }
    Changed();
}

} // namespace qel
