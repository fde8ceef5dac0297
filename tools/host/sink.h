// The message sink of a scale's component, for every command: byte counts
// go to the scale's counter (and to the progress), every other message to
// the console with what it means.
#ifndef ORVEL_TOOLS_HOST_SINK_H
#define ORVEL_TOOLS_HOST_SINK_H

#include "tools/host/host.h"

namespace host {

struct Context;
struct Job;

void OnDiagnostic(Context& ctx, Job& job, const Diagnostic& d);

}  // namespace host

#endif
