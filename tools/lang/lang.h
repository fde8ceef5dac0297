// The language of the tools' messages: every text they print comes from one
// table per language, keyed by its id (messages.h), with its arguments put in
// at {1}, {2}, ... A counted text has its plural forms separated by {|}
// (English one|other, Russian one|few|many) and the count at {n}.
#ifndef ORVEL_TOOLS_LANG_LANG_H
#define ORVEL_TOOLS_LANG_LANG_H

#include <initializer_list>
#include <string>

#include "tools/lang/messages.h"

namespace lang {

enum class Language { en, ru };

// Russian for a locale name such as ru_RU.UTF-8 or ru, English otherwise.
Language FromLocaleName(const std::string& name);
// The user's language: on Windows the UI language (or the locale), else the
// first set of LC_ALL, LC_MESSAGES, LANG.
Language UserLanguage();
// "ru" and "en" for --lang; false for anything else.
bool ParseLanguage(const std::string& text, Language* out);

// The language of every message from now on (English until set).
void Use(Language language);
Language Current();

// The entry's text in the current language, arguments put in.
std::string Say(Msg id, std::initializer_list<std::string> args = {});
// The plural form for n, with n at {n} and the arguments at {1}, ...
std::string Count(Msg id, long long n, std::initializer_list<std::string> args = {});

// Which of the forms one|few|many (Russian) or one|other (English) n takes.
int PluralForm(Language language, long long n);
// {1}... and {n} replaced; a placeholder without an argument stays as it is.
std::string Fill(const std::string& text, std::initializer_list<std::string> args, const std::string& n);

// The raw table entry, for the tests: null only for an id out of range
// (every language has a row for every id: the build holds it).
const char* Entry(Language language, Msg id);

}  // namespace lang

#endif
