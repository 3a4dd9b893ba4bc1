// Services that meet the desktop: files dropped on windows and controls, cursors loaded from
// resources and shown per control, and the network connection dialog. Headless desktop, manual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/controls/dialogs.h"
#include "platform/controls/forms.h"
#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/core/resources.h"
#include "platform/graphics/codecs.h"
#include "platform/system/cursors.h"
#include "platform/system/drop_files.h"
#include "platform/system/network.h"
#include "platform/windows/backend.h"

namespace qel {
namespace {

// Each test gets a shown 400 x 300 form at screen (100, 100) on an 800 x 600 desktop. The backend
// is started only when the current one does not call itself "headless", so a test that installs
// its own backend under that name must start a plain one itself before it ends.
class DesktopScope : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ResetDesktop();
        if (!GetBackend() || GetBackend()->Name() != "headless") StartBackend("headless", 800, 600);
        SetScreenSize(800, 600);
        Application->ResetState();
        Form = static_cast<TForm*>(TCustomForm::CreateNew(nullptr));
        Form->SetBounds(100, 100, 400, 300);
        Form->Show();
        // Handles the messages queued by Show before a test begins.
        Application->ProcessMessages();
    }
    void TearDown() override {
        // The tests create their controls with Form as owner and never delete them themselves.
        delete Form;
        SetDialogHook(nullptr);
        Application->ResetState();
        ResetDesktop();
    }
    // Converts client coordinates of c to the screen points that the drop and mouse functions
    // take.
    TPoint ScreenOf(TControl* c, int x, int y) { return c->ClientToScreen(TPoint{x, y}); }
    TManualClockScope Clock;
    TForm* Form = nullptr;
};

// A control that records the drops it receives.
class TDropTarget : public TCustomControl {
public:
    explicit TDropTarget(TComponent* owner) : TCustomControl(owner) {}
    // One received drop: the file names in order, the drop point, and whether it fell in the
    // client area.
    struct TSeen {
        std::vector<std::string> Files;
        TPoint Point;
        bool InClient = false;
    };
    std::vector<TSeen> Seen;

protected:
    // Handles WM_DROPFILES itself and returns early, so the base handler only sees other messages.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_DROPFILES) {
            auto drop = reinterpret_cast<HDROP>(m.WParam);
            TSeen s;
            // Index 0xFFFFFFFF asks for the file count. A null buffer with a real index asks for
            // that name's length, not counting the terminator.
            UINT n = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < n; ++i) {
                UINT len = DragQueryFile(drop, i, nullptr, 0);
                std::string name(len, '\0');
                // The size passed counts the terminator, so len + 1 fits the whole name and the
                // call returns len. The result must also match DragQueryFileName.
                EXPECT_EQ(DragQueryFile(drop, i, name.data(), len + 1), len);
                EXPECT_EQ(name, DragQueryFileName(drop, i));
                s.Files.push_back(name);
            }
            s.InClient = DragQueryPoint(drop, &s.Point);
            DragFinish(drop);
            // After DragFinish the handle reports no files, which is how the test sees that the
            // drop was released.
            EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0), 0u); // released
            Seen.push_back(s);
            return;
        }
        TCustomControl::WndProc(m);
    }
};

