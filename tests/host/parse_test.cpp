// orvel-host's own parsing: the command line, the goods CSV, the script
// language and the progress counts. No library, no network.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/host/cli.h"
#include "tools/host/library_path.h"
#include "tools/host/commands.h"
#include "tools/host/dates.h"
#include "tools/host/scales_file.h"
#include "tools/host/csv.h"
#include "tools/host/host.h"
#include "tools/host/report.h"
#include "tools/host/frames.h"
#include "tools/host/upload.h"
#include "tools/host/script.h"
#include "tools/host/text.h"

namespace host {
namespace {

// Splits a line into arguments much as a shell would: spaces separate, single quotes group and are
// dropped. "ticker 'Свежий хлеб'" gives two words, the second with its space. There is no escape
// character, double quotes stay in the word, and an empty pair of quotes gives no word at all.
// Working byte by byte is fine for UTF-8, whose multibyte characters hold no byte equal to a space
// or a quote.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    bool quoted = false;
    for (char c : line) {
        if (c == '\'') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w.push_back(c);
        }
    }
    // The last word has no space after it to push it out, so it is added here.
    if (!w.empty()) out.push_back(w);
    return out;
}

// ---- command line -------------------------------------------------------

TEST(CommandLine, AcceptsOptionsOnEitherSideOfTheCommand) {
    // One CommandLine serves several parses in a row. The second check of args expects g.csv
    // alone, so ParseCommandLine must drop what the previous line left behind, not add to it.
    CommandLine cl;
    std::string error;
    ASSERT_TRUE(ParseCommandLine(Words("tare 1 -5 --address=10.0.0.7 --port 4001 --log"), &cl, &error))
        << error;
    EXPECT_EQ(cl.command, "tare");
    EXPECT_EQ(cl.args, (std::vector<std::string>{"1", "-5"}));  // -5 is a value
    EXPECT_EQ(cl.address, "10.0.0.7");
    EXPECT_EQ(cl.port, 4001);
    EXPECT_TRUE(cl.log);

    ASSERT_TRUE(ParseCommandLine(
        Words("--batch 50 --first 3 --last 10 --timeout 250 --address 127.0.0.1 upload g.csv"),
        &cl, &error))
        << error;
    EXPECT_EQ(cl.batch, 50);
    EXPECT_EQ(cl.first, 3);
    EXPECT_EQ(cl.last, 10);
    EXPECT_EQ(cl.timeout, 250);
    EXPECT_TRUE(cl.haveTimeout);
    EXPECT_EQ(cl.args, (std::vector<std::string>{"g.csv"}));

    // These three lines must parse without --address: script and info do not require it, and
    // --scales takes its place for delete-all. The plain "tax 1 2" in the next test is refused for
    // want of a scale.
    ASSERT_TRUE(ParseCommandLine(Words("script s.txt"), &cl, &error)) << error;  // the file sets the address
    ASSERT_TRUE(ParseCommandLine(Words("info"), &cl, &error)) << error;
    ASSERT_TRUE(ParseCommandLine(Words("--scales shop.txt delete-all"), &cl, &error)) << error;
}

TEST(CommandLine, RefusesWhatItCannotRun) {
    // The error column is a fragment that may stand anywhere in the message, so the wording around
    // it can change without breaking the test. The lines cover unknown options, missing or
    // malformed values, bad addresses, wrong argument counts and options that contradict one
    // another.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        {"--address 127.0.0.1 --bogus tax 1 2", "unknown option --bogus"},
        {"--address 127.0.0.1 tax 1 2 --port", "--port needs a value"},
        {"--address 127.0.0.1 --port 70000 tax 1 2", "--port needs a whole number from 1 to 65535"},
        {"--address 127.0.0.1 --port 12ab tax 1 2", "not \"12ab\""},
        {"--address scale.shop tax 1 2", "dotted IPv4"},
        {"--address 1.2.3.256 tax 1 2", "dotted IPv4"},
        {"--address 127.0.0.1 weigh", "unknown command \"weigh\""},
        {"--address 127.0.0.1 tax 1", "usage: orvel-host [options] tax NUMBER VALUE"},
        {"tax 1 2", "needs the scale"},
        {"--address 127.0.0.1 upload", "upload takes one file"},
        {"--address 127.0.0.1 --first 5 --last 3 upload g.csv", "--first 5 is after --last 3"},
        {"--address 127.0.0.1 --batch 0 upload g.csv", "--batch needs a whole number from 1"},
        {"--address 127.0.0.1 --scales s.txt delete-all", "either --address or --scales"},
        {"--log=yes info", "--log takes no value"},
        {"--scales s.txt info", "--scales goes with a scale command"},
    };
    for (const auto& c : cases) {
        // A fresh CommandLine and error for each line, so that no text from an earlier refusal can
        // satisfy a later case.
        CommandLine cl;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(Words(c.line), &cl, &error)) << c.line;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " gave: " << error;
    }
}

TEST(CommandLine, BuildsEachCommandsCallWithItsArguments) {
    // Ties the command-line names to the component's method names and to the kinds of argument
    // they pass. The counts need not match what was typed: item-request 77 gives one number and
    // ping none, yet both call the same method with two numbers, so BuildCall supplies the rest. A
    // changed method name must be changed here too.
    const struct {
        const char* line;
        const char* method;
        std::vector<Value::Kind> kinds;
    } cases[] = {
        {"ticker 'Свежий хлеб'", "УстановитьБегущуюСтроку", {Value::kText}},
        {"shop-name 'У дома'", "УстановитьНазваниеМагазина", {Value::kText}},
        {"tax 1 1800", "УстановитьНалог", {Value::kNumber, Value::kNumber}},
        {"tare 2 -5", "УстановитьТару", {Value::kNumber, Value::kNumber}},
        {"goods-group 7 Рыба", "УстановитьГруппуТоваров", {Value::kNumber, Value::kText}},
        {"seller 1 Иванова", "УстановитьПродавца", {Value::kNumber, Value::kText}},
        {"date-time now", "УстановитьДатаВремя", {Value::kNow}},
        {"date-time '2012-03-04 05:06:07'", "УстановитьДатаВремя", {Value::kDate}},
        {"description 3 Fish", "ВыгрузитьДополнительноеОписание", {Value::kNumber, Value::kText}},
        {"fixed-key 300 5", "ВыгрузитьFixedKey", {Value::kNumber, Value::kNumber}},
        {"item-request 77", "ЗагрузитьТаблицуАртикулов", {Value::kNumber, Value::kNumber}},
        {"ping", "ЗагрузитьТаблицуАртикулов", {Value::kNumber, Value::kNumber}},
        {"delete-all", "УдалитьВсеАртикулы", {}},
        {"barcode 12 abc", "УстановитьШтрихкод", {Value::kNumber, Value::kText}},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error, method;
        std::vector<Value> args;
        ASSERT_TRUE(ParseCommandLine(Words(std::string("--address 127.0.0.1 ") + c.line), &cl, &error))
            << c.line << ": " << error;
        ASSERT_TRUE(BuildCall(cl, &method, &args, &error)) << c.line << ": " << error;
        EXPECT_EQ(method, c.method) << c.line;
        // The size is asserted before the loop, which indexes c.kinds by the positions of args.
        // The loop compares kinds, not values; the values are the matter of the tests that follow.
        ASSERT_EQ(args.size(), c.kinds.size()) << c.line;
        for (size_t k = 0; k < args.size(); ++k) EXPECT_EQ(args[k].kind, c.kinds[k]) << c.line;
    }
}

