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

std::string ShowDiagnostic(const Diagnostic& d);
std::string ShowCall(const std::string& method, const std::vector<Value>& args);
// A call's result with its meaning; noResult says why it may give none.
// closed: the call was answered only by the scale closing the connection.
// zero: what a 0 means instead, when the answer was no acknowledgement.
std::string ShowResult(const CallResult& r, bool addItem, const char* noResult = nullptr, bool closed = false,
                       const std::string& zero = std::string());
// For ShowResult: "not answered by a scale" or "maybe refused" once the
// answer's bytes said so; empty before.
std::string ZeroMeaning(const Job& job);
// The meaning of the job's result, a close without an answer told apart.
std::string Meaning(const Job& job);
// Why each method that can end without a result does, by method index.
void FindNoResultReasons(Component& c, std::map<long, const char*>* out);

// The job's result, its text and exit code from the command's call.
void SetOutcome(Job& job, const CallResult& r, bool noResultIsNormal);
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
