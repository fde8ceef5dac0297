// orvel-host's own looks at a scale, apart from the component's calls: the
// answer's bytes after a call, and why a connect failed.
#ifndef ORVEL_TOOLS_HOST_PROBE_H
#define ORVEL_TOOLS_HOST_PROBE_H

namespace host {

struct Context;
struct Job;

// The answer's own bytes, asked for again by orvel-host itself (the item
// request, which changes nothing) when the component's last answer filled
// what it reads (readBytes), or always: shown, and named when it does not
// come from a scale (the job's outcome then says so, exit code 1).
void CheckAnswer(Context& ctx, Job& job, long readBytes, bool always);

// After a failed connect: orvel-host's own bounded probe of the scale's
// address says which failure it was, and what to check.
void ExplainConnectFailure(Context& ctx, Job& job);

}  // namespace host

#endif