TEST(CommandLine, ChecksArgumentsBeforeAnythingIsSent) {
    // Built at the limits: 70 characters is one too many for shop-name, and substr(1) cuts it to
    // the 69 that pass. For ticker, 99 pass and the added z makes 100.
    const std::string name70(70, 'x'), ticker99(99, 'y');
    // Lengths are counted in characters, not in UTF-8 bytes: the goods-group name of 20 Cyrillic
    // characters, space included, takes 39 bytes, and a limit of 19 refuses it by one. Dates are
    // checked against the calendar, so 30 February is refused even with a time. For tare, 40000 is
    // accepted here and becomes 40000 - 65536 = -25536.
    const struct {
        std::string line;
        const char* error;  // empty: accepted
    } cases[] = {
        {"shop-name '" + name70 + "'", "the scale takes at most 69"},
        {"shop-name '" + name70.substr(1) + "'", ""},
        {"ticker '" + ticker99 + "'", ""},
        {"ticker '" + ticker99 + "z'", "at most 99"},
        {"goods-group 1 'Кондитерские изделия'", "at most 19"},  // 20 characters
        {"tax x 1", "argument 1: \"x\" is not a whole number from 0 to 65535"},
        {"tare 1 40000", ""},  // sent as -25536, with a warning
        {"fixed-key 4294967296 1", "argument 1: \"4294967296\" is not a whole number from -2147483648 to 4294967295"},
        {"date-time 2012-02-30", "is not \"now\" or a date and time"},
        {"date-time '2012-02-30 00:00:00'", "is not \"now\""},
        {"date-time 201203040506", ""},
        {"item-request x", "not a whole number"},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error, method;
        std::vector<Value> args;
        // Parsing must succeed even for the lines that end in an error: ParseCommandLine checks
        // the shape of the command and BuildCall then checks the values. A failure here would mean
        // that a value check had moved to the earlier step.
        ASSERT_TRUE(ParseCommandLine(Words("--address 127.0.0.1 " + c.line), &cl, &error)) << error;
        const bool ok = BuildCall(cl, &method, &args, &error);
        // An empty expected text means that BuildCall must accept the line; the error is then
        // printed just to explain a failure.
        if (!*c.error) {
            EXPECT_TRUE(ok) << c.line << ": " << error;
        } else {
            EXPECT_FALSE(ok) << c.line;
            EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " gave: " << error;
        }
    }
}

TEST(CommandLine, WarnsBeforeSendingWhatTheScaleWouldNotGetAsWritten) {
    // The numbers follow from keeping the low bits. The year is sent as its distance from 2000 in
    // one byte: 1999 gives -1, which is 255 and reads as 2255, while 2256 gives 256, which is 0
    // and reads as 2000. For 16 bits, 70000 - 65536 = 4464. An empty list means that no warning
    // may appear. The backslash in '?\?' keeps the compiler from reading a trigraph; there are two
    // question marks because that character is two UTF-16 units.
    const struct {
        std::string line;
        std::vector<std::string> warnings;
    } cases[] = {
        {"date-time '1999-12-31 23:59:59'",
         {"date-time, argument 1: the scale keeps the years 2000 to 2255 in one byte; 1999 reaches it as 2255"}},
        {"date-time '2256-01-01 00:00:00'", {"2256 reaches it as 2000"}},
        {"date-time '2255-12-31 23:59:59'", {}},
        {"shop-name 'Кофе €5 ™ и €'",
         {"shop-name, argument 1: not in code page 866: '€' U+20AC becomes '?', '™' U+2122 becomes '?' on the scale"}},
        {"goods-group 1 'Рыба №1'", {}},
        {"shop-name '«Крème» – €'",
         {"shop-name, argument 1: not in code page 866: '«' U+00AB becomes its look-alike '\"', "
          "'è' U+00E8 becomes its look-alike 'e', '»' U+00BB becomes its look-alike '\"', "
          "'–' U+2013 becomes its look-alike '-', '€' U+20AC becomes '?' on the scale"}},
        {"ticker 'Рыба \U0001F41F'", {"'\U0001F41F' U+1F41F becomes '?\?' on the scale"}},
        {"barcode 'x€' 1", {}},  // the barcode method sends nothing
        // Numbers as the component sends them, the same as in script mode.
        {"tare 1 40000",
         {"tare, argument 2: 40000 is outside -32768 to 32767; the component keeps its low bits and sends -25536"}},
        {"tax 12.5 70000",
         {"tax, argument 1: 12.5 is not a whole number; the component drops the fraction and sends 12",
          "tax, argument 2: 70000 is outside 0 to 65535; the component keeps its low bits and sends 4464"}},
        {"date-time '04.03.2012 05:06:07'", {}},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error, method;
        std::vector<Value> args;
        std::vector<std::string> warnings;
        ASSERT_TRUE(ParseCommandLine(Words("--address 127.0.0.1 " + c.line), &cl, &error)) << error;
        // Passing the optional warnings list does not make BuildCall stricter: it still returns
        // true, and the doubtful values are reported beside the finished call.
        ASSERT_TRUE(BuildCall(cl, &method, &args, &error, &warnings)) << c.line << ": " << error;
        // The exact count comes first, so an extra warning fails the test and the loop stays
        // within both lists. The order matters as well, since entry k is matched with entry k:
        // argument 1 of tax is reported before argument 2.
        ASSERT_EQ(warnings.size(), c.warnings.size()) << c.line;
        for (size_t k = 0; k < warnings.size(); ++k)
            EXPECT_NE(warnings[k].find(c.warnings[k]), std::string::npos) << c.line << " gave: " << warnings[k];
    }
}

