// The steps of a command between its inputs and its calls: the components
// made, their names checked against the command, the link settings applied.
#ifndef ORVEL_TOOLS_HOST_SETUP_H
#define ORVEL_TOOLS_HOST_SETUP_H

#include <string>
#include <vector>

#include "tools/host/host.h"
#include "tools/host/scales_file.h"

namespace host {

struct Context;

// What the inputs left for the later steps: warnings shown once the names
// are checked.
struct Inputs {
    std::vector<std::string> warnings;
};

// Loads the library and makes one component per scale address.
int MakeComponents(Context& ctx, Library& library, const std::vector<ScaleAddress>& scales);
// info: the library's class, version, properties and methods.
int ShowInfo(Context& ctx, Library& library);
// The command's names against the component: the upload's methods, the
// call and its arguments, or every name of the script. Then the inputs'
// warnings.
int CheckNames(Context& ctx, Inputs* in);
// The link settings, through the properties as a script sets them.
int ApplySettings(Context& ctx);

}  // namespace host

#endif
