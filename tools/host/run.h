// What orvel-host does once its command line is read: load the library,
// make one component per scale, run the command on each scale's own
// thread, show progress and sum up.
#ifndef ORVEL_TOOLS_HOST_RUN_H
#define ORVEL_TOOLS_HOST_RUN_H

#include "tools/host/cli.h"

namespace host {

int Run(const CommandLine& cl);

}  // namespace host

#endif