// Names with spaces, both kinds of quote and UTF-8 bytes must arrive unchanged and in order.
TEST_F(DesktopScope, DroppedFilesReachTheControlWithNamesAndPoint) {
    auto* target = new TDropTarget(Form);
    target->SetParent(Form);
    target->SetBounds(20, 30, 200, 100);
    auto* inner = new TDropTarget(Form); // a child that does not accept files itself
    inner->SetParent(target);
    inner->SetBounds(100, 50, 50, 40);
    Application->ProcessMessages();
    DragAcceptFiles(target->Handle(), true);
    // Baseline count of unreleased drops, so drops left by earlier tests do not disturb the final
    // checks.
    int pending = PendingDropCount();

    std::vector<std::string> files = {"/home/me/a report.rtf", "/tmp/x\"y'z.txt",
                                      "/tmp/\xC3\xA9t\xC3\xA9.rtf"};
    ASSERT_TRUE(DropFiles(files, ScreenOf(target, 15, 25)));
    Application->ProcessMessages();
    ASSERT_EQ(target->Seen.size(), 1u);
    EXPECT_EQ(target->Seen[0].Files, files);
    EXPECT_EQ(target->Seen[0].Point, (TPoint{15, 25}));
    EXPECT_TRUE(target->Seen[0].InClient);

    // Over the child, the accepting parent gets it, with the point in its own coordinates.
    ASSERT_TRUE(DropFiles({"/b"}, ScreenOf(inner, 5, 6)));
    Application->ProcessMessages();
    ASSERT_EQ(target->Seen.size(), 2u);
    EXPECT_TRUE(inner->Seen.empty());
    // inner sits at (100, 50) in target, so point (5, 6) in inner is (5 + 100, 6 + 50) = (105, 56)
    // in target.
    EXPECT_EQ(target->Seen[1].Point, (TPoint{105, 56}));
    EXPECT_EQ(PendingDropCount(), pending); // every drop released

    // Short buffers are cut and terminated.
    ASSERT_TRUE(DropFiles({"/abcdef"}, ScreenOf(target, 1, 1)));
    MSG msg;
    // Takes the message off the queue, so WndProc never sees it and the test queries the handle
    // itself.
    ASSERT_TRUE(PeekMessage(&msg, target->Handle(), WM_DROPFILES, WM_DROPFILES, PM_REMOVE));
    auto drop = reinterpret_cast<HDROP>(msg.wParam);
    // Pre-filled with 'x' so that a missing terminator would make the string check fail.
    char buf[4] = {'x', 'x', 'x', 'x'};
    // A buffer of 4 holds 3 characters plus the terminator, so "/abcdef" becomes "/ab" and the
    // count is 3. Index 1 is past the single file and yields 0.
    EXPECT_EQ(DragQueryFile(drop, 0, buf, 4), 3u);
    EXPECT_STREQ(buf, "/ab");
    EXPECT_EQ(DragQueryFile(drop, 1, buf, 4), 0u);
    DragFinish(drop);
    DragFinish(drop); // twice is harmless

    // No window there accepts files: nothing is delivered.
    DragAcceptFiles(target->Handle(), false);
    EXPECT_FALSE(DropFiles({"/c"}, ScreenOf(target, 15, 25)));
    EXPECT_FALSE(DropFiles({}, ScreenOf(target, 15, 25)));
    Application->ProcessMessages();
    EXPECT_EQ(target->Seen.size(), 2u);
    EXPECT_EQ(PendingDropCount(), pending);
}

// DeliverDroppedFiles takes no point: the drop lands where the pointer is. The cursor is therefore
// placed at client (40, 50) of target first.
TEST_F(DesktopScope, FilesDroppedOnTheBackendWindowArriveAtThePointer) {
    auto* target = new TDropTarget(Form);
    target->SetParent(Form);
    target->SetBounds(10, 10, 100, 100);
    Application->ProcessMessages();
    DragAcceptFiles(target->Handle(), true);
    TPoint p = ScreenOf(target, 40, 50);
    SetCursorPos(p.X, p.Y);
    Application->ProcessMessages();                        // the pointer moves when its input is taken
    DeliverDroppedFiles({"/dropped/one", "/dropped/two"}); // what the SDL window does on a drop
    Application->ProcessMessages();
    ASSERT_EQ(target->Seen.size(), 1u);
    EXPECT_EQ(target->Seen[0].Files, (std::vector<std::string>{"/dropped/one", "/dropped/two"}));
    EXPECT_EQ(target->Seen[0].Point, (TPoint{40, 50}));
}

// A .cur file: an icon file with type 2 and hot spots in its directory.
std::vector<uint8_t> CurOf(const std::vector<TImageData>& images, const std::vector<TPoint>& hots) {
    // Rewrites an EncodeIco result as a cursor: byte 2 of the 6-byte header holds the file type.
    std::string ico = EncodeIco(images);
    std::vector<uint8_t> b(ico.begin(), ico.end());
    b[2] = 2;
    // Each 16-byte directory entry starts at byte 6 and gets its hot spot in bytes 4 to 7 as two
    // little-endian 16-bit values. Only the low bytes are set, so coordinates must be below 256.
    for (size_t i = 0; i < hots.size(); ++i) {
        uint8_t* e = b.data() + 6 + 16 * i;
        e[4] = static_cast<uint8_t>(hots[i].X);
        e[5] = 0;
        e[6] = static_cast<uint8_t>(hots[i].Y);
        e[7] = 0;
    }
    return b;
}

