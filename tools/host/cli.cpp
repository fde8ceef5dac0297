#include "tools/host/cli.h"

#include "tools/host/text.h"

namespace host {

namespace {

// How an argument of a command is checked and passed.
enum class Arg {
    text99,   // text of at most 99 bytes in code page 866
    text69,
    text19,
    text199,
    u16,      // 0 to 65535
    s16,      // -32768 to 32767
    i32,      // any 32-bit whole number
    dateTime, // now, or a date and time
    any,      // a number if it reads as one, else text
};

struct CommandDef {
    const char* name;
    const char* method;  // the component's method, alias 0
    std::vector<Arg> args;
    const char* usage;
};

const std::vector<CommandDef>& Commands() {
    static const std::vector<CommandDef> kCommands = {
        {"ticker", "УстановитьБегущуюСтроку", {Arg::text99}, "ticker TEXT"},
        {"shop-name", "УстановитьНазваниеМагазина", {Arg::text69}, "shop-name TEXT"},
        {"tax", "УстановитьНалог", {Arg::u16, Arg::u16}, "tax NUMBER VALUE"},
        {"tare", "УстановитьТару", {Arg::u16, Arg::s16}, "tare NUMBER WEIGHT"},
        {"goods-group", "УстановитьГруппуТоваров", {Arg::u16, Arg::text19}, "goods-group NUMBER NAME"},
        {"seller", "УстановитьПродавца", {Arg::u16, Arg::text19}, "seller NUMBER NAME"},
        {"date-time", "УстановитьДатаВремя", {Arg::dateTime}, "date-time now|\"YYYY-MM-DD HH:MM:SS\""},
        {"description", "ВыгрузитьДополнительноеОписание", {Arg::u16, Arg::text199}, "description NUMBER TEXT"},
        {"fixed-key", "ВыгрузитьFixedKey", {Arg::i32, Arg::u16}, "fixed-key ITEM KEY"},
        {"item-request", "ЗагрузитьТаблицуАртикулов", {Arg::i32}, "item-request ITEM"},
        {"delete-all", "УдалитьВсеАртикулы", {}, "delete-all"},
        {"barcode", "УстановитьШтрихкод", {Arg::any, Arg::any}, "barcode VALUE VALUE"},
    };
    return kCommands;
}

const CommandDef* FindCommand(const std::string& name) {
    for (const CommandDef& c : Commands())
        if (name == c.name) return &c;
    return nullptr;
}

bool CheckText(const std::string& arg, size_t most, Value* v, std::string* error) {
    if (!Utf8ToUtf16(arg, &v->text)) {
        *error = "the text is not valid UTF-8";
        return false;
    }
    const size_t bytes = Cp866Length(v->text);
    if (bytes > most) {
        *error = "\"" + arg + "\" is " + std::to_string(bytes) +
                 " characters (bytes in code page 866); the scale takes at most " +
                 std::to_string(most);
        return false;
    }
    v->kind = Value::kText;
    return true;
}

bool CheckNumber(const std::string& arg, int64_t min, int64_t max, Value* v, std::string* error) {
    if (!ParseInteger(arg, min, max, &v->number)) {
        *error = "\"" + arg + "\" is not a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max);
        return false;
    }
    v->kind = Value::kNumber;
    return true;
}

bool ToInt32(const std::string& name, const std::string& text, int64_t min, int64_t max,
             int32_t* out, std::string* error) {
    int64_t v;
    if (!ParseInteger(text, min, max, &v)) {
        *error = name + " needs a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", not \"" + text + "\"";
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

bool IsScaleCommand(const std::string& command) {
    return command == "upload" || command == "ping" || command == "script" ||
           FindCommand(command) != nullptr;
}

std::string Usage() {
    std::string s =
        "usage: orvel-host [options] COMMAND [arguments]\n"
        "\n"
        "Loads the component library as the platform does and drives a scale through it.\n"
        "\n"
        "Commands (arguments in the order of the component method's own):\n"
        "  upload FILE.csv            add the CSV file's items and upload them\n"
        "                             (--batch N, default 100; --first N; --last N)\n"
        "  script FILE                run a file of component calls in the platform's syntax\n"
        "  ping [ITEM]                test the connection: a request for one item (default 1)\n";
    for (const CommandDef& c : Commands()) {
        std::string u = "  " + std::string(c.usage);
        u.resize(29, ' ');
        s += u + "  " + c.method + "\n";
    }
    s +=
        "  info                       show the library's class, version, properties and methods\n"
        "\n"
        "Options:\n"
        "  --address A.B.C.D          the scale's IPv4 address (needed by every scale command\n"
        "                             except script, whose file may set it)\n"
        "  --port N                   the scale's TCP port (default 3001)\n"
        "  --timeout MS               SocketTimeout, each wait in milliseconds (default 5000)\n"
        "  --scales FILE              one scale per line, address[:port]; all at once\n"
        "  --library PATH             the component library (default: next to this build)\n"
        "  --log                      show the component's byte counts (SocketLog)\n"
        "  --no-progress              no progress display during an upload\n"
        "  --locale NAME              the name handed to SetLocale (default ru_RU)\n"
        "\n"
        "Exit codes: 0 done, 1 a scale gave a result other than 0 (or none), 2 bad command line,\n"
        "3 bad input file or script, 4 the library cannot be loaded or used.\n";
    return s;
}

bool ParseCommandLine(const std::vector<std::string>& argv, CommandLine* out, std::string* error) {
    *out = CommandLine();
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (size_t i = 0; i < argv.size(); ++i) {
        std::string a = argv[i];
        const bool looksNumber = a.size() > 1 && a[0] == '-' && a[1] >= '0' && a[1] <= '9';
        if (optionsEnded || a.size() < 2 || a[0] != '-' || looksNumber) {
            words.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string value;
        bool inlineValue = false;
        const size_t eq = a.find('=');
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
            inlineValue = true;
        }
        auto flag = [&](bool* target) {
            if (inlineValue) {
                *error = a + " takes no value";
                return false;
            }
            *target = true;
            return true;
        };
        auto take = [&](std::string* target) {
            if (!inlineValue) {
                if (i + 1 >= argv.size()) {
                    *error = a + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            *target = value;
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            out->command = "help";
            continue;
        } else if (a == "--log") {
            if (!flag(&out->log)) return false;
        } else if (a == "--no-progress") {
            if (!flag(&out->noProgress)) return false;
        } else if (a == "--library") {
            if (!take(&out->library)) return false;
        } else if (a == "--scales") {
            if (!take(&out->scalesFile)) return false;
        } else if (a == "--locale") {
            if (!take(&out->locale)) return false;
        } else if (a == "--address") {
            if (!take(&out->address)) return false;
            if (!IsDottedIPv4(out->address)) {
                *error = "--address needs a dotted IPv4 address such as 192.168.1.20, not \"" +
                         out->address + "\" (the component looks no names up)";
                return false;
            }
            out->haveAddress = true;
        } else if (a == "--port") {
            if (!take(&v) || !ToInt32(a, v, 1, 65535, &out->port, error)) return false;
            out->havePort = true;
        } else if (a == "--timeout") {
            if (!take(&v) || !ToInt32(a, v, 0, INT32_MAX, &out->timeout, error)) return false;
            out->haveTimeout = true;
        } else if (a == "--batch") {
            if (!take(&v) || !ToInt32(a, v, 1, 65535, &out->batch, error)) return false;
        } else if (a == "--first") {
            if (!take(&v) || !ToInt32(a, v, 1, 1999, &out->first, error)) return false;
        } else if (a == "--last") {
            if (!take(&v) || !ToInt32(a, v, 0, 1999, &out->last, error)) return false;
        } else {
            *error = "unknown option " + a + " (see orvel-host --help)";
            return false;
        }
    }
    if (out->command == "help") return true;
    if (words.empty()) return true;
    out->command = words[0];
    out->args.assign(words.begin() + 1, words.end());

    const std::string& c = out->command;
    if (c == "help") return true;
    if (c == "upload" || c == "script") {
        if (out->args.size() != 1) {
            *error = c + " takes one file";
            return false;
        }
    } else if (c == "ping") {
        if (out->args.size() > 1) {
            *error = "ping takes at most one item number";
            return false;
        }
    } else if (c == "info") {
        if (!out->args.empty()) {
            *error = "info takes no arguments";
            return false;
        }
    } else if (const CommandDef* def = FindCommand(c)) {
        if (out->args.size() != def->args.size()) {
            *error = "usage: orvel-host [options] " + std::string(def->usage);
            return false;
        }
    } else {
        *error = "unknown command \"" + c + "\" (see orvel-host --help)";
        return false;
    }
    if (out->last != 0 && out->first > out->last) {
        *error = "--first " + std::to_string(out->first) + " is after --last " +
                 std::to_string(out->last);
        return false;
    }
    if (IsScaleCommand(c) && c != "script" && !out->haveAddress && out->scalesFile.empty()) {
        *error = c + " needs the scale: give --address (and --port) or --scales FILE";
        return false;
    }
    if (c == "script" && !out->scalesFile.empty() && out->haveAddress) {
        *error = "give either --address or --scales, not both";
        return false;
    }
    if (!IsScaleCommand(c) && !out->scalesFile.empty()) {
        *error = "--scales goes with a scale command";
        return false;
    }
    if (out->haveAddress && !out->scalesFile.empty()) {
        *error = "give either --address or --scales, not both";
        return false;
    }
    return true;
}

bool BuildCall(const CommandLine& cl, std::string* method, std::vector<Value>* args,
               std::string* error) {
    args->clear();
    if (cl.command == "ping") {
        *method = "ЗагрузитьТаблицуАртикулов";
        Value item;
        if (!CheckNumber(cl.args.empty() ? "1" : cl.args[0], INT32_MIN, INT32_MAX, &item, error))
            return false;
        Value unused;
        unused.kind = Value::kNumber;
        args->push_back(item);
        args->push_back(unused);
        return true;
    }
    const CommandDef* def = FindCommand(cl.command);
    if (!def) {
        *error = "no call for the command " + cl.command;
        return false;
    }
    *method = def->method;
    for (size_t k = 0; k < def->args.size(); ++k) {
        const std::string& a = cl.args[k];
        Value v;
        std::string why;
        bool ok = true;
        switch (def->args[k]) {
            case Arg::text99: ok = CheckText(a, 99, &v, &why); break;
            case Arg::text69: ok = CheckText(a, 69, &v, &why); break;
            case Arg::text19: ok = CheckText(a, 19, &v, &why); break;
            case Arg::text199: ok = CheckText(a, 199, &v, &why); break;
            case Arg::u16: ok = CheckNumber(a, 0, 65535, &v, &why); break;
            case Arg::s16: ok = CheckNumber(a, -32768, 32767, &v, &why); break;
            case Arg::i32: ok = CheckNumber(a, INT32_MIN, INT32_MAX, &v, &why); break;
            case Arg::dateTime: ok = ParseDateTimeArg(a, &v, &why); break;
            case Arg::any:
                if (!CheckNumber(a, INT32_MIN, INT32_MAX, &v, &why)) ok = CheckText(a, 1u << 30, &v, &why);
                break;
        }
        if (!ok) {
            *error = cl.command + ", argument " + std::to_string(k + 1) + ": " + why;
            return false;
        }
        args->push_back(v);
    }
    // Item requests ignore their second argument; it has no default.
    if (cl.command == "item-request") {
        Value unused;
        unused.kind = Value::kNumber;
        args->push_back(unused);
    }
    return true;
}

bool IsDottedIPv4(const std::string& text) {
    int parts = 0;
    size_t i = 0;
    while (parts < 4) {
        size_t digits = 0;
        int v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            v = v * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255) return false;
        ++parts;
        if (parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    return i == text.size();
}

bool ParseScalesFile(const std::string& text, const std::string& file, int32_t defaultPort,
                     std::vector<ScaleAddress>* out, std::vector<std::string>* errors) {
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
            errors->push_back(where + "\"" + s.address +
                              "\" is not a dotted IPv4 address (the component looks no names up)");
            continue;
        }
        if (colon != std::string::npos) {
            int64_t p;
            if (!ParseInteger(l.substr(colon + 1), 1, 65535, &p)) {
                errors->push_back(where + "\"" + l.substr(colon + 1) +
                                  "\" is not a port from 1 to 65535");
                continue;
            }
            s.port = static_cast<int32_t>(p);
        }
        out->push_back(s);
        if (end == text.size()) break;
    }
    if (out->empty() && errors->empty())
        errors->push_back(file + ": names no scale (one address[:port] per line)");
    return errors->empty();
}

bool ParseDateTimeArg(const std::string& text, Value* out, std::string* error) {
    if (text == "now") {
        out->kind = Value::kNow;
        return true;
    }
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() == 12) digits += "00";
    DateTime d;
    if (digits.size() == 14) {
        d = DateTime{std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                     std::stoi(digits.substr(6, 2)), std::stoi(digits.substr(8, 2)),
                     std::stoi(digits.substr(10, 2)), std::stoi(digits.substr(12, 2))};
    }
    if (digits.size() != 14 || !IsValidDate(d)) {
        *error = "\"" + text + "\" is not \"now\" or a date and time such as \"2012-03-04 05:06:07\"";
        return false;
    }
    if (d.year < 2000 || d.year > 2255) {
        *error = "the scale keeps years 2000 to 2255 only";
        return false;
    }
    out->kind = Value::kDate;
    out->date = d;
    return true;
}

}  // namespace host
