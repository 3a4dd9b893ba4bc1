/*
 * Tests an emulated clipboard: who owns the memory blocks handed to it, opening by one thread at a
 * time, registered format names, the sequence number, the chain of viewer windows, format
 * listeners, and text mirrored to and from the backend's desktop clipboard. ViewerProc writes
 * every clipboard message it receives into gSeen and keeps each viewer's successor in gNext, so
 * tests can compare the exact order of delivery. The fixture resets the desktop, installs a
 * headless backend, empties the clipboard and clears the viewer before each test, so every test
 * starts with empty content and no chain.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/backend.h"
#include "platform/windows/clipboard.h"
#include "platform/windows/winuser.h"

using namespace qel;

namespace {

// What each viewer saw, and the next viewer in the chain it keeps (as a viewer window does).
std::vector<std::pair<HWND, UINT>> gSeen;
// Indexed by viewer window; operator[] inserts nullptr for a window never recorded, so such a
// viewer forwards nothing.
std::map<HWND, HWND> gNext;

// Records the four clipboard notifications in gSeen and hands every other message to
// DefWindowProc.
LRESULT ViewerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
    case WM_DRAWCLIPBOARD:
        gSeen.push_back({h, m});
        // Forwarding is what lets every viewer hear of a change, so the order in gSeen follows the
        // chain from its head downwards.
        if (gNext[h]) SendMessage(gNext[h], m, w, l);
        return 0;
    case WM_CHANGECBCHAIN:
        gSeen.push_back({h, m});
        // wParam is the leaving viewer and lParam its successor: if the leaving one is this
        // viewer's next, the successor is spliced in and the message stops here; otherwise it
        // travels on down the chain.
        if (reinterpret_cast<HWND>(w) == gNext[h])
            gNext[h] = reinterpret_cast<HWND>(l);
        else if (gNext[h])
            SendMessage(gNext[h], m, w, l);
        return 0;
    case WM_DESTROYCLIPBOARD:
    case WM_CLIPBOARDUPDATE: gSeen.push_back({h, m}); return 0;
    }
    return DefWindowProc(h, m, w, l);
}

// A desktop system's clipboard standing in for the SDL one.
class TFakeDesktopBackend : public TBackend {
public:
    // Presenting is a no-op here; only the clipboard text matters to these tests.
    std::string Name() const override { return "fake"; }
    void Present() override {}
    int64_t PresentCount() const override { return 0; }
    // Sets counts every hand-over, so a test can tell whether the clipboard wrote text back to the
    // desktop system.
    bool SetClipboardText(const std::string& text) override {
        Text = text;
        ++Sets;
        return true;
    }
    bool GetClipboardText(std::string& text) override {
        text = Text;
        return true;
    }
    std::string Text;
    int Sets = 0;
};

// Puts text as a single change; the block is size + 1 bytes so that the NUL terminator goes in
// too. An ASSERT failure here only returns from this helper.
void PutText(const std::string& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL h = GlobalAllocBytes(std::string_view(text.c_str(), text.size() + 1));
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), h);
    CloseClipboard();
}

// Returns a marker instead of failing, so a comparison shows whether opening or fetching went
// wrong; c_str() cuts the bytes at the first NUL.
std::string Text() {
    if (!OpenClipboard(nullptr)) return "<not open>";
    HGLOBAL h = GetClipboardData(CF_TEXT);
    std::string t = h ? GlobalBytes(h).c_str() : "<none>";
    CloseClipboard();
    return t;
}

class ClipboardApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetDesktop();
        SetBackend(CreateHeadlessBackend());
        gSeen.clear();
        gNext.clear();
        WNDCLASS wc;
        wc.lpfnWndProc = ViewerProc;
        wc.lpszClassName = "Viewer";
        ASSERT_NE(RegisterClass(&wc), 0);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        // Clearing gSeen again after emptying and clearing the viewer keeps only messages caused
        // by the test body.
        SetClipboardViewer(nullptr);
        gSeen.clear();
    }
    void TearDown() override {
        // Putting the headless backend back before the reset keeps a test's fake or SDL backend
        // from outliving it.
        SetBackend(CreateHeadlessBackend());
        ResetDesktop();
    }
    static HWND Viewer() {
        // Hidden popups of the Viewer class, so every one runs ViewerProc.
        return CreateWindowEx(0, "Viewer", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
};

TEST_F(ClipboardApiTest, FormatsAreOwnedReplacedAndFreed) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_TRUE(EmptyClipboard());
    HGLOBAL wave = GlobalAllocBytes("RIFF....WAVE");
    HGLOBAL text1 = GlobalAllocBytes(std::string_view("one", 4));
    HGLOBAL text2 = GlobalAllocBytes(std::string_view("two", 4));
    EXPECT_EQ(SetClipboardData(CF_WAVE, wave), wave);
    EXPECT_EQ(SetClipboardData(CF_TEXT, text1), text1);
    // Setting a second CF_TEXT block frees the first one, while CF_WAVE, set before it, stays.
    EXPECT_EQ(SetClipboardData(CF_TEXT, text2), text2); // replaces: the first block is freed
    EXPECT_FALSE(GlobalIsValid(text1));
    // Refused hand-overs leave the block with the caller.
    HGLOBAL mine = GlobalAllocBytes("x");
    // Format 0 is refused.
    EXPECT_EQ(SetClipboardData(0, mine), nullptr);
    // A handle value that was never allocated is refused as well.
    EXPECT_EQ(SetClipboardData(CF_DIB, reinterpret_cast<HGLOBAL>(uintptr_t(0x77))), nullptr);
    EXPECT_TRUE(GlobalIsValid(mine));
    EXPECT_EQ(GetClipboardData(CF_WAVE), wave);
    EXPECT_EQ(GlobalBytes(GetClipboardData(CF_TEXT)), std::string("two", 4));
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    EXPECT_TRUE(CloseClipboard());
    // A second close fails because the clipboard is no longer open.
    EXPECT_FALSE(CloseClipboard());

    // Without opening, nothing goes in or out.
    EXPECT_EQ(SetClipboardData(CF_TEXT, mine), nullptr);
    // Closed, the content is still there but cannot be fetched.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_TRUE(GlobalIsValid(mine));
    GlobalFree(mine);

    // Replacing CF_TEXT added no format, so there are two; enumeration follows the order the
    // formats were first set, and 0 marks the end.
    EXPECT_EQ(CountClipboardFormats(), 2);
    EXPECT_EQ(EnumClipboardFormats(0), UINT(CF_WAVE));
    EXPECT_EQ(EnumClipboardFormats(CF_WAVE), UINT(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_WAVE));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));

    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    // Emptying frees every block the clipboard held.
    EXPECT_FALSE(GlobalIsValid(wave));
    EXPECT_FALSE(GlobalIsValid(text2));
    EXPECT_EQ(CountClipboardFormats(), 0);
}

// CF_BITMAP is served from the CF_DIB data: the very same handle comes back, and availability
// reports it too.
TEST_F(ClipboardApiTest, BitmapIsServedFromThePackedDib) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL dib = GlobalAllocBytes("dib bytes");
    SetClipboardData(CF_DIB, dib);
    EXPECT_EQ(GetClipboardData(CF_BITMAP), dib);
    CloseClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
}

TEST_F(ClipboardApiTest, OneThreadAtATime) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    bool otherOpened = true, otherSet = true;
    // Both flags start true, so false proves the other thread ran and was refused; it frees its
    // block itself because the refused hand-over left the block with it.
    std::thread t([&] {
        otherOpened = OpenClipboard(nullptr);
        HGLOBAL h = GlobalAllocBytes("x");
        otherSet = SetClipboardData(CF_TEXT, h) != nullptr;
        GlobalFree(h);
    });
    t.join();
    EXPECT_FALSE(otherOpened);
    EXPECT_FALSE(otherSet);
    // Reopening on the holding thread succeeds, and one close is then enough for a second thread
    // to open.
    EXPECT_TRUE(OpenClipboard(nullptr)); // the same thread again
    CloseClipboard();
    std::thread t2([&] { otherOpened = OpenClipboard(nullptr) && CloseClipboard(); });
    t2.join();
    EXPECT_TRUE(otherOpened);
}

TEST_F(ClipboardApiTest, RegisteredFormatsAreStableAndCaseInsensitive) {
    // Registered ids lie at or above CF_REGISTEREDFIRST, and a differently cased name maps to the
    // same id while the name keeps its first spelling.
    UINT rtf = RegisterClipboardFormat("Rich Text Format");
    EXPECT_GE(rtf, CF_REGISTEREDFIRST);
    EXPECT_EQ(RegisterClipboardFormat("rich text format"), rtf);
    EXPECT_EQ(GetClipboardFormatName(rtf), "Rich Text Format");
    UINT other = RegisterClipboardFormat("QEL Test Format");
    EXPECT_NE(other, rtf);
    EXPECT_GE(other, CF_REGISTEREDFIRST);
    // An empty name registers nothing, and predefined or unknown ids have no name.
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(GetClipboardFormatName(CF_TEXT), "");
    EXPECT_EQ(GetClipboardFormatName(0xFFFF), "");
}

TEST_F(ClipboardApiTest, SequenceMovesOnlyWhenTheContentChanges) {
    DWORD before = GetClipboardSequenceNumber();
    PutText("a");
    // One PutText, with its empty and set inside a single opening, moves the number by exactly
    // one.
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 1);
    EXPECT_EQ(Text(), "a"); // reading changes nothing
    EXPECT_EQ(GetClipboardSequenceNumber(), before + 1);
}

TEST_F(ClipboardApiTest, ViewerChainHearsOfChangesAndOfViewersLeaving) {
    HWND v1 = Viewer(), v2 = Viewer();
    // SetClipboardViewer returns the previous head, which each viewer keeps as its next; v2 joins
    // last, so the chain runs v2 -> v1.
    gNext[v1] = SetClipboardViewer(v1);
    gNext[v2] = SetClipboardViewer(v2);
    EXPECT_EQ(gNext[v1], nullptr);
    EXPECT_EQ(gNext[v2], v1);
    EXPECT_EQ(GetClipboardViewer(), v2);
    // Joining the chain draws at once.
    EXPECT_EQ(gSeen, (std::vector<std::pair<HWND, UINT>>{{v1, WM_DRAWCLIPBOARD}, {v2, WM_DRAWCLIPBOARD}}));

    gSeen.clear();
    PutText("hello");
    // The change reaches the head v2, which forwards it to v1.
    EXPECT_EQ(gSeen, (std::vector<std::pair<HWND, UINT>>{{v2, WM_DRAWCLIPBOARD}, {v1, WM_DRAWCLIPBOARD}}));

    gSeen.clear();
    Text(); // reading is no change
    EXPECT_TRUE(gSeen.empty());

    // The first viewer leaves: it is told, the chain starts at the next one.
    gSeen.clear();
    // The head leaves with its successor, so the chain now starts at v1.
    ChangeClipboardChain(v2, gNext[v2]);
    EXPECT_EQ(GetClipboardViewer(), v1);
    gSeen.clear();
    PutText("again");
    EXPECT_EQ(gSeen, (std::vector<std::pair<HWND, UINT>>{{v1, WM_DRAWCLIPBOARD}}));

    // A viewer in the middle leaves: the message runs down until the one before it.
    HWND v3 = Viewer();
    gNext[v3] = SetClipboardViewer(v3);
    // v2 joins again on top and its recorded next is overwritten with v3.
    gNext[v2] = SetClipboardViewer(v2); // v2 -> v3 -> v1
    gSeen.clear();
    // WM_CHANGECBCHAIN reaches v2 first; its next is v3, the leaving one, so v2 takes v1 and the
    // message goes no further.
    ChangeClipboardChain(v3, gNext[v3]);
    EXPECT_EQ(gNext[v2], v1);
    gSeen.clear();
    PutText("third");
    EXPECT_EQ(gSeen, (std::vector<std::pair<HWND, UINT>>{{v2, WM_DRAWCLIPBOARD}, {v1, WM_DRAWCLIPBOARD}}));

    // A viewer destroyed without leaving breaks nothing.
    DestroyWindow(v2);
    // With both remaining viewers destroyed, the head becomes nullptr and changes reach nobody.
    DestroyWindow(v1);
    gSeen.clear();
    PutText("fourth");
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ(GetClipboardViewer(), nullptr);
}

TEST_F(ClipboardApiTest, ListenersAndThePreviousOwnerAreTold) {
    HWND listener = Viewer(), owner = Viewer(), next = Viewer();
    // A listener gets WM_CLIPBOARDUPDATE posted to its queue, not sent, so it is counted while
    // draining; exactly one arrives for one opening, emptying and closing.
    EXPECT_TRUE(AddClipboardFormatListener(listener));
    // Emptying while opened by a window makes that window the owner.
    ASSERT_TRUE(OpenClipboard(owner));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), owner);
    MSG msg;
    int updates = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_CLIPBOARDUPDATE && msg.hwnd == listener) ++updates;
        DispatchMessage(&msg);
    }
    EXPECT_EQ(updates, 1);

    gSeen.clear();
    ASSERT_TRUE(OpenClipboard(next));
    EmptyClipboard();
    CloseClipboard();
    EXPECT_EQ(GetClipboardOwner(), next);
    ASSERT_FALSE(gSeen.empty());
    // When another window empties the clipboard, the previous owner hears WM_DESTROYCLIPBOARD
    // before anything else.
    EXPECT_EQ(gSeen.front(), (std::pair<HWND, UINT>{owner, WM_DESTROYCLIPBOARD}));

    EXPECT_TRUE(RemoveClipboardFormatListener(listener));
    // Removing a listener a second time fails.
    EXPECT_FALSE(RemoveClipboardFormatListener(listener));
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // The queue was drained just before, so any update counted below would come from this change
    // alone.
    PutText("x");
    updates = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_CLIPBOARDUPDATE) ++updates;
    EXPECT_EQ(updates, 0);
}

TEST_F(ClipboardApiTest, TextGoesToAndComesFromTheDesktopSystem) {
    // The raw pointer stays usable after ownership moves to SetBackend, until TearDown replaces
    // the backend.
    auto owned = std::make_unique<TFakeDesktopBackend>();
    TFakeDesktopBackend* fake = owned.get();
    fake->Text = "from before";
    SetBackend(std::move(owned));
    HWND v = Viewer();
    SetClipboardViewer(v);

    // The desktop's text is there from the start.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    // Text on the desktop system shows up as CF_TEXT before anything has been put.
    EXPECT_EQ(Text(), "from before");

    PutText("ours");
    EXPECT_EQ(fake->Text, "ours");

    // A picture only: the desktop system's text is emptied, not left stale.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Emptying and setting only a picture empties the desktop system's text as well.
    EmptyClipboard();
    SetClipboardData(CF_DIB, GlobalAllocBytes("dib"));
    CloseClipboard();
    EXPECT_EQ(fake->Text, "");
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB)); // the picture stays ours

    // Another program copies: the text replaces the content and the viewers hear of it.
    gSeen.clear();
    DWORD seq = GetClipboardSequenceNumber();
    fake->Text = "from another program";
    // Changed desktop text replaces the whole content, so the DIB goes; it also moves the sequence
    // by one and tells the viewers.
    SyncDesktopClipboard();
    EXPECT_EQ(gSeen, (std::vector<std::pair<HWND, UINT>>{{v, WM_DRAWCLIPBOARD}}));
    EXPECT_EQ(GetClipboardSequenceNumber(), seq + 1);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(Text(), "from another program");
    // Nothing changed outside: nothing happens, and the text is not handed back.
    int sets = fake->Sets;
    gSeen.clear();
    // Unchanged desktop text makes a sync do nothing: no notification and no write back.
    SyncDesktopClipboard();
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(gSeen.empty());
    EXPECT_EQ(fake->Sets, sets);
    // Clears the chain so v is not left as the head.
    SetClipboardViewer(nullptr);
}

} // namespace

namespace {

// With a display, the SDL backend hands text to the display's own clipboard and reads it back
// through its thread. Asked for with QEL_SDL_TESTS=1: SDL's start-up leaks inside the system's D-Bus
// library, which the leak checker of the sanitized build reports.
TEST(ClipboardSdl, TextReachesTheDisplaysClipboard) {
    const char* display = std::getenv("DISPLAY");
    const char* wanted = std::getenv("QEL_SDL_TESTS");
    // Runs only when QEL_SDL_TESTS is exactly "1" and DISPLAY is set and not empty.
    if (!wanted || std::string(wanted) != "1" || !display || !*display)
        GTEST_SKIP()
            << "set QEL_SDL_TESTS=1 and run under a display (xvfb-run) to exercise the SDL clipboard";
    ResetDesktop();
    std::string error;
    auto sdl = CreateSdlBackend(320, 200, &error);
    // CreateSdlBackend returns null and fills error when the window cannot be opened.
    if (!sdl) GTEST_SKIP() << "the SDL window cannot be opened: " << error;
    // Keeps a raw pointer before ownership moves to SetBackend.
    TBackend* backend = sdl.get();
    SetBackend(std::move(sdl));
    PutText("through the display");
    std::string seen;
    EXPECT_TRUE(backend->GetClipboardText(seen));
    EXPECT_EQ(seen, "through the display");
    // Another client's text (set straight on the display's clipboard) is taken in.
    ASSERT_TRUE(backend->SetClipboardText("set outside"));
    SyncDesktopClipboard();
    EXPECT_EQ(Text(), "set outside");
    // The headless backend goes back before the reset, as in the fixture's TearDown.
    SetBackend(CreateHeadlessBackend());
    ResetDesktop();
}

} // namespace
