/*
 * Tests TqelPersistentMemory, a byte block that is stored in form files as a count and then its
 * bytes. It checks its contents before replacing the old ones and announces each change before and
 * after. It also tests TqelResourceData, which keeps one source at a time (bytes, a file name, a
 * resource id or a resource name) next to a module and a type. It writes its bytes to temporary
 * files and finds resources in a resource-module file or among the program's own registered
 * resources. The remaining tests cover the module parser's refusal of cut or oversized images and
 * form-file round trips through a holder component.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/exceptions.h"
#include "platform/core/filer.h"
#include "platform/core/files.h"
#include "resources/persistent_memory.h"

namespace qel {

// A component that carries a block and a resource data, for form-file round trips.
class TTestHolder : public TComponent {
    // Publishes a block and a resource data as object properties. The setters Assign into the
    // owned objects rather than replacing them, so the holder always keeps its own two objects.
    QEL_CLASS(TTestHolder, TComponent)
    explicit TTestHolder(TComponent* owner)
        : TComponent(owner), FBlock(std::make_unique<TqelPersistentMemory>()),
          FSource(std::make_unique<TqelResourceData>()) {}
    TqelPersistentMemory* GetBlock() const { return FBlock.get(); }
    void SetBlock(TqelPersistentMemory* v) { FBlock->Assign(v); }
    TqelResourceData* GetSource() const { return FSource.get(); }
    void SetSource(TqelResourceData* v) { FSource->Assign(v); }

private:
    std::unique_ptr<TqelPersistentMemory> FBlock;
    std::unique_ptr<TqelResourceData> FSource;
};
QEL_IMPLEMENT_CLASS(TTestHolder, [](auto& c) {
    c.Object("Block", &TTestHolder::GetBlock, &TTestHolder::SetBlock);
    c.Object("Source", &TTestHolder::GetSource, &TTestHolder::SetSource);
})

// A block that refuses content starting with 'X'.
class TPickyMemory : public TqelPersistentMemory {
    QEL_CLASS(TPickyMemory, TqelPersistentMemory)
    TPickyMemory() = default;

protected:
    // Reads the first byte of the new content from the given stream and throws on 'X'. The tests
    // show that a throw here leaves the old bytes in place and fires no events, whether the
    // content came from SetData, LoadFromStream or Assign.
    void Validate(TStream& stream) override {
        char c = 0;
        stream.ReadBuffer(&c, 1);
        if (c == 'X') throw EInvalidOperation("refused");
    }
};
QEL_IMPLEMENT_CLASS(TPickyMemory)

namespace {

// Copies the block's current bytes into a string for comparison, and gives an empty string for an
// empty block.
std::string Bytes(const TqelPersistentMemory& m) {
    return std::string(reinterpret_cast<const char*>(m.Memory()), m.Size());
}

// Reads a whole file in binary mode, so the bytes come back unchanged.
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ---- TqelPersistentMemory ----------------------------------------------------------------------------

TEST(PersistentMemory, FormFileCarriesCountAndBytesOnlyWhenNotEmpty) {
    // An empty block writes no Data property at all. After SetData the text holds the count and
    // then the three bytes, and reading that text back restores "abc".
    TTestHolder h(nullptr);
    h.SetName("Holder");
    std::string empty = WriteComponent(&h);
    EXPECT_EQ(empty.find("Data"), std::string::npos) << empty;
    h.GetBlock()->SetData("abc", 3);
    std::string text = WriteComponent(&h);
    EXPECT_NE(text.find("Block.Data = {\n    03000000616263}"), std::string::npos) << text;

    TTestHolder back(nullptr);
    ReadComponentText(text, &back, "holder.qfm");
    EXPECT_EQ(Bytes(*back.GetBlock()), "abc");
}

struct BadDataCase {
    std::string Name;
    std::string Hex; // the binary value of Block.Data
};

class PersistentMemoryBadData : public ::testing::TestWithParam<BadDataCase> {};

// The block is first filled with "keep", so the test can show that a refused read leaves the old
// contents. The error message must name the Block.Data property.
TEST_P(PersistentMemoryBadData, CountAboveTheBytesLeftIsAReadError) {
    const BadDataCase c = GetParam();
    TTestHolder h(nullptr);
    h.GetBlock()->SetData("keep", 4);
    const std::string text = "object Holder: TTestHolder\n  Block.Data = {\n    " + c.Hex + "}\nend\n";
    try {
        ReadComponentText(text, &h, "bad.qfm");
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_NE(std::string(e.what()).find("Block.Data"), std::string::npos) << e.what();
    }
    EXPECT_EQ(Bytes(*h.GetBlock()), "keep");
}

// The cases are a count one more than the bytes present, a count far beyond them, a count with its
// top bit set, and a value too short to hold a count. The name generator turns spaces into
// underscores, since test parameter names allow only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, PersistentMemoryBadData,
                         ::testing::Values(BadDataCase{"one byte short", "04000000616263"},
                                           BadDataCase{"huge count", "FFFFFFFF616263"},
                                           BadDataCase{"negative as signed", "00000080"},
                                           BadDataCase{"no count", "0100"}),
                         [](const auto& info) {
                             std::string n = info.param.Name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(PersistentMemory, ValidateRefusalKeepsTheOldContentAndAnnouncesNothing) {
    TPickyMemory m;
    m.SetData("good", 4);
    int changing = 0, changed = 0;
    m.SetOnChanging([&](TObject*) { ++changing; });
    m.SetOnChange([&](TObject*) { ++changed; });
    // Each of the three ways in is refused by Validate before any event fires.
    EXPECT_THROW(m.SetData("Xbad", 4), EInvalidOperation);
    TStringStream s("Xworse");
    EXPECT_THROW(m.LoadFromStream(s, 6), EInvalidOperation);
    TqelPersistentMemory other;
    other.SetData("Xother", 6);
    EXPECT_THROW(m.Assign(&other), EInvalidOperation);
    EXPECT_EQ(Bytes(m), "good");
    EXPECT_EQ(changing, 0);
    EXPECT_EQ(changed, 0);
    m.SetData("fine", 4);
    EXPECT_EQ(Bytes(m), "fine");
    EXPECT_EQ(changing, 1);
    EXPECT_EQ(changed, 1);
}

// OnChanging sees the old contents and OnChange the new ones. Setting to nothing (nullptr, 0) and
// Assign(nullptr) are both announced as changes, and an emptied block returns a null Memory().
TEST(PersistentMemory, ChangesAreAnnouncedBeforeAndAfter) {
    TqelPersistentMemory m;
    std::vector<std::string> log;
    m.SetOnChanging([&](TObject*) { log.push_back("changing:" + Bytes(m)); });
    m.SetOnChange([&](TObject*) { log.push_back("change:" + Bytes(m)); });
    EXPECT_FALSE(m.Modified());
    m.SetData("ab", 2);
    EXPECT_TRUE(m.Modified());
    m.SetData(nullptr, 0);
    m.SetData("c", 1);
    m.Assign(nullptr);
    const std::vector<std::string> expected = {
        "changing:", "change:ab", "changing:ab", "change:", "changing:", "change:c", "changing:c", "change:"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(m.IsEmpty());
    EXPECT_EQ(m.Memory(), nullptr);
}

// LoadFromStream reads the given count from the current position: from position 2, five bytes give
// "23456". A stream with too few bytes throws EReadError and leaves the contents unchanged. Saving
// to a folder that does not exist throws EFCreateError.
TEST(PersistentMemory, StreamsAndFiles) {
    TqelPersistentMemory m;
    TStringStream src("0123456789");
    src.SetPosition(2);
    m.LoadFromStream(src, 5);
    EXPECT_EQ(Bytes(m), "23456");
    TStringStream shortStream("xy");
    EXPECT_THROW(m.LoadFromStream(shortStream, 3), EReadError);
    EXPECT_EQ(Bytes(m), "23456");
    TStringStream out;
    m.SaveToStream(out);
    EXPECT_EQ(out.DataString(), "23456");
    std::string name;
    ASSERT_NE(GetTempFileName(GetTempPath(), "", 0, name), 0u);
    m.SaveToFile(name);
    EXPECT_EQ(ReadFile(name), "23456");
    DeleteFile(name);
    EXPECT_THROW(m.SaveToFile(GetTempPath() + "no/such/folder/x.bin"), EFCreateError);
}

// ---- TqelResourceData --------------------------------------------------------------------------------

TEST(ResourceData, SourcesExcludeEachOther) {
    // Setting one source clears the others: a file name empties the bytes, an id clears the file
    // name, and a name resets the id to 0. That makes four changes with one event pair each, and
    // setting the same name again fires nothing.
    TqelResourceData d;
    int changing = 0, changed = 0;
    d.SetOnChanging([&](TObject*) { ++changing; });
    d.SetOnChange([&](TObject*) { ++changed; });
    TqelPersistentMemory bytes;
    bytes.SetData("xyz", 3);
    d.SetData(&bytes);
    EXPECT_EQ(Bytes(*d.GetData()), "xyz");
    d.SetFileName("clip.avi");
    EXPECT_TRUE(d.GetData()->IsEmpty());
    EXPECT_EQ(d.GetFileName(), "clip.avi");
    d.SetResourceID(7);
    EXPECT_EQ(d.GetFileName(), "");
    EXPECT_EQ(d.GetResourceID(), 7);
    d.SetResourceName("CLIP");
    EXPECT_EQ(d.GetResourceID(), 0);
    EXPECT_EQ(changing, 4);
    EXPECT_EQ(changed, 4);
    d.SetResourceName("CLIP"); // no change
    EXPECT_EQ(changed, 4);
    // Module and type are stored plainly and survive Clear.
    d.SetResourceModule("mod.qres");
    d.SetResourceType("AVI");
    d.Clear();
    EXPECT_EQ(d.GetResourceModule(), "mod.qres");
    EXPECT_EQ(d.GetResourceType(), "AVI");
    EXPECT_EQ(d.GetResourceName(), "");
    EXPECT_EQ(changed, 4);
}

TEST(ResourceData, IsEmptyIgnoresModuleAndType) {
    struct Case {
        std::string Name;
        std::function<void(TqelResourceData&)> Set;
        bool Empty;
    };
    // Only the file name, resource name, id or bytes make the data non-empty. A module or type
    // alone still leaves IsEmpty true.
    const std::vector<Case> cases = {
        {"nothing", [](TqelResourceData&) {}, true},
        {"module only", [](TqelResourceData& d) { d.SetResourceModule("m"); }, true},
        {"type only", [](TqelResourceData& d) { d.SetResourceType("WAVE"); }, true},
        {"file", [](TqelResourceData& d) { d.SetFileName("f"); }, false},
        {"name", [](TqelResourceData& d) { d.SetResourceName("N"); }, false},
        {"id", [](TqelResourceData& d) { d.SetResourceID(3); }, false},
        {"bytes", [](TqelResourceData& d) { d.GetData()->SetData("a", 1); }, false},
    };
    for (const Case& c : cases) {
        TqelResourceData d;
        c.Set(d);
        EXPECT_EQ(d.IsEmpty(), c.Empty) << c.Name;
    }
}

// The file name and module are copied but the type is not. The destination's own bytes stay when
// the source has none. Each Assign, including Assign(nullptr), fires one change, three in all.
TEST(ResourceData, AssignKeepsOwnBytesWhenTheSourceHasNone) {
    TqelResourceData src, dst;
    src.SetFileName("a.avi");
    src.SetResourceModule("m.qres");
    src.SetResourceType("AVI");
    dst.GetData()->SetData("own", 3);
    int changed = 0;
    dst.SetOnChange([&](TObject*) { ++changed; });
    dst.Assign(&src);
    EXPECT_EQ(Bytes(*dst.GetData()), "own");
    EXPECT_EQ(dst.GetFileName(), "a.avi");
    EXPECT_EQ(dst.GetResourceModule(), "m.qres");
    EXPECT_EQ(dst.GetResourceType(), ""); // the type is not copied
    EXPECT_EQ(changed, 1);
    // With bytes, the bytes come along; null clears.
    src.GetData()->SetData("theirs", 6);
    dst.Assign(&src);
    EXPECT_EQ(Bytes(*dst.GetData()), "theirs");
    dst.Assign(nullptr);
    EXPECT_TRUE(dst.IsEmpty());
    EXPECT_EQ(changed, 3);
}

// With no bytes, SaveToTempFile writes nothing and returns "". Each later call writes a new file
// in the temp folder and deletes the previous one, and the destructor deletes the last one when d
// leaves the block.
TEST(ResourceData, TempFilesHoldTheBytesAndAreReplacedAndDeleted) {
    std::string first, second;
    {
        TqelResourceData d;
        EXPECT_EQ(d.SaveToTempFile(), "");
        d.GetData()->SetData("clip-bytes", 10);
        first = d.SaveToTempFile();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(ExtractFilePath(first), GetTempPath());
        EXPECT_EQ(ReadFile(first), "clip-bytes");
        second = d.SaveToTempFile();
        EXPECT_NE(second, first);
        EXPECT_FALSE(FileExists(first));
        EXPECT_TRUE(FileExists(second));
        EXPECT_EQ(d.TempFileName(), second);
    }
    EXPECT_FALSE(FileExists(second)); // the destructor deletes it
}

class ResourceModuleTest : public ::testing::Test {
protected:
    // Builds a module image with three resources and writes it to a temp file. The "#12" entry is
    // looked up by id 12. A resource is also registered with the program itself, under a name the
    // program-lookup case uses.
    void SetUp() override {
        ASSERT_NE(GetTempFileName(GetTempPath(), "", 0, FModule), 0u);
        const std::string image = MakeResourceModule(
            {{"CLIP", "AVI", "avi-bytes"}, {"#12", "AVI", "twelve"}, {"Ding", "WAVE", "RIFF..."}});
        std::ofstream(FModule, std::ios::binary) << image;
        RegisterResourceCopy("QELTESTCLIP", "AVI", "own-avi");
    }
    void TearDown() override {
        UnregisterResource("QELTESTCLIP", "AVI");
        DeleteFile(FModule);
    }
    std::string FModule;
};

// Names and types match whatever their case ("clip" and "avi", "DING"), and an empty module means
// the program's own resources. Handle returns an optional byte view, and a second call returns the
// same data pointer.
TEST_F(ResourceModuleTest, ResourcesComeFromTheModuleOrTheProgram) {
    struct Case {
        std::string Module, Name;
        int Id;
        std::string Type, Expected;
    };
    const Case cases[] = {
        {FModule, "clip", 0, "avi", "avi-bytes"},
        {FModule, "", 12, "AVI", "twelve"},
        {FModule, "DING", 0, "WAVE", "RIFF..."},
        {"", "QELTESTCLIP", 0, "AVI", "own-avi"},
    };
    for (const Case& c : cases) {
        TqelResourceData d;
        d.SetResourceModule(c.Module);
        d.SetResourceType(c.Type);
        if (c.Id)
            d.SetResourceID(c.Id);
        else
            d.SetResourceName(c.Name);
        auto h = d.Handle();
        ASSERT_TRUE(h.has_value()) << c.Name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h->data()), h->size()), c.Expected);
        // Cached: the same bytes again.
        EXPECT_EQ(d.Handle()->data(), h->data());
    }
    // Loaded once: the same module for the same file.
    EXPECT_EQ(LoadResourceModule(FModule), LoadResourceModule(FModule));
    TqelResourceData none;
    EXPECT_FALSE(none.Handle().has_value());
}

TEST_F(ResourceModuleTest, FailuresRaiseTheOperatingSystemError) {
    struct Case {
        std::string Name, Module, Resource, Type;
        uint32_t Code;
    };
    // The damaged image is a valid one missing its last byte.
    std::string damaged;
    ASSERT_NE(GetTempFileName(GetTempPath(), "", 0, damaged), 0u);
    std::string image = MakeResourceModule({{"A", "B", std::string(100, 'x')}});
    image.resize(image.size() - 1);
    std::ofstream(damaged, std::ios::binary) << image;
    const Case cases[] = {
        {"missing module", GetTempPath() + "no-such-module.qres", "CLIP", "AVI", ERROR_FILE_NOT_FOUND},
        {"damaged module", damaged, "A", "B", ERROR_BAD_FORMAT},
        {"missing name", FModule, "NOPE", "AVI", ERROR_RESOURCE_NAME_NOT_FOUND},
        {"missing type", FModule, "CLIP", "BITMAP", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing in the program", "", "QELNOSUCHRESOURCE", "AVI", ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case& c : cases) {
        TqelResourceData d;
        d.SetResourceModule(c.Module);
        d.SetResourceType(c.Type);
        d.SetResourceName(c.Resource);
        try {
            d.Handle();
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EOSError& e) {
            // Each failure throws EOSError whose message holds the operating-system error as
            // "Code: N.".
            EXPECT_NE(std::string(e.what()).find("Code: " + std::to_string(c.Code) + "."), std::string::npos)
                << c.Name << ": " << e.what();
        }
    }
    DeleteFile(damaged);
}

// Every proper prefix of a valid image is refused with EReadError, as is the image with one extra
// byte at the end. The copy named huge has bytes 8 to 11 overwritten and must also be refused.
TEST(ResourceModule, DamagedImagesAreRefusedWithoutReadingPastTheirEnd) {
    const std::string good = MakeResourceModule({{"NAME", "TYPE", "bytes"}, {"#1", "T", ""}});
    EXPECT_EQ(ParseResourceModule(good).size(), 2u);
    for (size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_THROW(ParseResourceModule(good.substr(0, cut)), EReadError) << cut;
    std::string huge = good;
    huge[8] = '\xFF', huge[9] = '\xFF', huge[10] = '\xFF', huge[11] = '\x7F';
    EXPECT_THROW(ParseResourceModule(huge), EReadError);
    EXPECT_THROW(ParseResourceModule(good + "x"), EReadError);
}

// The resource data writes as a nested persistent: its bytes appear under Source.Data.Data and its
// module as a quoted string, and both come back on reading.
TEST(ResourceData, StreamsAsAPersistentWithItsDataNested) {
    TTestHolder h(nullptr);
    h.SetName("Holder");
    h.GetSource()->GetData()->SetData("\x01\x02", 2);
    h.GetSource()->SetResourceModule("mod.qres");
    const std::string text = WriteComponent(&h);
    EXPECT_NE(text.find("Source.Data.Data = {\n    020000000102}"), std::string::npos) << text;
    EXPECT_NE(text.find("Source.ResourceModule = 'mod.qres'"), std::string::npos) << text;
    TTestHolder back(nullptr);
    ReadComponentText(text, &back, "holder.qfm");
    EXPECT_EQ(Bytes(*back.GetSource()->GetData()), std::string("\x01\x02", 2));
    EXPECT_EQ(back.GetSource()->GetResourceModule(), "mod.qres");
}

} // namespace
} // namespace qel
