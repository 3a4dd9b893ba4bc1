// The report lines of the adapters, as the database information window shows them.
#include <gtest/gtest.h>

#include "adapters/bde_adapters.h"
#include "platform/engine/session.h"
#include "tests/platform/data/mem_dataset.h"
#include "tests/platform/engine/engine_fixture.h"

namespace qel {
namespace {

using test::EngineTest;

std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> out;
    // Copies every line in order, so whole reports compare with EXPECT_EQ.
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.Get(i));
    return out;
}

// The labels of report lines (the text before " = ", or the whole line).
std::vector<std::string> Labels(const TStrings& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) {
        std::string s = list.Get(i);
        auto eq = s.find(" = ");
        // The label keeps " = " (eq + 3). For example, "  Name = Table1" becomes "  Name = ",
        // while headings and blank lines stay whole.
        out.push_back(eq == std::string::npos ? s : s.substr(0, eq + 3));
    }
    return out;
}

// Each test starts with table golden open on index ByCustomer, holding three fields and two rows,
// with Amount read-only.
class ReportTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // NOT NULL on Id and CustomerName becomes REQD in the field summary. The three columns and
        // two rows give FieldCount = 3 and RecordCount = 2.
        Db->Execute(
            "CREATE TABLE golden (Id INTEGER NOT NULL, CustomerName VARCHAR(20) NOT NULL, Amount FLOAT)");
        // COLLATE NOCASE on a single column gives IndexFieldCount = 1 in the table report.
        Db->Execute("CREATE INDEX ByCustomer ON golden (CustomerName COLLATE NOCASE)");
        Db->Execute("INSERT INTO golden VALUES (1, 'Bea', 2.5), (2, 'Al', 4)");
        Table = MakeTable("golden");
        Table->SetName("Table1");
        // Opening on ByCustomer marks CustomerName as Indexed and sorts 'Al' before 'Bea', which
        // FieldsReport relies on.
        Table->SetIndexName("ByCustomer");
        Table->Open();
        // Set after Open. Amount shows as RO in the summary and as CanModify = False, ReadOnly =
        // True in the fields report.
        Table->FieldByName("Amount")->SetReadOnly(true);
    }
    void TearDown() override {
        // Resets the injected engine status to 0, so the failure set in
        // EngineReportLabelsAndInjectedFailure does not carry into later tests.
        SetEngineStatusFailure(0);
        // The table is destroyed before EngineTest::TearDown runs.
        Table.reset();
        EngineTest::TearDown();
    }
    std::unique_ptr<TTable> Table;
};

// The common opening of the table's GetDatasetInfo report: the dataset block, then the field
// summary and two blank lines. Entry 13 is the State line, which the SetKey case replaces.
const std::vector<std::string> kBaseReport = {
    "Dataset:",
    "  Name = Table1",
    "  ClassName = TTable",
    "  Active = True",
    "  AutoCalcFields = True",
    "  BOF = True",
    "  EOF = False",
    "  CanModify = True",
    "  DataSource = nil",
    "  DefaultFields = True",
    "  FieldCount = 3",
    "  RecordCount = 2",
    "  RecordSize = 33",
    "  State = dsBrowse",
    "",
    "  Field Summary:",
    "    Id           Integer          0 REQD   ",
    "    CustomerName String          20 REQD    Indexed",
    "    Amount       Float            0      RO",
    "",
    "",
};

