#include "platform/core/program_data.h"

#include "platform/core/files.h"

// The build gives the path from the programs' folder to the shared data folder of the install prefix.
#ifndef QEL_INSTALLED_DATA_FROM_BIN
#define QEL_INSTALLED_DATA_FROM_BIN "../share/qel"
#endif

namespace qel {

std::string InstalledDataFolder(std::string_view programFolder) {
    return IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(programFolder) +
                                        QEL_INSTALLED_DATA_FROM_BIN);
}

std::string ProgramDataFile(std::string_view name) {
    return ProgramDataFile(name, ProgramFolder());
}

std::string ProgramDataFile(std::string_view name, std::string_view programFolder) {
    std::string beside = IncludeTrailingPathDelimiter(programFolder) + std::string(name);
    if (FileExists(beside)) return beside;
    std::string installed = InstalledDataFolder(programFolder) + std::string(name);
    return FileExists(installed) ? installed : beside;
}

} // namespace qel
