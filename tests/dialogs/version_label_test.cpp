// The version label: values read from the running program's version resource (registered by each test,
// or missing), the flag words, the text built from visible items with and without blank lines and tab,
// the design-time texts, form files, and the tab stop and disabled look on screen.
#include <gtest/gtest.h>

#include "dialogs/version_label.h"
#include "platform/core/filer.h"
#include "platform/core/resources.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"
#include "platform/system/version.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// The program's own version resource, replaced for one test.
class VersionResource {
public:
    explicit VersionResource(const std::string& body) {
        // Wraps the given key=value lines in a QELVERSIONINFO block and registers it as resource
        // "#1" of type "VERSION". The destructor unregisters it, so each test's resource lasts
        // exactly as long as the object.
        RegisterResourceCopy("#1", "VERSION", "QELVERSIONINFO 1\n" + body + "END QELVERSIONINFO\n");
    }
    ~VersionResource() { UnregisterResource("#1", "VERSION"); }
};

class VersionLabelTest : public ControlsTest {
protected:
    TqelVersionLabel* NewLabel(TForm* form) {
        auto* l = Make<TqelVersionLabel>(form, "v", TRect(10, 10, 300, 150));
        return l;
    }
    // Black text on a white label on a white form, for pixel probes.
    TqelVersionLabel* NewBlackOnWhiteLabel() {
        TForm* form = NewForm();
        form->SetColor(clWhite);
        TqelVersionLabel* l = NewLabel(form);
        l->SetColor(clWhite);
        l->GetFont()->SetColor(clBlack);
        return l;
    }
    // The tests read values and captions straight after this returns, so setting the key and
    // caption is expected to refresh the label by itself.
    static TqelVersionInfoItem* AddItem(TqelVersionLabel* l, const std::string& key,
                                        const std::string& caption) {
        auto* item = l->GetVersionInfo()->Add();
        item->SetKey(key);
        item->SetCaption(caption);
        return item;
    }
};

TEST(VersionFlagsTest, FlagWordsInTheirOrder) {
    struct Case {
        uint32_t Flags;
        std::string Text;
    } cases[] = {
        {0, ""},
        {VS_FF_PRERELEASE | VS_FF_PRIVATEBUILD, "Pre-Release, Private"},
        {VS_FF_DEBUG, "Debug"},
        {VS_FF_SPECIALBUILD | VS_FF_DEBUG, "Debug, Special"},
        {0x3F, "Debug, InfoInferred, Patched, Pre-Release, Private, Special"},
        {0x40 | VS_FF_PATCHED, "Patched"},
    };
    // Words come in a fixed alphabetical order whatever the bit order, joined by ", ". 0x3F sets
    // six bits and gives six words, while 0x40 adds no word at all.
    for (const Case& c : cases) EXPECT_EQ(TqelVersionInfoCollection::FlagText(c.Flags), c.Text) << c.Flags;
}