TEST_F(ReportTest, TableDatasetReportInBrowseAndSetKeyStates) {
    struct Case {
        bool SetKey;
        std::vector<std::string> KeyLines;
        const char* State;
    };
    // In dsBrowse the two key properties cannot be read, so the report writes an explanation
    // instead of a value. In dsSetKey both show real values.
    const Case cases[] = {
        {false,
         {"    KeyExclusive  cannot be read in current State.",
          "    KeyFieldCount cannot be read in current State."},
         "  State = dsBrowse"},
        {true, {"    KeyExclusive = False", "    KeyFieldCount = 0"}, "  State = dsSetKey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.State);
        // The browse case must come first: SetKey is only undone by the Cancel at the end of each
        // pass.
        if (c.SetKey) Table->SetKey();
        // A fresh adapter is made on each pass, so it reports the state the table is in now.
        auto a = GetDSAdapterFactory().CreateAdapter(Table.get());
        TStringList list;
        a->GetDatasetInfo(&list);
        std::vector<std::string> expected = kBaseReport;
        // Index 13 is "  State = ...", the only base line that differs between the two cases.
        expected[13] = c.State;
        // IndexFieldCount = 1 comes from ByCustomer covering CustomerName alone. The key lines
        // follow it and come before Exclusive.
        std::vector<std::string> table = {"  Table Properties:", "", "    TableName = golden",
                                          "    TableType = ttDefault", "    IndexFieldCount = 1"};
        table.insert(table.end(), c.KeyLines.begin(), c.KeyLines.end());
        for (const char* l : {"    Exclusive = False", "    IndexFieldNames = ", "    IndexName = ByCustomer",
                              "    MasterFields = ", "    MasterSource = nil", "    ReadOnly = False",
                              "    UpdateMode = upWhereAll", ""})
            table.push_back(l);
        expected.insert(expected.end(), table.begin(), table.end());
        EXPECT_EQ(Lines(list), expected);
        // Leaves dsSetKey, so the table is back in dsBrowse for teardown.
        Table->Cancel();
    }
}

TEST_F(ReportTest, DatasetWithoutFieldsHasNoFieldSummary) {
    test::TMemDataSet ds(nullptr);
    ds.SetName("Empty1");
    // The base adapter on a closed in-memory dataset with no fields at all.
    TqelDatasetAdapter a(&ds);
    TStringList list;
    a.GetDatasetInfo(&list);
    // Without fields the Field Summary block is left out entirely, and the report ends with two
    // blank lines.
    std::vector<std::string> expected = {"Dataset:",
                                         "  Name = Empty1",
                                         "  ClassName = TDataSet",
                                         "  Active = False",
                                         "  AutoCalcFields = True",
                                         "  BOF = True",
                                         "  EOF = True",
                                         "  CanModify = True",
                                         "  DataSource = nil",
                                         "  DefaultFields = False",
                                         "  FieldCount = 0",
                                         "  RecordCount = 0",
                                         "  RecordSize = 0",
                                         "  State = dsInactive",
                                         "",
                                         ""};
    EXPECT_EQ(Lines(list), expected);
    list.Clear();
    a.GetFieldsInfo(&list);
    // The fields report still prints its header and FieldCount = 0, with no per-field blocks.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Fields:", "", "  FieldCount = 0", "", ""}));
}

TEST_F(ReportTest, FieldsReport) {
    auto a = GetDSAdapterFactory().CreateAdapter(Table.get());
    TStringList list;
    a->GetFieldsInfo(&list);
    std::vector<std::string> got = Lines(list);
    // 4 header lines, then 22 lines for each of the 3 fields, then one closing blank: 71 lines.
    ASSERT_EQ(got.size(), 4u + 3u * 22u + 1u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
              (std::vector<std::string>{"Fields:", "", "  FieldCount = 3", ""}));
    // Amount is the third field, so its block covers offsets 4 + 2 * 22 = 48 up to 70.
    std::vector<std::string> amount(got.begin() + 4 + 2 * 22, got.begin() + 4 + 3 * 22);
    // ByCustomer sorts 'Al' before 'Bea', so the current record is row 2 and DisplayText is 4.
    // CanModify is False because the field was made read-only.
    EXPECT_EQ(amount, (std::vector<std::string>{"    *",
                                                "    * FieldName = Amount",
                                                "    * FieldNo = 3",
                                                "    * DataType = ftFloat",
                                                "    * ClassName = TFloatField",
                                                "    * Size = 0",
                                                "    *",
                                                "      Alignment = taRightJustify",
                                                "      Calculated = False",
                                                "      CanModify = False",
                                                "      DataSize = 8",
                                                "      DisplayLabel = Amount",
                                                "      DisplayName = Amount",
                                                "      DisplayText = 4",
                                                "      DisplayWidth = 10",
                                                "      EditMask = ",
                                                "      Index = 2",
                                                "      IsIndexField = False",
                                                "      ReadOnly = True",
                                                "      Required = False",
                                                "      Visible = True",
                                                ""}));
    EXPECT_EQ(got.back(), "");
}

TEST_F(ReportTest, IndexReport) {
    Db->Execute("CREATE TABLE two (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(10))");
    // UNIQUE, DESC and NOCASE each become one flag in ByB's Options line.
    Db->Execute("CREATE UNIQUE INDEX ByB ON two (B COLLATE NOCASE DESC)");
    TTable t(nullptr);
    t.SetDatabaseName(DbName);
    t.SetTableName("two");
    // Opened by field names rather than an index name, so Current IndexName prints empty and
    // Current IndexFieldNames prints B.
    t.SetIndexFieldNames("B");
    t.Open();
    // Refreshes the definitions, so the report and the loop below see the same list.
    t.IndexDefs()->Update();
    auto a = GetDSAdapterFactory().CreateAdapter(&t);
    TStringList list;
    a->GetIndexInfo(&list);
    std::vector<std::string> got = Lines(list);
    std::vector<std::string> head = {
        "Indexes", "", "  Current IndexName = ", "  Current IndexFieldNames = B", "", "  Current IndexDefs:",
        ""};
    ASSERT_GE(got.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 7), head);
    std::vector<std::string> defs(got.begin() + 7, got.end());
    std::vector<std::string> expected;
    // The expected block is built from the table's own definitions. Only ByB and the unnamed
    // primary-key definition get fixed Options text; any other uses OptionsText.
    for (int i = 0; i < t.IndexDefs()->Count(); ++i) {
        TIndexDef* d = t.IndexDefs()->Items(i);
        expected.push_back("    Name = " + d->GetName());
        expected.push_back("    Expression = " + d->GetExpression());
        expected.push_back("    Fields = " + d->GetFields());
        if (d->GetName() == "ByB")
            expected.push_back("    Options = [ixUnique, ixDescending, ixCaseInsensitive]");
        else if (d->GetName().empty())
            expected.push_back("    Options = [ixPrimary, ixUnique]");
        else
            expected.push_back("    Options = " + d->OptionsText());
        expected.push_back("");
    }
    // The definitions are followed by one closing blank line.
    expected.push_back("");
    EXPECT_EQ(defs, expected);
    // At least the primary key and ByB must be present.
    EXPECT_GE(t.IndexDefs()->Count(), 2);

    // No definitions at all.
    Db->Execute("CREATE TABLE bare (X INTEGER)");
    TTable b(nullptr);
    b.SetDatabaseName(DbName);
    b.SetTableName("bare");
    b.Open();
    auto ab = GetDSAdapterFactory().CreateAdapter(&b);
    list.Clear();
    ab->GetIndexInfo(&list);
    got = Lines(list);
    // Same seven header lines as above, after which a table with no definitions prints a single
    // notice and a blank line.
    EXPECT_EQ(std::vector<std::string>(got.begin() + 7, got.end()),
              (std::vector<std::string>{"    no indexdefs available.", ""}));
}

