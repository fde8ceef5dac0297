// script FILE: reading a script, resolving its names against the
// component before anything is sent, and running it on each scale.
#ifndef ORVEL_TOOLS_HOST_RUN_SCRIPT_H
#define ORVEL_TOOLS_HOST_RUN_SCRIPT_H

#include <string>
#include <vector>

#include "tools/host/host.h"

namespace host {

struct Context;
struct Job;

// Reads, decodes and parses a script into ctx.script; false when it cannot
// be read at all.
bool ReadScript(Context& ctx, const std::string& path);

// Resolves every name of the script against the component before anything
// is sent; one error per fault with the script's file and line. Texts and
// dates the scale would not get as written, and an address the component
// cannot use, are warnings.
void ResolveScript(Context& ctx, Component& c, std::vector<std::string>* errors,
                   std::vector<std::string>* warnings);

// Runs the checked script on one component; stops at the first statement
// the component refuses.
void RunScript(Context& ctx, Job& job);

}  // namespace host

#endif
