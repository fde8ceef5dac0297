#include "tools/host/csv.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <map>

#include "tools/host/text.h"
#include "tools/host/textfile.h"
#include "tools/lang/lang.h"

namespace host {

const char* const kItemColumns[12] = {
    "number", "name",   "value",  "second_text", "byte_a", "byte_b",
    "word_b", "word_c", "word_d", "word_e",      "word_a", "word_f",
};
const char* const kItemColumnsRu[12] = {
    "номер",   "наименование", "значение", "второй_текст", "байт_а",  "байт_б",
    "слово_б", "слово_в",      "слово_г",  "слово_д",      "слово_а", "слово_е",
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
                        *error = lang::Say(lang::Msg::csvNoClosingQuote, {std::to_string(opened)});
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
                    *error = lang::Say(lang::Msg::csvTextAfterQuote);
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

// A header cell as matched: case folded, blanks inside as '_'.
std::string HeaderKey(const std::string& cell) {
    std::string s;
    for (char c : cell) s.push_back(c == ' ' ? '_' : c);
    return FoldCase(s);
}

// Control characters of a name, which the scale cannot show; NUL would end
// the name where the component converts it.
std::string ControlCharacters(const std::u16string& name) {
    std::string found;
    std::vector<char16_t> seen;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c >= 0x20 && c != 0x7F) continue;
        bool again = false;
        for (char16_t s : seen) again = again || s == c;
        if (again) continue;
        seen.push_back(c);
        if (!found.empty()) found += ", ";
        found += lang::Say(lang::Msg::csvControlAt, {ShowChar(c), std::to_string(i + 1)});
        if (c == 0) found += lang::Say(lang::Msg::csvNulNote);
    }
    return found;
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
    switch (kind) {
        case Kind::int32:
            min = INT32_MIN;
            max = INT32_MAX;
            break;
        case Kind::byte:
            max = 255;
            break;
        case Kind::word:
            max = 65535;
            break;
        case Kind::text:
            break;
    }
    if (Trim(text).empty()) return lang::Say(lang::Msg::csvEmptyNumber);
    if (ParseInteger(text, min, max, v)) return std::string();
    int64_t any;
    if (ParseInteger(text, INT64_MIN / 2, INT64_MAX / 2, &any))
        return lang::Say(lang::Msg::csvOutOfRange,
                         {Trim(text), lang::Say(lang::Msg::rangeFromTo, {std::to_string(min), std::to_string(max)})});
    return lang::Say(lang::Msg::csvNotWhole, {text});
}

}  // namespace

namespace {

// One parse of a goods table: where its errors go, at most kMaxErrors of
// them unless all are wanted, and a count of the rest.
class TableReader {
  public:
    TableReader(const std::string& file, ItemTableFile* out, const ReadOptions& options)
        : file_(file), out_(out), options_(options) {}

    void Error(int line, const std::string& what) {
        if (options_.allErrors || out_->errors.size() < kMaxErrors)
            out_->errors.push_back(file_ + ":" + std::to_string(line) + ": " + what);
        else
            ++more_;
    }
    bool Finish() {
        if (more_) out_->errors.push_back(lang::Count(lang::Msg::moreErrors, static_cast<long long>(more_), {file_}));
        return out_->errors.empty();
    }
    bool Header(const Record& rec);
    bool Row(const Record& rec, ItemRow* row);
    bool CheckName(const Record& rec, const ItemRow& row);
    void Duplicate(const Record& rec, const ItemRow& row);