TEST_F(ReportTest, QueryAndParamsReports) {
    TQuery q(nullptr);
    q.SetName("Query1");
    q.SetDatabaseName(DbName);
    q.SQL()->Add("SELECT Name FROM people");
    q.SQL()->Add("WHERE City = :City");
    // Assigned before Open. The params report later shows it as Bound = True with Text = Rome.
    q.ParamByName("City")->SetAsString("Rome");
    q.Open();
    auto a = GetDSAdapterFactory().CreateAdapter(&q);
    TStringList list;
    a->GetDatasetInfo(&list);
    std::vector<std::string> got = Lines(list);
    // Only the query block is compared, from its heading to the end of the report.
    auto at = std::find(got.begin(), got.end(), "  Query Properties:");
    ASSERT_NE(at, got.end());
    std::vector<std::string> expected = {"  Query Properties:",
                                         "",
                                         "    SQL:",
                                         "      SELECT Name FROM people",
                                         "      WHERE City = :City",
                                         "",
                                         "    Text property, actual SQL passed to BDE:"};
    // Splits q.Text() into lines on '\n' and drops '\r'. A final line without a newline is still
    // kept. Each line is indented six spaces to match the report.
    for (const std::string& line : [&] {
             std::vector<std::string> v;
             std::string cur;
             for (char ch : q.Text()) {
                 if (ch == '\n') {
                     v.push_back(cur);
                     cur.clear();
                 } else if (ch != '\r') {
                     cur += ch;
                 }
             }
             if (!cur.empty()) v.push_back(cur);
             return v;
         }())
        expected.push_back("      " + line);
    for (const char* l :
         {"", "    DataSource = nil", "    Local = True", "    ParamCount = 1", "    Prepared = False",
          "    RequestLive = False", "    UniDirectional = False", "    UpdateMode = upWhereAll", ""})
        expected.push_back(l);
    EXPECT_EQ(std::vector<std::string>(at, got.end()), expected);
    // The 7 fixed header lines and 9 trailing lines make 16, so more than 16 proves at least one
    // statement line was printed.
    EXPECT_GT(expected.size(), 16u); // the statement text has at least one line

    list.Clear();
    a->GetParamsInfo(&list);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"Params:", "", "  ParamCount = 1", "", "    Name = City",
                                        "    DataType = ftString", "    Bound = True", "    IsNull = False",
                                        "    ParamType = ptInput", "    Text = Rome", ""}));

    TQuery empty(nullptr);
    // A query with no SQL prints "Text is empty." in place of the statement lines.
    auto ae = GetDSAdapterFactory().CreateAdapter(&empty);
    list.Clear();
    ae->GetDatasetInfo(&list);
    got = Lines(list);
    EXPECT_NE(std::find(got.begin(), got.end(), "      Text is empty."), got.end());
}

