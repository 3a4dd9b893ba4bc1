#pragma once
// Shared set-up for the system services tests: a private temporary folder, a private registry store,
// and a recording handler program that writes the arguments it was started with into a file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;

private:
    std::string FPath;
};

// Makes `folder/name` a shell script recording its arguments (NUL-terminated each) into the file named
// by its first argument; returns its path.
std::string MakeRecorder(const TempFolder& folder, const std::string& name = "recorder");
// The arguments a recorder wrote (empty when the file is missing).
std::vector<std::string> ReadRecord(const std::string& file);
// Writes an executable shell script.
std::string MakeScript(const TempFolder& folder, const std::string& name, const std::string& body);

} // namespace qel::test
