/*
 * Resolves a data file's full name against the application folder.
 */
#include "shell/demo_data.h"

#include "adapters/application_folder.h"
#include "platform/core/program_data.h"

namespace qel {

std::string DemoDataFile(std::string_view name) {
    return ProgramDataFile(name, qelApplicationFolder());
}

} // namespace qel