TEST_F(VersionLabelTest, ReadsStringsAndFlagsOfTheRunningProgram) {
    VersionResource res("CompanyName=Acme Makers\nFileVersion=1.2.3.4\nFileFlags=PreRelease, PrivateBuild\n");
    TForm* form = NewForm();
    TqelVersionLabel* l = NewLabel(form);
    int updates = 0;
    struct Sink : TObject {
        int* N;
        TqelVersionLabel* L;
        std::string Seen;
        // Counts update events, checks that the sender is the label, and records the newest item's
        // value at that moment.
        void Updated(TObject* sender) {
            ++*N;
            EXPECT_EQ(sender, L);
            Seen = L->GetVersionInfo()->Items(L->GetVersionInfo()->Count() - 1)->GetValue();
        }
    } sink;
    sink.N = &updates;
    sink.L = l;
    l->SetOnUpdateVersionInfo(TNotifyEvent(&sink, &Sink::Updated));
    AddItem(l, "FileVersion", "Version:");
    EXPECT_EQ(sink.Seen, "1.2.3.4") << "values are read before the event";
    AddItem(l, "BuildFlags", "Build:");
    AddItem(l, "CompanyName", "Company:");
    // A key the resource lacks gives an empty value but still a line in the caption.
    AddItem(l, "NoSuchKey", "Nothing:");
    // At least one update per added item is required; more are allowed.
    EXPECT_GE(updates, 4);
    EXPECT_EQ(l->GetVersionInfo()->Items(0)->GetValue(), "1.2.3.4");
    // BuildFlags is no resource string: its value is the flag words built from FileFlags.
    EXPECT_EQ(l->GetVersionInfo()->Items(1)->GetValue(), "Pre-Release, Private");
    EXPECT_EQ(l->GetVersionInfo()->Items(2)->GetValue(), "Acme Makers");
    EXPECT_EQ(l->GetVersionInfo()->Items(3)->GetValue(), "");
    // With no Translation line in the resource, the translation key still comes out as this value.
    EXPECT_EQ(l->GetVersionInfo()->Translation(), "040904E4");
    // Each item gives its caption, a tab, its value and two CRLFs, which shows double spacing and
    // a nonzero tab stop as the defaults.
    EXPECT_EQ(l->GetCaption(), "Version:\t1.2.3.4\r\n\r\nBuild:\tPre-Release, Private\r\n\r\n"
                               "Company:\tAcme Makers\r\n\r\nNothing:\t\r\n\r\n");
}

TEST_F(VersionLabelTest, TranslationKeyIsUpperCaseHex) {
    VersionResource res("Translation=0c07 04b0\nCompanyName=Firma\n");
    TForm* form = NewForm();
    TqelVersionLabel* l = NewLabel(form);
    AddItem(l, "CompanyName", "Company:");
    // The two lower-case hex words are joined without the space and upper-cased: "0c07 04b0"
    // becomes "0C0704B0".
    EXPECT_EQ(l->GetVersionInfo()->Translation(), "0C0704B0");
    EXPECT_EQ(l->GetVersionInfo()->Items(0)->GetValue(), "Firma");
}

TEST_F(VersionLabelTest, WithoutVersionInformationTheCaptionsStayWithEmptyValues) {
    UnregisterResource("#1", "VERSION");
    TForm* form = NewForm();
    TqelVersionLabel* l = NewLabel(form);
    auto* item = AddItem(l, "FileVersion", "Version:");
    // A value set by hand is cleared on the next read when there is no version information.
    item->SetValue("stale");
    AddItem(l, "BuildFlags", "Build:");
    EXPECT_EQ(l->GetVersionInfo()->Items(0)->GetValue(), "");
    EXPECT_EQ(l->GetCaption(), "Version:\t\r\n\r\nBuild:\t\r\n\r\n");
    // A malformed resource counts as none.
    VersionResource res("this is no key and value\n");
    // UpdateVersionInfo rereads on demand; the malformed resource yields the same empty values.
    l->UpdateVersionInfo();
    EXPECT_EQ(l->GetCaption(), "Version:\t\r\n\r\nBuild:\t\r\n\r\n");
}

