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

}  // namespace host

#endif
