// The one reader of every text file orvel-host takes (the goods CSV, the
// --scales file, a script): a byte order mark (UTF-8, UTF-16 LE or BE),
// UTF-16 without one (told by its zero bytes), and an 8-bit file read as
// UTF-8 when it is valid UTF-8, else as Windows-1251. Line ends stay as they
// are: each parser takes LF and CRLF.
#ifndef ORVEL_TOOLS_HOST_TEXTFILE_H
#define ORVEL_TOOLS_HOST_TEXTFILE_H

#include <string>

namespace host {

enum class Encoding { detect, utf8, cp1251 };

struct TextFile {
    std::string utf8;  // the text
    std::string note;  // which encoding was used, in the current language
    bool utf16 = false;
    bool cp1251 = false;  // read as Windows-1251, forced or detected
};

// The bytes of a file as UTF-8 text; false with the reason (in the current
// language) when they are not text. encoding applies to 8-bit files only.
bool DecodeTextFile(const std::string& bytes, Encoding encoding, TextFile* out, std::string* error);

// A file's bytes as they are; false with "FILE: cannot read the file: why".
bool ReadFileBytes(const std::string& path, std::string* bytes, std::string* error);

// Reads and decodes a file; a file that cannot be read gives
// "FILE: cannot read the file: why", one that is not text "FILE: why".
bool ReadTextFile(const std::string& path, Encoding encoding, TextFile* out, std::string* error);

}  // namespace host

#endif
