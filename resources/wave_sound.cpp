#include "resources/wave_sound.h"

#include <limits>
#include <vector>

#include "platform/core/streams.h"
#include "platform/system/mmio.h"
#include "platform/system/sound.h"
#include "platform/windows/clipboard.h"

namespace qel {

namespace {
// The wave component whose sound was started last: only its own sound is stopped when its bytes
// change or go, so that changing one component does not silence another.
const TqelCustomWave* gLastPlayer = nullptr;
} // namespace

uint32_t PlayFlagsOf(TqelPlayOption option) {
    switch (option) {
    case poAsync: return SND_ASYNC | SND_NODEFAULT | SND_MEMORY;
    case poSync: return SND_NODEFAULT | SND_MEMORY;
    case poLoop: return SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP;
    }
    return SND_NODEFAULT | SND_MEMORY;
}

// ---- TqelWaveImage -----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelWaveImage)

TqelWaveImage::TqelWaveImage() = default;

void TqelWaveImage::Validate(TStream& stream) {
    // The memory file reads the bytes in place: a memory stream lends its own, anything else is read
    // into a buffer first.
    std::vector<uint8_t> copy;
    const uint8_t* bytes = nullptr;
    int64_t size = 0;
    if (auto* ms = dynamic_cast<TCustomMemoryStream*>(&stream)) {
        bytes = ms->Memory() + ms->Position();
        size = ms->Size() - ms->Position();
    } else {
        size = stream.Size() - stream.Position();
        if (size > 0) {
            copy.resize(static_cast<size_t>(size));
            stream.ReadBuffer(copy.data(), size);
            bytes = copy.data();
        }
    }
    if (!bytes || size <= 0 || size > std::numeric_limits<int32_t>::max())
        throw EqelInvalidWaveOperation("Error reading wave data");
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    info.cchBuffer = static_cast<int32_t>(size);
    HMMIO h = mmioOpen(nullptr, &info, MMIO_READ);
    if (!h) throw EqelInvalidWaveOperation("Error reading wave data");
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    const MMRESULT r = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF);
    mmioClose(h, 0);
    if (r != MMSYSERR_NOERROR) throw EqelInvalidWaveOperation("Wave image is not a valid wave file format");
}

void TqelWaveImage::CopyToClipboard() {
    CopyToClipboardAs(CF_WAVE);
}

void TqelWaveImage::PasteFromClipboard() {
    PasteFromClipboardAs(CF_WAVE);
}

// ---- TqelCustomWave ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomWave)

TqelCustomWave::TqelCustomWave(TComponent* owner) : TComponent(owner), FPlayFlags(PlayFlagsOf(poAsync)) {}

TqelCustomWave::~TqelCustomWave() {
    // The bytes go with the component: a sound still playing from them stops first.
    StopOwnSound();
    if (gLastPlayer == this) gLastPlayer = nullptr;
}

void TqelCustomWave::SetWave(const uint8_t* bytes, size_t size) {
    FWave = size ? bytes : nullptr;
    FWaveSize = FWave ? size : 0;
}

void TqelCustomWave::SetPlayOption(TqelPlayOption value) {
    if (value == FPlayOption) return;
    if (!ComponentState().Contains(csDesigning)) Stop();
    FPlayFlags = PlayFlagsOf(value);
    FPlayOption = value;
}

bool TqelCustomWave::Play() {
    if (!FWave) return false;
    gLastPlayer = this;
    // The image's own size bounds the read, whatever its header claims.
    return PlayWave({FWave, FWaveSize}, FPlayFlags);
}

void TqelCustomWave::Stop() {
    sndPlaySound(nullptr, SND_SYNC);
}

void TqelCustomWave::StopOwnSound() {
    if (gLastPlayer != this || !FWave) return;
    if ((FPlayFlags & SND_ASYNC) && SoundPlaying()) Stop();
    gLastPlayer = nullptr;
}

