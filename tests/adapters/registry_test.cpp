// The base adapter, the registry of adapter classes and the free functions on datasets.
#include <gtest/gtest.h>

#include "adapters/bde_adapters.h"
#include "platform/core/formatsettings.h"
#include "tests/platform/data/mem_dataset.h"

namespace qel {

// A plain dataset of its own class (unrelated to the engine's) that counts Locate calls.
class TSpyDataSet : public test::TMemDataSet {
    QEL_CLASS(TSpyDataSet, test::TMemDataSet)
    explicit TSpyDataSet(TComponent* owner) : TMemDataSet(owner) {}
    // When true, IsUniDirectional reports true. Tests flip it after construction, even on an open
    // dataset, to see how an adapter reacts.
    bool UniDirectional = false;
    // Incremented on each call before forwarding to TMemDataSet::Locate. This lets a test tell
    // whether an adapter asked the dataset at all.
    int LocateCalls = 0;
    bool IsUniDirectional() const override { return UniDirectional; }
    bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) override {
        ++LocateCalls;
        return TMemDataSet::Locate(keyFields, keyValues, options);
    }
};
QEL_IMPLEMENT_CLASS(TSpyDataSet)

// A program's own table class, and one more level below it.
class TMyTable : public TTable {
    QEL_CLASS(TMyTable, TTable)
    using TTable::TTable;
};
QEL_IMPLEMENT_CLASS(TMyTable)
class TMyTable2 : public TMyTable {
    QEL_CLASS(TMyTable2, TMyTable)
    using TMyTable::TMyTable;
};
QEL_IMPLEMENT_CLASS(TMyTable2)

// A second adapter for tables, for the "newer wins" rule.
class TOtherTableAdapter : public TqelTableAdapter {
    // Declares an adapter for TTable, the same dataset class TqelTableAdapter serves, so the two
    // compete for the same entries.
    QEL_ADAPTER_CLASS(TOtherTableAdapter, TTable)
    using TqelTableAdapter::TqelTableAdapter;
};
QEL_IMPLEMENT_ADAPTER_CLASS(TOtherTableAdapter)

namespace {

// The three classes declared in this test are returned directly. Every other name goes through
// FindClass.
TClass ClassOf(const char* name) {
    if (std::string(name) == "TSpyDataSet") return TSpyDataSet::StaticClass();
    if (std::string(name) == "TMyTable") return TMyTable::StaticClass();
    if (std::string(name) == "TMyTable2") return TMyTable2::StaticClass();
    return FindClass(name);
}

TEST(AdapterRegistry, StartUpRegistersTheFourEngineAdaptersTableFirst) {
    TqelDSAdapterFactory& f = GetDSAdapterFactory();
    // The four engine adapters must hold the first four slots in this order. ASSERT_GE allows
    // further registrations after them.
    ASSERT_GE(f.Count(), 4);
    EXPECT_EQ(f.Adapters(0), TqelTableAdapter::AdapterClass());
    EXPECT_EQ(f.Adapters(1), TqelQueryAdapter::AdapterClass());
    EXPECT_EQ(f.Adapters(2), TqelStoredProcAdapter::AdapterClass());
    EXPECT_EQ(f.Adapters(3), TqelDBDatasetAdapter::AdapterClass());
}

TEST(AdapterRegistry, FindsTheNearestRegisteredAncestor) {
    struct Case {
        const char* DatasetClass;
        const char* Found;  // FindAdapterClass (nullptr: none)
        const char* Gotten; // GetAdapterClass
    };
    // FindAdapterClass yields the adapter of the nearest ancestor that has one, or nullptr. In
    // every row GetAdapterClass still yields a class, falling back to TqelDatasetAdapter even for
    // TDataSource.
    const Case cases[] = {
        {"TTable", "TqelTableAdapter", "TqelTableAdapter"},
        {"TMyTable", "TqelTableAdapter", "TqelTableAdapter"},
        {"TMyTable2", "TqelTableAdapter", "TqelTableAdapter"},
        {"TQuery", "TqelQueryAdapter", "TqelQueryAdapter"},
        {"TStoredProc", "TqelStoredProcAdapter", "TqelStoredProcAdapter"},
        {"TDBDataSet", "TqelDBDatasetAdapter", "TqelDBDatasetAdapter"},
        // Through an intermediate class that has no adapter of its own.
        {"TBDEDataSet", nullptr, "TqelDatasetAdapter"},
        {"TSpyDataSet", nullptr, "TqelDatasetAdapter"},
        {"TDataSet", nullptr, "TqelDatasetAdapter"},
        // Not a dataset at all: the walk stops at the first non-dataset parent.
        {"TDataSource", nullptr, "TqelDatasetAdapter"},
    };
    TqelDSAdapterFactory& f = GetDSAdapterFactory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.DatasetClass);
        TqelDatasetAdapterClass found = f.FindAdapterClass(ClassOf(c.DatasetClass));
        if (c.Found) {
            ASSERT_NE(found, nullptr);
            EXPECT_STREQ(found->Name, c.Found);
        } else {
            EXPECT_EQ(found, nullptr);
        }
        // Dereferenced without a null check, since every row expects GetAdapterClass to produce a
        // class.
        EXPECT_STREQ(f.GetAdapterClass(ClassOf(c.DatasetClass))->Name, c.Gotten);
    }
}

