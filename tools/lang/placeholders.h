// The placeholders of a usage line (FILE, NUMBER, ...) in the current
// language; the command and option names around them stay as typed.
#ifndef ORVEL_TOOLS_LANG_PLACEHOLDERS_H
#define ORVEL_TOOLS_LANG_PLACEHOLDERS_H

#include <string>

namespace lang {

std::string Placeholders(const std::string& usage);

}  // namespace lang

#endif
