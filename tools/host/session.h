// The state of one run of orvel-host: what every thread shares (Context)
// and what each scale has (Job). Set up before the threads start; a Job's
// counts and last message are under its mutex.
#ifndef ORVEL_TOOLS_HOST_SESSION_H
#define ORVEL_TOOLS_HOST_SESSION_H

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/host/cli.h"
#include "tools/host/commands.h"
#include "tools/host/scales_file.h"
#include "tools/host/console.h"
#include "tools/host/csv.h"
#include "tools/host/host.h"
#include "tools/host/logfile.h"
#include "tools/host/script.h"
#include "tools/host/frames.h"

namespace host {

struct Resolved {
    MethodInfo method;
    PropInfo prop;
    bool addItem = false;
    bool barcode = false;
    const char* noResult = nullptr;  // why it may give none
};

struct Job {
    ScaleAddress scale;
    std::string prefix;  // "[address:port] " with several scales
    MemoryManager memory;
    std::unique_ptr<MessageSink> sink;
    std::unique_ptr<Component> component;
    UploadPlan plan;
    std::atomic<bool> callDone{false};  // the command's calls have returned
    int exit = exitOk;
    bool hasResult = false;
    long result = 0;
    std::string resultText;
    bool closed = false;     // a call that gave 0 was answered only by the scale closing
    bool notScale = false;   // an answer that does not come from a scale
    bool refused = false;    // with notScale: the answer may be the scale's refusal
    bool answerChecked = false;  // orvel-host has looked at the answer's bytes
    long long callMs = -1;   // how long the command's call took
    Value scriptSocketLog;   // SocketLog as the script set it (the component's stays on)
    std::atomic<bool> echoCounts{false};  // the script turned SocketLog on itself: show the counts
    std::mutex m;
    FrameCounter counter;     // under m
    std::string lastProblem;  // under m: the last message other than a byte count

    FrameCounter Counts() {
        std::lock_guard<std::mutex> lock(m);
        return counter;
    }
};

// Everything the threads share, set up before they start.
struct Context {
    const CommandLine* cl = nullptr;
    Console* console = nullptr;
    bool multi = false;
    bool upload = false;
    bool plainProgress = false;  // a line per acknowledged frame
    bool echoCounts = false;     // show the byte-count messages
    Clock::time_point start;
    ItemTableFile table;
    std::string inputFile;  // the file the command reads: the goods table or the script
    Script script;
    std::vector<Resolved> resolved;
    std::string method;  // single-call commands
    std::vector<Value> args;
    long addItemIndex = -1, barcodeIndex = -1, addressIndex = -1, portIndex = -1, socketLogIndex = -1;
    std::map<long, const char*> noResult;  // by method index
    std::string classNames;  // GetClassNames, '|' between names
    std::string library;     // the path loaded
    std::vector<std::unique_ptr<Job>> jobs;
    // For the JSON result.
    std::string jsonExtra;  // more members of the top object, each ",\"name\":value"
    LogFile* log = nullptr;  // --log-file, or one that writes nothing
};

}  // namespace host

#endif
