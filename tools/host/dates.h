// Dates and times as a shop writes them on the command line.
#ifndef ORVEL_TOOLS_HOST_DATES_H
#define ORVEL_TOOLS_HOST_DATES_H

#include <string>

#include "tools/host/script.h"

namespace host {

// "04.03.2012 05:06:07", "4.3.2012 5:06" (seconds 0) or "04.03.2012"
// (midnight): day, month and a four-digit year, as Russian systems write a
// date. False for anything else or a date and time that does not exist.
bool ParseDottedDateTime(const std::string& text, DateTime* out);

// "now", or a date and time such as "2012-03-04 05:06:07" (the digits count).
// Also "04.03.2012 05:06:07", as Russian systems write it.
bool ParseDateTimeArg(const std::string& text, Value* out, std::string* error);

// Empty for a year the scale keeps, else what becomes of it.
std::string YearWarning(int year);

}  // namespace host

#endif
