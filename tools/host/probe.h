// orvel-host's own looks at a scale, apart from the component's calls: the
// answer's bytes after a call, and why a connect failed.
#ifndef ORVEL_TOOLS_HOST_PROBE_H
#define ORVEL_TOOLS_HOST_PROBE_H

#include <string>
#include <vector>

namespace host {

struct Context;
struct Job;

// The answer's own bytes, asked for again by orvel-host itself (its own
// item request, which changes nothing) once a job: when the component read
// an answer (readBytes of 1 or more), or always. The lines to show: all of
// them when always, else only when the answer is no scale's
// acknowledgement, named then as not from a scale or as a possible refusal
// (the job's outcome then says so, exit code 1).
std::vector<std::string> CheckAnswer(Context& ctx, Job& job, long readBytes, bool always);

// After a failed connect: orvel-host's own bounded probe of the scale's
// address says which failure it was, and what to check.
void ExplainConnectFailure(Context& ctx, Job& job);

}  // namespace host

#endif
