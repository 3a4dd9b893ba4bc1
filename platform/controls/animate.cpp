/*
 * Loads a silent AVI clip from one of four sources into FClip and plays it with a timer that moves
 * the current frame on and repaints. Setting a source clears the other sources and reopens the
 * clip. Opening first closes any previous clip, then sizes the control to the frame unless a form
 * is loading, then fires OnOpen. Play clamps the frame range and starts the timer at the clip's
 * frame rate. Tick loops the range or stops. PaintWindow fills the background, copies the current
 * frame into a DIB (replacing key pixels with the control's colour when transparent) and blits it.
 */
#include "platform/controls/animate.h"

#include <algorithm>
#include <cstring>

#include "platform/controls/forms.h"
#include "platform/core/exceptions.h"
#include "platform/core/streams.h"
#include "platform/graphics/color.h"
#include "platform/graphics/dib.h"
#include "platform/graphics/gdi.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TAnimate, [](auto& c) {
    c.Property("Active", &TAnimate::GetActive, &TAnimate::SetActive).Default(false);
    c.Property("Center", &TAnimate::GetCenter, &TAnimate::SetCenter).Default(true);
    c.Property("CommonAVI", &TAnimate::GetCommonAVI, &TAnimate::SetCommonAVI).Default(aviNone);
    c.Property("FileName", &TAnimate::GetFileName, &TAnimate::SetFileName);
    c.Property("Repetitions", &TAnimate::GetRepetitions, &TAnimate::SetRepetitions).Default(0);
    c.Property("StartFrame", &TAnimate::GetStartFrame, &TAnimate::SetStartFrame).Default(1);
    c.Property("StopFrame", &TAnimate::GetStopFrame, &TAnimate::SetStopFrame).Default(0);
    c.Property("Transparent", &TAnimate::GetTransparent, &TAnimate::SetTransparent).Default(true);
    c.Event("OnStart", &TAnimate::GetOnStart, &TAnimate::SetOnStart);
    c.Event("OnStop", &TAnimate::GetOnStop, &TAnimate::SetOnStop);
    c.Event("OnOpen", &TAnimate::GetOnOpen, &TAnimate::SetOnOpen);
    c.Event("OnClose", &TAnimate::GetOnClose, &TAnimate::SetOnClose);
})

// ---- the control ---------------------------------------------------------------------------------------

TAnimate::TAnimate(TComponent* owner) : TWinControl(owner) {
    // The timer stays off until Play, which sets its interval from the clip.
    FTimer = new TTimer(this);
    FTimer->SetEnabled(false);
    FTimer->SetOnTimer(TNotifyEvent(this, &TAnimate::Tick));
    FParentColor = true;
    DoSetBounds(0, 0, 100, 80);
}

TAnimate::~TAnimate() {
    Destroying();
    if (FTimer) FTimer->SetEnabled(false);
}

void TAnimate::CloseClip() {
    // Read before the clip is emptied, so OnClose fires only when a clip really was open; Stop
    // runs first, so OnStop comes before OnClose.
    const bool wasOpen = Open();
    if (FActive) Stop();
    FClip = TAviClip();
    FCurrent = 0;
    if (wasOpen && FOnClose) FOnClose(this);
}

void TAnimate::OpenClip() {
    CloseClip();
    std::string bytes;
    // Sources are tried in order: common clip, file, resource by name, then resource by id (for
    // example FResId 5 with an empty name looks up resource 5).
    if (FCommonAVI != aviNone) {
        bytes = CommonAviClip(FCommonAVI);
    } else if (!FFileName.empty()) {
        TMemoryStream s;
        s.LoadFromFile(FFileName);
        bytes.assign(s.Bytes());
    } else if (!FResName.empty() || FResId != 0) {
        auto res = FResName.empty() ? FindModuleResource(FResHandle, FResId, "AVI")
                                    : FindModuleResource(FResHandle, FResName, "AVI");
        if (!res) throw EInvalidOperation("Cannot open AVI: the resource was not found");
        bytes.assign(reinterpret_cast<const char*>(res->data()), res->size());
    } else {
        // With no source, CloseClip has already emptied the clip, so Open() is false and only the
        // background gets painted.
        Invalidate();
        return;
    }
    FClip = ReadAviClip(bytes);
    // Frames are 1-based; 0 means no clip.
    FCurrent = 1;
    // While loading from a form file, the stored bounds are kept; otherwise the control takes the
    // frame size.
    if (!IsLoading()) SetBounds(FLeft, FTop, FClip.Width, FClip.Height);
    Invalidate();
    if (FOnOpen) FOnOpen(this);
}

void TAnimate::SetCommonAVI(TCommonAVI v) {
    if (v == FCommonAVI) return;
    FCommonAVI = v;
    // Sources are exclusive: clearing the others makes OpenClip's order pick the new one.
    FFileName.clear();
    FResName.clear();
    FResId = 0;
    OpenClip();
}