TEST(CommandLine, WarnsOfOptionsTheCommandIgnoresAndSuggestsCommands) {
    // These warnings come from ParseCommandLine itself, in cl.warnings, because they depend on the
    // command and not on argument values. They follow the order of the options on the line, and an
    // option given twice, as --batch 1 --batch 2, is reported once. The parse succeeds all the
    // same.
    const struct {
        const char* line;
        std::vector<std::string> warnings;
    } cases[] = {
        {"--batch 5 --address 127.0.0.1 ping", {"--batch has no effect on ping (it is for upload)"}},
        {"--first 2 --last 3 --batch 4 --no-progress --address 127.0.0.1 upload g.csv", {}},
        {"--timeout 10 --log --first 2 check g.csv",
         {"--timeout has no effect on check (it is for the commands that talk to a scale)",
          "--log has no effect on check", "--first has no effect on check (it is for upload)"}},
        {"--encoding cp1251 --address 127.0.0.1 tax 1 2",
         {"--encoding has no effect on tax (it is for upload, check and script)"}},
        {"--encoding utf-8 --address 127.0.0.1 script s.txt", {}},
        {"--batch 1 --batch 2 --address 127.0.0.1 ping", {"--batch has no effect on ping"}},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(ParseCommandLine(Words(c.line), &cl, &error)) << c.line << ": " << error;
        ASSERT_EQ(cl.warnings.size(), c.warnings.size()) << c.line;
        for (size_t k = 0; k < cl.warnings.size(); ++k)
            EXPECT_NE(cl.warnings[k].find(c.warnings[k]), std::string::npos) << c.line << " gave: " << cl.warnings[k];
    }
    // A near miss such as uplaod gets a suggestion. For frobnicate the fragment runs straight on
    // to "(see", which leaves no room for one, so a name far from all commands must not bring up
    // an unrelated command.
    const struct {
        const char* line;
        const char* error;
    } wrong[] = {
        {"--address 127.0.0.1 shopname x", "unknown command \"shopname\"; did you mean shop-name?"},
        {"--address 127.0.0.1 uplaod g.csv", "did you mean upload?"},
        {"--address 127.0.0.1 frobnicate", "unknown command \"frobnicate\" (see"},
        {"--encoding koi8-r check g.csv", "--encoding takes utf-8 or cp1251"},
    };
    for (const auto& c : wrong) {
        CommandLine cl;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(Words(c.line), &cl, &error)) << c.line;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.line << " gave: " << error;
    }
    CommandLine cl;
    std::string error;
    // The option --version needs no command beside it: the parser turns it into the command
    // "version", so the caller has one field to look at.
    ASSERT_TRUE(ParseCommandLine(Words("--version"), &cl, &error));
    EXPECT_EQ(cl.command, "version");
}

TEST(CommandLine, UsageShowsEveryCommandWholeAndAligned) {
    // Checks the help text as a whole: some longer entries must appear uncut, and then the layout
    // is measured line by line. A new command whose entry breaks the second column fails here
    // without any change to the test.
    const std::string usage = Usage();
    for (const char* u : {"date-time now|\"YYYY-MM-DD HH:MM:SS\"", "description NUMBER TEXT",
                          "goods-group NUMBER NAME", "--encoding utf-8|cp1251"})
        EXPECT_NE(usage.find(u), std::string::npos) << u;
    // The second column starts at one place on every line that has one.
    size_t pos = 0;
    // Takes the text one line at a time: the line is cut without its newline, and pos moves to the
    // character after it.
    while (pos < usage.size()) {
        size_t end = usage.find('\n', pos);
        const std::string line = usage.substr(pos, end - pos);
        pos = end + 1;
        // Lines without the two-space indent, such as headings, have no columns to check.
        if (line.compare(0, 2, "  ") != 0) continue;
        // The search starts after the indent, so the first double space found is the end of the
        // first column. A line without one has a single column and is skipped. A continuation line
        // made of spaces up to its text is found at once and measured too. The second column must
        // start at offset 31, counted from zero.
        const size_t gap = line.find("  ", 2);
        if (gap == std::string::npos) continue;
        EXPECT_EQ(line.find_first_not_of(' ', gap), 31u) << line;
    }
}

TEST(CommandLine, DateTimeArgumentKeepsEveryField) {
    // Month, day, hour, minute and second are 3, 4, 5, 6 and 7, all different, so two fields
    // stored in each other's place would show.
    Value v;
    std::string error;
    ASSERT_TRUE(ParseDateTimeArg("2012-03-04 05:06:07", &v, &error));
    EXPECT_EQ(v.date.year, 2012);
    EXPECT_EQ(v.date.month, 3);
    EXPECT_EQ(v.date.day, 4);
    EXPECT_EQ(v.date.hour, 5);
    EXPECT_EQ(v.date.minute, 6);
    EXPECT_EQ(v.date.second, 7);
}

TEST(ScalesFile, ReadsAddressesPortsAndComments) {
    // The number 3001 in the calls is the port for lines that name none. The first text mixes what
    // a hand-written list may hold: a comment line, an indent, a comment after an address, a CR
    // line end, a blank line and a last line without a newline.
    std::vector<ScaleAddress> scales;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScalesFile("# shop 12\n10.0.0.5\n  10.0.0.6:4001  # deli\r\n\n10.0.0.7:3002",
                                "s.txt", 3001, &scales, &errors));
    ASSERT_EQ(scales.size(), 3u);
    EXPECT_EQ(scales[0].Label(), "10.0.0.5:3001");
    EXPECT_EQ(scales[1].Label(), "10.0.0.6:4001");
    EXPECT_EQ(scales[2].Label(), "10.0.0.7:3002");

    errors.clear();
    EXPECT_FALSE(ParseScalesFile("10.0.0.5\nscale-2\n10.0.0.6:0\n", "s.txt", 3001, &scales, &errors));
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("s.txt:2: \"scale-2\" is not a dotted IPv4 address"), std::string::npos);
    EXPECT_NE(errors[1].find("s.txt:3: \"0\" is not a port"), std::string::npos);

    errors.clear();
    std::vector<std::string> warnings;
    ASSERT_TRUE(ParseScalesFile("10.0.0.5\n10.0.0.6\n10.0.0.5:3001\n10.0.0.5:3002\n", "s.txt", 3001,
                                &scales, &errors, &warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("s.txt:3: 10.0.0.5:3001 is also on line 1"), std::string::npos) << warnings[0];

    errors.clear();
    // A list with comments alone is an error, not an empty success, so a command cannot appear to
    // have run on all scales when there were none.
    EXPECT_FALSE(ParseScalesFile("# none yet\n", "s.txt", 3001, &scales, &errors));
    EXPECT_NE(errors[0].find("names no scale"), std::string::npos);
}

// ---- goods CSV ----------------------------------------------------------

const char kHeader[] = "number,name,value,second_text,byte_a,byte_b,word_b,word_c,word_d,word_e,word_a,word_f\n";

