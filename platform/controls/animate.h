#pragma once
// The animation control: plays a silent AVI clip (uncompressed 8-bit or RLE8-compressed frames, or
// 24/32-bit uncompressed ones) from a file, a resource of type "AVI", or one of the nine common clips the
// platform draws itself. A transparent clip shows the control's colour where the clip shows its
// background colour (the first frame's top-left pixel).
//
//   auto* a = new TAnimate(form);
//   a->SetParent(form);
//   a->SetCommonAVI(aviCopyFiles);      // or SetFileName("clip.avi"), SetResName("BUSY")
//   a->SetActive(true);                 // plays until Stop
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/controls/avi_clip.h"
#include "platform/controls/controls.h"
#include "platform/core/resources.h"

namespace qel {

class TTimer;

class TAnimate : public TWinControl {
    QEL_CLASS(TAnimate, TWinControl)
    explicit TAnimate(TComponent* owner);
    ~TAnimate() override;

    bool GetActive() const { return FActive; }
    void SetActive(bool v);
    TCommonAVI GetCommonAVI() const { return FCommonAVI; }
    void SetCommonAVI(TCommonAVI v);
    const std::string& GetFileName() const { return FFileName; }
    void SetFileName(const std::string& v);
    HMODULE GetResHandle() const { return FResHandle; }
    void SetResHandle(HMODULE v);
    const std::string& GetResName() const { return FResName; }
    void SetResName(const std::string& v);
    int GetResId() const { return FResId; }
    void SetResId(int v);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool v);
    bool GetCenter() const { return FCenter; }
    void SetCenter(bool v);
    // First and last frame played (1-based; StopFrame 0 = the last frame), and how often (0 = forever).
    int GetStartFrame() const { return FStartFrame; }
    void SetStartFrame(int v) { FStartFrame = v; }
    int GetStopFrame() const { return FStopFrame; }
    void SetStopFrame(int v) { FStopFrame = v; }
    int GetRepetitions() const { return FRepetitions; }
    void SetRepetitions(int v) { FRepetitions = v; }

    // Whether a clip is open (opening happens when a source is set).
    bool Open() const { return !FClip.Frames.empty(); }
    int FrameCount() const { return static_cast<int>(FClip.Frames.size()); }
    int FrameWidth() const { return FClip.Width; }
    int FrameHeight() const { return FClip.Height; }
    // The frame shown now (1-based, 0 without a clip).
    int CurrentFrame() const { return FCurrent; }
    void Play(int fromFrame, int toFrame, int count);
    void Stop();
    void Seek(int frame);

    QEL_EVENT(TNotifyEvent, OnStart)
    QEL_EVENT(TNotifyEvent, OnStop)
    QEL_EVENT(TNotifyEvent, OnOpen)
    QEL_EVENT(TNotifyEvent, OnClose)

protected:
    void PaintWindow(HDC dc) override;

private:
    void OpenClip();
    void CloseClip();
    void Tick(TObject* sender);
    TAviClip FClip;
    TTimer* FTimer = nullptr;
    bool FActive = false;
    TCommonAVI FCommonAVI = aviNone;
    std::string FFileName;
    HMODULE FResHandle = nullptr;
    std::string FResName;
    int FResId = 0;
    bool FTransparent = true;
    bool FCenter = true;
    int FStartFrame = 1;
    int FStopFrame = 0;
    int FRepetitions = 0;
    int FCurrent = 0;
    int FPlayFrom = 1, FPlayTo = 1, FPlayLeft = 0;
};

} // namespace qel
