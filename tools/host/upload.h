// upload FILE: saying what is coming and sending it, on each scale's thread.
#ifndef ORVEL_TOOLS_HOST_UPLOAD_H
#define ORVEL_TOOLS_HOST_UPLOAD_H

#include <stddef.h>

#include <string>

#include "tools/host/host.h"

namespace host {

struct Context;
struct Job;

// Plans every scale's upload and says what is coming; sets the status line.
void PrepareUpload(Context& ctx);
// Fills the component's table from the file and sends it, on the scale's
// own thread.
void RunUpload(Context& ctx, Job& job);

}  // namespace host

#endif
