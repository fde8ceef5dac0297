// What orvel-host was asked to do: the command, its arguments and the
// options' values, and the exit codes it can end with.
#ifndef ORVEL_TOOLS_HOST_COMMAND_LINE_H
#define ORVEL_TOOLS_HOST_COMMAND_LINE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "link/link.h"

namespace host {

// Exit codes of the program.
enum ExitCode {
    exitOk = 0,         // every call done, every scale acknowledged
    exitScale = 1,      // a scale call gave a result other than 0, or none
    exitUsage = 2,      // the command line is wrong
    exitInput = 3,      // an input file is missing or wrong, or a script names the unknown
    exitLibrary = 4,    // the library cannot be loaded or gives no working component
    exitInterrupted = 5,  // Ctrl-C during an upload
    exitClosed = 6,     // a scale closed the connection without answering a call that gave 0
};

// What a command does, as its row in the command table says (commands.cpp).
enum class CommandKind { none, help, version, upload, script, ping, check, scan, info, method };

struct CommandLine {
    std::string command;  // empty: print the usage; "help", "version"
    CommandKind kind = CommandKind::none;
    std::vector<std::string> args;
    std::string library;  // empty: the one next to the program's build
    std::string address;
    bool haveAddress = false;
    int32_t port = kDefaultPort;
    bool havePort = false;
    int32_t timeout = kDefaultSocketTimeout;
    bool haveTimeout = false;
    bool log = false;
    bool noProgress = false;
    std::string scalesFile;
    std::string locale = "ru_RU";
    int32_t batch = 100;
    int32_t first = 1;
    int32_t last = 0;
    bool json = false;       // one JSON object on stdout; the readable lines go to stderr
    std::string encoding;    // of the input file: empty (detect), "utf-8", "cp1251"
    std::string outputEncoding = "utf-8";  // of output to a file or a pipe on Windows: "utf-8", "cp866", "cp1251"
    std::vector<std::string> warnings;  // options the command ignores
    std::string lang;        // --lang: "ru", "en", or empty (the user's)
    std::string logFile;     // --log-file
    std::vector<std::string> given;  // the arguments as given, for the log file
};

}  // namespace host

#endif
