// Requests as the scale must receive them, to the byte, for the component's
// wire tests and the virtual scale's decoder tests alike. Frames are written
// as hex bytes where N*XX repeats XX N times: "02 35 00 45*00 29 D8".
#ifndef ORVEL_TESTS_SUPPORT_GOLDEN_FRAMES_H
#define ORVEL_TESTS_SUPPORT_GOLDEN_FRAMES_H

#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

namespace golden {

using Bytes = std::vector<uint8_t>;

inline Bytes Hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) {
        const size_t star = tok.find('*');
        const bool repeated = star != std::string::npos;
        const int count = repeated ? std::stoi(tok.substr(0, star)) : 1;
        const auto v = static_cast<uint8_t>(std::stoul(repeated ? tok.substr(star + 1) : tok, nullptr, 16));
        out.insert(out.end(), count, v);
    }
    return out;
}

// УдалитьВсеАртикулы
inline const Bytes kDeleteAll = Hex("02 35 00 01 00 2D 00 00 CF 00 08 00 00 00 01 45*00 29 D8");
// ЗагрузитьТаблицуАртикулов(77, ...)
inline const Bytes kItemRequest =
    Hex("02 35 00 01 00 2D 00 00 CF 00 03 00 01 00 01 4D 00 00 00 41*20 AC 50");
// УстановитьFixedKey(300, 5)
inline const Bytes kFixedKey = Hex("02 16 00 01 00 0E 00 00 D8 00 00 00 01 00 00 05 00 00 00 2C 01 00 00 "
                                   "00 00 00 00 00 00 CB 7F");
// ВыгрузитьДополнительноеОписание(3, "Fish")
inline const Bytes kDescription =
    Hex("02 D2 00 01 00 CA 00 00 D1 00 00 00 01 00 01 03 00 46 69 73 68 196*20 D8 B8");
// УстановитьГруппуТоваров(7, "Fish")
inline const Bytes kGoodsGroup =
    Hex("02 20 00 01 00 18 00 00 D2 00 00 00 01 00 01 07 00 46 69 73 68 16*20 07 00 A1 AC");
// УстановитьНалог(1, 1800)
inline const Bytes kTax = Hex("02 0C 00 01 00 04 00 00 DA 00 00 00 00 00 01 01 00 08 07 EB 9D");
// УстановитьДатаВремя of 4 March 2012 05:06:07
inline const Bytes kDateTime = Hex("02 0E 00 01 00 06 00 00 EE 00 00 00 00 00 01 04 03 0C 05 06 07 58 21");
// AddItem(1, "Fish", 12345, "not sent", 1, 2, 4, 5, 6, 7, 3, 8), uploaded alone
inline const Bytes kItem = Hex("02 6C 00 01 00 64 00 00 CF 00 00 00 01 00 00 01 00 00 00 13*30 46 69 73 68 57*20 "
                               "39 30 00 00 01 02 00 00 03 00 00 00 04 00 05 00 06 00 07 00 08 00 CA 04");

}  // namespace golden

#endif