TEST(ItemCsv, ReadsQuotedFieldsInAnyColumnOrder) {
    // The header puts word_a after word_e, so the first row's 4,5,6,7,3,8 must land as wordB 4,
    // wordC 5, wordD 6, wordE 7, wordA 3, wordF 8. A parser that filled the fields by position in
    // the structure would fail. The text also begins with a UTF-8 byte order mark, which must not
    // become part of the first column's name, and has both CRLF and LF line ends.
    ItemTableFile t;
    ASSERT_TRUE(ParseItemTable(
        std::string("\xEF\xBB\xBF") + kHeader +
            "1,Рыба,12345,,1,2,4,5,6,7,3,8\r\n"
            "2,\"Сыр \"\"Российский\"\", 50%\",-1,\"две\nстроки\",255,0,65535,0,0,0,0,0\n"
            "\n"
            "3,\"Соль\",0,\"\",0,0,0,0,0,0,0,0\n",
        "g.csv", &t))
        << (t.errors.empty() ? "" : t.errors[0]);
    ASSERT_EQ(t.rows.size(), 3u);
    const ItemRow& a = t.rows[0];
    EXPECT_EQ(a.number, 1);
    EXPECT_EQ(a.name, u"Рыба");
    EXPECT_EQ(a.value, 12345);
    EXPECT_EQ(a.byteA, 1);
    EXPECT_EQ(a.byteB, 2);
    EXPECT_EQ(a.wordB, 4);
    EXPECT_EQ(a.wordC, 5);
    EXPECT_EQ(a.wordD, 6);
    EXPECT_EQ(a.wordE, 7);
    EXPECT_EQ(a.wordA, 3);
    EXPECT_EQ(a.wordF, 8);
    // Inside quotes a doubled quote stands for one, and the comma is part of the text, not a
    // separator.
    EXPECT_EQ(t.rows[1].name, u"Сыр \"Российский\", 50%");
    EXPECT_EQ(t.rows[1].value, -1);
    EXPECT_EQ(t.rows[1].secondText, u"две\nстроки");
    EXPECT_EQ(t.rows[1].wordB, 65535);
    EXPECT_EQ(t.rows[2].line, 6);  // the quoted line break and the blank line count
    EXPECT_EQ(t.rows[2].name, u"Соль");
    EXPECT_EQ(t.rows[2].secondText, u"");  // a quoted empty field

    // Only number and name are required; columns stand in any order; a
    // spreadsheet's semicolons work as well.
    ASSERT_TRUE(ParseItemTable("Name;Number;word_a\nХлеб;9;4\n", "g.csv", &t));
    // The same table object is parsed into again, and row 0 is now the new file's, so
    // ParseItemTable starts afresh. Column names match regardless of case, and a column that is
    // left out gives 0.
    EXPECT_EQ(t.rows[0].number, 9);
    EXPECT_EQ(t.rows[0].name, u"Хлеб");
    EXPECT_EQ(t.rows[0].wordA, 4);
    EXPECT_EQ(t.rows[0].value, 0);
}

TEST(ItemCsv, NamesFileLineFieldAndReasonOfEveryBadField) {
    // In UTF-8 this string is 60 bytes, since я takes two. It must pass, which shows that the
    // limit of 59 is measured in the scale's code page and not in the bytes of the file.
    const std::string n59 = std::string(58, 'a') + "я";  // 59 bytes in code page 866
    const struct {
        std::string row;
        const char* error;  // empty: accepted
    } cases[] = {
        {"1," + n59 + ",0,,0,0,0,0,0,0,0,0", ""},
        {"1," + n59 + "b,0,,0,0,0,0,0,0,0,0",
         "g.csv:2: field name: 60 characters (as many bytes in code page 866); the scale takes at most 59"},
        // A character beyond 16 bits is two units, each sent as one byte.
        {"1," + std::string(58, 'a') + "\U0001F41F,0,,0,0,0,0,0,0,0,0",
         "g.csv:2: field name: 60 characters (as many bytes in code page 866); the scale takes at most 59"},
        {"x1,a,0,,0,0,0,0,0,0,0,0", "g.csv:2: field number: \"x1\" is not a whole number"},
        {"1,a,1.5,,0,0,0,0,0,0,0,0", "g.csv:2: field value: \"1.5\" is not a whole number"},
        {"1,a,2147483648,,0,0,0,0,0,0,0,0", "field value: \"2147483648\" is out of range (-2147483648 to 2147483647)"},
        {"1,a,0,,256,0,0,0,0,0,0,0", "field byte_a: \"256\" is out of range (0 to 255)"},
        {"1,a,0,,0,-1,0,0,0,0,0,0", "field byte_b: \"-1\" is out of range (0 to 255)"},
        {"1,a,0,,0,0,0,0,0,0,65536,0", "field word_a: \"65536\" is out of range (0 to 65535)"},
        {",a,0,,0,0,0,0,0,0,0,0", "field number: is empty"},
        {"1,a,0,,0,0,0,0,0,0,0", "g.csv:2: 11 fields, the header has 12"},
        {"1,\"a,0,,0,0,0,0,0,0,0,0", "a quoted field opened on line 2 has no closing quote"},
        {"1,\"a\"b,0,,0,0,0,0,0,0,0,0", "g.csv:2: text after a closing quote"},
        {"1,\"a\tb\",0,,0,0,0,0,0,0,0,0", "g.csv:2: field name: holds TAB U+0009 at character 2"},
        {"1,\"a\r\nb\nc\",0,,0,0,0,0,0,0,0,0",
         "field name: holds CR U+000D at character 2, LF U+000A at character 3; the scale shows no control"},
        {std::string("1,\"ab\0cd\",0,,0,0,0,0,0,0,0,0", 28),
         "holds NUL U+0000 at character 3 (the component would send the name only up to it)"},
    };
    for (const auto& c : cases) {
        ItemTableFile t;
        const bool ok = ParseItemTable(kHeader + c.row + "\n", "g.csv", &t);
        // Accepted rows end here; the checks below are for refusals and read errors[0], which an
        // accepted row does not have.
        if (!*c.error) {
            EXPECT_TRUE(ok) << c.row << ": " << (t.errors.empty() ? "" : t.errors[0]);
            continue;
        }
        EXPECT_FALSE(ok) << c.row;
        ASSERT_FALSE(t.errors.empty()) << c.row;
        // The first error is the one compared, so a row that causes several must report the
        // expected one first.
        EXPECT_NE(t.errors[0].find(c.error), std::string::npos) << c.row << " gave: " << t.errors[0];
    }
}

TEST(ItemCsv, RefusesABadHeaderAndMoreItemsThanTheTableHolds) {
    ItemTableFile t;
    EXPECT_FALSE(ParseItemTable("number,name,price\n1,a,2\n", "g.csv", &t));
    EXPECT_NE(t.errors[0].find("g.csv:1: unknown column \"price\""), std::string::npos);
    EXPECT_FALSE(ParseItemTable("number,name,name\n", "g.csv", &t));
    EXPECT_NE(t.errors[0].find("column \"name\" appears twice"), std::string::npos);
    EXPECT_FALSE(ParseItemTable("number,value\n", "g.csv", &t));
    EXPECT_NE(t.errors[0].find("the header has no column \"name\""), std::string::npos);
    EXPECT_FALSE(ParseItemTable("", "g.csv", &t));
    EXPECT_NE(t.errors[0].find("the file is empty"), std::string::npos);

    std::string text = "number,name\n";
    for (int i = 1; i <= 2000; ++i) text += std::to_string(i) + ",x\n";
    EXPECT_FALSE(ParseItemTable(text, "g.csv", &t));
    EXPECT_NE(t.errors.back().find("g.csv:2001: the item table holds at most 1999 items"),
              std::string::npos);
}