TEST_F(ReportTest, StoredProcedureReports) {
    TStoredProc sp(nullptr);
    sp.SetName("Proc1");
    sp.SetStoredProcName("GET_ALL");
    sp.Params()->CreateParam(ftInteger, "N", ptInput);
    auto a = GetDSAdapterFactory().CreateAdapter(&sp);
    TStringList list;
    a->GetDatasetInfo(&list);
    std::vector<std::string> got = Lines(list);
    // The stored procedure block closes the dataset report, so its last 8 lines are compared.
    std::vector<std::string> tail(got.end() - 8, got.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "  Stored Procedure Properties:", "", "    StoredProcName = GET_ALL",
                        "    DescriptionsAvailable = False", "    Overload = 0",
                        "    ParamBindMode = pbByName", "    ParamCount = 1", "    Prepared = False"}));
    list.Clear();
    a->GetParamsInfo(&list);
    // Unlike the query's params report, this one adds a ParamBindMode line. The parameter was
    // created without a value, so it is unbound, null and has empty text.
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{"Params:", "", "  ParamCount = 1", "  ParamBindMode = pbByName", "",
                                        "    Name = N", "    DataType = ftInteger", "    Bound = False",
                                        "    IsNull = True", "    ParamType = ptInput", "    Text = ", ""}));
}

TEST_F(ReportTest, DatabaseReport) {
    auto a = GetDSAdapterFactory().CreateAdapter(Table.get());
    TStringList list;
    a->GetDatabaseInfo(&list);
    std::vector<std::string> got = Lines(list);
    std::vector<std::string> expected = {"Database",
                                         "  TDatabase Component Name = ",
                                         "  DatabaseName = " + DbName,
                                         "  AliasName = ",
                                         "  Connected = True",
                                         "  DatasetCount = 1",
                                         "  DriverName = ",
                                         "  IsSQLBased = False",
                                         "  KeepConnection = True",
                                         "  LoginPrompt = True",
                                         "  Temporary = False",
                                         "  TransIsolation = tiReadCommitted",
                                         "",
                                         "  Params:",
                                         "    PATH=" + FileName,
                                         "",
                                         "  Table Names:"};
    // One line per table, in the order TableNames(true) returns them, each with ".db" appended.
    for (const std::string& t : Db->TableNames(true)) expected.push_back("    " + t + ".db");
    // Stored procedure names are not listed for this database. Instead the report prints a notice
    // and ends with two blank lines.
    for (const char* l : {"", "  Stored Procedure Names:", "    Capability not supported", "", ""})
        expected.push_back(l);
    EXPECT_EQ(got, expected);
    EXPECT_NE(std::find(got.begin(), got.end(), "    golden.db"), got.end());

    // With an alias and a driver: their parameter blocks, an unknown driver printed as an exception.
    TDatabase aliased(nullptr);
    aliased.SetDatabaseName("ALIASED_REPORT");
    aliased.SetAliasName("DBDEMOS");
    TTable t(nullptr);
    t.SetDatabaseName("ALIASED_REPORT");
    auto at = GetDSAdapterFactory().CreateAdapter(&t);
    list.Clear();
    at->GetDatabaseInfo(&list);
    got = Lines(list);
    auto alias = std::find(got.begin(), got.end(), "  Alias Params:");
    ASSERT_NE(alias, got.end());
    // rfind(prefix, 0) == 0 checks that the line after the heading starts with "    PATH=".
    EXPECT_EQ((alias + 1)->rfind("    PATH=", 0), 0u);
    // With an unknown driver, the failure is written into the report as an Exception line instead
    // of ending the report early.
    aliased.SetDriverName("NOSUCH");
    list.Clear();
    at->GetDatabaseInfo(&list);
    got = Lines(list);
    auto driver = std::find(got.begin(), got.end(), "  Driver Params:");
    ASSERT_NE(driver, got.end());
    EXPECT_EQ(*(driver + 1), "    Exception: Unknown driver: NOSUCH");
    // The report still finishes with its usual two blank lines after the exception line.
    EXPECT_EQ(std::vector<std::string>(got.end() - 2, got.end()), (std::vector<std::string>{"", ""}));

    // A dataset whose database cannot be found.
    TTable orphan(nullptr);
    // No database component has this name, so the report shrinks to a single notice.
    orphan.SetDatabaseName("NO_SUCH_DATABASE_COMPONENT");
    auto ao = GetDSAdapterFactory().CreateAdapter(&orphan);
    list.Clear();
    ao->GetDatabaseInfo(&list);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Database", "  Database is nil.", ""}));
}