TEST_F(VersionLabelTest, TextFromVisibleItemsSpacingAndSeparator) {
    VersionResource res("FileVersion=2.0.0.0\nFileFlags=PreRelease, PrivateBuild\n");
    TForm* form = NewForm();
    TqelVersionLabel* l = NewLabel(form);
    EXPECT_EQ(l->GetCaption(), "") << "no items at run time: nothing";
    AddItem(l, "FileVersion", "Version:");
    auto* flags = AddItem(l, "BuildFlags", "Build:");
    struct Case {
        bool Visible, DoubleSpaced;
        int TabStop;
        std::string Text;
    } cases[] = {
        {true, true, 10, "Version:\t2.0.0.0\r\n\r\nBuild:\tPre-Release, Private\r\n\r\n"},
        {false, true, 10, "Version:\t2.0.0.0\r\n\r\n"},
        {true, false, 10, "Version:\t2.0.0.0\r\nBuild:\tPre-Release, Private\r\n"},
        {true, false, 0, "Version:2.0.0.0\r\nBuild:Pre-Release, Private\r\n"},
        {false, false, 0, "Version:2.0.0.0\r\n"},
    };
    // Hiding the flags item drops its whole line. Single spacing gives one CRLF per item, and
    // TabStop 0 drops the tab, so each value follows its caption directly.
    for (const Case& c : cases) {
        flags->SetVisible(c.Visible);
        l->SetDoubleSpaced(c.DoubleSpaced);
        l->SetTabStop(c.TabStop);
        EXPECT_EQ(l->GetCaption(), c.Text);
    }
    // TabStop is clamped to 0..255: 300 reads back as 255 and -1 as 0.
    l->SetTabStop(300);
    EXPECT_EQ(l->GetTabStop(), 255);
    l->SetTabStop(-1);
    EXPECT_EQ(l->GetTabStop(), 0);
}

TEST_F(VersionLabelTest, DesignTimeTexts) {
    TForm* form = NewForm();
    TqelVersionLabel* l = NewLabel(form);
    // In design mode with no items the caption is a placeholder. Once an item exists, no value is
    // read and a fixed text stands in its place.
    l->SetDesigning(true, false);
    l->BuildText();
    EXPECT_EQ(l->GetCaption(), "<VersionInfo needed>");
    AddItem(l, "FileVersion", "Version:");
    EXPECT_EQ(l->GetCaption(), "Version:\t<not available at designtime>\r\n\r\n");
}

TEST_F(VersionLabelTest, AssignCopiesKeyAndCaptionNotTheValue) {
    VersionResource res("FileVersion=3.1.0.0\n");
    TForm* form = NewForm();
    TqelVersionLabel* a = NewLabel(form);
    AddItem(a, "FileVersion", "Version:")->SetVisible(false);
    TqelVersionInfoItem other;
    other.Assign(a->GetVersionInfo()->Items(0));
    EXPECT_EQ(other.GetKey(), "FileVersion");
    EXPECT_EQ(other.GetCaption(), "Version:");
    EXPECT_EQ(other.GetValue(), "");
    EXPECT_EQ(other.GetDisplayName(), "FileVersion");
}

TEST_F(VersionLabelTest, FormFileReadsTheValuesOnceLoaded) {
    VersionResource res("FileVersion=4.5.6.7\nProductName=QEL\n");
    TForm* form = NewForm();
    const int before = form->ComponentCount();
    ReadComponentText(
        "object VersionForm: TForm\n"
        "  object v: TqelVersionLabel\n    Left = 8\n    Top = 8\n    Width = 300\n    Height = 80\n"
        "    DoubleSpaced = False\n    TabStop = 12\n"
        "    VersionInfo = <\n      item\n        Key = 'ProductName'\n        Caption = 'Product:'\n"
        "      end\n      item\n        Key = 'FileVersion'\n        Caption = 'Version:'\n"
        "        Value = 'stored'\n      end>\n  end\nend\n",
        form);
    // Reading adds exactly one component to the form, the label itself.
    ASSERT_EQ(form->ComponentCount() - before, 1);
    auto* l = dynamic_cast<TqelVersionLabel*>(form->FindComponent("v"));
    ASSERT_NE(l, nullptr);
    // AutoSize off and WordWrap on are expected although the text sets neither.
    EXPECT_FALSE(l->GetAutoSize());
    EXPECT_TRUE(l->GetWordWrap());
    EXPECT_EQ(l->GetTabStop(), 12);
    EXPECT_EQ(l->GetCaption(), "Product:\tQEL\r\nVersion:\t4.5.6.7\r\n");
}