TEST(AdapterRegistry, NewerRegistrationWinsAndUnregisteringRestoresTheOlder) {
    TqelDSAdapterFactory& f = GetDSAdapterFactory();
    // Saved so the test can check that each registration below is undone exactly.
    int count = f.Count();
    // The lookup is expected to prefer the later of two adapters that both serve TTable. So after
    // this call TMyTable must resolve to TOtherTableAdapter, not to TqelTableAdapter.
    f.RegisterAdapter(TOtherTableAdapter::AdapterClass());
    EXPECT_EQ(f.FindAdapterClass(TMyTable::StaticClass()), TOtherTableAdapter::AdapterClass());
    // Registered twice: removing takes the first occurrence only.
    f.RegisterAdapter(TOtherTableAdapter::AdapterClass());
    // Count is count + 2 before this call. One copy remains afterwards, so TTable still resolves
    // to the newer adapter.
    f.UnregisterAdapter(TOtherTableAdapter::AdapterClass());
    EXPECT_EQ(f.FindAdapterClass(TTable::StaticClass()), TOtherTableAdapter::AdapterClass());
    // This removes the last copy, so the lookup falls back to TqelTableAdapter and Count returns
    // to its starting value.
    f.UnregisterAdapter(TOtherTableAdapter::AdapterClass());
    EXPECT_EQ(f.FindAdapterClass(TMyTable::StaticClass()), TqelTableAdapter::AdapterClass());
    EXPECT_EQ(f.Count(), count);
    // Unknown: ignored.
    f.UnregisterAdapter(TOtherTableAdapter::AdapterClass());
    EXPECT_EQ(f.Count(), count);
}

TEST(AdapterRegistry, CreateAdapterMakesTheRegisteredClassOnTheDataset) {
    TMyTable table(nullptr);
    // TMyTable has no adapter of its own, so the factory builds the TTable adapter around this
    // dataset.
    std::unique_ptr<TqelDatasetAdapter> a = GetDSAdapterFactory().CreateAdapter(&table);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->ClassName(), "TqelTableAdapter");
    EXPECT_EQ(a->Dataset(), &table);
    // A null dataset yields no adapter at all rather than the base fallback.
    EXPECT_EQ(GetDSAdapterFactory().CreateAdapter(nullptr), nullptr);
}

