// A number argument as the component reads it, for the command line and
// script mode alike: a fraction is dropped (toward zero), a 16-bit number
// keeps its low 16 bits, a 32-bit one its 32 bits. A value the wire does not
// carry as written is a warning; one the component refuses is an error.
#ifndef ORVEL_TOOLS_HOST_NUMBERS_H
#define ORVEL_TOOLS_HOST_NUMBERS_H

#include <stdint.h>

#include <string>

namespace host {

enum class NumberRule {
    u16,  // 0 to 65535 on the wire; any whole value keeps its low 16 bits
    s16,  // -32768 to 32767 on the wire (the tare weight)
    i32,  // -2147483648 to 4294967295, kept as 32 bits
};

struct NumberArg {
    int64_t whole = 0;        // the value, its fraction dropped
    bool fractional = false;  // it had one
    std::string written;      // as written, for the messages
};

// "12", "-5", "+7", "12.5", "-0.75"; blanks around allowed. False for
// anything else, or a value too large for any number argument.
bool ParseNumberArg(const std::string& text, NumberArg* out);

// The value the component sends for the rule. warning: why it is not the
// value as written (empty when it is); false with error when the component
// refuses the number (its result 4).
bool ApplyNumberRule(NumberRule rule, const NumberArg& a, int64_t* sent, std::string* warning,
                     std::string* error);

}  // namespace host

#endif