TEST(ItemCsv, WarnsOfLostCharactersSpacesAndRepeatedNumbers) {
    ItemTableFile t;
    ASSERT_TRUE(ParseItemTable("number,name\n1,Сыр №1 °\n2,Кофе €5 ™ €\n1,Чай\n3, Мёд\n4,\"Соль \"\n",
                               "g.csv", &t));
    ASSERT_EQ(t.warnings.size(), 4u);
    EXPECT_NE(t.warnings[0].find("g.csv:3: field name: not in code page 866: '€' U+20AC becomes '?', "
                                 "'™' U+2122 becomes '?' on the scale"),
              std::string::npos)
        << t.warnings[0];
    EXPECT_NE(t.warnings[1].find("g.csv:4: item number 1 is also on line 2"), std::string::npos);
    EXPECT_NE(t.warnings[2].find("g.csv:5: field name: begins with a space"), std::string::npos);
    EXPECT_NE(t.warnings[3].find("g.csv:6: field name: ends with a space"), std::string::npos);
}

TEST(ItemCsv, ReadsTheEncodingsShopsHave) {
    // The literal is broken after \xB9 because the digit 1 would otherwise be read as part of the
    // hex escape. The bytes are not valid UTF-8: 0xD0 opens a two-byte character, and 0xFB cannot
    // continue one.
    const std::string cp1251 = "number,name\n1,\xD0\xFB\xE1\xE0 \xB9""1\n";  // "Рыба №1"
    // The same Windows-1251 bytes are read three ways: detected, named outright, and refused when
    // UTF-8 is demanded. The last two rows are UTF-16 with and without a byte order mark; their
    // headers are incomplete, so the proof of decoding is that the error names the column as "nu"
    // or "num", without the zero bytes between the letters. Their explicit length of 6 keeps those
    // zeros.
    const struct {
        std::string bytes;
        Encoding encoding;
        bool ok;
        const char* note;   // or the error
        std::u16string name;
    } cases[] = {
        {cp1251, Encoding::detect, true, "not valid UTF-8: read as Windows-1251", u"Рыба №1"},
        {cp1251, Encoding::cp1251, true, "read as Windows-1251 (--encoding cp1251)", u"Рыба №1"},
        {cp1251, Encoding::utf8, false, "g.csv:2: field name: not valid UTF-8", u""},
        {"\xEF\xBB\xBFnumber,name\n1,Рыба\n", Encoding::detect, true, "read as UTF-8", u"Рыба"},
        {std::string("\xFF\xFEn\0u\0", 6), Encoding::detect, false, "g.csv:1: unknown column \"nu\"", u""},
        {std::string("n\0u\0m\0", 6), Encoding::detect, false, "g.csv:1: unknown column \"num\"", u""},
    };
    for (const auto& c : cases) {
        ItemTableFile t;
        ReadOptions o;
        o.encoding = c.encoding;
        EXPECT_EQ(ParseItemTable(c.bytes, "g.csv", &t, o), c.ok) << c.note;
        // The note column has two uses: on success it is sought in encodingNote, on failure in the
        // first error.
        const std::string said = c.ok ? t.encodingNote : (t.errors.empty() ? "" : t.errors[0]);
        EXPECT_NE(said.find(c.note), std::string::npos) << said;
        if (c.ok) {
            ASSERT_EQ(t.rows.size(), 1u);
            EXPECT_EQ(t.rows[0].name, c.name);
        }
    }
}

TEST(ItemCsv, ReadsRussianColumnNames) {
    // The Russian suffixes а, б, в, г, д, е stand for a to f in alphabetical order, so the values
    // 3 to 8 go to wordA through wordF. The header also mixes upper and lower case and uses
    // semicolons.
    ItemTableFile t;
    ASSERT_TRUE(ParseItemTable("Номер;Наименование;Значение;Второй текст;байт_а;БАЙТ_Б;слово_а;слово_б;"
                               "слово_в;слово_г;слово_д;слово_е\n"
                               "7;Хлеб;5;x;1;2;3;4;5;6;7;8\n",
                               "g.csv", &t))
        << t.errors[0];
    const ItemRow& r = t.rows[0];
    EXPECT_EQ(r.number, 7);
    EXPECT_EQ(r.name, u"Хлеб");
    EXPECT_EQ(r.value, 5);
    EXPECT_EQ(r.secondText, u"x");
    EXPECT_EQ(r.byteA, 1);
    EXPECT_EQ(r.byteB, 2);
    EXPECT_EQ(r.wordA, 3);
    EXPECT_EQ(r.wordB, 4);
    EXPECT_EQ(r.wordC, 5);
    EXPECT_EQ(r.wordD, 6);
    EXPECT_EQ(r.wordE, 7);
    EXPECT_EQ(r.wordF, 8);
    // The column имя is not among the accepted names, and the error must list the Russian names as
    // well as refuse it.
    EXPECT_FALSE(ParseItemTable("номер,имя\n", "g.csv", &t));
    EXPECT_NE(t.errors[0].find("or номер,наименование,значение"), std::string::npos) << t.errors[0];
}

TEST(ItemCsv, TellsAMissingFile) {
    ItemTableFile t;
    EXPECT_FALSE(ReadItemTable("/nonexistent/goods.csv", &t));
    // The path is quoted in full; what follows the last colon is left unchecked.
    EXPECT_NE(t.errors[0].find("/nonexistent/goods.csv: cannot read the file: "), std::string::npos);
}

// ---- script -------------------------------------------------------------

Statement OneStatement(const std::string& text) {
    // Parses a text that should hold exactly one statement and hands it back. The checks are
    // EXPECT, as ASSERT cannot be used in a function that returns a value; on failure an empty
    // Statement is returned, so callers should assert the argument count before they index.
    Script s;
    EXPECT_TRUE(ParseScript(text, "s.txt", &s)) << text << ": " << (s.errors.empty() ? "" : s.errors[0]);
    EXPECT_EQ(s.statements.size(), 1u) << text;
    return s.statements.empty() ? Statement() : s.statements[0];
}

