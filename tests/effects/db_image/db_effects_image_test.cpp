/*
 * Tests a data-aware effects image bound to the Graphic field of the BIOLIFE demo table. The tests
 * check that it shows each record's picture and caption, that pasted pictures go into the field,
 * and that it leaves the field alone when it only recomposes or cannot read the bytes. The fixture
 * wraps the fixture's manual clock in a clock driver and opens the table for each test. MakeImage
 * binds a new image to that table. SetBlob and Stored write and read the field's raw bytes, and
 * Idle services worker calls until the image's effect ends. Free helpers build test bytes: a
 * metafile, a bitmap of one colour, and an eight-byte header that carries a length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dbeffects/db_effects_image.h"
#include "platform/controls/clipbrd.h"
#include "platform/core/filer.h"
#include "platform/core/streams.h"
#include "platform/data/fields.h"
#include "platform/graphics/metafile.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/platform/dbcontrols/dbfixture.h"

namespace qel::test {
namespace {

// A small enhanced metafile: a red rectangle in a 20 x 20 frame.
std::string EmfBytes() {
    std::string s;
    // Appends the four bytes of v in the order they lie in memory, so the layout follows the
    // host's byte order.
    auto put = [&](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
    put(1), put(88);
    put(0), put(0), put(19), put(19);
    put(0), put(0), put(529), put(529);
    put(0x464D4520), put(0x10000), put(0), put(5), put(0), put(0), put(0), put(0);
    put(1024), put(768), put(320), put(240);
    put(39), put(24), put(1), put(0), put(0x0000FF), put(0);
    put(37), put(12), put(1);
    put(43), put(24), put(5), put(5), put(15), put(15);
    put(14), put(20), put(0), put(16), put(20);
    return s;
}

// Returns the bytes that a w x h 24-bit bitmap of one colour writes to a stream. The tests use
// them both as blob content and, through LoadFromStream, to build bitmaps for the clipboard.
std::string BitmapBytes(int w, int h, TColor color) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(w, h);
    b.GetCanvas()->GetBrush()->SetColor(color);
    b.GetCanvas()->FillRect(TRect{0, 0, w, h});
    TMemoryStream s;
    b.SaveToStream(s);
    return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Builds the eight bytes placed in front of a picture: the fixed bytes 01 00 00 01, then size as a
// 32-bit value copied in host byte order at offset 4.
std::string Header(size_t size) {
    std::string h = {1, 0, 0, 1, 0, 0, 0, 0};
    const uint32_t n = static_cast<uint32_t>(size);
    std::memcpy(&h[4], &n, 4);
    return h;
}

class DBEffectsImageTest : public DemoDbTest {
protected:
    void SetUp() override {
        DemoDbTest::SetUp();
        // The dynamic_cast to a reference throws std::bad_cast unless the fixture's clock is a
        // TManualClock, which the driver is built on.
        Driver = std::make_unique<testing_support::TClockDriver>(dynamic_cast<TManualClock&>(Clock()));
        Table = OpenTable("BIOLIFE");
    }
    void TearDown() override {
        // Releases the driver before the base teardown, which reverses the order in which SetUp
        // built them.
        Driver.reset();
        DemoDbTest::TearDown();
    }
    // The image is owned by Form and draws its picture from field (Graphic by default) and its
    // caption from Common_Name.
    TqelDBEffectsImage* MakeImage(const std::string& field = "Graphic") {
        auto* img = new TqelDBEffectsImage(Form);
        img->SetParent(Form);
        img->SetBounds(10, 10, 200, 150);
        img->SetEffectSpeed(20);
        img->SetDataSource(Source);
        img->SetDataField(field);
        img->SetDataFieldCaption("Common_Name");
        return img;
    }
    // Puts the table in edit mode, replaces the Graphic field's bytes with exactly bytes, and
    // posts; the linked image then reloads from the new value.
    void SetBlob(const std::string& bytes) {
        Table->Edit();
        TMemoryStream s(bytes);
        static_cast<TBlobField*>(Table->FieldByName("Graphic"))->LoadFromStream(s);
        Table->Post();
    }
    std::string Stored() {
        TMemoryStream s;
        static_cast<TBlobField*>(Table->FieldByName("Graphic"))->SaveToStream(s);
        return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
    }
    void Idle(TqelCustomEffectsImage* img) {
        // Bounded at 200000 services, so an effect that never ends cannot hang the test.
        for (int i = 0; i < 200000 && img->Playing(); ++i) CheckSynchronize(1);
    }
    std::unique_ptr<testing_support::TClockDriver> Driver;
    TTable* Table = nullptr;
};

TEST_F(DBEffectsImageTest, ShowsTheRecordsBitmapAndCaption) {
    TqelDBEffectsImage* img = MakeImage();
    ShowForm();
    // The first record's stored graphic loads as a TBitmap.
    ASSERT_NE(dynamic_cast<TBitmap*>(img->GetPicture()->GetGraphic()), nullptr);
    EXPECT_EQ(img->GetCaption(), Table->FieldByName("Common_Name")->AsString());
    EXPECT_TRUE(img->PictureLoaded());
    const std::string first = img->GetCaption();
    // Moving the cursor recomposes the image from the next record, so the caption follows the new
    // row.
    Table->Next();
    EXPECT_NE(img->GetCaption(), first);
    EXPECT_NE(img->GetPicture()->GetGraphic(), nullptr);
    Idle(img);
}

TEST_F(DBEffectsImageTest, BitmapBehindTheHeaderShows) {
    const std::string bmp = BitmapBytes(30, 20, clRed);
    // The header's length matches the bitmap exactly, so the loader takes the bytes after the
    // header as the picture.
    SetBlob(Header(bmp.size()) + bmp);
    TqelDBEffectsImage* img = MakeImage();
    ShowForm();
    auto* b = dynamic_cast<TBitmap*>(img->GetPicture()->GetGraphic());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), 30);
    EXPECT_EQ(b->GetCanvas()->GetPixel(3, 3), clRed);
    Idle(img);
}

TEST_F(DBEffectsImageTest, PastedMetafileIsSavedBehindTheHeaderAndABitmapBare) {
    TqelDBEffectsImage* img = MakeImage();
    ShowForm();
    // Lets the opening effect finish, so each paste starts from a still image.
    Idle(img);
    struct Row {
        const char* What;
        std::function<void()> Put;
        std::function<void(const std::string&)> Check;
    };
    const std::string emf = EmfBytes();
    const Row rows[] = {
        {"metafile",
         [&] {
             TMetafile m;
             TMemoryStream s(emf);
             m.LoadFromStream(s);
             Clipboard()->Assign(&m);
         },
         [&](const std::string& stored) {
             // The metafile is stored behind the header, and its length field must equal
             // everything after the first eight bytes.
             ASSERT_GE(stored.size(), 8u);
             EXPECT_EQ(stored.substr(0, 4), std::string("\x01\x00\x00\x01", 4));
             uint32_t size = 0;
             std::memcpy(&size, stored.data() + 4, 4);
             EXPECT_EQ(size, stored.size() - 8);
         }},
        {"bitmap",
         [&] {
             TBitmap b;
             TMemoryStream s(BitmapBytes(12, 8, clBlue));
             b.LoadFromStream(s);
             Clipboard()->Assign(&b);
         },
         [&](const std::string& stored) { EXPECT_EQ(stored.substr(0, 2), "BM"); }},
    };
    // Each paste puts the table into edit through the data link and marks it modified. Posting
    // then writes the picture, and the row checks the stored bytes.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        r.Put();
        img->Perform(WM_PASTE);
        EXPECT_EQ(Table->State(), dsEdit);
        EXPECT_TRUE(img->DataLink()->GetModified());
        Table->Post();
        r.Check(Stored());
        Idle(img);
    }
}

TEST_F(DBEffectsImageTest, RecompositionsWriteNothingBack) {
    TqelDBEffectsImage* img = MakeImage();
    ShowForm();
    // Changing bounds, caption effect and layout while the table is in edit recomposes the image
    // but must not mark the data link modified, so posting writes the same bytes back.
    const std::string before = Stored();
    Table->Edit();
    img->SetBounds(10, 10, 150, 120);
    img->GetCaptionStyle()->SetEffect(ceRaised);
    img->SetLayout(tlTop);
    EXPECT_FALSE(img->DataLink()->GetModified());
    Table->Post();
    EXPECT_EQ(Stored(), before);
    Idle(img);
}

TEST_F(DBEffectsImageTest, BadBytesShowNoPictureAndLeaveTheFieldAlone) {
    struct Row {
        const char* What;
        std::string Bytes;
        bool Raises;
    };
    const std::string bmp = BitmapBytes(30, 20, clRed);
    std::string lying = bmp;
    // lying keeps the valid bitmap but overwrites the four bytes at offset 18 with 0x7FFFFFF0.
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(&lying[18], &huge, 4); // width
    // Raises tells whether an error reaches the application. Bytes the loader does not recognise
    // quietly give no picture, while bytes that start like a picture but cannot be read are
    // reported.
    const Row rows[] = {
        {"text", "hello there", false},
        {"short", "BM", false},
        {"random", std::string(200, '\x5A'), false},
        {"header only", Header(0), false},
        {"truncated bitmap", bmp.substr(0, 60), true},
        {"lying size", lying, true},
        {"header lying about a truncated bitmap", Header(bmp.size()) + bmp.substr(0, 70), true},
    };
    TqelDBEffectsImage* img = MakeImage();
    ShowForm();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.What);
        Table->First();
        Idle(img);
        // Discards any error left from earlier rows, so the check below sees only this row's.
        TakeError();
        SetBlob(r.Bytes);
        // A picture that cannot be read is reported to the application; the post completes.
        EXPECT_EQ(!TakeError().empty(), r.Raises);
        EXPECT_EQ(Table->State(), dsBrowse);
        EXPECT_EQ(img->GetPicture()->GetGraphic(), nullptr);
        // The field keeps exactly the bytes written: a failed load writes nothing back.
        EXPECT_EQ(Stored(), r.Bytes);
        // The image is not frozen: it composes the next record.
        Table->Next();
        EXPECT_NE(img->GetPicture()->GetGraphic(), nullptr);
        Idle(img);
    }
}

TEST(DBPictureLoad, DamagedBytesLoadOrRaiseTheInvalidGraphicErrorAndKeepThePicture) {
    // Bitmaps and metafiles, bare and behind the header, cut short and with bytes changed.
    const std::string bmp = BitmapBytes(9, 7, clRed);
    const std::string emf = EmfBytes();
    const std::string seeds[] = {bmp, Header(bmp.size()) + bmp, emf, Header(emf.size()) + emf};
    // With a fixed seed, every cut and overwrite is the same on each run; unsigned arithmetic
    // wraps modulo 2^32.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    int loaded = 0, refused = 0, none = 0;
    for (int i = 0; i < 1500; ++i) {
        std::string bytes = seeds[i % 4];
        // Every third case cuts the bytes to a length from 0 to the full size; for example, a
        // 100-byte seed gets next() % 101.
        if (i % 3 == 0) bytes.resize(next() % (bytes.size() + 1));
        // Then one to six bytes are overwritten with the low byte of a further value; an empty
        // string skips this step.
        const int flips = 1 + static_cast<int>(next() % 6);
        for (int k = 0; k < flips && !bytes.empty(); ++k)
            bytes[next() % bytes.size()] = static_cast<char>(next());
        TPicture picture;
        TBitmap keep;
        keep.SetSize(3, 3);
        // The picture starts out holding a 3 x 3 bitmap, so a refused load can be told apart from
        // a picture that was cleared.
        picture.SetGraphic(&keep);
        TMemoryStream s(bytes);
        try {
            LoadDatabasePicture(&picture, s);
            // A load that raises nothing may still leave no graphic, which counts as none.
            picture.GetGraphic() ? ++loaded : ++none;
        } catch (const EInvalidGraphic&) {
            ++refused;
            ASSERT_NE(picture.GetGraphic(), nullptr);
            // After EInvalidGraphic the picture still holds its earlier 3 x 3 graphic.
            EXPECT_EQ(picture.GetWidth(), 3);
        }
    }
    // The table of damage reaches all three outcomes.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(none, 0);
}

TEST_F(DBEffectsImageTest, EmptyFieldClearsNothing) {
    TqelDBEffectsImage* img = MakeImage();
    ShowForm();
    Table->Edit();
    // Clearing the field posts a null blob, after which the image shows no picture.
    Table->FieldByName("Graphic")->Clear();
    Table->Post();
    EXPECT_EQ(img->GetPicture()->GetGraphic(), nullptr);
    // An edit and post with no change must leave the field null, because the empty image writes
    // nothing into it.
    Table->Edit();
    Table->Post();
    EXPECT_TRUE(Table->FieldByName("Graphic")->IsNull());
    Idle(img);
}

TEST_F(DBEffectsImageTest, FileNamesInAStringFieldRoundTrip) {
    // The field holds 15 characters: a short absolute name.
    const std::string dir = "/tmp";
    {
        std::ofstream f(dir + "/qfx.bmp", std::ios::binary);
        f << BitmapBytes(16, 16, clGreen);
    }
    struct Row {
        std::string FilePath;
        std::string Stored;
    };
    // With an empty FilePath the field holds the whole path. With FilePath set to the directory,
    // the field holds only the name and the image finds the file under that directory.
    const Row rows[] = {{"", dir + "/qfx.bmp"}, {dir + "/", "qfx.bmp"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.FilePath);
        {
            // Rewritten on each row because the previous row's paste saved a 24 x 10 picture under
            // the same name.
            std::ofstream f(dir + "/qfx.bmp", std::ios::binary | std::ios::trunc);
            f << BitmapBytes(16, 16, clGreen);
        }
        Table->Edit();
        Table->FieldByName("Category")->SetAsString(r.Stored);
        Table->Post();
        // Bound to Category, the image reads the field's text as a file name, and the caption
        // field is cleared.
        TqelDBEffectsImage* img = MakeImage("Category");
        img->SetFilePath(r.FilePath);
        img->SetDataFieldCaption("");
        ShowForm();
        ASSERT_NE(img->GetPicture()->GetGraphic(), nullptr);
        EXPECT_EQ(img->GetPicture()->GetWidth(), 16);
        // A change through the image saves the file under the same name and keeps the field's text.
        TBitmap b;
        TMemoryStream s(BitmapBytes(24, 10, clYellow));
        b.LoadFromStream(s);
        Clipboard()->Assign(&b);
        img->Perform(WM_PASTE);
        Table->Post();
        EXPECT_EQ(Table->FieldByName("Category")->AsString(), r.Stored);
        TPicture saved;
        saved.LoadFromFile(dir + "/qfx.bmp");
        EXPECT_EQ(saved.GetWidth(), 24);
        Idle(img);
        // Each row builds its own image on the same form, so the image is deleted before the next
        // row creates another.
        delete img;
    }
    std::filesystem::remove(dir + "/qfx.bmp");
}

TEST_F(DBEffectsImageTest, ParentColorIsOffAndNotWritten) {
    TqelDBEffectsImage* img = MakeImage();
    img->SetName("Fish");
    EXPECT_FALSE(img->GetParentColor());
    // WriteComponent gives the form-file text of the image. DataField appears in it, but neither
    // ParentColor, which is off, nor the picture bytes, which come from the table.
    const std::string text = WriteComponent(img);
    EXPECT_EQ(text.find("ParentColor"), std::string::npos) << text;
    EXPECT_NE(text.find("DataField = 'Graphic'"), std::string::npos) << text;
    EXPECT_EQ(text.find("Picture.Data"), std::string::npos) << text;
}

} // namespace
} // namespace qel::test
