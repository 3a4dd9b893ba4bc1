#pragma once
// The folder of the running program, as the local database uses it. A program (or a test) may supply
// the application file name through the hook; unassigned, the executable's own name is used.
#include <functional>
#include <string>

namespace qel {

extern std::function<std::string()> qelApplicationFileNameHook;
// The folder of the application file, without a trailing separator.
std::string qelApplicationFolder();

} // namespace qel
