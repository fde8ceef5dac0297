// The one reading of a dotted IPv4 address, for the component and its tools:
// four decimal parts of 0 to 255 joined by dots, with spaces around the whole
// ignored. A part with leading zeros is still decimal ("192.168.001.020" is
// 192.168.1.20): shops copy addresses from router pages and labels that pad
// them. Octal and hex parts, short forms ("10.1"), a fifth part and names
// are refused, never guessed at.
#ifndef ORVEL_PLATFORM_IPV4_H
#define ORVEL_PLATFORM_IPV4_H

#include <stdint.h>

namespace ipv4 {

// The longest part: three digits, leading zeros included.
const int kMaxPartDigits = 3;

// The address as a number, the first part in the top byte; false (and
// *address untouched) when the text is not such an address.
bool Parse(const char* text, uint32_t* address);
// The same number in network order, as a socket address holds it.
uint32_t ToNetOrder(uint32_t address);

}  // namespace ipv4

#endif