TEST(Script, ReadsEveryKindOfLiteral) {
    // The checks go by position in the argument list, so a literal added in the middle shifts the
    // indexes below it. The doubled quote in the first argument is one quote in the script's own
    // syntax, and the words for true and false are taken in both languages and in any case shown
    // here.
    Statement st = OneStatement(
        "Компонента.F(\"a\"\"b\", -5, +7, 2147483647, Истина, ложь, TRUE, False, Неопределено, "
        "'20120304050607', Дата(2012, 3, 4, 5, 6, 7), Date(2012,3,4), Дата(\"20120304\"), "
        "'2012.03.04', ТекущаяДата());");
    ASSERT_EQ(st.args.size(), 15u);
    EXPECT_EQ(st.args[0].text, u"a\"b");
    EXPECT_EQ(st.args[1].number, -5);
    EXPECT_EQ(st.args[2].number, 7);
    EXPECT_EQ(st.args[3].number, 2147483647);
    EXPECT_TRUE(st.args[4].boolean);
    EXPECT_FALSE(st.args[5].boolean);
    EXPECT_TRUE(st.args[6].boolean);
    EXPECT_EQ(st.args[7].kind, Value::kBoolean);
    EXPECT_EQ(st.args[8].kind, Value::kUndefined);
    // Arguments 9 and 10 are one moment written twice, as 14 digits in single quotes and as Дата
    // with six numbers, and must give the same fields.
    for (int k : {9, 10}) {
        EXPECT_EQ(st.args[k].kind, Value::kDate);
        EXPECT_EQ(st.args[k].date.year, 2012);
        EXPECT_EQ(st.args[k].date.month, 3);
        EXPECT_EQ(st.args[k].date.day, 4);
        EXPECT_EQ(st.args[k].date.hour, 5);
        EXPECT_EQ(st.args[k].date.minute, 6);
        EXPECT_EQ(st.args[k].date.second, 7);
    }
    // Dates given without a time start at hour 0.
    for (int k : {11, 12, 13}) {
        EXPECT_EQ(st.args[k].date.day, 4) << k;
        EXPECT_EQ(st.args[k].date.hour, 0) << k;
    }
    // The current date stays a kind of its own and is not turned into a fixed time when the script
    // is read.
    EXPECT_EQ(st.args[14].kind, Value::kNow);
}

TEST(Script, ReadsOmittedArguments) {
    // An omitted argument keeps its place, so the 5 remains the third. Commas decide the count:
    // "(,)" holds two omitted arguments, "(1,)" ends in one, and "()" holds none.
    Statement st = OneStatement("Компонента.ВыгрузитьТаблицуАртикулов(10,,5);");
    ASSERT_EQ(st.args.size(), 3u);
    EXPECT_EQ(st.args[0].kind, Value::kNumber);
    EXPECT_EQ(st.args[1].kind, Value::kOmitted);
    EXPECT_EQ(st.args[2].kind, Value::kNumber);
    EXPECT_EQ(OneStatement("Компонента.F(,);").args.size(), 2u);
    EXPECT_EQ(OneStatement("Компонента.F(1,);").args[1].kind, Value::kOmitted);
    EXPECT_TRUE(OneStatement("Компонента.ОчиститьТаблицуАртикулов();").args.empty());
}

TEST(Script, ReadsEveryKindOfStatement) {
    Script s;
    ASSERT_TRUE(ParseScript(
        "// settings\n"
        "Весы = Новый(\"AddIn.VantrelOrvel.COrvelAddInNative\");\n"
        "ВЕСЫ.ScalesIPAddress = \"127.0.0.1\"; весы.Порт = 3001;\n"
        "Результат = Весы.ВыгрузитьТаблицуАртикулов(\n"
        "    10,   // batch\n"
        "    1);\n"
        "Н = Весы.ItemTableCount;\n"
        "Сообщить(Результат);\n"
        "Ок = ПодключитьВнешнююКомпоненту(\"addin.zip\", \"VantrelOrvel\");\n"
        "Адрес = \"10.0.0.5\"; Весы.IPАдрес = Адрес;\n"
        "Весы.ОчиститьТаблицуАртикулов()",  // the last ';' may be left out
        "s.txt", &s))
        << s.errors[0];
    // The object takes its name as first spelt. ВЕСЫ and весы later in the script are the same
    // variable, since names are compared without regard to case.
    EXPECT_EQ(s.object, "Весы");
    const Statement::Kind kinds[] = {Statement::create, Statement::setProp, Statement::setProp,
                                     Statement::call,   Statement::getProp, Statement::message,
                                     Statement::attach, Statement::assign,  Statement::setProp,
                                     Statement::call};
    // Comments and line breaks make no statements, and two statements on one line count
    // separately; the kinds are then compared in script order.
    ASSERT_EQ(s.statements.size(), sizeof kinds / sizeof kinds[0]);
    for (size_t k = 0; k < s.statements.size(); ++k) EXPECT_EQ(s.statements[k].kind, kinds[k]) << k;
    const Statement& upload = s.statements[3];
    EXPECT_EQ(upload.line, 4);
    EXPECT_EQ(upload.member, "ВыгрузитьТаблицуАртикулов");
    EXPECT_EQ(upload.target, FoldCase("Результат"));
    EXPECT_EQ(upload.source, "Результат = Весы.ВыгрузитьТаблицуАртикулов(10, 1)");
    EXPECT_EQ(s.statements[2].line, 3);
    EXPECT_EQ(s.statements[8].args[0].kind, Value::kVariable);
}

TEST(Script, ReportsErrorsWithTheirLines) {
    // Blocks such as Если and Попытка are refused as a whole and reported once at the line where
    // they open. A missing semicolon is reported on the line where the statement ended, 1, not
    // where the next began. Names are checked during parsing: a variable must have a value before
    // it is read, and once a name is used as the component, another object is refused.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"К.A = 1;\nК.B(\"open);\n", "s.txt:2: a string has no closing quote"},
        {"К.F(4294967296);", "does not fit a 32-bit number"},
        {"\nК.F('20121332');", "s.txt:2: '20121332' is not a date"},
        {"К.F(Дата(2012, 2, 30));", "is not a real date"},
        {"К.F(Дата(2012, 2));", "Дата takes 3 or 6 numbers"},
        {"Печать(1);", "unknown procedure Печать"},
        {"К.A = 1;\n\nВесы.B = 2;", "s.txt:3: Весы is not the component (this script calls it К)"},
        {"К.A = 1\nК.B = 2;", "s.txt:1: expected ';' at the end of the statement"},
        {"К.A = 1 К.B = 2;", "s.txt:1: expected ';' after the statement, found 'К'"},
        {"К.F(Х);", "variable Х has no value yet"},
        {"Если К.F() Тогда\nКонецЕсли;", "s.txt:1: Если ... КонецЕсли: orvel-host runs calls and "
                                           "assignments; run conditions and procedures in the platform"},
        {"Если К.F() Тогда", "the Если has no КонецЕсли"},
        {"\nПопытка\n К.F();\nИсключение\nКонецПопытки;", "s.txt:2: Попытка ... КонецПопытки: orvel-host"},
        {"Процедура П()\nКонецПроцедуры", "s.txt:1: Процедура ... КонецПроцедуры"},
        {"КонецЕсли;", "'КонецЕсли' belongs to a condition"},
        {"&НаКлиенте\nК.F();", "s.txt:1: '&' starts a directive"},
        {"К.F(@);", "expected a value, found '@'"},
        {"К.F(К.G());", "a method's result cannot be used inside an expression here"},
        {"К.F(Формат());", "Формат takes a value and a format text"},
        {"К.F(1, 2;", "expected ',' or ')' in the argument list"},
        {"К = 1;\nК.F();", "s.txt:2: К holds a value, not the component"},
        {"К.F(К);", "К is the component"},
    };
    for (const auto& c : cases) {
        Script s;
        EXPECT_FALSE(ParseScript(c.text, "s.txt", &s)) << c.text;
        ASSERT_FALSE(s.errors.empty()) << c.text;
        EXPECT_NE(s.errors[0].find(c.error), std::string::npos) << c.text << " gave: " << s.errors[0];
    }
    // After an error the parser goes on at the next statement.
    Script s;
    // The two bad calls give two errors, which shows that К.G() between them was read normally and
    // that one fault does not spread to the next statement.
    EXPECT_FALSE(ParseScript("К.F(@);\nК.G();\nК.H(#);", "s.txt", &s));
    EXPECT_EQ(s.errors.size(), 2u);
}

