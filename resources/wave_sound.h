#pragma once
// Wave sounds that components carry in their form files and play through the system.
//
//   auto* wave = new TqelWave(form);
//   wave->GetSound()->LoadFromStream(file, size);   // EqelInvalidWaveOperation when not a wave file
//   wave->SetPlayOption(poLoop);
//   wave->Play();                                   // false when there is nothing to play
//   wave->Stop();
//
// The image's bytes are the complete RIFF WAVE file. Bytes that are not one are refused with
// EqelInvalidWaveOperation and leave the previous sound in place. While a sound of the component
// plays on asynchronously, it is stopped before its bytes change or go.
#include <memory>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/strings.h"
#include "resources/persistent_memory.h"

namespace qel {

QEL_DECLARE_EXCEPTION(EqelInvalidWaveOperation, Exception);

QEL_ENUM(TqelPlayOption, poAsync, poSync, poLoop)

// The play flags of each option (the system's SND_ values).
uint32_t PlayFlagsOf(TqelPlayOption option);

// A complete RIFF WAVE file image; its clipboard format is CF_WAVE.
class TqelWaveImage : public TqelPersistentMemory {
    QEL_CLASS(TqelWaveImage, TqelPersistentMemory)
    TqelWaveImage();
    void CopyToClipboard() override;
    void PasteFromClipboard() override;

protected:
    // Opens the bytes as a memory file and finds a RIFF chunk of form type "WAVE" in them.
    void Validate(TStream& stream) override;
};

class TqelCustomWave : public TComponent {
    QEL_CLASS(TqelCustomWave, TComponent)
    explicit TqelCustomWave(TComponent* owner);
    ~TqelCustomWave() override;

    TqelPlayOption GetPlayOption() const { return FPlayOption; }
    // A new option stops the sound playing now (not at design time).
    virtual void SetPlayOption(TqelPlayOption value);
    uint32_t PlayFlags() const { return FPlayFlags; }
    // Plays the wave bytes with the play flags: the system's answer; false without wave bytes.
    virtual bool Play();
    // Stops whatever sound the process plays.
    virtual void Stop();

protected:
    // The bytes to play (null when there is nothing to play).
    void SetWave(const uint8_t* bytes, size_t size);
    const uint8_t* Wave() const { return FWave; }
    // Stops the sound when it is this component's and may still be playing from its bytes.
    void StopOwnSound();

    TqelPlayOption FPlayOption = poAsync;
    uint32_t FPlayFlags = 0;

private:
    const uint8_t* FWave = nullptr;
    size_t FWaveSize = 0;
};

class TqelWave : public TqelCustomWave {
    QEL_CLASS(TqelWave, TqelCustomWave)
    explicit TqelWave(TComponent* owner);
    ~TqelWave() override;

    TqelWaveImage* GetSound() const { return FSound.get(); }
    // Assigns into the owned image.
    void SetSound(TqelWaveImage* value);
    // False when there is no sound.
    bool Play() override;

private:
    void SoundChanging(TObject* sender);
    void SoundChanged(TObject* sender);
    std::unique_ptr<TqelWaveImage> FSound;
};

// A component that plays numbered sounds: buttons, lists, labels and menus hold one and ask it for a
// sound by its number.
class IqelSoundPlayer {
public:
    virtual ~IqelSoundPlayer() = default;
    // Plays the sound with that number: false when there is none or it cannot be played.
    virtual bool PlayIndex(int index) = 0;
};

// The base of sound lists: one entry per sound, played by number.
class TqelCustomWaveList : public TqelCustomWave, public IqelSoundPlayer {
    QEL_CLASS(TqelCustomWaveList, TqelCustomWave)
    explicit TqelCustomWaveList(TComponent* owner);
    ~TqelCustomWaveList() override;

    TStrings* GetItems() const { return FItems.get(); }
    void SetItems(TStrings* value) { FItems->Assign(value); }
    // The sound played last (-1 at creation).
    int GetIndex() const { return FIndex; }
    // Plays the sound with that number.
    bool PlayIndex(int index) override = 0;

protected:
    std::unique_ptr<TStringList> FItems;
    int FIndex = -1;
};

// A sound list whose entries name wave files. A sound is read from its file when it is first played
// and kept until the entries change.
//
//   auto* sounds = new TqelWaveList(form);
//   sounds->GetItems()->Add("click.wav");
//   button->SetSoundList(sounds);
//   button->SetSoundDown(0);                  // a press plays click.wav
class TqelWaveList : public TqelCustomWaveList {
    QEL_CLASS(TqelWaveList, TqelCustomWaveList)
    explicit TqelWaveList(TComponent* owner);
    ~TqelWaveList() override;

    // Plays entry `index` with the play option: false for an index outside the entries and for a
    // file that cannot be read or is not a wave file (LoadSound tells why).
    bool PlayIndex(int index) override;
    // Reads entry `index` if it is not read yet and returns its sound. EListError for an index
    // outside the entries; the file's open and read errors, and EqelInvalidWaveOperation for bytes
    // that are not a wave file.
    const TqelWaveImage* LoadSound(int index);

private:
    void ItemsChanging(TObject* sender);
    void ItemsChanged(TObject* sender);
    std::vector<std::unique_ptr<TqelWaveImage>> FSounds;
};

} // namespace qel
