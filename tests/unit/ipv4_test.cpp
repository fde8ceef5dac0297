// The address the shop typed: what reads as an IPv4 address, and as which.
// Built for every target; the Windows builds run under wine.
#include <gtest/gtest.h>
#include <string.h>

#include "platform/ipv4.h"

namespace {

struct Form {
    const char* text;
    bool ok;
    uint8_t bytes[4];  // the address as it goes on the wire
};

const Form kForms[] = {
    {"127.0.0.1", true, {127, 0, 0, 1}},
    {"192.168.1.20", true, {192, 168, 1, 20}},
    {"0.0.0.0", true, {0, 0, 0, 0}},
    {"255.255.255.255", true, {255, 255, 255, 255}},
    // Padded with zeros, as router pages and labels show them: still decimal.
    {"192.168.001.020", true, {192, 168, 1, 20}},
    {"127.0.0.010", true, {127, 0, 0, 10}},
    {"010.000.000.001", true, {10, 0, 0, 1}},
    {"01.2.3.4", true, {1, 2, 3, 4}},
    {"1.2.3.00", true, {1, 2, 3, 0}},
    {"1.2.3.099", true, {1, 2, 3, 99}},
    // Spaces around the whole text.
    {" 1.2.3.4", true, {1, 2, 3, 4}},
    {"1.2.3.4 ", true, {1, 2, 3, 4}},
    {"\t 10.0.0.7  ", true, {10, 0, 0, 7}},
    // Anything else.
    {"", false, {}},
    {"   ", false, {}},
    {"1.2.3", false, {}},
    {"127.1", false, {}},
    {"10.1", false, {}},
    {"2130706433", false, {}},
    {"1.2.3.4.5", false, {}},
    {"1.2.3.", false, {}},
    {".1.2.3", false, {}},
    {"1..3.4", false, {}},
    {"256.1.1.1", false, {}},
    {"1.2.3.1000", false, {}},
    {"1.2.3.0010", false, {}},
    {"0x7f.0.0.1", false, {}},
    {"0X7F.0.0.1", false, {}},
    {"1.2.3.0x4", false, {}},
    {"-1.2.3.4", false, {}},
    {"+1.2.3.4", false, {}},
    {"1.2 .3.4", false, {}},
    {"1.2.3.4x", false, {}},
    {"1.2.3.4:3001", false, {}},
    {"1.2.3.4/24", false, {}},
    {"localhost", false, {}},
    {"scale.local", false, {}},
    {"\xD0\xB0.2.3.4", false, {}},
};

TEST(IPv4, OneReadingOfEachForm) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(std::string("\"") + f.text + "\"");
        uint32_t address = 0xA5A5A5A5u;
        ASSERT_EQ(ipv4::Parse(f.text, &address), f.ok);
        if (!f.ok) {
            EXPECT_EQ(address, 0xA5A5A5A5u);  // untouched
            continue;
        }
        EXPECT_EQ(address, static_cast<uint32_t>(f.bytes[0]) << 24 | f.bytes[1] << 16 | f.bytes[2] << 8 | f.bytes[3]);
        const uint32_t net = ipv4::ToNetOrder(address);
        EXPECT_EQ(memcmp(&net, f.bytes, 4), 0);
    }
}

TEST(IPv4, NoTextIsNoAddress) {
    uint32_t address = 0;
    EXPECT_FALSE(ipv4::Parse(nullptr, &address));
}

}  // namespace