TEST(Script, ReportsEveryErrorOfTheFileInLineOrder) {
    Script s;
    EXPECT_FALSE(ParseScript("К.A = \"open;\n"          // 1: no closing quote
                             "К.B = 1\n"                // 2: no ';'
                             "К.C(@);\n"                // 3
                             "Если Р Тогда К.D(); КонецЕсли;\n"  // 4
                             "К.E(2,\n #);\n"            // 5 (the error is on line 6)
                             "К.F();\n",
                             "s.txt", &s));
    const std::vector<std::string> expected = {
        "s.txt:1: a string has no closing quote", "s.txt:1: expected ';' at the end",  // it is in the string
        "s.txt:2: expected ';' at the end",
        "s.txt:3: expected a value, found '@'", "s.txt:4: Если ... КонецЕсли",
        "s.txt:6: expected a value, found '#'",
    };
    // The sizes must agree before the loop indexes both lists; the order of the entries is part of
    // what is tested.
    ASSERT_EQ(s.errors.size(), expected.size()) << s.errors[0];
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NE(s.errors[k].find(expected[k]), std::string::npos) << s.errors[k];
    // The statements that parsed are kept for the name checks: A, B and F.
    ASSERT_EQ(s.statements.size(), 3u);
    // A statement lacking just its semicolon or closing quote is kept, whereas the calls with a
    // bad argument and the refused block are dropped.
    EXPECT_EQ(s.statements[1].member, "B");
    EXPECT_EQ(s.statements[2].member, "F");
}

TEST(Script, ReadsTheSnippetsOfThePlatformsOwnModules) {
    Script s;
    ASSERT_TRUE(ParseScript(
        "Перем Компонента;\n"
        "Подключена = ПодключитьВнешнююКомпоненту(\"ОбщийМакет.К\", \"VantrelOrvel\", ТипВнешнейКомпоненты.Native);\n"
        "Attached = AttachAddIn(\"C:\\addin.zip\", \"VantrelOrvel\", AddInType.Native);\n"
        "Компонента = Новый(\"AddIn.VantrelOrvel.COrvelAddInNative\");\n"
        "Р = Компонента.ItemTableCount + 1;\n"
        "Сообщить(\"Результат: \" + Р + \", порт \" + Формат(Компонента.ScalesPort, \"ЧГ=0\"));\n"
        "Message(Компонента.ItemTableCount);\n",
        "s.txt", &s))
        << s.errors[0];
    // Seven lines give six statements, since the declaration with Перем produces none. The third
    // argument of the attach call is an enumeration value, not a property of some object.
    ASSERT_EQ(s.statements.size(), 6u);
    EXPECT_EQ(s.statements[0].kind, Statement::attach);
    EXPECT_EQ(s.statements[0].args[2].kind, Value::kEnum);
    EXPECT_EQ(s.statements[3].kind, Statement::assign);
    // The sum is kept as a tree for later evaluation: its first part is a property of the
    // component, whose value is unknown until the script runs.
    EXPECT_EQ(s.statements[3].args[0].kind, Value::kSum);
    EXPECT_EQ(s.statements[3].args[0].parts[0].kind, Value::kProperty);
    EXPECT_EQ(s.statements[5].args[0].kind, Value::kProperty);
}

TEST(Script, EvaluatesAsThePlatformDoes) {
    // The evaluator reaches variables and properties through two callbacks, replaced here by fixed
    // answers, so no component is needed. Any variable is 3001.
    Evaluator e;
    e.variable = [](const std::string&) {
        Value v;
        v.kind = Value::kNumber;
        v.number = 3001;
        return v;
    };
    // One property is known; any other name fails with a message that Evaluate must pass on, as
    // the last case checks.
    e.property = [](const std::string& name, Value* out, std::string* error) {
        if (name != "ItemTableCount") {
            *error = "no " + name;
            return false;
        }
        out->kind = Value::kNumber;
        out->number = 1999;
        return true;
    };
    // Text on the left makes + join, and numbers joined to text get a no-break space between
    // thousands, so 3001 shows as 3 001 unless the format says ЧГ=0. An undefined value adds
    // nothing. Numbers on the left add up: 3001 + 1 + 1999 = 5001. A number followed by text is an
    // error.
    const struct {
        const char* expr;
        const char* shown;  // the text, or the error
        bool ok;
    } cases[] = {
        {"\"Порт: \" + П", "Порт: 3\u00A0001", true},
        {"\"Порт: \" + Формат(П, \"ЧГ=0\")", "Порт: 3001", true},
        {"\"n=\" + К.ItemTableCount + \"; \" + Истина + Неопределено", "n=1\u00A0999; Да", true},
        {"Строка(-1234567)", "-1\u00A0234\u00A0567", true},
        {"\"д \" + '20120304050607'", "д 04.03.2012 5:06:07", true},
        {"П + 1 + К.ItemTableCount", "5001", true},
        {"П + \"x\"", "cannot add x to 3", false},
        {"К.Other", "no Other", false},
    };
    for (const auto& c : cases) {
        Script s;
        // The assignment П = 1 is there so that the parser accepts П as known. It is not executed:
        // the value comes from the callback, hence 3001 and not 1. The expression under test is
        // the first argument of the second statement.
        ASSERT_TRUE(ParseScript("П = 1; К.F(" + std::string(c.expr) + ");", "s.txt", &s))
            << c.expr << ": " << s.errors[0];
        Value v;
        std::string error;
        const bool ok = Evaluate(s.statements[1].args[0], e, &v, &error);
        EXPECT_EQ(ok, c.ok) << c.expr;
        // A numeric result is printed here by to_string, without grouping, which is why the plain
        // sum is expected as 5001 and the joined texts carry spaces.
        const std::string shown = !ok ? error : v.kind == Value::kNumber ? std::to_string(v.number)
                                                                          : Utf16ToUtf8(v.text);
        EXPECT_NE(shown.find(c.shown), std::string::npos) << c.expr << " gave: " << shown;
    }
}

