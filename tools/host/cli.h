// The command line of orvel-host: common options, one command and its
// arguments, and the calls each command makes.
#ifndef ORVEL_TOOLS_HOST_CLI_H
#define ORVEL_TOOLS_HOST_CLI_H

#include <stdint.h>

#include <string>
#include <vector>

#include "link/link.h"
#include "tools/host/csv.h"
#include "tools/host/numbers.h"
#include "tools/host/script.h"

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

struct CommandLine {
    std::string command;  // empty: print the usage; "help", "version"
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
    std::vector<std::string> warnings;  // options the command ignores
    std::string lang;        // --lang: "ru", "en", or empty (the user's)
    std::string logFile;     // --log-file
    std::vector<std::string> given;  // the arguments as given, for the log file
};

// Options may stand before or after the command; "--name value" or
// "--name=value". An argument such as -5 is a value, not an option.
bool ParseCommandLine(const std::vector<std::string>& argv, CommandLine* out, std::string* error);
std::string Usage();
const char* Version();  // "orvel-host 1.1"

// How --encoding reads an input file; all: every error, not the first few.
ReadOptions InputOptions(const CommandLine& cl, bool all);

// True for the commands that talk to a scale.
bool IsScaleCommand(const std::string& command);

// The method and arguments of a scale command other than upload and
// script, checked for range and length; false with the reason. Texts with
// characters the wire code page lacks, and a year the scale does not keep,
// are warnings.
bool BuildCall(const CommandLine& cl, std::string* method, std::vector<Value>* args,
               std::string* error, std::vector<std::string>* warnings = nullptr);

// Empty for a year the scale keeps, else what becomes of it.
std::string YearWarning(int year);

// The closest of the known names within a small edit distance, or empty.
std::string Closest(const std::string& name, const std::vector<std::string>& names);

// What the scale gets for the characters of a text the wire code page
// lacks; empty when it has them all.
std::string TextWarning(const std::u16string& text);

bool IsDottedIPv4(const std::string& text);

struct ScaleAddress {
    std::string address;
    int32_t port = kDefaultPort;
    int line = 0;
    std::string Label() const { return address + ":" + std::to_string(port); }
};

// Lines of address[:port]; # starts a comment; blank lines are skipped. A
// scale listed twice is a warning.
bool ParseScalesFile(const std::string& text, const std::string& file, int32_t defaultPort,
                     std::vector<ScaleAddress>* out, std::vector<std::string>* errors,
                     std::vector<std::string>* warnings = nullptr);

// "now", or a date and time such as "2012-03-04 05:06:07" (the digits count).
// Also "04.03.2012 05:06:07", as Russian systems write it.
bool ParseDateTimeArg(const std::string& text, Value* out, std::string* error);

// The number rule of argument k (from 0) of the method named by its alias-0
// name, as its command checks it; false when that is no number argument.
bool NumberRuleOf(const std::string& method, size_t k, NumberRule* rule);

// The language --lang names among the arguments, before they are parsed
// (so that the parser's own messages are in it); false when none is given.
bool LanguageOption(const std::vector<std::string>& argv, std::string* lang);

}  // namespace host

#endif
