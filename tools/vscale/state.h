// What a virtual scale keeps of the requests it took: its items and
// settings, as the decoder stores them.
#ifndef ORVEL_TOOLS_VSCALE_STATE_H
#define ORVEL_TOOLS_VSCALE_STATE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace vscale {

struct Item {
    int32_t itemNumber = 0;
    std::string name;            // UTF-8, trailing spaces removed
    int32_t value = 0;
    uint8_t byteA = 0, byteB = 0;
    uint16_t wordA = 0, wordB = 0, wordC = 0, wordD = 0, wordE = 0, wordF = 0;
    std::string zeros;           // bytes 4-16 as received
};

struct State {
    std::map<int32_t, Item> items;                // by item number
    std::map<uint16_t, std::string> descriptions; // by number
    std::map<uint16_t, int32_t> fixedKeys;        // key -> item code
    std::vector<int32_t> itemRequests;            // item numbers asked for (command 207/3)
    std::string shopName;
    std::string tickerText;
    std::map<uint16_t, uint16_t> taxes;
    std::map<uint16_t, int32_t> tares;
    std::map<uint16_t, std::string> goodsGroups;
    std::map<uint16_t, std::string> sellers;
    std::string clock;                            // "2012-03-04 05:06:07", empty until set
    int deleteAllCount = 0;
};

}  // namespace vscale

#endif