TEST(Names, TellLookAlikeLettersAndNormalisePaths) {
    // The first argument is the name as written, the second the real one. Letters are counted from
    // 1, and the note names the first differing letter with both code points. A difference in case
    // can be seen, so it gets no note, like equal names.
    EXPECT_EQ(LookAlikeNote("IPAдрес", "IPАдрес"),
              "they look the same: letter 3 'A' U+0041 is Latin, the name has Cyrillic 'А' U+0410");
    EXPECT_EQ(LookAlikeNote("ScalesPоrt", "ScalesPort"),
              "they look the same: letter 8 'о' U+043E is Cyrillic, the name has Latin 'o' U+006F");
    EXPECT_EQ(LookAlikeNote("scalesport", "ScalesPort"), "");  // different to the eye
    EXPECT_EQ(LookAlikeNote("AddItem", "AddItem"), "");
}

// ---- progress -----------------------------------------------------------

TEST(Progress, CountsFramesAndItemsFromTheByteCountMessages) {
    // The counter works from message texts alone. The sizes fit 17 bytes for a frame plus 100 for
    // an item: (10017 - 17) / 100 = 100 items, and 9917 bytes give 99.
    FrameCounter c;
    auto msg = [](unsigned short kind, const char* text) {
        Diagnostic d;
        d.kind = kind;
        d.text = text;
        return d;
    };
    EXPECT_TRUE(c.OnMessage(msg(1000, "Wrote 10017 bytes")));
    EXPECT_EQ(c.framesSent, 1);
    EXPECT_EQ(c.itemsSent, 100);
    EXPECT_EQ(c.framesAcknowledged, 0);
    EXPECT_TRUE(c.OnMessage(msg(1005, "Read 1 bytes")));
    EXPECT_TRUE(c.OnMessage(msg(1005, "Read 1 bytes")));  // no frame under way: stale
    EXPECT_EQ(c.framesAcknowledged, 1);
    EXPECT_TRUE(c.OnMessage(msg(1000, "Wrote 9917 bytes")));
    // A read of 0 bytes is still a byte count, so the message is consumed, but it ends the frame
    // as closed: acknowledged frames stay at 1 and acknowledged items at 100.
    EXPECT_TRUE(c.OnMessage(msg(1005, "Read 0 bytes")));  // the scale closed, it did not answer
    EXPECT_EQ(c.framesAcknowledged, 1);
    EXPECT_EQ(c.framesClosed, 1);
    EXPECT_EQ(c.itemsAcknowledged, 100);
    // False tells the caller that the message was not a byte count; that holds for another kind
    // and for a text of the right kind without a number.
    EXPECT_FALSE(c.OnMessage(msg(1006, "WSARecv timeout")));
    EXPECT_FALSE(c.OnMessage(msg(1000, "Wrote many bytes")));
    EXPECT_EQ(c.framesSent, 2);
    EXPECT_EQ(c.itemsSent, 199);
    EXPECT_FALSE(c.readsDiffer) << "a close is not an answer of another length";
    UploadPlan plan;
    plan.frames = 4;
    plan.items = 400;
    EXPECT_EQ(Tally(c, plan),
              "frames sent 2 of 4, acknowledged 1, 1 answered only by the scale closing; "
              "items sent 199 of 400, acknowledged 100");
    EXPECT_EQ(JsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\\u000a\"");
}

// The first answer of two bytes and later ones of one: an answer split in
// two, whose second piece was taken for the next frame's answer.
TEST(Progress, AnswersOfAnotherLengthThanTheFirstAreSeen) {
    // A frame of 117 bytes carries one item, so the three answered frames below give three
    // acknowledged items.
    FrameCounter c;
    Diagnostic wrote, two, one;
    wrote.kind = 1000;
    wrote.text = "Wrote 117 bytes";
    two.kind = one.kind = 1005;
    two.text = "Read 2 bytes";
    one.text = "Read 1 bytes";
    c.OnMessage(wrote);
    c.OnMessage(two);
    c.OnMessage(wrote);
    c.OnMessage(two);
    // Two answers of equal length raise no flag, whatever that length is; the third, of one byte,
    // differs from the first and sets it. The answers are counted as acknowledgements all the
    // same.
    EXPECT_FALSE(c.readsDiffer);
    c.OnMessage(wrote);
    c.OnMessage(one);
    EXPECT_TRUE(c.readsDiffer);
    EXPECT_EQ(c.itemsAcknowledged, 3);

    // Answers of one length, with pieces dropped unseen: the component says so.
    FrameCounter d;
    // One frame with one answer gives nothing to compare, so on this new counter the flag can come
    // from the message about pieces alone.
    d.OnMessage(wrote);
    d.OnMessage(one);
    Diagnostic pieces;
    pieces.kind = 1006;
    pieces.text = "Answers came in pieces: the last frame may be unread";
    EXPECT_FALSE(d.OnMessage(pieces)) << "a failure's message, not a byte count";
    EXPECT_TRUE(d.readsDiffer);
}

TEST(Progress, PlansFramesAsTheComponentSendsThem) {
    // A last of 0 means the end of the table. 1999 items by 100 make 19 full frames and one of 99,
    // so 20. A batch of 1000 is cut to 655: three frames take 1965 items and a fourth the other
    // 34. First 5 with last 4 is an empty range and plans no frames.
    const struct {
        size_t table;
        int batch, first, last, items, frames;
    } cases[] = {
        {1999, 100, 1, 0, 1999, 20},
        {1999, 1000, 1, 0, 1999, 4},  // at most 655 to a frame
        {1999, 100, 1990, 0, 10, 1},
        {10, 3, 1, 1999, 10, 4},      // the end is clamped to the table
        {10, 3, 5, 4, 0, 0},
        {25, 10, 1, 0, 25, 3},
    };
    for (const auto& c : cases) {
        UploadPlan p = PlanUpload(c.table, c.batch, c.first, c.last);
        EXPECT_EQ(p.items, c.items) << c.table << " " << c.batch << " " << c.first << " " << c.last;
        EXPECT_EQ(p.frames, c.frames) << c.table << " " << c.batch << " " << c.first << " " << c.last;
    }
    // The argument is in milliseconds, shown as seconds with three decimals.
    EXPECT_EQ(Seconds(1234), "1.234 s");
}

}  // namespace
}  // namespace host