TEST_F(ReportTest, SessionReportLabelsAndOrder) {
    auto a = GetDSAdapterFactory().CreateAdapter(Table.get());
    TStringList list;
    a->GetSessionInfo(&list);
    std::vector<std::string> got = Lines(list);
    TSession* s = Table->DBSession();
    TStringList names;
    s->GetDatabaseNames(&names);
    // Counts, names and directories are taken from the session itself. Only the labels, their
    // order and the two driver names are fixed.
    std::vector<std::string> expected = {
        "Session:", "  DatabaseCount = " + std::to_string(s->DatabaseCount()), "  Database Names:"};
    for (int i = 0; i < names.Count(); ++i) expected.push_back("    " + names.Get(i));
    for (const std::string& l :
         {std::string("  KeepConnections = True"), "  NetFileDir = " + s->GetNetFileDir(),
          "  PrivateDir = " + s->GetPrivateDir(), std::string("  BDE Driver Names:"),
          std::string("    POSTGRESQL"), std::string("    STANDARD"), std::string("")})
        expected.push_back(l);
    EXPECT_EQ(got, expected);
    EXPECT_GE(names.Count(), 1);
}

TEST_F(ReportTest, EngineReportLabelsAndInjectedFailure) {
    auto a = GetDSAdapterFactory().CreateAdapter(Table.get());
    TStringList list;
    a->GetEngineInfo(&list);
    // Only labels are compared, so the values after " = " may be anything.
    EXPECT_EQ(Labels(list), (std::vector<std::string>{"BDE Engine:",
                                                      "",
                                                      "  System Info:",
                                                      "    BufferSpace = ",
                                                      "    HeapSpace = ",
                                                      "    Drivers = ",
                                                      "    Clients = ",
                                                      "    Sessions = ",
                                                      "    Databases = ",
                                                      "    Cursors = ",
                                                      "",
                                                      "  Client Info:",
                                                      "    Name = ",
                                                      "    Sessions = ",
                                                      "    WorkDir = ",
                                                      "    Lang = ",
                                                      "",
                                                      "  Config Info:",
                                                      "    LocalShare = ",
                                                      "    NetProtocol = ",
                                                      "    NetShare = ",
                                                      "    NetType = ",
                                                      "    UserName = ",
                                                      "    IniFile = ",
                                                      "    LangDriver = ",
                                                      "",
                                                      "  Version Info:",
                                                      "    Engine version = ",
                                                      "    Client Interface level = ",
                                                      "    Version date = ",
                                                      "    Version time = ",
                                                      "",
                                                      ""}));
    // With the injected status, each of the four sections shrinks to one error line carrying that
    // status code.
    SetEngineStatusFailure(10024);
    list.Clear();
    a->GetEngineInfo(&list);
    EXPECT_EQ(Lines(list),
              (std::vector<std::string>{
                  "BDE Engine:", "", "  System Info:", "    Error retrieving system status.  DBIERR = 10024",
                  "", "  Client Info:", "    Error retrieving client status.  DBIERR = 10024", "",
                  "  Config Info:", "    Error retrieving system config.  DBIERR = 10024", "",
                  "  Version Info:", "    Error retrieving system version.  DBIERR = 10024", "", ""}));
    // Even with the failure in place, GetUserName replaces "x" with an empty string.
    std::string user = "x";
    a->GetUserName(user);
    EXPECT_EQ(user, "");
}

} // namespace
} // namespace qel
