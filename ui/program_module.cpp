// Links the program's resources into its module, as the resource compiler
// does for a program file.
#include "framework/framework.h"
#include "ui/program_resources.h"

namespace {

const bool g_resourcesLinked = (win::RegisterModuleResources(AfxGetResourceHandle(), ProgramResources()), true);

}  // namespace
