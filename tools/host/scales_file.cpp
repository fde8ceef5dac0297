#include "tools/host/scales_file.h"

#include "platform/ipv4.h"
#include "tools/host/text.h"
#include "tools/lang/lang.h"

namespace host {

using lang::Msg;
using lang::Say;

bool IsDottedIPv4(const std::string& text) {
    uint32_t address = 0;
    return ipv4::Parse(text.c_str(), &address);
}

bool ParseScalesFile(const std::string& text, const std::string& file, int32_t defaultPort,
                     std::vector<ScaleAddress>* out, std::vector<std::string>* errors,
                     std::vector<std::string>* warnings) {
    out->clear();
    size_t pos = 0;
    int line = 0;
    while (pos <= text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(pos, end - pos);
        pos = end + 1;
        ++line;
        const size_t hash = l.find('#');
        if (hash != std::string::npos) l.resize(hash);
        size_t b = l.find_first_not_of(" \t\r");
        if (b == std::string::npos) continue;
        l = l.substr(b, l.find_last_not_of(" \t\r") - b + 1);
        ScaleAddress s;
        s.line = line;
        s.port = defaultPort;
        const size_t colon = l.find(':');
        s.address = l.substr(0, colon);
        const std::string where = file + ":" + std::to_string(line) + ": ";
        if (!IsDottedIPv4(s.address)) {
            errors->push_back(where + Say(Msg::scalesNotDotted, {s.address}));
            continue;
        }
        if (colon != std::string::npos) {
            int64_t p;
            if (!ParseInteger(l.substr(colon + 1), 1, 65535, &p)) {
                errors->push_back(where + Say(Msg::scalesNotPort, {l.substr(colon + 1)}));
                continue;
            }
            s.port = static_cast<int32_t>(p);
        }
        for (const ScaleAddress& o : *out)
            if (warnings && o.address == s.address && o.port == s.port) {
                warnings->push_back(where + Say(Msg::scalesTwice, {s.Label(), std::to_string(o.line)}));
                break;
            }
        out->push_back(s);
        if (end == text.size()) break;
    }
    if (out->empty() && errors->empty())
        errors->push_back(Say(Msg::scalesNone, {file}));
    return errors->empty();
}

}  // namespace host
