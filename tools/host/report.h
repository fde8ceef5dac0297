// What orvel-host says: the lines of calls, results and messages, the
// warnings of the inputs, the summary of several scales, the JSON result
// and the exit code.
#ifndef ORVEL_TOOLS_HOST_REPORT_H
#define ORVEL_TOOLS_HOST_REPORT_H

#include <map>
#include <string>
#include <vector>

#include "tools/common/json.h"
#include "tools/host/host.h"

namespace host {

class Console;
struct Context;
struct Job;

// A string as a JSON string literal, quotes included.
using tools::JsonString;

// "1.25 s" from milliseconds, without the locale's decimal mark.
std::string Seconds(long long ms);

std::string ShowDiagnostic(const Diagnostic& d);
std::string ShowCall(const std::string& method, const std::vector<Value>& args);
// A call's result with its meaning; noResult says why it may give none.
// closed: the call was answered only by the scale closing the connection.
// zero: what a 0 means instead, when the answer was no acknowledgement.
std::string ShowResult(const CallResult& r, bool addItem, const char* noResult = nullptr, bool closed = false,
                       const std::string& zero = std::string());
// For ShowResult: "not answered by a scale" or "possibly refused" once the
// answer's bytes said so; empty before.
std::string ZeroMeaning(const Job& job);
// The meaning of the job's result, a close without an answer told apart.
std::string Meaning(const Job& job);
// Why each method that can end without a result does, by method index.
void FindNoResultReasons(Component& c, std::map<long, const char*>* out);

// The job's result, its text and exit code from the command's call.
void SetOutcome(Job& job, const CallResult& r, bool noResultIsNormal);
// The answer's own bytes, asked for again by orvel-host itself (the item
// request, which changes nothing) when the component's last answer filled
// what it reads (readBytes), was a single byte (oneByte: an acknowledgement
// or a refusal), or always. The lines to show: all of them when always,
// else only when the answer is no scale's acknowledgement, named then as
// not from a scale or as a possible refusal (the job's outcome then says
// so, exit code 1). Once a job.
std::vector<std::string> CheckAnswer(Context& ctx, Job& job, long readBytes, bool always, bool oneByte = false);

// After a failed connect: orvel-host's own bounded probe of the scale's
// address says which failure it was, and what to check.
void ExplainConnectFailure(Context& ctx, Job& job);

// What a ping proves, and the step after it; empty for no result.
std::string PingNote(const Context& ctx, Job& job);

// In the order of their lines; messages without a line first.
void SortByLine(std::vector<std::string>* messages, const std::string& file);
// Shows a file's warnings: all of them when checking, else the first 20
// and how many more.
void ShowWarnings(Console& console, const std::vector<std::string>& warnings, bool all,
                  const std::string& file);

// Ctrl-C during an upload: what each scale acknowledged so far.
void ReportInterrupted(Context& ctx);
// The exit code of the run; with several scales, a summary line for each.
int Finish(Context& ctx);
// The --json object of the run.
std::string JsonResult(Context& ctx, int exit);

}  // namespace host

#endif
