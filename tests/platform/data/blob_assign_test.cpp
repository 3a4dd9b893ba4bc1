/*
 * Exercises TBlobField::Assign in both directions on a one-record in-memory dataset holding a
 * memo, a graphic and a plain blob field. In the reverse direction a string list, picture or
 * bitmap copies itself from the field. Text round-trips as lines, and pictures and bitmaps
 * round-trip as bytes whose pixels survive. Empty sources null the field, and unreadable bytes
 * raise EInvalidGraphic without disturbing the target. Unrelated classes raise EConvertError
 * either way.
 */
#include <gtest/gtest.h>

#include "mem_dataset.h"
#include "platform/graphics/picture.h"

namespace qel::test {
namespace {

class BlobAssignTest : public ::testing::Test {
protected:
    // Append leaves the one record in insert state, so each test can write the fields without
    // calling Edit.
    void SetUp() override {
        Ds.FieldDefs()->Add("M", ftMemo);
        Ds.FieldDefs()->Add("G", ftGraphic);
        Ds.FieldDefs()->Add("B", ftBlob);
        Ds.Open();
        Ds.Append();
    }
    // Casts without checking, so only the three names added in SetUp give real blob fields.
    TBlobField* F(const char* n) { return static_cast<TBlobField*>(Ds.FieldByName(n)); }
    // Returns a w by h bitmap of one colour, which the tests then mark with single pixels.
    static std::unique_ptr<TBitmap> Bitmap(int w, int h, TColor c) {
        auto b = std::make_unique<TBitmap>();
        b->SetSize(w, h);
        b->GetCanvas()->GetBrush()->SetColor(c);
        b->GetCanvas()->FillRect({0, 0, w, h});
        return b;
    }
    TMemDataSet Ds;
};

TEST_F(BlobAssignTest, StringsGoInAndComeBackAsLines) {
    TStringList in;
    in.Add("first line");
    in.Add("second, with ümlaut");
    F("M")->Assign(&in);
    EXPECT_EQ(F("M")->AsString(), in.GetText());
    TStringList out;
    out.Add("old");
    // Assign replaces the list's contents, so the old line is gone and exactly the two field lines
    // remain.
    out.Assign(F("M"));
    ASSERT_EQ(out.Count(), 2);
    EXPECT_EQ(out.Strings(1), "second, with ümlaut");
    // An empty list clears the field.
    TStringList empty;
    F("M")->Assign(&empty);
    EXPECT_TRUE(F("M")->IsNull());
}

TEST_F(BlobAssignTest, PicturesAndBitmapsRoundTripTheirPixels) {
    struct Case {
        const char* Field;
        bool ThroughPicture; // assign a TPicture (else the TBitmap itself)
        bool BackToPicture;  // read back into a TPicture (else into a TBitmap)
    } cases[] = {{"G", true, true}, {"G", false, false}, {"B", true, false}, {"B", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + (c.ThroughPicture ? " picture" : " bitmap"));
        auto bmp = Bitmap(7, 5, clRed);
        bmp->GetCanvas()->SetPixel(3, 2, clBlue);
        TPicture pic;
        pic.SetBitmap(bmp.get());
        if (c.ThroughPicture)
            F(c.Field)->Assign(&pic);
        else
            F(c.Field)->Assign(bmp.get());
        ASSERT_FALSE(F(c.Field)->IsNull());
        // Either source is stored in the same bitmap form, so both field kinds start with these
        // two bytes.
        EXPECT_EQ(F(c.Field)->AsString().substr(0, 2), "BM");
        TBitmap* got = nullptr;
        TPicture back;
        TBitmap backBmp;
        if (c.BackToPicture) {
            back.Assign(F(c.Field));
            got = dynamic_cast<TBitmap*>(back.GetGraphic());
            ASSERT_NE(got, nullptr);
        } else {
            backBmp.Assign(F(c.Field));
            got = &backBmp;
        }
        EXPECT_EQ(got->GetWidth(), 7);
        EXPECT_EQ(got->GetHeight(), 5);
        EXPECT_EQ(got->GetCanvas()->GetPixel(0, 0), clRed);
        EXPECT_EQ(got->GetCanvas()->GetPixel(3, 2), clBlue);
    }
}

TEST_F(BlobAssignTest, EmptyPicturesClearAndNullFieldsGiveEmptyPictures) {
    F("G")->SetAsString("BMsomething");
    TPicture empty;
    F("G")->Assign(&empty);
    EXPECT_TRUE(F("G")->IsNull());

    auto bmp = Bitmap(3, 3, clGreen);
    TPicture pic;
    pic.SetBitmap(bmp.get());
    // Reading a null field empties the picture even though it held a bitmap before.
    pic.Assign(F("G")); // null field
    EXPECT_EQ(pic.GetGraphic(), nullptr);
}

TEST_F(BlobAssignTest, BrokenPictureBytesRaiseTheGraphicErrorAndKeepTheTarget) {
    const std::string broken[] = {"not a picture at all", std::string("BM\x10\0\0\0", 6),
                                  std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16)};
    for (const std::string& bytes : broken) {
        F("G")->SetAsString(bytes);
        auto bmp = Bitmap(4, 4, clYellow);
        TPicture pic;
        pic.SetBitmap(bmp.get());
        // Loading the broken bytes fails, and the picture still reports its earlier 4 by 4 bitmap
        // afterwards.
        EXPECT_THROW(pic.Assign(F("G")), EInvalidGraphic);
        // The picture keeps what it had.
        ASSERT_NE(pic.GetGraphic(), nullptr);
        EXPECT_EQ(pic.GetWidth(), 4);
        TBitmap target;
        EXPECT_THROW(target.Assign(F("G")), EInvalidGraphic);
    }
}

TEST_F(BlobAssignTest, OtherSourcesAreRefusedWithTheConversionError) {
    TFont font;
    EXPECT_THROW(F("B")->Assign(&font), EConvertError);
    // The refusal holds in both directions: a font neither goes into a blob field nor comes out of
    // one.
    EXPECT_THROW(font.Assign(F("B")), EConvertError);
}

} // namespace
} // namespace qel::test
