#pragma once
// The data files a program ships with (its tips, its texts, its database). They lie beside the program
// in the build tree; an installed program finds them in the shared data folder of its install prefix
// ("<prefix>/share/qel" for a program in "<prefix>/bin").
//
//   std::string tips = qel::ProgramDataFile("tips.ini");
#include <string>
#include <string_view>

namespace qel {

// The shared data folder of an installed program whose file lies in `programFolder`, with a trailing
// separator.
std::string InstalledDataFolder(std::string_view programFolder);
// A data file shipped with the program: `name` beside the program when it is there, else in the shared
// data folder of an installed program when it is there, else the name beside the program (which then
// does not exist). `programFolder` is the program's folder; ProgramFolder() when not given.
std::string ProgramDataFile(std::string_view name);
std::string ProgramDataFile(std::string_view name, std::string_view programFolder);

} // namespace qel