// One row per adapter class: what the controls may offer.
TEST(AdapterCapabilities, TablePerAdapterClass) {
    struct Row {
        const char* Kind;
        // Indexes also stands for range, key search and index definitions. Shares alone decides
        // both filter style values.
        bool Indexes, Locate, PrefersLocate, Shares, ReadOnlySwitch, Params, Filter;
    };
    const Row rows[] = {
        {"table", true, true, false, false, true, false, true},
        {"query", false, true, true, false, true, true, true},
        {"unidirectional query", false, false, true, false, true, true, false},
        {"stored procedure", false, true, true, false, false, true, true},
        {"plain dataset", false, true, true, true, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Kind);
        std::unique_ptr<TDataSet> ds;
        std::string kind = r.Kind;
        if (kind == "table") {
            ds = std::make_unique<TTable>(nullptr);
        } else if (kind == "query" || kind == "unidirectional query") {
            auto q = std::make_unique<TQuery>(nullptr);
            // Only the second query row is switched to unidirectional. That row loses Locate and
            // Filter but keeps Params and PrefersLocate.
            q->SetUniDirectional(kind != "query");
            ds = std::move(q);
        } else if (kind == "stored procedure") {
            ds = std::make_unique<TStoredProc>(nullptr);
        } else {
            // TSpyDataSet has no registered adapter, so this row exercises the TqelDatasetAdapter
            // fallback.
            ds = std::make_unique<TSpyDataSet>(nullptr);
        }
        // Not null-checked: CreateAdapter is expected to succeed for every row.
        std::unique_ptr<TqelDatasetAdapter> a = GetDSAdapterFactory().CreateAdapter(ds.get());
        EXPECT_EQ(a->HasIndexes(), r.Indexes);
        EXPECT_EQ(a->CanSetRange(), r.Indexes);
        EXPECT_EQ(a->CanFindKey(), r.Indexes);
        EXPECT_EQ(a->CanFindNearest(), r.Indexes);
        EXPECT_EQ(a->CanLocate(), r.Locate);
        EXPECT_EQ(a->CanFilter(), r.Filter);
        EXPECT_EQ(a->PrefersLocate(), r.PrefersLocate);
        EXPECT_EQ(a->SharesDatasetFilter(), r.Shares);
        // Only the plain dataset row shares the filter. It reports style 0 for both styles, while
        // every engine adapter reports 1.
        EXPECT_EQ(a->FilterFieldNameStyle(), r.Shares ? 0 : 1);
        EXPECT_EQ(a->FilterPartialStyle(), r.Shares ? 0 : 1);
        EXPECT_EQ(a->CanSetReadOnly(), r.ReadOnlySwitch);
        EXPECT_EQ(a->HasParams(), r.Params);
        EXPECT_EQ(a->GetParams() != nullptr, r.Params);
        EXPECT_EQ(a->GetIndexDefs() != nullptr, r.Indexes);
        // Closed datasets: no database, so no transactions for anyone.
        EXPECT_FALSE(a->CanUseTransactions());
        EXPECT_FALSE(a->CanStartTransaction());
        EXPECT_FALSE(a->CanCommit());
        EXPECT_FALSE(a->CanRollback());
        EXPECT_FALSE(a->GetExclusive());
    }
}

