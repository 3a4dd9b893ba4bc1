#pragma once
// The data files the demonstration program ships with ("tips.ini", "compdesc.rtf"): beside the program
// in the build tree, in the shared data folder once installed. The program's folder is the application
// folder (qelApplicationFolder), which a test may point at another layout.
#include <string>
#include <string_view>

namespace qel {

// The full name of the data file `name`: beside the program when it is there, else in the installed
// shared data folder when it is there, else beside the program.
std::string DemoDataFile(std::string_view name);

} // namespace qel