// A monochrome 32 x 32 .cur: a black 8 x 8 square at the top left on a transparent ground.
std::vector<uint8_t> MonoCur(TPoint hot) {
    // Six-byte header: reserved 0, type 2 for a cursor, one image.
    std::vector<uint8_t> b = {0, 0, 2, 0, 1, 0};
    auto put16 = [&](unsigned v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // 40 header bytes + 8 palette bytes + two 32-row masks at 4 bytes a row = 40 + 8 + 256 = 304.
    const uint32_t dibSize = 40 + 8 + 32 * 4 * 2;
    // Directory entry: 32 x 32 with two colours and a reserved byte, followed by the hot spot in
    // the two 16-bit fields.
    b.insert(b.end(), {32, 32, 2, 0});
    put16(static_cast<unsigned>(hot.X));
    put16(static_cast<unsigned>(hot.Y));
    put32(dibSize);
    // The image starts right after the header and the one entry: 6 + 16 = 22.
    put32(22);
    // Header size 40, width 32 and height 64, because the XOR and AND masks are stacked; then 1
    // plane at 1 bit per pixel.
    put32(40);
    put32(32);
    put32(64);
    put16(1);
    put16(1);
    // Compression, image size, both resolutions and both colour counts are left at zero.
    for (int i = 0; i < 6; ++i) put32(0);
    put32(0x000000);                                                        // palette: black
    put32(0xFFFFFF);                                                        //          white
    for (int y = 31; y >= 0; --y) put32(0);                                 // XOR: all black
    // put32 writes the low byte first, so 0xFFFFFF00 clears only the first byte, pixels 0 to 7 of
    // the row. Rows are stored bottom-up, so the y < 8 rows written last are the top 8. Clear AND
    // bits mark opaque pixels.
    for (int y = 31; y >= 0; --y) put32(y < 8 ? 0xFFFFFF00u : 0xFFFFFFFFu); // AND: opaque top-left 8x8
    return b;
}

// Each case gives one pixel inside its opaque square and one outside it. The colour cursor's 16 x
// 16 green square covers (10, 10) but not (20, 20). The mono cursor's 8 x 8 square covers (7, 7)
// but not (8, 8). The opaque pixel's RGB must match Colour.
TEST_F(DesktopScope, CursorsFromResourcesWithHotSpots) {
    TImageData colour;
    colour.Width = colour.Height = 32;
    colour.HasAlpha = true;
    colour.Pixels.assign(32 * 32, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) colour.At(x, y) = 0xFF00C000; // opaque green square
    auto colourCur = CurOf({colour}, {{5, 7}});
    auto monoCur = MonoCur({3, 4});
    RegisterResourceCopy("QELTESTCOLOUR", "CURSOR", std::string(colourCur.begin(), colourCur.end()));
    RegisterResourceCopy("QELTESTMONO", "CURSOR", std::string(monoCur.begin(), monoCur.end()));
    RegisterResourceCopy("QELTESTBROKEN", "CURSOR", "not a cursor");

    struct Case {
        const char* Name;
        TPoint Hot;
        TPoint Opaque, Clear;
        uint32_t Colour;
    } cases[] = {{"QELTESTCOLOUR", {5, 7}, {10, 10}, {20, 20}, 0x00C000},
                 {"QELTESTMONO", {3, 4}, {7, 7}, {8, 8}, 0}};
    for (const auto& c : cases) {
        HCURSOR h = LoadCursorFromResource(c.Name);
        ASSERT_NE(h, nullptr) << c.Name;
        EXPECT_EQ(LoadCursorFromResource(c.Name), h); // loaded once
        TDibPtr image, mask;
        TPoint hot;
        ASSERT_TRUE(GetCursorShape(h, &image, &mask, &hot));
        EXPECT_EQ(hot, c.Hot) << c.Name;
        EXPECT_EQ(image->Width(), 32);
        EXPECT_NE(mask->GetPixel(c.Opaque.X, c.Opaque.Y), 0u) << c.Name;
        EXPECT_EQ(mask->GetPixel(c.Clear.X, c.Clear.Y), 0u) << c.Name;
        EXPECT_EQ(image->GetPixel(c.Opaque.X, c.Opaque.Y) & 0xFFFFFF, c.Colour) << c.Name;
    }
    // A missing name and unparsable data both return null, but each sets a different last error.
    EXPECT_EQ(LoadCursorFromResource("QELTESTMISSING"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadCursorFromResource("QELTESTBROKEN"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(LoadCursorFromFile("/nonexistent/qel.cur"), nullptr);
    // 30 bytes keep the header and directory (22 bytes) but cut into the image. That raises
    // EInvalidGraphic rather than returning null.
    EXPECT_THROW(CreateCursorFromCurBytes(std::vector<uint8_t>(colourCur.begin(), colourCur.begin() + 30)),
                 EInvalidGraphic);
    // Unregistered so that these names do not stay registered for later tests.
    for (const char* n : {"QELTESTCOLOUR", "QELTESTMONO", "QELTESTBROKEN"}) UnregisterResource(n, "CURSOR");
}

// Records the cursor the desktop asks the backend to show.
class TCursorBackend : public TBackend {
public:
    // Reports the name "headless", so SetUp will not replace it. It counts presents and keeps the
    // last handle passed to CursorChanged.
    std::string Name() const override { return "headless"; }
    void Present() override { ++FCount; }
    int64_t PresentCount() const override { return FCount; }
    void CursorChanged(HCURSOR c) override { Shown = c; }
    HCURSOR Shown = nullptr;

private:
    int64_t FCount = 0;
};

// The custom id -23 is bound on Screen to the loaded handle. Only control a uses it; b keeps the
// default cursor.
TEST_F(DesktopScope, CursorsPerControlAndOnTheScreen) {
    auto backendOwned = std::make_unique<TCursorBackend>();
    TCursorBackend* backend = backendOwned.get();
    SetBackend(std::move(backendOwned));
    auto cur = CurOf({[] {
                         TImageData d;
                         d.Width = d.Height = 32;
                         d.Pixels.assign(32 * 32, 0xFF0000FF);
                         d.HasAlpha = true;
                         return d;
                     }()},
                     {{16, 16}});
    RegisterResourceCopy("QELTESTCROSSING", "CURSOR", std::string(cur.begin(), cur.end()));
    HCURSOR crossing = LoadCursorFromResource("QELTESTCROSSING");
    ASSERT_NE(crossing, nullptr);
    const TCursor crCrossing = -23;
    Screen->SetCursors(crCrossing, crossing);

    auto* a = new TDropTarget(Form);
    a->SetParent(Form);
    a->SetBounds(10, 10, 100, 100);
    a->SetCursor(crCrossing);
    auto* b = new TDropTarget(Form);
    b->SetParent(Form);
    b->SetBounds(150, 10, 100, 100);
    Application->ProcessMessages();

    TPoint pa = ScreenOf(a, 50, 50), pb = ScreenOf(b, 50, 50);
    Input::MouseMove(pa.X, pa.Y);
    Application->ProcessMessages();
    EXPECT_EQ(GetCursor(), crossing);
    // Showing a control's cursor also passes that handle to the backend.
    EXPECT_EQ(backend->Shown, crossing);
    Input::MouseMove(pb.X, pb.Y);
    Application->ProcessMessages();
    EXPECT_NE(GetCursor(), crossing);
    EXPECT_EQ(GetCursorId(GetCursor()), 32512); // the arrow
    // The screen's cursor wins over every control's while it is set.
    Screen->SetCursor(crCrossing);
    // The pointer is still over b, whose own cursor is the default, yet the screen's cursor must
    // be shown.
    Input::MouseMove(pb.X + 1, pb.Y);
    Application->ProcessMessages();
    EXPECT_EQ(GetCursor(), crossing);
    Screen->SetCursor(crDefault);
    UnregisterResource("QELTESTCROSSING", "CURSOR");
    // The installed backend still calls itself "headless", so SetUp would keep it; a plain one is
    // started here instead.
    StartBackend("headless", 800, 600);
}

// The hook records each dialog request and answers OK without showing anything. The dialog call
// must still return 0xFFFFFFFF.
TEST_F(DesktopScope, TheNetworkDialogSaysThereAreNoNetworkDrives) {
    std::vector<TDialogRequest> seen;
    SetDialogHook([&](TDialogRequest& r) {
        seen.push_back(r);
        return mrOk;
    });
    EXPECT_EQ(WNetConnectionDialog(Form->Handle(), RESOURCETYPE_DISK), 0xFFFFFFFFu);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Type, mtInformation);
    EXPECT_EQ(seen[0].Text, kNoNetworkDrivesText);
    EXPECT_NE(seen[0].Text.find("no network drives"), std::string::npos);
    // Seeded non-null so the check below shows that WNetOpenEnum clears the handle when it fails.
    HANDLE_ENUM e = reinterpret_cast<HANDLE_ENUM>(1);
    EXPECT_EQ(WNetOpenEnum(RESOURCE_GLOBALNET, RESOURCETYPE_DISK, 0, nullptr, &e),
              static_cast<uint32_t>(ERROR_NO_NETWORK));
    EXPECT_EQ(e, nullptr);
}

} // namespace
} // namespace qel
