#include "tools/host/csv.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <map>

#include "tools/host/text.h"

namespace host {

const char* const kItemColumns[12] = {
    "number", "name",   "value",  "second_text", "byte_a", "byte_b",
    "word_b", "word_c", "word_d", "word_e",      "word_a", "word_f",
};

namespace {

const size_t kMaxErrors = 20;  // then one line says how many more

enum class Kind { int32, text, byte, word };

struct Column {
    Kind kind;
    bool required;
};

const Column kColumns[12] = {
    {Kind::int32, true},  {Kind::text, true},  {Kind::int32, false}, {Kind::text, false},
    {Kind::byte, false},  {Kind::byte, false}, {Kind::word, false},  {Kind::word, false},
    {Kind::word, false},  {Kind::word, false}, {Kind::word, false},  {Kind::word, false},
};

struct Record {
    int line = 0;
    std::vector<std::string> fields;
};

// Splits CSV text into records. Errors name the line a record starts on.
class Splitter {
  public:
    Splitter(const std::string& text, char delimiter) : s_(text), sep_(delimiter) {}

    // False at the end of the text; a malformed record sets *error.
    bool Next(Record* r, std::string* error) {
        error->clear();
        r->fields.clear();
        if (i_ >= s_.size()) return false;
        r->line = line_;
        std::string field;
        for (;;) {
            field.clear();
            if (i_ < s_.size() && s_[i_] == '"') {
                const int opened = line_;
                ++i_;
                for (;;) {
                    if (i_ >= s_.size()) {
                        *error = "a quoted field opened on line " + std::to_string(opened) +
                                 " has no closing quote";
                        return true;
                    }
                    char c = s_[i_++];
                    if (c == '"') {
                        if (i_ < s_.size() && s_[i_] == '"') {
                            field.push_back('"');
                            ++i_;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line_;
                    field.push_back(c);
                }
                if (i_ < s_.size() && s_[i_] != sep_ && s_[i_] != '\n' && s_[i_] != '\r') {
                    *error = "text after a closing quote (write a quote inside a quoted field as \"\")";
                    SkipRestOfLine();
                    return true;
                }
            } else {
                while (i_ < s_.size() && s_[i_] != sep_ && s_[i_] != '\n' && s_[i_] != '\r')
                    field.push_back(s_[i_++]);
            }
            r->fields.push_back(field);
            if (i_ < s_.size() && s_[i_] == sep_) {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '\r') ++i_;
            if (i_ < s_.size() && s_[i_] == '\n') ++i_;
            ++line_;
            return true;
        }
    }

  private:
    void SkipRestOfLine() {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        if (i_ < s_.size()) ++i_;
        ++line_;
    }

    const std::string& s_;
    char sep_;
    size_t i_ = 0;
    int line_ = 1;
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Checks one number field; empty reason when it is good.
std::string CheckNumber(const std::string& text, Kind kind, int64_t* v) {
    int64_t min = 0, max = 0;
    const char* range = "";
    switch (kind) {
        case Kind::int32:
            min = INT32_MIN;
            max = INT32_MAX;
            range = "-2147483648 to 2147483647";
            break;
        case Kind::byte:
            max = 255;
            range = "0 to 255";
            break;
        case Kind::word:
            max = 65535;
            range = "0 to 65535";
            break;
        case Kind::text:
            break;
    }
    if (Trim(text).empty()) return "is empty (write 0 for zero)";
    if (ParseInteger(text, min, max, v)) return std::string();
    int64_t any;
    if (ParseInteger(text, INT64_MIN / 2, INT64_MAX / 2, &any))
        return "\"" + Trim(text) + "\" is out of range (" + range + ")";
    return "\"" + text + "\" is not a whole number";
}

}  // namespace

bool ParseItemTable(const std::string& input, const std::string& file, ItemTableFile* out) {
    *out = ItemTableFile();
    size_t more = 0;
    auto error = [&](int line, const std::string& what) {
        if (out->errors.size() < kMaxErrors)
            out->errors.push_back(file + ":" + std::to_string(line) + ": " + what);
        else
            ++more;
    };
    auto finish = [&]() {
        if (more)
            out->errors.push_back(file + ": and " + std::to_string(more) + " more errors");
        return out->errors.empty();
    };

    std::string text = input;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        error(1, "the file is empty; the first row must name the columns: number,name,...");
        return finish();
    }
    // Spreadsheets in some locales separate fields with semicolons.
    const std::string firstLine = text.substr(0, text.find('\n'));
    const char sep =
        firstLine.find(',') == std::string::npos && firstLine.find(';') != std::string::npos
            ? ';'
            : ',';

    Splitter split(text, sep);
    Record rec;
    std::string bad;
    int column[12];  // header position of each item field, or -1
    for (int& c : column) c = -1;

    // The header.
    split.Next(&rec, &bad);
    if (!bad.empty()) {
        error(rec.line, bad);
        return finish();
    }
    std::string names;
    for (const char* n : kItemColumns) names += std::string(names.empty() ? "" : ",") + n;
    for (size_t k = 0; k < rec.fields.size(); ++k) {
        const std::string name = Lower(Trim(rec.fields[k]));
        int f = -1;
        for (int j = 0; j < 12; ++j)
            if (name == kItemColumns[j]) f = j;
        if (f < 0) {
            error(rec.line, "unknown column \"" + Trim(rec.fields[k]) + "\" (the columns are " +
                                names + ")");
        } else if (column[f] >= 0) {
            error(rec.line, "column \"" + name + "\" appears twice");
        } else {
            column[f] = static_cast<int>(k);
        }
    }
    for (int j = 0; j < 12; ++j)
        if (kColumns[j].required && column[j] < 0)
            error(rec.line, std::string("the header has no column \"") + kItemColumns[j] + "\"");
    if (!out->errors.empty()) return finish();
    const size_t width = rec.fields.size();

    std::map<int32_t, int> seen;  // item number -> line
    while (split.Next(&rec, &bad)) {
        if (!bad.empty()) {
            error(rec.line, bad);
            continue;
        }
        if (rec.fields.size() == 1 && Trim(rec.fields[0]).empty()) continue;  // blank line
        if (rec.fields.size() != width) {
            error(rec.line, std::to_string(rec.fields.size()) + " fields, the header has " +
                                std::to_string(width));
            continue;
        }
        if (out->rows.size() == kMaxTableItems) {
            error(rec.line, "the item table holds at most 1999 items; this is item 2000");
            break;
        }
        ItemRow row;
        row.line = rec.line;
        bool good = true;
        int64_t num[12] = {0};
        std::u16string txt[12];
        for (int j = 0; j < 12; ++j) {
            if (column[j] < 0) continue;
            const std::string& v = rec.fields[column[j]];
            const std::string where = std::string("field ") + kItemColumns[j] + ": ";
            if (kColumns[j].kind == Kind::text) {
                if (!Utf8ToUtf16(v, &txt[j])) {
                    error(rec.line, where + "not valid UTF-8 (save the file as UTF-8)");
                    good = false;
                }
                continue;
            }
            std::string why = CheckNumber(v, kColumns[j].kind, &num[j]);
            if (!why.empty()) {
                error(rec.line, where + why);
                good = false;
            }
        }
        if (!good) continue;
        row.number = static_cast<int32_t>(num[0]);
        row.name = txt[1];
        row.value = static_cast<int32_t>(num[2]);
        row.secondText = txt[3];
        row.byteA = static_cast<uint16_t>(num[4]);
        row.byteB = static_cast<uint16_t>(num[5]);
        row.wordB = static_cast<uint16_t>(num[6]);
        row.wordC = static_cast<uint16_t>(num[7]);
        row.wordD = static_cast<uint16_t>(num[8]);
        row.wordE = static_cast<uint16_t>(num[9]);
        row.wordA = static_cast<uint16_t>(num[10]);
        row.wordF = static_cast<uint16_t>(num[11]);

        const size_t bytes = Cp866Length(row.name);
        if (bytes > kMaxNameBytes) {
            error(rec.line, "field name: " + std::to_string(bytes) +
                                " characters (bytes in code page 866); the scale takes at most 59"
                                " (item number " + std::to_string(row.number) + ")");
            continue;
        }
        if (uint32_t c = FirstCharNotInCp866(row.name))
            out->warnings.push_back(file + ":" + std::to_string(rec.line) + ": field name: " +
                                    CodePointName(c) +
                                    " is not in code page 866 and reaches the scale as '?'");
        auto dup = seen.find(row.number);
        if (dup != seen.end())
            out->warnings.push_back(file + ":" + std::to_string(rec.line) + ": item number " +
                                    std::to_string(row.number) + " is also on line " +
                                    std::to_string(dup->second) +
                                    "; the scale keeps the later one");
        else
            seen[row.number] = rec.line;
        out->rows.push_back(row);
    }
    return finish();
}

bool ReadWholeFile(const std::string& path, std::string* text, std::string* why) {
#if defined(_WIN32)
    std::u16string wide;
    if (!Utf8ToUtf16(path, &wide)) {
        *why = "the path is not valid UTF-8";
        return false;
    }
    FILE* f = _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"rb");
#else
    FILE* f = fopen(path.c_str(), "rb");
#endif
    if (!f) {
        *why = strerror(errno);
        return false;
    }
    text->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    const int failed = ferror(f) ? errno : 0;
    fclose(f);
    if (failed) {
        *why = strerror(failed);
        return false;
    }
    return true;
}

bool ReadItemTable(const std::string& path, ItemTableFile* out) {
    std::string text, why;
    if (!ReadWholeFile(path, &text, &why)) {
        *out = ItemTableFile();
        out->errors.push_back(path + ": cannot read the file: " + why);
        return false;
    }
    return ParseItemTable(text, path, out);
}

}  // namespace host
