// Virtual scales on one port at several loopback addresses, for the tests
// that scan a range. The port is the first scale's, found free; when another
// address cannot take it, all start again (a few tries), so the result holds
// every address or, after the last try, fewer.
#ifndef ORVEL_TESTS_SUPPORT_LOOPBACK_SCALES_H
#define ORVEL_TESTS_SUPPORT_LOOPBACK_SCALES_H

#include <initializer_list>
#include <memory>
#include <vector>

#include "tools/vscale/vscale.h"

namespace testhost {

inline std::vector<std::unique_ptr<vscale::VirtualScale>> ScalesOnOnePort(
    std::initializer_list<const char*> addresses) {
    std::vector<std::unique_ptr<vscale::VirtualScale>> scales;
    for (int attempt = 0; attempt < 5 && scales.size() < addresses.size(); ++attempt) {
        scales.clear();
        uint16_t port = 0;
        for (const char* a : addresses) {
            vscale::Options o;
            o.address = a;
            o.port = port;
            std::unique_ptr<vscale::VirtualScale> s(new vscale::VirtualScale(o));
            if (!s->Start()) break;
            port = s->Port();
            scales.push_back(std::move(s));
        }
    }
    return scales;
}

}  // namespace testhost

#endif
