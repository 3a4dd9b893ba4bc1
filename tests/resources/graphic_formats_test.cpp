/*
 * Checks that graphic formats are detected from their leading signature bytes, both in a string
 * and in a stream whose position must come back unchanged. It also checks that an 8-byte database
 * picture header is looked past or skipped, and that a picture needs at least 52 bytes to be
 * recognised. The file-formats list is tested too: its four built-in entries in order, extension
 * lookup that ignores case and a leading dot, exact class-name lookup, later registrations
 * overriding earlier ones for an extension, and one shared process-wide list.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/streams.h"
#include "platform/graphics/images.h"
#include "platform/graphics/metafile.h"
#include "resources/graphic_formats.h"

namespace qel {

// A TBitmap subclass registered with the class system, so that a second class can be added under
// the "bmp" extension and told apart from the built-in TBitmap.
class TTestBitmap : public TBitmap {
    QEL_CLASS(TTestBitmap, TBitmap)
    using TBitmap::TBitmap;
};
QEL_IMPLEMENT_CLASS(TTestBitmap)

namespace {

// Pads the signature with filler up to size bytes. The default of 60 stays above the 52-byte
// minimum the table relies on.
std::string Head(std::string start, size_t size = 60, char fill = '\x55') {
    start.resize(size, fill);
    return start;
}

// Places a signature at an offset inside a filler block of size bytes. The EMF cases use it at
// offset 40.
std::string At(size_t offset, const std::string& what, size_t size = 60) {
    std::string s(size, '\x55');
    s.replace(offset, what.size(), what);
    return s;
}

// The eight bytes taken as a database picture header, which detection looks past and
// SkipPictureHeader steps over.
const std::string kHeader("\x01\x00\x00\x01\x00\x00\x00\x00", 8);

struct DetectCase {
    std::string Name;
    std::string Bytes;
    std::string Expected;
};

class DetectFormat : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectFormat, SignatureGivesTheExtension) {
    const DetectCase c = GetParam();
    EXPECT_EQ(DetectGraphicFormat(c.Bytes), c.Expected);
    // Two extra bytes come first and the position is set past them, so detection must start
    // reading at the current position and not at the stream's start.
    TStringStream s("xx" + c.Bytes);
    s.SetPosition(2);
    EXPECT_EQ(DetectGraphicFormat(s), c.Expected);
    EXPECT_EQ(s.Position(), 2); // left where it was
}

// With a header, the picture part is sized so the whole stays 60 bytes (8 + 52 or 8 + 44 +
// padding). The 52, 51 and 40 byte cases fix the minimum: a known signature in 51 bytes still
// gives an empty extension.
INSTANTIATE_TEST_SUITE_P(
    Table, DetectFormat,
    ::testing::Values(DetectCase{"bmp", Head("BM"), "bmp"},
                      DetectCase{"jpg", Head("\xFF\xD8\xFF\xE0"), "jpg"},
                      DetectCase{"gif", Head("GIF89a"), "gif"},
                      DetectCase{"png", Head(std::string("\x89PNG\r\n\x1A\n", 8)), "png"},
                      DetectCase{"emf", At(40, " EMF"), "emf"},
                      DetectCase{"wmf", Head("\xD7\xCD\xC6\x9A"), "wmf"},
                      DetectCase{"ico", Head(std::string("\x00\x00\x01\x00", 4)), "ico"},
                      DetectCase{"zeros count as an icon", std::string(60, '\0'), "ico"},
                      DetectCase{"bmp behind a database header", kHeader + Head("BM", 52), "bmp"},
                      DetectCase{"png behind a database header",
                                 kHeader + Head(std::string("\x89PNG\r\n\x1A\n", 8), 44), "png"},
                      DetectCase{"emf behind a database header", kHeader + At(40, " EMF", 44), "emf"},
                      DetectCase{"exactly 52 bytes", Head("GIF", 52), "gif"},
                      DetectCase{"51 bytes", Head("GIF", 51), ""}, DetectCase{"40 bytes", Head("BM", 40), ""},
                      DetectCase{"nothing known", Head("\x55\x55\x55\x55"), ""}));

// Position 8 after a header and 0 without one. A stream one byte shorter than the header is left
// at 0, not partly skipped.
TEST(SkipPictureHeader, SkipsOnlyADatabaseHeader) {
    TStringStream withHeader(kHeader + "BMrest");
    SkipPictureHeader(withHeader);
    EXPECT_EQ(withHeader.Position(), 8);
    TStringStream without("BM123456789");
    SkipPictureHeader(without);
    EXPECT_EQ(without.Position(), 0);
    TStringStream tooShort(kHeader.substr(0, 7));
    SkipPictureHeader(tooShort);
    EXPECT_EQ(tooShort.Position(), 0);
}

TEST(GraphicFormats, BuiltInFormatsInOrder) {
    TqelFileFormatsList list;
    // Exactly four entries are built in, in the order wmf, emf, ico and bmp, each with Tag 0.
    // Index 4 is out of range and throws EListError.
    ASSERT_EQ(list.Count(), 4);
    const char* ext[] = {"wmf", "emf", "ico", "bmp"};
    const char* desc[] = {"Metafiles", "Enhanced Metafiles", "Icons", "Bitmaps"};
    TGraphicClass cls[] = {TMetafile::StaticClass(), TMetafile::StaticClass(), TIcon::StaticClass(),
                           TBitmap::StaticClass()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.Items(i).Extension, ext[i]);
        EXPECT_EQ(list.Items(i).Description, desc[i]);
        EXPECT_EQ(list.Items(i).GraphicClass, cls[i]);
        EXPECT_EQ(list.Items(i).Tag, 0);
    }
    EXPECT_THROW(list.Items(4), EListError);
    EXPECT_EQ(list.FindByExtension("ICO"), TIcon::StaticClass());
    EXPECT_EQ(list.FindByExtension(".Emf"), TMetafile::StaticClass());
    EXPECT_EQ(list.FindByExtension("png"), nullptr);
    EXPECT_EQ(list.FindByClassName("TIcon"), TIcon::StaticClass());
    EXPECT_EQ(list.FindByClassName("ticon"), nullptr); // class names compare exactly
}

// The added entry is appended at index 4 with its extension lowercased. Extension lookup now
// returns the newer class, while class-name lookup still finds the built-in TBitmap under its own
// name.
TEST(GraphicFormats, LaterRegistrationsWin) {
    TqelFileFormatsList list;
    list.Add("BMP", "My bitmaps", TTestBitmap::StaticClass(), 7);
    EXPECT_EQ(list.Items(4).Extension, "bmp");
    EXPECT_EQ(list.FindByExtension("bmp"), TTestBitmap::StaticClass());
    EXPECT_EQ(list.FindByClassName("TTestBitmap"), TTestBitmap::StaticClass());
    EXPECT_EQ(list.FindByClassName("TBitmap"), TBitmap::StaticClass());
}

// GraphicFormats returns the same list on every call, and GraphicClassOfExtension looks up in that
// list.
TEST(GraphicFormats, TheProcessListIsShared) {
    EXPECT_EQ(GraphicFormats(), GraphicFormats());
    EXPECT_EQ(GraphicClassOfExtension("ico"), TIcon::StaticClass());
}

} // namespace
} // namespace qel
