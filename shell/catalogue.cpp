/*
 * Holds the demonstration shell's fixed tables: the catalogue of demo pages, the form class names,
 * the browser pages with their button lists, and the utility items. BrowserItemsOf builds a
 * browser page's items by matching catalogue entries written as "page caption: item caption". The
 * utilities page is the exception and takes its items from its own list. Each table is a
 * function-local static built on first call, so catalogue pointers handed out in items stay valid
 * while the program runs.
 */
#include "shell/catalogue.h"

#include <string_view>

#include "platform/core/strutils.h"

namespace qel {

// "Forms && Dialogs" is spelled the same way in BrowserPages, which is what lets the prefix match
// in BrowserItemsOf find these entries.
const std::vector<TDemoPageInfo>& DemoCatalogue() {
    // Entry order here is the order of items within each browser page. An entry listing two
    // browser entries, such as Effects Image, shows up on both pages, while Animation Frame lists
    // none and is reached by no item.
    static const std::vector<TDemoPageInfo> catalogue = {
        {"qelPage61", "frmDemo461", "Overview", false, {"QEL Components: Overview"}},
        {"qelPage62", "frmDemo462", "Distributors", false, {"QEL Components: Distributors"}},
        {"qelPage60", "frmDemo460", "Order Form", false, {"QEL Components: Fax Orders"}},
        {"qelPage10", "frmDemo410", "frmDemo410", false, {"User Interface Controls: Button Bar"}},
        {"qelPage1", "frmDemo473", "Button List", false, {"User Interface Controls: Button List"}},
        {"qelPage9", "frmDemo530", "frmDemo530", false, {"User Interface Controls: Form Tab Control"}},
        {"qelPage12",
         "frmDemo412",
         "Effects Image",
         false,
         {"User Interface Controls: Effects Image", "Animation Controls: Effects Image"}},
        {"qelPage15", "frmDemo415", "Rich Edit", false, {"User Interface Controls: Rich Edit"}},
        {"qelPage13", "frmDemo413", "Shape Button", false, {"User Interface Controls: Shape Button"}},
        {"qelPage14",
         "frmDemo414",
         "Picture Speed Button",
         false,
         {"User Interface Controls: Picture Buttons"}},
        {"qelPage8", "frmDemo511", "QEL Sprite Components", false, {"Animation Controls: Sprite Components"}},
        {"qelPage7",
         "frmDemo510",
         "QEL Sprite Components",
         false,
         {"Animation Controls: Sprite Animation Samples"}},
        {"qelPage34",
         "frmDemo434",
         "DB Effects Image",
         false,
         {"Animation Controls: DB Effects Image", "Data Controls: DB Effects Image"}},
        {"qelPage20",
         "frmDemo420",
         "Floating Toolbars",
         false,
         {"Floating Toolbars and Menus: Toolbar Controls"}},
        {"qelPage21",
         "frmDemo421",
         "DB Nav Toolbars",
         true,
         {"Floating Toolbars and Menus: DB Nav Toolbars"}},
        {"qelPage2",
         "frmDemo472",
         "Menu Toolbars and Custom Menus",
         false,
         {"Floating Toolbars and Menus: Menu Toolbars"}},
        {"qelPage30", "frmDemo430", "DB Tree View", false, {"Data Controls: DB Tree View"}},
        {"qelPage32", "frmDemo432", "DB Hint Manager", false, {"Data Controls: Hint Manager"}},
        {"qelPage31", "frmDemo431", "DB Rich Edit", true, {"Data Controls: DB Rich Edit"}},
        {"qelPage33", "frmDemo433", "DB Help Manager", false, {"Data Controls: Help Manager"}},
        {"qelPage3", "frmDemo470", "Shaped Forms", false, {"Forms && Dialogs: Shaped Forms"}},
        {"qelPage4",
         "frmDemo471",
         "TqelBusy Popup Progress Forms",
         false,
         {"Forms && Dialogs: Busy/Progress Popup"}},
        {"qelPage16", "frmDemo540", "frmDemo540", false, {"Forms && Dialogs: Message Dialog"}},
        {"qelPage17", "frmDemo541", "frmDemo541", false, {"Forms && Dialogs: Progress Dialog"}},
        {"qelPage40", "frmDemo440", "Splash Dialog", false, {"Forms && Dialogs: Splash"}},
        {"qelPage41", "frmDemo441", "Welcome Tips Dialog", false, {"Forms && Dialogs: Welcome Tips"}},
        {"qelPage42", "frmDemo442", "Page Setup Dialog", false, {"Forms && Dialogs: Page Setup Dialog"}},
        {"qelPage5", "frmDemo520", "TqelURLLabel", false, {"Internet Client Links: URL Label"}},
        {"qelPage6", "frmDemo521", "TqelMailToLabel", false, {"Internet Client Links: MailTo Label"}},
        {"qelPage53", "frmDemo453", "Picture Group", false, {"Even More Controls: Picture Group"}},
        {"qelPage50", "frmDemo450", "Edit Controls", false, {"Even More Controls: Edit Controls"}},
        {"qelPage51", "frmDemo451", "Labels", false, {"Even More Controls: Labels"}},
        {"qelPage54", "frmDemo454", "More Win32 Controls...", false, {"Even More Controls: Win32"}},
        {"qelPage52",
         "frmDemo452",
         "The Entire QEL Component Suite",
         false,
         {"Even More Controls: And even more!"}},
        {"qelPage11", "frmDemo411", "Animation Frame", false, {}},
    };
    return catalogue;
}

// Sorted by number; it includes TfrmDemo531 and TfrmDemo532, which no catalogue entry names.
const std::vector<std::string>& DemoFormClassNames() {
    static const std::vector<std::string> names = {
        "TfrmDemo410", "TfrmDemo411", "TfrmDemo412", "TfrmDemo413", "TfrmDemo414", "TfrmDemo415",
        "TfrmDemo420", "TfrmDemo421", "TfrmDemo430", "TfrmDemo431", "TfrmDemo432", "TfrmDemo433",
        "TfrmDemo434", "TfrmDemo440", "TfrmDemo441", "TfrmDemo442", "TfrmDemo450", "TfrmDemo451",
        "TfrmDemo452", "TfrmDemo453", "TfrmDemo454", "TfrmDemo460", "TfrmDemo461", "TfrmDemo462",
        "TfrmDemo470", "TfrmDemo471", "TfrmDemo472", "TfrmDemo473", "TfrmDemo510", "TfrmDemo511",
        "TfrmDemo520", "TfrmDemo521", "TfrmDemo530", "TfrmDemo531", "TfrmDemo532", "TfrmDemo540",
        "TfrmDemo541"};
    return names;
}

const std::vector<TBrowserPageInfo>& BrowserPages() {
    // The lists of the pages with many colourful items come first in the numbering: on a low-colour
    // screen lists 1 to 6 lose their gradient.
    static const std::vector<TBrowserPageInfo> pages = {
        {"QEL Components", "qelButtonList1"},      {"User Interface Controls", "qelButtonList2"},
        {"Animation Controls", "qelButtonList7"},  {"Floating Toolbars and Menus", "qelButtonList3"},
        {"Data Controls", "qelButtonList4"},       {"Forms && Dialogs", "qelButtonList5"},
        {kBrowserUtilitiesPage, "qelButtonList9"}, {"Internet Client Links", "qelButtonList8"},
        {"Even More Controls", "qelButtonList6"},
    };
    return pages;
}

// The utilities page's items in display order; none of them has a catalogue entry.
const std::vector<const char*>& BrowserUtilityItems() {
    static const std::vector<const char*> items = {"Idle Timeout", "Launcher", "SingleInstance", "Tray Icon"};
    return items;
}

// For "Data Controls", the prefix "Data Controls: " matches the second string of the DB Effects
// Image entry. Because that entry comes earlier in the catalogue, DB Effects Image precedes DB
// Tree View. An unknown caption gives an empty list.
std::vector<TBrowserItemInfo> BrowserItemsOf(const std::string& pageCaption) {
    std::vector<TBrowserItemInfo> items;
    if (pageCaption == kBrowserUtilitiesPage) {
        // Utility items carry a null page, since no catalogue entry stands behind them.
        for (const char* caption : BrowserUtilityItems()) items.push_back({caption, nullptr});
        return items;
    }
    // Because the colon and space belong to the prefix, an entry whose page caption merely starts
    // with this caption's text does not match; the item caption is the rest of the string.
    const std::string prefix = pageCaption + ": ";
    for (const TDemoPageInfo& info : DemoCatalogue())
        for (const char* entry : info.BrowserEntries) {
            std::string_view e(entry);
            // &info points into the static catalogue, so the pointer outlives the returned vector.
            if (e.starts_with(prefix)) items.push_back({std::string(e.substr(prefix.size())), &info});
        }
    return items;
}

// Every Data Controls item needs the database, plus two items of other pages; all captions are
// compared exactly with ==.
bool BrowserItemNeedsDatabase(const std::string& pageCaption, const std::string& itemCaption) {
    return pageCaption == "Data Controls" ||
           (pageCaption == "Floating Toolbars and Menus" && itemCaption == "DB Nav Toolbars") ||
           (pageCaption == "Animation Controls" && itemCaption == "DB Effects Image");
}

// These are the catalogue's Floating Toolbars, DB Nav Toolbars and DB Rich Edit pages, compared
// with SameText rather than ==.
bool PageShowsNavDocks(const std::string& pageName) {
    return SameText(pageName, "qelPage20") || SameText(pageName, "qelPage21") ||
           SameText(pageName, "qelPage31");
}

} // namespace qel
