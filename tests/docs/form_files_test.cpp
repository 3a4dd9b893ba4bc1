// The code the form-file page of the guide shows: the syntax sample parsed value by value, a component
// with a defined property, and reading and writing form text with and without an ancestor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/filer.h"
#include "platform/core/formsyntax.h"
#include "platform/core/streams.h"

using namespace qel;

namespace {

// Opens the file read-only and returns its whole contents as one string.
std::string ReadFile(const std::string& name) {
    TFileStream in(name, fmOpenRead);
    return in.ReadAll();
}

// A component with a published Caption and a list of points stored through code.
class TMyThing : public TComponent {
    QEL_CLASS(TMyThing, TComponent)
    using TComponent::TComponent;
    std::string GetCaption() const { return FCaption; }
    void SetCaption(std::string v) { FCaption = std::move(v); }
    const std::vector<int>& GetPoints() const { return FPoints; }
    void Add(int v) { FPoints.push_back(v); }
    // Compares only the point lists. DefineProperties uses it to decide whether Points is written
    // against an ancestor.
    bool SamePoints(const TMyThing* other) const { return other->FPoints == FPoints; }

protected:
    void DefineProperties(TFiler* filer) override;

private:
    std::string FCaption;
    std::vector<int> FPoints;
};

// Registers Caption as the only published property; Points is stored only through
// DefineProperties.
QEL_IMPLEMENT_CLASS(TMyThing,
                    [](auto& c) { c.Property("Caption", &TMyThing::GetCaption, &TMyThing::SetCaption); })

void TMyThing::DefineProperties(TFiler* filer) {
    // The base class goes first, so its own defined properties are still streamed.
    inherited::DefineProperties(filer);
    // Ancestor is null for a full write, so anc is null then.
    auto* anc = dynamic_cast<TMyThing*>(filer->Ancestor());
    // The last argument decides whether Points is written. With an ancestor it is written only
    // when the lists differ; without one, only when the list is non-empty. Example: a thing
    // holding 1, 2, 3, 5 against an ancestor read from the same text gives false.
    filer->DefineProperty(
        "Points",
        [this](TReader* r) {
            // Clearing first makes a read replace the points instead of appending to them.
            FPoints.clear();
            r->ReadListBegin();
            while (!r->EndOfList()) Add(r->ReadInteger());
            r->ReadListEnd();
        },
        [this](TWriter* w) {
            w->WriteListBegin();
            for (int v : FPoints) w->WriteInteger(v);
            w->WriteListEnd();
        },
        anc ? !SamePoints(anc) : !FPoints.empty());
}

// Exactly the text WriteComponent produces for this object; the test below compares it byte for
// byte.
const char* const kThingText = R"(object Thing1: TMyThing
  Caption = 'Four points'
  Points = (
    1
    2
    3
    5)
end
)";

} // namespace

TEST(GuideFormSyntax, TheSampleParsesToEveryKindOfValue) {
    const TFormDocument doc = ParseForm(ReadFile(QEL_GUIDE_SYNTAX_FORM), "form_syntax.qfm");
    const TFormObject& root = doc.Root;
    EXPECT_EQ(root.Name, "Form1");
    EXPECT_EQ(root.ClassName, "TForm1");
    const struct {
        const char* Name;
        TFormValueKind Kind;
        std::string Str;
        size_t Count; // set elements, list items or collection items
    } want[] = {
        {"Caption", TFormValueKind::String, "Hello\r\nworld", 0},
        {"Font.Name", TFormValueKind::String, "Arial", 0},
        {"Options", TFormValueKind::Set, "", 2},
        {"Lines.Strings", TFormValueKind::List, "", 2},
        {"Items", TFormValueKind::Collection, "", 1},
        {"Picture.Data", TFormValueKind::Binary, "\x07TBitmap", 0},
        {"OnClick", TFormValueKind::Ident, "Button1Click", 0},
    };
    for (const auto& w : want) {
        SCOPED_TRACE(w.Name);
        const TFormProperty* p = root.FindProperty(w.Name);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Value.Kind, w.Kind);
        EXPECT_EQ(p->Value.Str, w.Str);
        // Each kind fills at most one of the three containers, so the sum is that value's count.
        EXPECT_EQ(p->Value.Elements.size() + p->Value.Items.size() + p->Value.CollItems.size(), w.Count);
    }
    ASSERT_EQ(root.Children.size(), 1u);
    EXPECT_EQ(root.Children[0].Name, "Button1");
    EXPECT_EQ(root.Children[0].ClassName, "TButton");
}

TEST(GuideFormFiles, ADefinedPropertyIsReadAndWrittenOnlyWhenItDiffersFromTheAncestor) {
    TMyThing thing(nullptr);
    ReadComponentText(kThingText, &thing, "thing.qfm"); // one file into an existing root
    const std::string text = WriteComponent(&thing);    // full
    TMyThing ancestor(nullptr);
    ReadComponentText(text, &ancestor, "ancestor.qfm");
    // The ancestor was read from the same text, so neither Caption nor Points differs and neither
    // is written.
    const std::string same = WriteComponent(&thing, &ancestor);
    // Added after the first two writes, so text and same hold four points while diff holds five.
    thing.Add(8);
    const std::string diff = WriteComponent(&thing, &ancestor); // only the differences

    EXPECT_EQ(thing.GetName(), "Thing1");
    EXPECT_EQ(thing.GetCaption(), "Four points");
    EXPECT_EQ(thing.GetPoints(), (std::vector<int>{1, 2, 3, 5, 8}));
    EXPECT_EQ(text, kThingText);
    EXPECT_EQ(same.find("Points"), std::string::npos) << same;
    EXPECT_EQ(same.find("Caption"), std::string::npos) << same;
    // A changed list is written whole, not just the appended value.
    EXPECT_NE(diff.find("Points = (\n    1\n    2\n    3\n    5\n    8)"), std::string::npos) << diff;
    EXPECT_EQ(diff.find("Caption"), std::string::npos) << diff;
}

TEST(GuideFormFiles, AMalformedDefinedPropertyIsAReadErrorNamingTheFileAndLine) {
    TMyThing thing(nullptr);
    try {
        // The quoted item reaches ReadInteger in the Points reader, which fails the read.
        ReadComponentText("object Thing1: TMyThing\n  Points = (\n    1\n    'two')\nend\n", &thing,
                          "bad.qfm");
        // Reached only if the read did not throw.
        FAIL() << "read a string as an integer";
    } catch (const EFormReadError& e) {
        EXPECT_EQ(e.FileName(), "bad.qfm");
        EXPECT_GT(e.Line(), 0);
    }
}
