#pragma once
// The catalogue of demonstration pages: which page of the main window's animation frame hosts which
// demonstration form, the form's caption, the page's form actions, and the Component Browser entries
// ("button page: item") that lead to it. In the order of the Component Browser.
#include <string>
#include <vector>

namespace qel {

struct TDemoPageInfo {
    const char* PageName;
    const char* FormName;
    const char* Caption;
    bool DefaultActions; // the default form actions (with activation); otherwise the standard ones
    std::vector<const char*> BrowserEntries;
};

const std::vector<TDemoPageInfo>& DemoCatalogue();
// The 37 registered demonstration form classes.
const std::vector<std::string>& DemoFormClassNames();
// The Component Browser's button pages that hold a list of items, in the order of the bar, and the
// component name of each page's list.
struct TBrowserPageInfo {
    const char* Caption;
    const char* ListName;
};
const std::vector<TBrowserPageInfo>& BrowserPages();
// The button page whose list is disabled, and its items (which lead nowhere).
constexpr const char* kBrowserUtilitiesPage = "Utilities";
const std::vector<const char*>& BrowserUtilityItems();
// The items of one browser page, in catalogue order: the item caption and the page it leads to.
struct TBrowserItemInfo {
    std::string Caption;
    const TDemoPageInfo* Page = nullptr;
};
std::vector<TBrowserItemInfo> BrowserItemsOf(const std::string& pageCaption);
// Whether a browser item leads to a demonstration of the database (disabled without the engine).
bool BrowserItemNeedsDatabase(const std::string& pageCaption, const std::string& itemCaption);
// The pages for which the main window shows its navigation docks.
bool PageShowsNavDocks(const std::string& pageName);

} // namespace qel