// ---- TqelWave ----------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelWave, [](auto& c) {
    c.Property("PlayOption", &TqelWave::GetPlayOption, &TqelWave::SetPlayOption).Default(poAsync);
    c.Object("Sound", &TqelWave::GetSound, &TqelWave::SetSound);
})

TqelWave::TqelWave(TComponent* owner) : TqelCustomWave(owner), FSound(std::make_unique<TqelWaveImage>()) {
    FSound->SetOnChanging(TNotifyEvent(this, &TqelWave::SoundChanging));
    FSound->SetOnChange(TNotifyEvent(this, &TqelWave::SoundChanged));
}

TqelWave::~TqelWave() {
    StopOwnSound();
    FSound->SetOnChanging(nullptr);
    FSound->SetOnChange(nullptr);
}

void TqelWave::SetSound(TqelWaveImage* value) {
    FSound->Assign(value);
}

void TqelWave::SoundChanging(TObject*) {
    // Asynchronous and looping sounds play on from the old bytes: they stop before the bytes change.
    if (!FSound->IsEmpty()) StopOwnSound();
}

void TqelWave::SoundChanged(TObject*) {
    SetWave(FSound->Memory(), FSound->Size());
}

bool TqelWave::Play() {
    if (FSound->IsEmpty()) return false;
    return TqelCustomWave::Play();
}

// ---- TqelCustomWaveList ------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomWaveList)

TqelCustomWaveList::TqelCustomWaveList(TComponent* owner)
    : TqelCustomWave(owner), FItems(std::make_unique<TStringList>()) {}

TqelCustomWaveList::~TqelCustomWaveList() = default;

// ---- TqelWaveList ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelWaveList, [](auto& c) {
    c.Object("Items", &TqelWaveList::GetItems, &TqelWaveList::SetItems);
    c.Property("PlayOption", &TqelWaveList::GetPlayOption, &TqelWaveList::SetPlayOption).Default(poAsync);
})

TqelWaveList::TqelWaveList(TComponent* owner) : TqelCustomWaveList(owner) {
    FItems->OnChanging = TNotifyEvent(this, &TqelWaveList::ItemsChanging);
    FItems->OnChange = TNotifyEvent(this, &TqelWaveList::ItemsChanged);
}

TqelWaveList::~TqelWaveList() {
    FItems->OnChanging = nullptr;
    FItems->OnChange = nullptr;
    // The sound playing from a kept image stops before the image goes.
    StopOwnSound();
    SetWave(nullptr, 0);
}

void TqelWaveList::ItemsChanging(TObject*) {
    StopOwnSound();
}

void TqelWaveList::ItemsChanged(TObject*) {
    // The entries may name other files now: every sound is read again when next played.
    SetWave(nullptr, 0);
    FSounds.clear();
    FSounds.resize(static_cast<size_t>(FItems->Count()));
}

const TqelWaveImage* TqelWaveList::LoadSound(int index) {
    if (index < 0 || index >= FItems->Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (FSounds.size() != static_cast<size_t>(FItems->Count()))
        FSounds.resize(static_cast<size_t>(FItems->Count()));
    std::unique_ptr<TqelWaveImage>& sound = FSounds[static_cast<size_t>(index)];
    if (!sound) {
        auto image = std::make_unique<TqelWaveImage>();
        TFileStream file(FItems->Strings(index), fmOpenRead | fmShareDenyNone);
        const int64_t size = file.Size();
        if (size <= 0) throw EqelInvalidWaveOperation("Error reading wave data");
        image->LoadFromStream(file, static_cast<size_t>(size));
        sound = std::move(image);
    }
    return sound.get();
}

bool TqelWaveList::PlayIndex(int index) {
    if (index < 0 || index >= FItems->Count()) return false;
    const TqelWaveImage* sound = nullptr;
    try {
        sound = LoadSound(index);
    } catch (const Exception&) {
        // A sound that cannot be read plays nothing, as the system's own call answers.
        return false;
    }
    FIndex = index;
    SetWave(sound->Memory(), sound->Size());
    return Play();
}

} // namespace qel
