// The dataset report button and its report form.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "navigation/db_info.h"
#include "platform/controls/commdlg.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/tabs.h"
#include "platform/printer/printers.h"
#include "tests/navigation/locate_fixture.h"
#include "tests/platform/printer/pdf_render.h"

namespace qel::test {
namespace {

// Ends every line with "\n", so an empty list gives "" and a list whose last line is blank ends in
// "\n\n", as the Components golden text does.
std::string Joined(TStrings* lines) {
    std::string out;
    for (int i = 0; i < lines->Count(); ++i) out += lines->Get(i) + "\n";
    return out;
}

// Every object is named so the report text is predictable; the golden text below shows that the
// button's parent is the panel npPeople.
class DBInfoTest : public LocateTest {
protected:
    void SetUp() override {
        LocateTest::SetUp();
        Form->SetName("frmPeople");
        Panel->SetName("npPeople");
        Source->SetName("dsPeople");
        Table->SetName("tblPeople");
        Info = Add<TqelnpDBInfo>();
        Info->SetName("npInfo");
    }
    void TearDown() override {
        SetDialogHook(nullptr);
        Application->SetOnModalBegin(nullptr);
        LocateTest::TearDown();
    }
    TqelnpDBInfo* Info = nullptr;
};

TEST_F(DBInfoTest, ComponentsPageGoldenText) {
    Table->Open();
    // The report is built directly, without being shown, and unique_ptr frees it.
    std::unique_ptr<TqelsfDSInfo> report(Info->CreateReport());
    ASSERT_TRUE(report);
    // Owner.ClassName is compared with the fixture form's class at run time rather than with a
    // literal.
    EXPECT_EQ(Joined(report->memComp()->GetLines()), "Component:\n"
                                                     "  Name = npInfo\n"
                                                     "  Owner.ClassName = " +
                                                         Form->ClassName() +
                                                         "\n"
                                                         "  Parent = npPeople\n"
                                                         "  Parent.ClassName = TqelNavPanel\n"
                                                         "  Parent.DataSource = dsPeople\n"
                                                         "  Parent.DataSource.AutoEdit = True\n"
                                                         "  Parent.DataSource.Enabled = True\n"
                                                         "  Parent.DataSource.State = dsBrowse\n"
                                                         "  Parent.DataSource.DataSet.Name = tblPeople\n"
                                                         "\n");
    EXPECT_EQ(report->GetCaption(), "Dataset information for tblPeople");
    // The other pages hold exactly what the button's adapter reports, page by page.
    TqelDatasetAdapter* a = Info->Adapter();
    ASSERT_NE(a, nullptr);
    // Page 0 is Components, so entry page-1 belongs to each later page: page 1 (DataSet) uses
    // GetDatasetInfo, and page 7 (DB Engine) uses GetEngineInfo.
    const std::function<void(TStrings*)> reports[] = {
        [a](TStrings* l) { a->GetDatasetInfo(l); },  [a](TStrings* l) { a->GetFieldsInfo(l); },
        [a](TStrings* l) { a->GetIndexInfo(l); },    [a](TStrings* l) { a->GetParamsInfo(l); },
        [a](TStrings* l) { a->GetDatabaseInfo(l); }, [a](TStrings* l) { a->GetSessionInfo(l); },
        [a](TStrings* l) { a->GetEngineInfo(l); }};
    for (int page = 1; page < TqelsfDSInfo::PageCount; ++page) {
        SCOPED_TRACE(page);
        TStringList direct;
        reports[page - 1](&direct);
        EXPECT_EQ(Joined(report->Memo(page)->GetLines()), Joined(&direct));
    }
    // Matching the adapter alone would pass if both were empty; these two checks rule that out.
    EXPECT_NE(Joined(report->memDataSet()->GetLines()).find("tblPeople"), std::string::npos);
    EXPECT_NE(Joined(report->memFields()->GetLines()), "");

    // Page captions, memo names and the button row laid out from the right edge.
    const char* captions[] = {"Components", "DataSet",  "Fields",  "Indexes",
                              "Params",     "Database", "Session", "DB Engine"};
    const char* names[] = {"memComp",   "memDataSet",  "memFields",  "memIndexes",
                           "memParams", "memDatabase", "memSession", "memEngine"};
    for (int i = 0; i < TqelsfDSInfo::PageCount; ++i) {
        EXPECT_EQ(report->Notebook()->GetPages()->Get(i), captions[i]);
        EXPECT_EQ(report->Memo(i)->GetName(), names[i]);
        EXPECT_EQ(report->Memo(i)->GetParent(), report->Notebook()->Page(i));
        EXPECT_TRUE(report->Memo(i)->GetReadOnly());
    }
    // The buttons are laid out right to left: OK's right edge is 5 from the panel's client edge,
    // then Save All, Print All and Print each end 5 pixels left of the previous one. If OK's Left
    // is 400, Save All's right edge must be 395.
    TWinControl* bottom = report->OkButton()->GetParent();
    EXPECT_EQ(report->OkButton()->GetLeft() + report->OkButton()->GetWidth(), bottom->GetClientWidth() - 5);
    TButton* order[] = {report->OkButton(), report->SaveAllButton(), report->PrintAllButton(),
                        report->PrintButton()};
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(order[i]->GetLeft() + order[i]->GetWidth() + 5, order[i - 1]->GetLeft()) << i;
    EXPECT_EQ(report->OkButton()->GetModalResult(), mrOk);
    EXPECT_EQ(report->SaveAllButton()->GetCaption(), "&Save All...");
    EXPECT_EQ(report->PrintAllButton()->GetCaption(), "Print &All");
}

TEST_F(DBInfoTest, ClosedAndMissingDatasets) {
    // A closed dataset still has a report: enabled whenever a dataset is set.
    EXPECT_TRUE(Info->GetEnabled());
    Table->Open();
    Table->Close();
    EXPECT_TRUE(Info->GetEnabled());
    {
        std::unique_ptr<TqelsfDSInfo> report(Info->CreateReport());
        ASSERT_TRUE(report);
        EXPECT_NE(Joined(report->memComp()->GetLines()).find("  Parent.DataSource.State = dsInactive\n"),
                  std::string::npos);
    }
    Table->Open();
    // With the source's dataset cleared, placing the button again finds no dataset to serve.
    Source->SetDataSet(nullptr);
    // Placed where no dataset is served, the button is disabled.
    Info->SetParent(nullptr);
    Info->SetParent(Panel);
    EXPECT_FALSE(Info->GetEnabled());
    // Without a dataset the button only says so, and no form is left behind.
    std::vector<std::string> said;
    // Dialogs are answered with OK and their text is recorded instead of being shown.
    SetDialogHook([&](TDialogRequest& r) {
        said.push_back(r.Text);
        return mrOk;
    });
    const int before = Screen->FormCount();
    const int owned = Info->ComponentCount();
    EXPECT_EQ(Info->CreateReport(), nullptr);
    Info->Click();
    // CreateReport and Click each give the same message once, and neither leaves a form on screen
    // or a component owned by the button.
    EXPECT_EQ(said, (std::vector<std::string>{"DataSet is nil.", "DataSet is nil."}));
    EXPECT_EQ(Screen->FormCount(), before);
    EXPECT_EQ(Info->ComponentCount(), owned);
}

TEST_F(DBInfoTest, ClickShowsTheReportModallyAndFreesIt) {
    Table->Open();
    const int owned = Info->ComponentCount();
    std::string caption;
    int pages = 0;
    // The hook runs once the report is being shown modally; the OK button carries mrOk, so
    // clicking it ends the modal loop.
    Application->SetOnModalBegin(TNotifyEvent([&](TObject* f) {
        auto* report = dynamic_cast<TqelsfDSInfo*>(f);
        ASSERT_NE(report, nullptr);
        caption = report->GetCaption();
        pages = report->Notebook()->PageCount();
        report->OkButton()->Click();
    }));
    Info->Click();
    EXPECT_EQ(caption, "Dataset information for tblPeople");
    EXPECT_EQ(pages, 8);
    // ComponentCount returning to its starting value shows that the report no longer belongs to
    // the button.
    EXPECT_EQ(Info->ComponentCount(), owned) << "the report form is freed after showing";
}

TEST_F(DBInfoTest, SaveAllWritesEveryPageToTheChosenFile) {
    Table->Open();
    std::unique_ptr<TqelsfDSInfo> report(Info->CreateReport());
    ASSERT_TRUE(report);
    // Using a folder per process keeps parallel runs apart, and it is cleared first in case an
    // earlier run left files behind.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qel_dbinfo_test_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "report.txt").string();
    const std::string cwd = std::filesystem::current_path().string();
    std::string kind;
    // Records which dialog was asked for and supplies the target file name wherever the request
    // has a value to fill.
    SetDialogHook([&](TDialogRequest& r) {
        kind = r.Kind;
        if (r.Value) *r.Value = file;
        return mrOk;
    });
    report->SaveAllButton()->Click();
    EXPECT_EQ(kind, "SaveDialog");
    EXPECT_EQ(std::filesystem::current_path().string(), cwd) << "saving keeps the current folder";
    std::ifstream in(file);
    ASSERT_TRUE(in.good());
    std::vector<std::string> saved;
    for (std::string line; std::getline(in, line);) saved.push_back(line);
    const std::vector<std::string> all = report->AllLines();
    EXPECT_EQ(saved, all);
    // All pages, one after another: the Components page first, then the dataset's report.
    ASSERT_GT(all.size(), report->memComp()->GetLines()->Count() + 1u);
    EXPECT_EQ(all.front(), "Component:");
    EXPECT_EQ(all[static_cast<size_t>(report->memComp()->GetLines()->Count())],
              report->memDataSet()->GetLines()->Get(0));

    // A cancelled dialog writes nothing; a file that cannot be written is a platform error.
    std::filesystem::remove(file);
    SetDialogHook([](TDialogRequest&) { return mrCancel; });
    report->SaveAllButton()->Click();
    EXPECT_FALSE(std::filesystem::exists(file));
    // Saving into a folder that does not exist throws Exception.
    EXPECT_THROW(report->SaveAllTo((dir / "missing" / "x.txt").string()), Exception);
    std::filesystem::remove_all(dir);
}

TEST_F(DBInfoTest, PrintAllPrintsEveryPageAsOneJob) {
    if (!testing_pdf::HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo not installed";
    Table->Open();
    std::unique_ptr<TqelsfDSInfo> report(Info->CreateReport());
    ASSERT_TRUE(report);
    // Adding 90 engine lines and printing 40 lines a page guarantees a job of several pages. The
    // lines per page set on the Components memo must govern the whole job, since the expected
    // count is based on all lines.
    for (int i = 0; i < 90; ++i) report->memEngine()->GetLines()->Add("engine line " + std::to_string(i));
    report->memComp()->SetPrintLines(40);
    const size_t total = report->AllLines().size();
    const std::string file =
        (std::filesystem::temp_directory_path() / ("qel_dbinfo_" + std::to_string(::getpid()) + ".pdf"))
            .string();
    // Printing goes to a PDF file so that pdfinfo can read how many pages it has.
    Printer()->SetFileName(file);
    report->PrintAllButton()->Click();
    const std::string info = testing_pdf::RunCommand("pdfinfo '" + file + "' 2>&1");
    // Every page's lines in one job, 40 a page: the Components page alone would fill one.
    ASSERT_GT(total, 80u);
    // Pages are the rounded-up quotient of total by 40: a total of 130 gives (130+39)/40 = 4.
    EXPECT_EQ(testing_pdf::InfoField(info, "Pages"), std::to_string((total + 39) / 40)) << info;
    std::filesystem::remove(file);
}

} // namespace
} // namespace qel::test