  private:
    const std::string& file_;
    ItemTableFile* out_;
    const ReadOptions& options_;
    size_t more_ = 0;
    int column_[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // header position of each field
    std::map<int32_t, int> seen_;  // item number -> line
};

// The header row: each known column once, every required one there.
bool TableReader::Header(const Record& rec) {
    std::string names, namesRu;
    for (const char* n : kItemColumns) names += std::string(names.empty() ? "" : ",") + n;
    for (const char* n : kItemColumnsRu) namesRu += std::string(namesRu.empty() ? "" : ",") + n;
    for (size_t k = 0; k < rec.fields.size(); ++k) {
        const std::string name = HeaderKey(Trim(rec.fields[k]));
        int f = -1;
        for (int j = 0; j < 12; ++j)
            if (name == kItemColumns[j] || name == kItemColumnsRu[j]) f = j;
        if (f < 0) {
            Error(rec.line, lang::Say(lang::Msg::csvUnknownColumn, {Trim(rec.fields[k]), names, namesRu}));
        } else if (column_[f] >= 0) {
            Error(rec.line, lang::Say(lang::Msg::csvColumnTwice, {Trim(rec.fields[k])}));
        } else {
            column_[f] = static_cast<int>(k);
        }
    }
    for (int j = 0; j < 12; ++j)
        if (kColumns[j].required && column_[j] < 0)
            Error(rec.line, lang::Say(lang::Msg::csvNoColumn, {kItemColumns[j]}));
    return out_->errors.empty();
}

// A row's fields as an item; false after the errors of its fields.
bool TableReader::Row(const Record& rec, ItemRow* row) {
    bool good = true;
    int64_t num[12] = {0};
    std::u16string txt[12];
    for (int j = 0; j < 12; ++j) {
        if (column_[j] < 0) continue;
        const std::string& v = rec.fields[column_[j]];
        const std::string where =
            lang::Say(lang::Msg::csvField, {(lang::Current() == lang::Language::ru ? kItemColumnsRu : kItemColumns)[j]});
        if (kColumns[j].kind == Kind::text) {
            if (!Utf8ToUtf16(v, &txt[j])) {
                Error(rec.line, where + lang::Say(lang::Msg::csvFieldNotUtf8));
                good = false;
            }
            continue;
        }
        std::string why = CheckNumber(v, kColumns[j].kind, &num[j]);
        if (!why.empty()) {
            Error(rec.line, where + why);
            good = false;
        }
    }
    if (!good) return false;
    row->line = rec.line;
    row->number = static_cast<int32_t>(num[0]);
    row->name = txt[1];
    row->value = static_cast<int32_t>(num[2]);
    row->secondText = txt[3];
    row->byteA = static_cast<uint16_t>(num[4]);
    row->byteB = static_cast<uint16_t>(num[5]);
    row->wordB = static_cast<uint16_t>(num[6]);
    row->wordC = static_cast<uint16_t>(num[7]);
    row->wordD = static_cast<uint16_t>(num[8]);
    row->wordE = static_cast<uint16_t>(num[9]);
    row->wordA = static_cast<uint16_t>(num[10]);
    row->wordF = static_cast<uint16_t>(num[11]);
    return true;
}

// The name as the scale gets it: control characters and too long a name
// are errors; characters the wire code page lacks and blanks at its ends
// are warnings.
bool TableReader::CheckName(const Record& rec, const ItemRow& row) {
    const std::string at = file_ + ":" + std::to_string(rec.line) + ": ";
    const std::string control = ControlCharacters(row.name);
    if (!control.empty()) {
        Error(rec.line, lang::Say(lang::Msg::csvNameControl, {control, std::to_string(row.number)}));
        return false;
    }
    if (row.name.empty()) {
        Error(rec.line, lang::Say(lang::Msg::csvNameEmpty, {std::to_string(row.number)}));
        return false;
    }
    const size_t bytes = WireLength(row.name);
    if (bytes > kMaxNameBytes) {
        Error(rec.line, lang::Say(lang::Msg::csvNameTooLong, {lang::Count(lang::Msg::characters, static_cast<long long>(bytes)), WireCodePageName(),
                                                              std::to_string(kMaxNameBytes), std::to_string(row.number)}));
        return false;
    }
    const std::vector<LostChar> lost = CharsNotOnWire(row.name);
    if (!lost.empty())
        out_->warnings.push_back(at + lang::Say(lang::Msg::csvNameLost, {WireCodePageName(), DescribeLost(lost)}));
    if (!row.name.empty() && (row.name[0] == u' ' || row.name.back() == u' '))
        out_->warnings.push_back(at + lang::Say(row.name[0] == u' ' ? lang::Msg::csvNameBegins : lang::Msg::csvNameEnds,
                                                {std::to_string(kMaxNameBytes)}));
    return true;
}

// An item number given twice is a warning: the scale keeps the later one.
void TableReader::Duplicate(const Record& rec, const ItemRow& row) {
    auto dup = seen_.find(row.number);
    if (dup != seen_.end())
        out_->warnings.push_back(file_ + ":" + std::to_string(rec.line) + ": " +
                                 lang::Say(lang::Msg::csvDuplicate, {std::to_string(row.number), std::to_string(dup->second)}));
    else
        seen_[row.number] = rec.line;
}

// Spreadsheets in some locales separate fields with semicolons.
char Separator(const std::string& text) {
    const std::string firstLine = text.substr(0, text.find('\n'));
    return firstLine.find(',') == std::string::npos && firstLine.find(';') != std::string::npos ? ';' : ',';
}

}  // namespace

bool ParseItemTable(const std::string& input, const std::string& file, ItemTableFile* out,
                    const ReadOptions& options) {
    *out = ItemTableFile();
    TableReader reader(file, out, options);
    TextFile decoded;
    std::string why;
    if (!DecodeTextFile(input, options.encoding, &decoded, &why)) {
        out->errors.push_back(file + ": " + why);
        return false;
    }
    out->encodingNote = decoded.note;
    const std::string& text = decoded.utf8;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        reader.Error(1, lang::Say(lang::Msg::csvEmpty));
        return reader.Finish();
    }
    Splitter split(text, Separator(text));
    Record rec;
    std::string bad;
    split.Next(&rec, &bad);
    if (!bad.empty()) reader.Error(rec.line, bad);
    if (!bad.empty() || !reader.Header(rec)) return reader.Finish();
    const size_t width = rec.fields.size();
    while (split.Next(&rec, &bad)) {
        if (!bad.empty()) {
            reader.Error(rec.line, bad);
            continue;
        }
        if (rec.fields.size() == 1 && Trim(rec.fields[0]).empty()) continue;  // blank line
        if (rec.fields.size() != width) {
            reader.Error(rec.line, lang::Count(lang::Msg::csvFieldCount, static_cast<long long>(rec.fields.size()),
                                               {std::to_string(width)}));
            continue;
        }
        if (out->rows.size() == kMaxTableItems) {
            reader.Error(rec.line, lang::Say(lang::Msg::csvTooMany, {lang::Count(lang::Msg::items, static_cast<long long>(kMaxTableItems)),
                                                                     std::to_string(kMaxTableItems + 1)}));
            break;
        }
        ItemRow row;
        if (!reader.Row(rec, &row) || !reader.CheckName(rec, row)) continue;
        reader.Duplicate(rec, row);
        out->rows.push_back(row);
    }
    return reader.Finish();
}

bool ReadItemTable(const std::string& path, ItemTableFile* out, const ReadOptions& options) {
    std::string bytes, error;
    if (!ReadFileBytes(path, &bytes, &error)) {
        *out = ItemTableFile();
        out->errors.push_back(error);
        return false;
    }
    return ParseItemTable(bytes, path, out, options);
}

}  // namespace host