// Text pixels of black text on white, anti-aliased edges included.
bool Dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 0x60 && ((rgb >> 8) & 0xFF) < 0x60 && (rgb & 0xFF) < 0x60;
}

// The left-most column holding a dark pixel in a row band of the label, -1 when none.
int FirstDarkColumn(ControlsTestScope& t, TControl* c, int top, int bottom, int from) {
    // Scans column by column from `from`, each column over rows top to bottom - 1, so the first
    // hit is the left-most dark column, not the first dark row.
    for (int x = from; x < c->GetWidth(); ++x)
        for (int y = top; y < bottom; ++y)
            if (Dark(t.PixelAt(c, x, y))) return x;
    return -1;
}

bool AnyDark(ControlsTestScope& t, TControl* c) {
    return FirstDarkColumn(t, c, 0, c->GetHeight(), 0) >= 0;
}

TEST_F(VersionLabelTest, ValueStartsAtExactlyTabStopAverageCharacters) {
    VersionResource res("CompanyName=IIII\n");
    TqelVersionLabel* l = NewBlackOnWhiteLabel();
    AddItem(l, "CompanyName", "&");
    l->GetParent()->Show();
    TEXTMETRIC tm;
    TSize amp;
    {
        // Metrics come from a memory DC with the label's font selected; the old object is put back
        // before the DC is deleted.
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, l->GetFont()->GetHandle());
        GetTextMetrics(dc, &tm);
        amp = GetTextExtent(dc, "&");
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    ASSERT_GT(tm.tmAveCharWidth, 0);
    for (int stop : {4, 6, 12}) {
        SCOPED_TRACE(stop);
        l->SetTabStop(stop);
        ProcessMessages();
        // The caption "&" is drawn as itself (no accelerator prefix), the value at the stop.
        const int first = FirstDarkColumn(*this, l, 0, tm.tmHeight, 0);
        EXPECT_GE(first, 0);
        EXPECT_LE(first, amp.cx) << "the ampersand is drawn";
        // The search for the value starts one column past the ampersand's width, so the caption's
        // own pixels are not counted.
        const int value = FirstDarkColumn(*this, l, 0, tm.tmHeight, amp.cx + 1);
        ASSERT_GE(value, 0);
        // Worked case: stop 6 with an average character width of 7 puts the value's first dark
        // column between 42 and 44.
        EXPECT_GE(value, stop * tm.tmAveCharWidth);
        EXPECT_LE(value, stop * tm.tmAveCharWidth + 2);
    }
    // Measured the same way whatever the stop: the height of one line (with word wrap off).
    l->SetDoubleSpaced(false);
    l->SetWordWrap(false);
    l->SetAutoSize(true);
    EXPECT_EQ(l->GetHeight(), tm.tmHeight);
    const int wide = l->GetWidth();
    // A wider stop widens the auto-sized label but keeps its one-line height.
    l->SetTabStop(20);
    EXPECT_GT(l->GetWidth(), wide);
    EXPECT_EQ(l->GetHeight(), tm.tmHeight);
}

TEST_F(VersionLabelTest, DisabledLabelIsEmbossed) {
    VersionResource res("CompanyName=WWWW\n");
    TqelVersionLabel* l = NewBlackOnWhiteLabel();
    // A large font and wide letters leave plenty of dark pixels to find while enabled.
    l->GetFont()->SetSize(14);
    AddItem(l, "CompanyName", "WW");
    l->GetParent()->Show();
    ProcessMessages();
    const TRect all(0, 0, l->GetWidth(), l->GetHeight());
    EXPECT_TRUE(AnyDark(*this, l));
    l->SetEnabled(false);
    ProcessMessages();
    // Disabled, no dark pixel is left, and the button shadow colour appears somewhere in the label
    // instead.
    EXPECT_FALSE(AnyDark(*this, l));
    EXPECT_TRUE(AnyPixelInRect(l, all, ColorRefToPixel(ColorRef(clBtnShadow))));
}

} // namespace
} // namespace qel
