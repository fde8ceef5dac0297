// orvel-host's commands: its own (upload, script, ping, check, scan, info)
// and one for each scale method a support person calls, with the checks of
// their arguments by the component's method table.
#ifndef ORVEL_TOOLS_HOST_COMMANDS_H
#define ORVEL_TOOLS_HOST_COMMANDS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "tools/host/command_line.h"
#include "tools/host/numbers.h"
#include "tools/host/script.h"

namespace host {

// The kind of the command of this name; none for no command.
CommandKind KindOf(const std::string& command);
// True for the commands that talk to a scale.
bool IsScaleCommand(const std::string& command);
// Every command's name, for the nearest one to a mistyped name.
std::vector<std::string> CommandNames();
// The number of the command's arguments; an unknown command with the
// nearest known name. False with the reason.
bool CheckCommandArgs(const CommandLine& cl, std::string* error);

// A command's lines of the usage: its form, and what it does.
struct CommandHelp {
    std::string form;
    std::string what;
};
std::vector<CommandHelp> CommandsHelp(int defaultBatch);

// The method and arguments of a scale command other than upload and
// script, checked for range and length; false with the reason. Texts with
// characters the wire code page lacks, and a year the scale does not keep,
// are warnings.
bool BuildCall(const CommandLine& cl, std::string* method, std::vector<Value>* args,
               std::string* error, std::vector<std::string>* warnings = nullptr);

// The number rule of argument k (from 0) of the method named by its alias-0
// name, as its command checks it; false when that is no number argument.
bool NumberRuleOf(const std::string& method, size_t k, NumberRule* rule);

}  // namespace host

#endif