TEST(BaseAdapter, AnswersAsAPlainDatasetAndNeverRaises) {
    TSpyDataSet ds(nullptr);
    ds.SetName("Spy1");
    // Built directly rather than through the factory, to test the base class on its own.
    TqelDatasetAdapter a(&ds);
    // Before each getter the string is reset to "x". An empty result then shows the getter
    // overwrote it rather than leaving it alone.
    std::string s = "x";
    a.GetDatasetName(s);
    EXPECT_EQ(s, "Spy1");
    // s still holds "Spy1" here, so this call is also checked for overwriting.
    a.GetIndexName(s);
    EXPECT_EQ(s, "");
    s = "x";
    a.GetIndexFieldNames(s);
    EXPECT_EQ(s, "");
    s = "x";
    a.GetKeyText(s);
    EXPECT_EQ(s, "");
    s = "x";
    a.GetUserName(s);
    EXPECT_EQ(s, "");
    EXPECT_EQ(a.GetIndexField(0), nullptr);
    EXPECT_EQ(a.GetIndexFieldCount(), 0);
    EXPECT_EQ(a.GetParamCount(), 0);
    EXPECT_EQ(a.GetFilterPriority(), 0);
    EXPECT_FALSE(a.GetFilterGoFirst());
    EXPECT_FALSE(a.GetKeyExclusive());
    EXPECT_FALSE(a.FindKey(Variant(1)));
    EXPECT_FALSE(a.GotoKey());
    EXPECT_EQ(a.GetFilterFieldValue("x"), nullptr);
    EXPECT_FALSE(a.GetOnFilterActivate());
    // The actions do nothing on any dataset state (closed here).
    a.SetKey();
    a.EditKey();
    a.GotoNearest();
    a.FindNearest(Variant(1));
    a.SetRange(Variant(1), Variant(2));
    a.ApplyRange();
    a.CancelRange();
    a.StartTransaction();
    a.Commit();
    a.Rollback();
    a.EmptyTable();
    a.FlushBuffers();
    // The pre-filled line shows the info getters leave the list as it was: Count stays 1, so
    // nothing is appended and nothing is cleared.
    TStringList list;
    list.Add("kept");
    a.GetIndexNames(&list);
    a.GetIndexInfo(&list);
    a.GetParamsInfo(&list);
    a.GetDatabaseInfo(&list);
    a.GetSessionInfo(&list);
    a.GetEngineInfo(&list);
    EXPECT_EQ(list.Count(), 1);
    // None of the actions above may open the dataset or change its state.
    EXPECT_EQ(ds.State(), dsInactive);
}

TEST(BaseAdapter, SharedFilterIsTheDatasetsOwnUnlessUnidirectional) {
    TSpyDataSet ds(nullptr);
    TqelDatasetAdapter a(&ds);
    // Writes go straight through to the dataset's Filter and FilterOptions, and reading back
    // through the adapter returns the same text.
    a.SetFilterText("Id = 1");
    a.SetFilterOptions(TFilterOptions{foCaseInsensitive});
    EXPECT_EQ(ds.GetFilter(), "Id = 1");
    EXPECT_TRUE(ds.GetFilterOptions().Contains(foCaseInsensitive));
    std::string text;
    a.GetFilterText(text);
    EXPECT_EQ(text, "Id = 1");

    TSpyDataSet uni(nullptr);
    uni.UniDirectional = true;
    TqelDatasetAdapter b(&uni);
    // On a unidirectional dataset the same calls leave the dataset's filter empty and switched
    // off.
    b.SetFilterText("Id = 1");
    b.SetFiltered(true);
    EXPECT_EQ(uni.GetFilter(), "");
    EXPECT_FALSE(uni.GetFiltered());
}

TEST(BaseAdapter, LocateOnAUnidirectionalDatasetDoesNotAskTheDataset) {
    TSpyDataSet ds(nullptr);
    ds.FieldDefs()->Add("Id", ftInteger);
    ds.AddRow({1});
    ds.AddRow({2});
    ds.Open();
    TqelDatasetAdapter a(&ds);
    // A bidirectional dataset is asked once, so LocateCalls becomes 1.
    EXPECT_TRUE(a.Locate("Id", Variant(2), {}));
    EXPECT_EQ(ds.LocateCalls, 1);
    // Flipped on the already open dataset with the same adapter. Locate then returns false without
    // reaching the dataset, so the count stays 1.
    ds.UniDirectional = true;
    EXPECT_FALSE(a.Locate("Id", Variant(1), {}));
    EXPECT_EQ(ds.LocateCalls, 1);
}

