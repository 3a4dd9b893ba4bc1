// The clipboard object: text, rich text, private formats and raw blocks, several formats in one open
// session, pictures both ways, bad clipboard data, the edits' clipboard keys.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/controls/clipbrd.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/strings.h"
#include "platform/graphics/picture.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

class ClipboardTest : public ControlsTest {
protected:
    // Clipboard() returns one shared object. Clearing it before each test means no formats survive
    // from an earlier test.
    void SetUp() override { Clipboard()->Clear(); }
};

// A bitmap whose every pixel differs from its neighbours.
std::unique_ptr<TBitmap> Pattern(int w, int h) {
    // Each pixel gets RGB(x*20, y*30, (x+y)*10). For example, (2, 1) becomes RGB(40, 30, 30), so
    // any shift or swap of pixels shows up.
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(pf32bit);
    b->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b->GetCanvas()->SetPixel(x, y, static_cast<TColor>(RGB(x * 20, y * 30, (x + y) * 10)));
    return b;
}

void ExpectSamePixels(TGraphic* a, TGraphic* b) {
    TImageData ia = a->GetImageData(), ib = b->GetImageData();
    ASSERT_EQ(ia.Width, ib.Width);
    ASSERT_EQ(ia.Height, ib.Height);
    for (int y = 0; y < ia.Height; ++y)
        for (int x = 0; x < ia.Width; ++x)
            ASSERT_EQ(ia.At(x, y) & 0xFFFFFF, ib.At(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_F(ClipboardTest, TextRoundTrips) {
    struct TCase {
        const char* Name;
        std::string In, Out;
    };
    // The zero-byte case shows that CF_TEXT ends at the first NUL, so the bytes after it are lost.
    const TCase cases[] = {
        {"plain", "hello", "hello"},
        {"lines", "one\r\ntwo\n", "one\r\ntwo\n"},
        {"UTF-8", "Grüße – ☃", "Grüße – ☃"},
        {"empty", "", ""},
        {"stops at a zero byte", std::string("ab\0cd", 5), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Clipboard()->SetAsText(c.In);
        EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
        EXPECT_EQ(Clipboard()->GetAsText(), c.Out);
        // Putting text leaves exactly one format on the clipboard.
        EXPECT_EQ(Clipboard()->GetFormatCount(), 1);
    }
    Clipboard()->SetAsText("abcdef");
    char buf[4] = {'x', 'x', 'x', 'x'};
    // A 4-byte buffer takes three characters plus the terminator, and the call returns the three
    // characters copied.
    EXPECT_EQ(Clipboard()->GetTextBuf(buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(Clipboard()->GetTextBuf(buf, 0), 0);
    Clipboard()->Clear();
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
    // With no text on the clipboard, GetAsText returns an empty string rather than raising.
    EXPECT_EQ(Clipboard()->GetAsText(), "");
}

TEST_F(ClipboardTest, FormatsPutInOneOpenSessionStayTogether) {
    // Registering the same name twice returns the same format id.
    const UINT custom = RegisterClipboardFormat("QEL Clipboard Test");
    // Outside a session each put replaces the content.
    Clipboard()->SetAsText("text");
    // Outside a session, this put replaced the text put just before, so CF_TEXT is gone.
    Clipboard()->SetBuffer(custom, "\x01\x02\x00\x03", 4);
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_EQ(Clipboard()->GetBuffer(custom), std::string("\x01\x02\x00\x03", 4));

    // Inside one (nested) session they join; the first put empties what was there.
    Clipboard()->Open();
    Clipboard()->Open();
    EXPECT_EQ(Clipboard()->OpenCount(), 2);
    Clipboard()->SetAsText("text");
    Clipboard()->Close();
    // The count is still 1 here, so this put joins the text instead of replacing it.
    Clipboard()->SetBuffer(CF_WAVE, "RIFF", 4);
    Clipboard()->Close();
    EXPECT_EQ(Clipboard()->OpenCount(), 0);
    EXPECT_FALSE(Clipboard()->HasFormat(custom));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    EXPECT_TRUE(Clipboard()->HasFormat(CF_WAVE));
    EXPECT_EQ(Clipboard()->GetFormatCount(), 2);
    // Formats are listed in the order they were put. An index outside 0..count-1 raises EListError
    // on either side.
    EXPECT_EQ(Clipboard()->GetFormats(0), UINT(CF_TEXT));
    EXPECT_EQ(Clipboard()->GetFormats(1), UINT(CF_WAVE));
    EXPECT_THROW(Clipboard()->GetFormats(2), EListError);
    EXPECT_THROW(Clipboard()->GetFormats(-1), EListError);
    // Closing once too often leaves the count at zero instead of taking it below.
    Clipboard()->Close(); // one too many: harmless
    EXPECT_EQ(Clipboard()->OpenCount(), 0);
}

TEST_F(ClipboardTest, HandlesAreHandedOverAndFreedWithTheContent) {
    HGLOBAL wave = GlobalAllocBytes("RIFF\x04\0\0\0WAVE");
    // The block is handed over to the clipboard. Clear frees it later, as the last check shows.
    Clipboard()->SetAsHandle(CF_WAVE, wave);
    EXPECT_EQ(Clipboard()->GetAsHandle(CF_WAVE), wave);
    EXPECT_EQ(Clipboard()->GetAsHandle(CF_TEXT), nullptr);
    // A handle that is no block is refused, and the content stays.
    EXPECT_THROW(Clipboard()->SetAsHandle(CF_DIB, reinterpret_cast<HGLOBAL>(uintptr_t(0x99))),
                 EClipboardException);
    // The refused handle changed nothing: the wave is still there and there is no DIB.
    EXPECT_TRUE(Clipboard()->HasFormat(CF_WAVE));
    EXPECT_FALSE(Clipboard()->HasFormat(CF_DIB));
    Clipboard()->Clear();
    EXPECT_FALSE(GlobalIsValid(wave));
}

TEST_F(ClipboardTest, RichTextTravelsWithItsPlainText) {
    EXPECT_NE(CF_RTF, 0u);
    // CF_RTF is the id registered for this name, so asking again returns the same id.
    EXPECT_EQ(RegisterClipboardFormat("Rich Text Format"), CF_RTF);
    const std::string rtf = "{\\rtf1\\ansi {\\b bold} text\\par}";
    // Both formats go into one content, so a reader that knows only CF_TEXT still gets the plain
    // text.
    Clipboard()->SetRichText(rtf, "bold text");
    EXPECT_TRUE(Clipboard()->HasFormat(CF_RTF));
    EXPECT_EQ(Clipboard()->GetRichText(), rtf);
    EXPECT_EQ(Clipboard()->GetAsText(), "bold text");
    // A plain text put replaces the whole content, so the rich text goes, and GetRichText then
    // returns an empty string.
    Clipboard()->SetAsText("plain only");
    EXPECT_FALSE(Clipboard()->HasFormat(CF_RTF));
    EXPECT_EQ(Clipboard()->GetRichText(), "");
}

TEST_F(ClipboardTest, PicturesGoInAndComeBack) {
    auto bitmap = Pattern(7, 5);
    TPngImage png;
    png.Assign(bitmap.get());
    struct TCase {
        const char* Name;
        TGraphic* Source;
        bool ThroughPicture; // assigned as a TPicture holding the graphic
        bool Whole;          // travels with its class (CF_PICTURE)
    };
    const TCase cases[] = {
        {"bitmap", bitmap.get(), false, false},
        {"bitmap in a picture", bitmap.get(), true, false},
        {"png image", &png, false, true},
        {"png in a picture", &png, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Text is put first to show that assigning a picture replaces the content.
        Clipboard()->SetAsText("before");
        TPicture holder;
        // The holder is filled in every case, but it is only used when ThroughPicture is set.
        holder.SetGraphic(c.Source);
        if (c.ThroughPicture)
            Clipboard()->Assign(&holder);
        else
            Clipboard()->Assign(c.Source);
        EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));
        // The object's HasFormat reports CF_PICTURE for every picture. The system clipboard holds
        // CF_PICTURE only for classes that travel whole, as the next line checks.
        EXPECT_TRUE(Clipboard()->HasFormat(CF_BITMAP));
        EXPECT_TRUE(Clipboard()->HasFormat(CF_DIB));
        EXPECT_TRUE(Clipboard()->HasFormat(CF_PICTURE));
        EXPECT_EQ(IsClipboardFormatAvailable(CF_PICTURE), c.Whole);

        TPicture picture;
        picture.Assign(Clipboard());
        ASSERT_NE(picture.GetGraphic(), nullptr);
        // Reading back gives the same class: TBitmap for the bitmap and TPngImage for the png.
        EXPECT_EQ(picture.GetGraphic()->ClassName(), c.Source->ClassName());
        ExpectSamePixels(picture.GetGraphic(), c.Source);

        TBitmap back;
        // A TBitmap can be filled from the clipboard whichever class was put there.
        back.Assign(Clipboard());
        ExpectSamePixels(&back, c.Source);
    }
}

TEST_F(ClipboardTest, BadPictureDataRaisesAndLeavesTheTargetAlone) {
    auto original = Pattern(3, 3);
    struct TCase {
        const char* Name;
        UINT Format;
        std::string Bytes;
    };
    const TCase cases[] = {
        {"dib too short", CF_DIB, "abc"},
        {"dib header size beyond the data", CF_DIB,
         std::string("\xff\xff\x00\x00", 4) + std::string(40, '\0')},
        {"dib with absurd dimensions", CF_DIB,
         std::string("\x28\0\0\0\xff\xff\xff\x7f\xff\xff\xff\x7f\x01\0\x20\0", 16) + std::string(24, '\0')},
        {"picture of an unknown class", CF_PICTURE, std::string("\x07TNoSuch", 8) + "data"},
        {"picture cut short", CF_PICTURE, std::string("\x40TBit", 5)},
        {"picture class that is no graphic", CF_PICTURE, std::string("\x0ATClipboard", 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The raw bytes are put under the format, bypassing the picture writer.
        Clipboard()->SetBuffer(c.Format, c.Bytes.data(), c.Bytes.size());
        TBitmap target;
        // The target first gets a known image, so the checks can show that a failed Assign left it
        // untouched.
        target.Assign(original.get());
        EXPECT_THROW(target.Assign(Clipboard()), EInvalidGraphic);
        ExpectSamePixels(&target, original.get());
        TPicture picture;
        picture.SetGraphic(original.get());
        EXPECT_THROW(picture.Assign(Clipboard()), EInvalidGraphic);
        ExpectSamePixels(picture.GetGraphic(), original.get());
        // The failing read must still close the clipboard again.
        EXPECT_EQ(Clipboard()->OpenCount(), 0);
    }
    Clipboard()->SetAsText("no picture");
    TBitmap none;
    try {
        none.Assign(Clipboard());
        ADD_FAILURE() << "no exception";
    } catch (const EInvalidGraphic& e) {
        // With text only and no picture format, the read raises with this message.
        EXPECT_STREQ(e.what(), "Unsupported clipboard format");
    }
    // Something that is no picture cannot be put or filled.
    TStringList list;
    // A string list is no graphic, so converting in either direction raises EConvertError.
    EXPECT_THROW(Clipboard()->Assign(&list), EConvertError);
    EXPECT_THROW(list.Assign(Clipboard()), EConvertError);
}

TEST_F(ClipboardTest, OpenWhileAnotherThreadHoldsItRaises) {
    // This thread opens the system clipboard directly, so the worker thread's open is refused.
    ASSERT_TRUE(OpenClipboard(nullptr));
    std::string error;
    std::thread t([&] {
        try {
            Clipboard()->SetAsText("x");
        } catch (const EClipboardException& e) {
            error = e.what();
        }
    });
    // The thread is joined before CloseClipboard, so its attempt happens while the clipboard is
    // still held.
    t.join();
    CloseClipboard();
    EXPECT_EQ(error, "Cannot open clipboard");
    // The failed open leaves the object's count at zero.
    EXPECT_EQ(Clipboard()->OpenCount(), 0);
}

TEST_F(ClipboardTest, EditsCopyAndPasteThroughTheClipboard) {
    TForm* form = NewForm();
    auto* edit = Make<TEdit>(form, "Edit1", {10, 10, 200, 31});
    form->Show();
    ProcessMessages();
    Clipboard()->SetAsText("pasted");
    EXPECT_TRUE(ClipboardHasText());
    // These helpers see the text that was put through Clipboard().
    EXPECT_EQ(GetClipboardText(), "pasted");
    edit->SetFocus();
    edit->PasteFromClipboard();
    EXPECT_EQ(edit->GetText(), "pasted");
    edit->SelectAll();
    // The whole text is selected and copied back out to the clipboard.
    edit->CopyToClipboard();
    Clipboard()->Open(); // another format in the same content does not disturb the text
    EXPECT_EQ(Clipboard()->GetAsText(), "pasted");
    Clipboard()->Close();
    // Text set through this helper can be read back through Clipboard().
    SetClipboardText("set by the edit layer");
    EXPECT_EQ(Clipboard()->GetAsText(), "set by the edit layer");
    Clipboard()->Clear();
    EXPECT_FALSE(ClipboardHasText());
}

} // namespace
} // namespace qel
