// The label and link pages, driven by real mouse input through the desktop: the labels page with the
// program's version information, pictures that follow their distributor's link, web links that open on
// a click (and not on a press released elsewhere), and the mail page whose labelled edits change the
// mail that its link opens. The launcher and the registered commands are injected.
#include <gtest/gtest.h>

#include "platform/core/filer.h"
#include "platform/core/registry.h"
#include "platform/core/resources.h"
#include "platform/system/process.h"
#include "shell/link_demos.h"
#include "tests/platform/controls/harness.h"

namespace qel {
namespace {

// The fixture records each launch request in Requests through a hook that returns 0, and registers
// .htm and mailto associations under HKEY_CLASSES_ROOT. TearDown restores the previous hook and
// deletes those keys.
class LinkDemoTest : public ControlsTest {
protected:
    void SetUp() override {
        FPrevious = SetLaunchHook([this](const TLaunchRequest& r) {
            Requests.push_back(r);
            return 0;
        });
        // .htm maps to the class qelhtmlfile, whose open command starts with /usr/bin/browser, the
        // program the labels test expects as Argv[0]. The mailto command passes %1 unquoted.
        SetDefault(".htm", "qelhtmlfile");
        SetDefault("qelhtmlfile\\shell\\open\\command", "/usr/bin/browser \"%1\"");
        SetDefault("mailto\\shell\\open\\command", "/usr/bin/mailer %1");
    }
    void TearDown() override {
        SetLaunchHook(FPrevious);
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        reg.DeleteKey(".htm");
        reg.DeleteKey("qelhtmlfile");
        reg.DeleteKey("mailto");
    }
    static void SetDefault(const std::string& key, const std::string& value) {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString("", value);
    }
    template <class T>
    T* ShowPage() {
        // Pages are created without an owner and handed to Track, then sized, shown and pumped
        // before the test looks at them.
        auto* f = CreateComponent<T>(nullptr);
        Track(f);
        f->SetBounds(0, 0, 600, 446);
        f->Show();
        ProcessMessages();
        return f;
    }
    // The target each launch was asked to open.
    std::vector<std::string> Opened() const {
        std::vector<std::string> out;
        // Yields each request's single argument, or "?" when a launch has other than exactly two
        // argv entries, so an unexpected argument list fails the comparison.
        for (const auto& r : Requests) out.push_back(r.Argv.size() == 2 ? r.Argv[1] : "?");
        return out;
    }
    std::vector<TLaunchRequest> Requests;

private:
    TLaunchHook FPrevious;
};

TEST_F(LinkDemoTest, LabelsPageShowsTheVersionAndOpensItsLink) {
    // The version resource must be registered before the page is created, because the label builds
    // its caption then; the caption is checked after the resource is already unregistered.
    RegisterResourceCopy("#1", "VERSION",
                         "QELVERSIONINFO 1\nProductName=QEL\nFileVersion=9.8.7.6\nCompanyName=QEL\n"
                         "FileDescription=Demo\nLegalCopyright=None\nEND QELVERSIONINFO\n");
    auto* f = ShowPage<TfrmDemo451>();
    UnregisterResource("#1", "VERSION");
    ASSERT_TRUE(f->qelMultilineLabel1 && f->qelVersionLabel1 && f->qelMouseLabel1 && f->qelURLLabel1);
    EXPECT_EQ(f->qelMultilineLabel1->GetCaption(),
              "A multiline label takes its caption from a list of lines:\r\n"
              "every line of the list is a line of the label.");
    // One line per field, each ending in CRLF, including the last, with a tab between name and
    // value.
    EXPECT_EQ(f->qelVersionLabel1->GetCaption(),
              "Product:\tQEL\r\nDescription:\tDemo\r\nVersion:\t9.8.7.6\r\n"
              "Company:\tQEL\r\nCopyright:\tNone\r\n");
    EXPECT_EQ(f->qelMouseLabel1->GetCaption(), "Click here just for effect...");
    MouseMoveTo(f->qelMouseLabel1, 4, 4);
    ProcessMessages();
    EXPECT_TRUE(f->qelMouseLabel1->IsMouseOver());
    ClickControl(f->qelURLLabel1, 4, 4);
    ProcessMessages();
    EXPECT_EQ(Opened(), std::vector<std::string>{"http://www.example.com/qel/"});
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Argv[0], "/usr/bin/browser");
}

TEST_F(LinkDemoTest, DistributorPicturesFollowTheLinkBesideThem) {
    auto* f = ShowPage<TfrmDemo462>();
    const std::string urls[] = {"http://www.example.com/qel/order/", "http://www.example.net/shop/qel/",
                                "http://www.example.org/tools/qel/"};
    // urls holds one address per distributor index.
    for (int i = 0; i < TfrmDemo462::kDistributors; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(f->imgDistributor[i] && f->qelURLLabel[i]);
        // The URL labels stay hidden, yet a click on the picture beside each one opens that
        // label's URL.
        EXPECT_FALSE(f->qelURLLabel[i]->GetVisible());
        EXPECT_EQ(f->qelURLLabel[i]->GetURL(), urls[i]);
        // Cleared on every pass, so Opened() shows only this picture's launch.
        Requests.clear();
        ClickControl(f->imgDistributor[i], 24, 24);
        ProcessMessages();
        EXPECT_EQ(Opened(), std::vector<std::string>{urls[i]});
    }
}

TEST_F(LinkDemoTest, WebLinksOpenOnAClickNotOnAPressReleasedElsewhere) {
    auto* f = ShowPage<TfrmDemo520>();
    TqelURLLabel* links[] = {f->qelURLLabel1, f->qelURLLabel2, f->qelURLLabel3};
    const std::string urls[] = {"http://www.example.com/qel/", "http://www.example.com/qel/news/",
                                "http://www.example.com/qel/faq/"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(links[i], nullptr);
        Requests.clear();
        int clicks = 0;
        // A local TObject subclass, so its member function can be bound as a TNotifyEvent; it
        // counts calls through N.
        struct Sink : TObject {
            int* N;
            void Click(TObject*) { ++*N; }
        } sink;
        sink.N = &clicks;
        links[i]->SetOnClick(TNotifyEvent(&sink, &Sink::Click));
        // Pressed on the link, released away from it: nothing opens.
        MouseDown(links[i], 3, 3);
        ProcessMessages();
        // The press has registered on the link before the pointer leaves it.
        EXPECT_TRUE(links[i]->IsMousePressed());
        // The release happens on the form at (580, 420), away from the link.
        MouseMoveTo(f, 580, 420);
        MouseUp(f, 580, 420);
        ProcessMessages();
        EXPECT_EQ(clicks, 0);
        EXPECT_TRUE(Requests.empty());
        // A real click: the handler, then the browser with the address as one argument.
        ClickControl(links[i], 3, 3);
        ProcessMessages();
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(Opened(), std::vector<std::string>{urls[i]});
        // The handler is unbound before sink, a loop-local, goes out of scope.
        links[i]->SetOnClick(nullptr);
    }
}

TEST_F(LinkDemoTest, MailPageEditsChangeTheMailItsLinkOpens) {
    auto* f = ShowPage<TfrmDemo521>();
    ASSERT_TRUE(f->qelMailToLabel1 && f->edtAddress && f->edtSubject && f->edtCC && f->edtBCC && f->memBody &&
                f->btnUpdate);
    // The edits start with the label's mail; each has its caption label.
    EXPECT_EQ(f->edtAddress->GetText(), "support@example.com");
    EXPECT_EQ(f->edtSubject->GetText(), "QEL components");
    EXPECT_EQ(f->edtCC->GetText(), "");
    EXPECT_EQ(f->memBody->GetLines()->Count(), 3);
    struct Caption {
        TControl* Host;
        TqelSubLabel* Label;
        const char* Text;
    } captions[] = {{f->edtAddress, f->edtAddress->GetSubLabel(), "Address:"},
                    {f->edtSubject, f->edtSubject->GetSubLabel(), "Subject:"},
                    {f->edtCC, f->edtCC->GetSubLabel(), "CC:"},
                    {f->edtBCC, f->edtBCC->GetSubLabel(), "BCC:"},
                    {f->memBody, f->memBody->GetSubLabel(), "Body:"}};
    for (const Caption& c : captions) {
        ASSERT_NE(c.Label, nullptr) << c.Text;
        EXPECT_EQ(c.Label->GetCaption(), c.Text);
        EXPECT_EQ(c.Label->GetHost(), c.Host);
        // Each caption stands 100 pixels left of its host.
        EXPECT_EQ(c.Host->GetLeft() - c.Label->GetLeft(), 100);
    }
    // Clicking a caption focuses its edit.
    ClickControl(f->edtCC->GetSubLabel(), 2, 2);
    ProcessMessages();
    EXPECT_TRUE(f->edtCC->Focused());

    f->edtAddress->SetText("sales@example.com");
    // The subject holds a space, ';' and '&', each of which must be escaped in the mailto URL.
    f->edtSubject->SetText("A price; & more");
    f->edtCC->SetText("boss@example.com");
    f->memBody->GetLines()->Clear();
    f->memBody->GetLines()->Add("One line");
    ClickControl(f->btnUpdate, 10, 10);
    ProcessMessages();
    const TqelMail* mail = f->qelMailToLabel1->GetMail();
    EXPECT_EQ(mail->GetAddress(), "sales@example.com");
    EXPECT_EQ(mail->GetSubject(), "A price; & more");
    EXPECT_EQ(mail->GetCC(), "boss@example.com");
    EXPECT_EQ(mail->GetBCC(), "");
    // Escaped forms: '@' is %40, '.' is %2E, a space is %20, ';' is %3B and '&' is %26. The empty
    // BCC is left out; the order is cc, subject, then body, and the body's one line ends in
    // %0D%0A.
    const std::string want =
        "mailto:sales%40example%2Ecom?cc=boss%40example%2Ecom&subject=A%20price%3B%20%26%20more"
        "&body=One%20line%0D%0A";
    EXPECT_EQ(mail->MailTo(), want);
    ClickControl(f->qelMailToLabel1, 3, 3);
    ProcessMessages();
    ASSERT_EQ(Requests.size(), 1u);
    // The mailer receives the whole mailto URL as one argument after its path.
    EXPECT_EQ(Requests[0].Argv, (std::vector<std::string>{"/usr/bin/mailer", want}));
}

} // namespace
} // namespace qel
