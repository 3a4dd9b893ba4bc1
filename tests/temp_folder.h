#pragma once
// A fresh empty folder under the system's temporary folder for one test, removed with everything in
// it at the end, and what it holds:
//
//   testing_support::TTempFolder folder;
//   RunSomething(folder.Path());
//   EXPECT_EQ(folder.Entries(), std::vector<std::string>{});   // left nothing behind
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qel::testing_support {

class TTempFolder {
public:
    TTempFolder() {
        std::string t = (std::filesystem::temp_directory_path() / "qel_test_XXXXXX").string();
        if (char* d = mkdtemp(t.data())) FPath = d;
    }
    ~TTempFolder() {
        std::error_code ec;
        if (!FPath.empty()) std::filesystem::remove_all(FPath, ec);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    // "" when the folder could not be made.
    const std::string& Path() const { return FPath; }
    // Every file and folder below it, relative to it and sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(FPath))
            names.push_back(std::filesystem::relative(e.path(), FPath).string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string FPath;
};

} // namespace qel::testing_support