void TAnimate::SetFileName(const std::string& v) {
    if (v == FFileName) return;
    FFileName = v;
    FCommonAVI = aviNone;
    FResName.clear();
    FResId = 0;
    OpenClip();
}

void TAnimate::SetResHandle(HMODULE v) {
    // Changing only the module does not reopen; it is used by the next name or id set.
    FResHandle = v;
}

void TAnimate::SetResName(const std::string& v) {
    if (v == FResName) return;
    FResName = v;
    FCommonAVI = aviNone;
    FFileName.clear();
    FResId = 0;
    OpenClip();
}

void TAnimate::SetResId(int v) {
    if (v == FResId) return;
    FResId = v;
    FCommonAVI = aviNone;
    FFileName.clear();
    FResName.clear();
    OpenClip();
}

void TAnimate::SetTransparent(bool v) {
    if (v == FTransparent) return;
    FTransparent = v;
    Invalidate();
}

void TAnimate::SetCenter(bool v) {
    if (v == FCenter) return;
    FCenter = v;
    Invalidate();
}

void TAnimate::SetActive(bool v) {
    // Play can leave FActive false when no clip is open.
    if (v == FActive) return;
    if (v)
        Play(FStartFrame, FStopFrame, FRepetitions);
    else
        Stop();
}

void TAnimate::Play(int fromFrame, int toFrame, int count) {
    if (!Open()) {
        FActive = false;
        return;
    }
    const int last = FrameCount();
    // Example: a 10-frame clip and Play(0, 15, 2) give frames 1 to 10 played twice; a toFrame of 0
    // or less means the last frame.
    FPlayFrom = std::clamp(fromFrame, 1, last);
    FPlayTo = toFrame <= 0 ? last : std::clamp(toFrame, FPlayFrom, last);
    // A count of 0 plays forever: Tick stops only when FPlayLeft is 1 and never decrements 0.
    FPlayLeft = count;
    FCurrent = FPlayFrom;
    FActive = true;
    // Microseconds per frame become milliseconds, at least 1: 66666 gives 66, 500 gives 1.
    FTimer->SetInterval(std::max(1u, FClip.MicroSecPerFrame / 1000));
    FTimer->SetEnabled(true);
    Invalidate();
    if (FOnStart) FOnStart(this);
}

void TAnimate::Stop() {
    // OnStop fires once per play, and Seek or CloseClip on a stopped control fire nothing.
    if (!FActive) return;
    FActive = false;
    FTimer->SetEnabled(false);
    if (FOnStop) FOnStop(this);
}

void TAnimate::Seek(int frame) {
    if (!Open()) return;
    Stop();
    FCurrent = std::clamp(frame, 1, FrameCount());
    Invalidate();
}

void TAnimate::Tick(TObject*) {
    if (!FActive) return;
    // Example: from 3 to 5 with count 2 shows 3, 4, 5, then FPlayLeft drops to 1 and it shows 3,
    // 4, 5 again, then stops with frame 5 still showing.
    if (FCurrent < FPlayTo) {
        ++FCurrent;
    } else if (FPlayLeft == 1) {
        Stop();
        return;
    } else {
        if (FPlayLeft > 1) --FPlayLeft;
        FCurrent = FPlayFrom;
    }
    Invalidate();
}

void TAnimate::PaintWindow(HDC dc) {
    const TRect client = GetClientRect();
    HBRUSH back = CreateSolidBrush(ColorToColorRef(GetColor()));
    FillRect(dc, &client, back);
    DeleteObject(back);
    if (!Open() || FCurrent < 1) return;
    const auto& frame = FClip.Frames[static_cast<size_t>(FCurrent - 1)];
    auto dib = std::make_shared<TDib>(FClip.Width, FClip.Height);
    // The transparency key is the top-left pixel of the first frame and is used for every frame.
    const uint32_t key = FClip.Frames.front().front();
    const uint32_t colour = static_cast<uint32_t>(ColorToRGB(GetColor()));
    // Swaps the lowest and third bytes of the COLORREF so the fill colour matches the frame pixels
    // it replaces.
    const uint32_t fill = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    for (int y = 0; y < FClip.Height; ++y) {
        uint32_t* out = dib->Row(y);
        const uint32_t* in = frame.data() + static_cast<size_t>(y) * FClip.Width;
        for (int x = 0; x < FClip.Width; ++x) out[x] = FTransparent && in[x] == key ? fill : in[x];
    }
    // When the clip is larger than the client area the offset goes negative and the clip is
    // cropped equally on both sides.
    const int x = FCenter ? (client.Width() - FClip.Width) / 2 : 0;
    const int y = FCenter ? (client.Height() - FClip.Height) / 2 : 0;
    HDC mem = CreateSurfaceDC(dib, {0, 0}, nullptr);
    BitBlt(dc, x, y, FClip.Width, FClip.Height, mem, 0, 0, SRCCOPY);
    DeleteDC(mem);
}

} // namespace qel