TEST(DatasetFunctions, DisplayNameAndReadOnly) {
    // A null dataset gets the display name "nil" and counts as read-only.
    EXPECT_EQ(GetDatasetDisplayName(nullptr), "nil");
    EXPECT_TRUE(IsDatasetReadOnly(nullptr));
    TTable t(nullptr);
    t.SetName("Table1");
    t.SetTableName("customer.db");
    // A table shows its TableName by default, not its component name.
    EXPECT_EQ(GetDatasetDisplayName(&t), "customer.db");
    // A global switch. It is set back to false at once so that later tests see the default.
    AdapterShowsComponentName = true;
    EXPECT_EQ(GetDatasetDisplayName(&t), "Table1");
    AdapterShowsComponentName = false;
    TSpyDataSet ds(nullptr);
    ds.SetName("Spy");
    // The spy has no table name, and its component name shows with the switch off.
    EXPECT_EQ(GetDatasetDisplayName(&ds), "Spy");
    EXPECT_FALSE(IsDatasetReadOnly(&ds));
    ds.ReadOnlyData = true;
    EXPECT_TRUE(IsDatasetReadOnly(&ds));
}

TEST(DatasetFunctions, FieldTypeMaxText) {
    // The expected dates use month/day/year and the floats a point, so the default format settings
    // are put in place for this test.
    TFormatSettingsScope scope(DefaultFormatSettings());
    std::string chars255;
    // Expected text for ftString: 255 repetitions of the same two-byte sequence.
    for (int i = 0; i < 255; ++i) chars255 += "\xC3\xBF";
    // The integer rows are the type maxima: 32767 for 16-bit signed, 2147483647 for 32-bit signed,
    // 65535 for 16-bit unsigned. Memo, AutoInc and Unknown have no maximum text and give "".
    const std::pair<TFieldType, std::string> cases[] = {
        {ftString, chars255},
        {ftSmallint, "32767"},
        {ftInteger, "2147483647"},
        {ftWord, "65535"},
        {ftBoolean, "1"},
        {ftFloat, "1.7E308"},
        {ftCurrency, "1.7E308"},
        {ftBCD, "1.7E308"},
        {ftDate, "12/31/9999"},
        {ftTime, "23:59:59.999"},
        {ftDateTime, "12/31/9999 23:59:59.999"},
        {ftMemo, ""},
        {ftAutoInc, ""},
        {ftUnknown, ""},
    };
    for (const auto& [type, text] : cases) {
        SCOPED_TRACE(FieldTypeLabel(type));
        EXPECT_EQ(GetFieldTypeMaxText(type), text);
    }
}

TEST(ReportLabels, FieldTypeTablesCoverAllTypes) {
    EXPECT_EQ(FieldTypeLabel(ftUnknown), "ftUnknown");
    EXPECT_EQ(FieldTypeLabel(ftFMTBcd), "ftFMTBcd");
    // Short labels are padded to 11 characters: "Unknown" gets four spaces, while "TypedBinary"
    // already has 11.
    EXPECT_EQ(FieldTypeShortLabel(ftUnknown), "Unknown    ");
    EXPECT_EQ(FieldTypeShortLabel(ftTypedBinary), "TypedBinary");
    EXPECT_EQ(FieldTypeShortLabel(ftFMTBcd), "FMT BCD    ");
    EXPECT_EQ(FieldTypeShortLabel(ftString), "String     ");
    // The loop relies on the enum running contiguously from 0 to ftFMTBcd.
    for (int i = 0; i <= ftFMTBcd; ++i)
        EXPECT_EQ(FieldTypeShortLabel(static_cast<TFieldType>(i)).size(), 11u);
    EXPECT_STREQ(DataSetStateLabel(dsOpening), "dsOpening");
    EXPECT_STREQ(DataSetStateLabel(dsSetKey), "dsSetKey");
    EXPECT_STREQ(AlignmentLabel(taCenter), "taCenter");
}

} // namespace
} // namespace qel
