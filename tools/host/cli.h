// The command line of orvel-host: one option table (addressed by name,
// parsed by it, and the usage made from it), then the command and its
// arguments.
#ifndef ORVEL_TOOLS_HOST_CLI_H
#define ORVEL_TOOLS_HOST_CLI_H

#include <string>
#include <vector>

#include "tools/host/command_line.h"
#include "tools/host/csv.h"

namespace host {

// Options may stand before or after the command; "--name value" or
// "--name=value". An argument such as -5 is a value, not an option.
bool ParseCommandLine(const std::vector<std::string>& argv, CommandLine* out, std::string* error);
std::string Usage();
const char* Version();  // "orvel-host 1.1"

// How --encoding reads an input file; all: every error, not the first few.
ReadOptions InputOptions(const CommandLine& cl, bool all);

// The language --lang names among the arguments, before they are parsed
// (so that the parser's own messages are in it); false when none is given.
bool LanguageOption(const std::vector<std::string>& argv, std::string* lang);

}  // namespace host

#endif
