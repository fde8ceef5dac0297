// The pieces orvel-host is built of for a shop's support person: the
// message tables, the answer's bytes, the probe and the scan, the log file,
// the text file reader and dotted dates. The network cases use 127.0.0.x.
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/host/advice.h"
#include "tools/host/answer.h"
#include "tools/host/dates.h"
#include "tools/host/diagnose.h"
#include "tools/host/logfile.h"
#include "tools/host/net.h"
#include "tools/host/numbers.h"
#include "tools/host/scan.h"
#include "tools/host/textfile.h"
#include "tools/lang/lang.h"
#include "tools/lang/placeholders.h"
#include "tools/lang/system_error.h"
#include "tools/vscale/decode.h"
#include "tools/vscale/vscale.h"
#include "tests/support/answer_listener.h"
#include "tests/support/loopback_scales.h"
#include "platform/ipv4.h"

namespace host {
namespace {

using lang::Language;
using lang::Msg;

// Each test's messages in English unless it says otherwise.
class English : public ::testing::Test {
  protected:
    // The language is one setting for the whole process, so it is set on both sides of a test. A
    // test that switches to Russian, or stops early at a failed ASSERT, still leaves English
    // behind for the next one.
    void SetUp() override { lang::Use(Language::en); }
    void TearDown() override { lang::Use(Language::en); }
};

// ---- the message tables ---------------------------------------------------

std::vector<std::string> Forms(const std::string& s) {
    // Splits an entry at each "{|}", the mark between plural forms, so "item{|}items" gives two
    // strings. The result has at least one element: a text without the mark comes back whole, and
    // an empty one gives a single empty form.
    std::vector<std::string> out;
    size_t b = 0;
    for (;;) {
        const size_t e = s.find("{|}", b);
        // On the last round e is npos, and npos - b is still at least the length that is left, so
        // substr stops at the end of the string and the tail needs no case of its own.
        out.push_back(s.substr(b, e - b));
        if (e == std::string::npos) return out;
        // Steps over the three characters of "{|}".
        b = e + 3;
    }
}

// A multiset lets a translation put its placeholders in another order but still counts repeats:
// "{1} of {2}" equals "{2}: {1}", while "{1} {1}" differs from "{1}". The form separator "{|}" is
// not matched, since '|' is outside the bracket.
std::multiset<std::string> Placeholders(const std::string& s) {
    std::multiset<std::string> out;
    // Static, so the pattern is compiled once and not on each of the many calls made while walking
    // the table.
    static const std::regex re("\\{[1-9n]\\}");
    for (auto i = std::sregex_iterator(s.begin(), s.end(), re); i != std::sregex_iterator(); ++i)
        out.insert(i->str());
    return out;
}

TEST(Messages, EveryEntryInBothLanguagesWithTheSamePlaceholdersAndItsPluralForms) {
    // Walks the ids by number, so a message added before count_ is checked here without touching
    // the test.
    for (int k = 0; k < static_cast<int>(Msg::count_); ++k) {
        const Msg id = static_cast<Msg>(k);
        const char* en = lang::Entry(Language::en, id);
        const char* ru = lang::Entry(Language::ru, id);
        // These two have to be ASSERTs: Forms takes a std::string, and building one from a null
        // pointer is undefined, so a missing entry must end the test before the split.
        ASSERT_TRUE(en && *en) << "id " << k << " has no English text";
        ASSERT_TRUE(ru && *ru) << "id " << k << " (" << en << ") has no Russian text";
        const std::vector<std::string> enForms = Forms(en), ruForms = Forms(ru);
        // The English entry decides whether a message is counted. With more than one form it must
        // have exactly two, and the Russian entry three; otherwise both must have one.
        const bool counted = enForms.size() > 1;
        EXPECT_EQ(enForms.size(), counted ? 2u : 1u) << en;
        EXPECT_EQ(ruForms.size(), counted ? 3u : 1u) << en << " / " << ru;
        // Each form in both languages is held against the first English form, so a single plural
        // form that lost its {n} or {1} fails, not just a whole entry that did.
        for (const std::string& f : enForms) EXPECT_EQ(Placeholders(f), Placeholders(enForms[0])) << en;
        for (const std::string& f : ruForms) EXPECT_EQ(Placeholders(f), Placeholders(enForms[0])) << en << " / " << ru;
        // Works in both directions: a text with {n} must come in plural forms, and a text in
        // plural forms must show {n}.
        EXPECT_EQ(counted, Placeholders(enForms[0]).count("{n}") > 0) << en;
    }
}

TEST(Messages, RussianTextsAreRussianAndEnglishOnesHaveNoCyrillicButTheNamesOfThePlatform) {
    // Cyrillic in English texts only as the platform's own names.
    static const std::regex platformWord("(Истина|ПодключитьВнешнююКомпоненту|Новый|Перем|Попытка|Дата|Р =)");
    for (int k = 0; k < static_cast<int>(Msg::count_); ++k) {
        // The permitted words are cut out first, so whatever Cyrillic remains is a stray.
        const std::string en = std::regex_replace(lang::Entry(Language::en, static_cast<Msg>(k)), platformWord, "");
        // The loop variable must be unsigned: with a signed char the bytes above 0x7F are negative
        // and would pass any upper bound. In UTF-8 a lead byte of 0xD0 or more starts a character
        // from U+0400 up, where Cyrillic begins. The limit therefore also refuses later characters
        // such as an em dash (0xE2 first), while « and » (0xC2 first) pass.
        for (unsigned char c : en) EXPECT_LT(c, 0xD0) << "Cyrillic in English entry " << k << ": " << en;
    }
    lang::Use(Language::ru);
    EXPECT_EQ(lang::Say(Msg::result0), "весы подтвердили");
    lang::Use(Language::en);
    EXPECT_EQ(lang::Say(Msg::result0), "the scale acknowledged");
}

TEST(Messages, PluralFormsAndArguments) {
    // Russian picks its form by the last digits: 1 and 21 take the first, 2 and 22 the second, and
    // 0 and 5 the third. 11, 12 and 111 also take the third although they end in 1 or 2, which is
    // what a rule looking at one digit would miss. English has the singular for 1 alone, so 0 and
    // 21 are plural.
    const struct {
        Language language;
        long long n;
        const char* text;
    } cases[] = {
        {Language::ru, 1, "1 товар"},     {Language::ru, 2, "2 товара"},   {Language::ru, 5, "5 товаров"},
        {Language::ru, 11, "11 товаров"}, {Language::ru, 12, "12 товаров"}, {Language::ru, 21, "21 товар"},
        {Language::ru, 22, "22 товара"},  {Language::ru, 111, "111 товаров"}, {Language::ru, 0, "0 товаров"},
        {Language::en, 1, "1 item"},      {Language::en, 0, "0 items"},    {Language::en, 2, "2 items"},
        {Language::en, 21, "21 items"},
    };
    for (const auto& c : cases) {
        lang::Use(c.language);
        EXPECT_EQ(lang::Count(Msg::checkItems, c.n), c.text);
    }
    lang::Use(Language::en);
    // The count 1 both picks the form ("field", not "fields") and fills {n}, while the list
    // supplies {1}.
    EXPECT_EQ(lang::Count(Msg::csvFieldCount, 1, {"3"}), "1 field, the header has 3");
    // Arguments go by their number, not by their place in the text: {1} is "a" and {2} is "b",
    // though {2} comes first. With two arguments given, {3} has nothing to take and is left as
    // written.
    EXPECT_EQ(lang::Fill("{2} then {1}, {3} stays", {"a", "b"}, ""), "b then a, {3} stays");
}

// The words of tools/lang/GLOSSARY.md, and a count before a noun only
// through its plural forms.
TEST(Messages, RussianTextsFollowTheGlossaryAndCountThroughPluralForms) {
    // Each row pairs a pattern that no Russian text may contain with the reason shown on failure.
    // The last row looks for numbered placeholders before a noun; {n} is left out of it because
    // that one is filled through the plural forms.
    const struct {
        const char* pattern;
        const char* why;
    } rejected[] = {
        {"(^|[ «\"(])скрипт", "a script is a сценарий"},
        {"фрейм", "a frame is a кадр"},
        {"пачк", "a batch is a пакет"},
        {"([0-9}]|[0-9}] )ms\\b", "milliseconds are мс"},
        {"^[Вв]ызов: orvel", "the help's usage line is запуск, вызов is a call"},
        {"по одним весам", "one scale a line reads as в каждой строке"},
        {"\\{n\\} весы", "весы take no count: весов: {n}"},
        {"\\{[1-9]\\} (символ|байт|товар|кадр|адрес|пол[ея]|строк|запис|весов)", "a count before a noun needs lang::Count"},
    };
    for (int k = 0; k < static_cast<int>(Msg::count_); ++k) {
        // The raw entry is searched, with its placeholders and "{|}" marks still in place, since
        // several patterns look for the placeholders themselves. The multiline flag lets ^ match
        // at the start of each line of a longer text.
        const std::string ru = lang::Entry(Language::ru, static_cast<Msg>(k));
        for (const auto& r : rejected)
            EXPECT_FALSE(std::regex_search(ru, std::regex(r.pattern, std::regex::multiline))) << r.why << ": " << ru;
    }
}

TEST(Messages, SystemErrorsAndPlaceholdersInTheRunsLanguage) {
    // Writes the error number from the system's own constant, so the expected texts hold whatever
    // value the platform gives to ENOENT and the others.
    auto n = [](int e) { return std::to_string(e); };
    const struct {
        Language language;
        // A function and not a ready string: the table is built before the loop sets the language,
        // so a text made here would come out in whichever language was in force then.
        std::function<std::string()> text;
        std::string expected;
    } cases[] = {
        {Language::ru, [] { return lang::FileError(ENOENT); }, "нет такого файла или папки (ошибка " + n(ENOENT) + ")"},
        {Language::ru, [] { return lang::FileError(EACCES); }, "доступ запрещён (ошибка " + n(EACCES) + ")"},
        {Language::ru, [] { return lang::SocketError(EADDRINUSE); },
         "этот адрес и порт уже заняты другой программой (ошибка " + n(EADDRINUSE) + ")"},
        {Language::ru, [] { return lang::SocketError(ECONNREFUSED); }, "в соединении отказано (ошибка " + n(ECONNREFUSED) + ")"},
        {Language::ru, [] { return lang::SocketError(EHOSTUNREACH); }, "сеть или узел недоступны (ошибка " + n(EHOSTUNREACH) + ")"},
        {Language::ru, [] { return lang::SocketError(ECONNRESET); }, "соединение сброшено (ошибка " + n(ECONNRESET) + ")"},
        {Language::ru, [] { return lang::SocketError(ENOTSOCK); }, "системная ошибка " + n(ENOTSOCK)},
        {Language::en, [] { return lang::SocketError(ECONNREFUSED); }, "connection refused (error " + n(ECONNREFUSED) + ")"},
        {Language::ru, [] { return lang::Placeholders("tax NUMBER VALUE"); }, "tax НОМЕР ЗНАЧЕНИЕ"},
        {Language::ru, [] { return lang::Placeholders("upload FILE.csv"); }, "upload ФАЙЛ.csv"},
        {Language::ru, [] { return lang::Placeholders("--scales FILE --lang ru|en MSG"); }, "--scales ФАЙЛ --lang ru|en MSG"},
        {Language::en, [] { return lang::Placeholders("tare NUMBER WEIGHT"); }, "tare NUMBER WEIGHT"},
    };
    // The rows show more than the translated errors. ENOTSOCK has no wording of its own and falls
    // back to the bare number. Placeholders swaps the known capital words, also inside "FILE.csv",
    // leaves an unknown one such as MSG alone, and changes nothing in English.
    for (const auto& c : cases) {
        lang::Use(c.language);
        EXPECT_EQ(c.text(), c.expected);
    }
    lang::Use(Language::en);
}

TEST(Messages, TheLanguageFollowsTheLocale) {
    // "ru" counts when it is the whole name or is followed by '_' or '-', and so does the long
    // form "Russian_Russia.1251". "rus" shows that starting with the two letters is not enough;
    // what is not recognised, the empty name included, means English.
    const struct {
        const char* name;
        Language language;
    } names[] = {
        {"ru_RU.UTF-8", Language::ru}, {"ru_RU", Language::ru},   {"ru", Language::ru},
        {"ru-RU", Language::ru},       {"Russian_Russia.1251", Language::ru},
        {"C", Language::en},           {"en_US.UTF-8", Language::en}, {"", Language::en},
        {"rus", Language::en},         {"POSIX", Language::en},
    };
    for (const auto& n : names) EXPECT_EQ(lang::FromLocaleName(n.name), n.language) << n.name;

    // LC_ALL, then LC_MESSAGES, then LANG; an empty one does not count.
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        Language language;
    } env[] = {
        {"ru_RU.UTF-8", "C", "C", Language::ru},
        {"C", "ru_RU.UTF-8", "ru_RU.UTF-8", Language::en},
        {"", "ru_RU.UTF-8", "C", Language::ru},
        {nullptr, nullptr, "ru_RU.UTF-8", Language::ru},
        {nullptr, nullptr, nullptr, Language::en},
    };
    for (const auto& e : env) {
        const char* names3[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        const char* values[] = {e.all, e.messages, e.lang};
        // Null and "" are different cases here: null removes the variable, "" sets it to an empty
        // value. The 1 makes setenv overwrite what an earlier row or the caller's environment
        // left.
        for (int k = 0; k < 3; ++k) values[k] ? setenv(names3[k], values[k], 1) : unsetenv(names3[k]);
        EXPECT_EQ(lang::UserLanguage(), e.language)
            << (e.all ? e.all : "-") << " " << (e.messages ? e.messages : "-") << " " << (e.lang ? e.lang : "-");
    }
    Language l;
    EXPECT_TRUE(lang::ParseLanguage("ru", &l));
    EXPECT_EQ(l, Language::ru);
    // After a refusal only the return value is checked, so nothing here relies on what l holds
    // then.
    EXPECT_FALSE(lang::ParseLanguage("de", &l));
}

// ---- the answer -------------------------------------------------------------

TEST_F(English, AnAnswerIsAScalesOnlyWhenShortAndNotText) {
    // The limit passed below is 10 bytes and is inclusive: ten bytes are still a scale's answer,
    // eleven are too long. Text is recognised whatever its length: "SSH-2.0-server" has 14 bytes
    // and is text rather than too long, and "<html>" has 6 and is text rather than a scale. No
    // bytes at all count as a closed connection.
    const struct {
        std::string bytes;
        AnswerKind kind;
        const char* protocol;
    } cases[] = {
        {"", AnswerKind::closed, ""},
        {"\x06", AnswerKind::scale, ""},
        {std::string(10, '\x06'), AnswerKind::scale, ""},
        {std::string(11, '\x06'), AnswerKind::tooLong, ""},
        {"HTTP/1.1 400 Bad Request\r\n", AnswerKind::text, "HTTP/"},
        {"SSH-2.0-server", AnswerKind::text, "SSH-"},
        {"220 mail ready", AnswerKind::text, "220"},
        {"+OK POP3", AnswerKind::text, "+OK"},
        {"<html>", AnswerKind::text, "<html"},
    };
    for (const auto& c : cases) {
        const AnswerClass a = ClassifyAnswer(c.bytes, 10);
        EXPECT_EQ(a.kind, c.kind) << c.bytes;
        EXPECT_EQ(a.protocol, c.protocol) << c.bytes;
    }
    // Bytes that do not print, here 0x06 and the line feed, become dots in the right-hand column,
    // so the output stays on one line.
    EXPECT_EQ(ShowAnswerBytes("HT\x06\n"), "48 54 06 0a  |HT..|");
    // The second argument limits how many bytes are shown, while the count at the end is that of
    // the whole answer: 2 shown, 6 read.
    EXPECT_EQ(ShowAnswerBytes("abcdef", 2), "61 62  |ab| ... (6 bytes read)");
}

TEST(Answer, OwnItemRequestIsTheFrameTheScaleDecodes) {
    // The frame is built by the host's code and read by the virtual scale's decoder, so a change
    // of layout made on one side alone fails here.
    const std::string f = ItemRequestFrame(7);
    const std::vector<std::string> lines =
        vscale::DecodeFrameLines(reinterpret_cast<const uint8_t*>(f.data()), f.size());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("item request"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("7"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("CRC"), std::string::npos) << lines[0];
}

using Listener = testhost::AnswerListener;

TEST_F(English, OwnExchangeShowsAWebServersAnswerAndAScalesClose) {
    uint32_t loopback = 0;
    ASSERT_TRUE(ipv4::Parse("127.0.0.1", &loopback));
    Listener web("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(web.ok());
    net::Exchange x = net::Talk(loopback, web.port(), ItemRequestFrame(1), 512, 2000, 200);
    EXPECT_EQ(x.connect.result, net::ConnectResult::accepted);
    // 24 is the length of "HTTP/1.1 400 Bad Request", so the comparison covers the status line and
    // leaves the headers after it open.
    EXPECT_EQ(x.answer.compare(0, 24, "HTTP/1.1 400 Bad Request"), 0) << x.answer;
    EXPECT_EQ(ClassifyAnswer(x.answer, 10).kind, AnswerKind::text);

    vscale::Options o;
    o.fault.mode = vscale::FaultMode::closeNoAnswer;
    vscale::VirtualScale scale(o);
    ASSERT_TRUE(scale.Start());
    x = net::Talk(loopback, scale.Port(), ItemRequestFrame(1), 512, 2000, 200);
    // These three together tell a scale that took the request and hung up from one that is merely
    // silent: the frame went out, nothing came back, and the end of the connection was seen.
    EXPECT_TRUE(x.sent);
    EXPECT_TRUE(x.answer.empty());
    EXPECT_TRUE(x.closed);
    scale.Stop();
    EXPECT_EQ(scale.FrameCount(), 1u);  // it read the frame, then closed
}

// ---- why a connection failed -----------------------------------------------

TEST_F(English, TheProbeTellsARefusedConnectionFromNoAnswer) {
    // A port where nothing listens is refused at once on the loopback.
    uint16_t closedPort;
    {
        // The listener is there just to obtain a port number. Its scope ends before the probe
        // runs, so nothing listens on that port any more.
        Listener gone("");
        closedPort = gone.port();
    }
    Diagnosis d = DiagnoseConnection("127.0.0.1", closedPort, 2000);
    EXPECT_EQ(d.result, net::ConnectResult::refused);
    // An ASSERT, because the checks after it index both lines.
    ASSERT_EQ(d.lines.size(), 2u);
    EXPECT_NE(d.lines[0].find("a device answers at 127.0.0.1, but nothing listens on that port"), std::string::npos)
        << d.lines[0];
    EXPECT_NE(d.lines[1].find("check the port"), std::string::npos);

    // A listener whose accept queue is full drops the next connect: no
    // answer within the time-out.
    Listener full("");
    ASSERT_TRUE(full.ok());
    std::vector<int> fillers;
    // The results of these connects are not looked at: some are taken into the queue and the rest
    // stay pending, and either is fine as long as the queue is full when the probe comes.
    for (int k = 0; k < 16; ++k) {
        // Non-blocking, so connect returns at once. A blocking socket would hang the test at the
        // first connection the full queue does not take.
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in sa = {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(full.port());
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(s);
    }
    d = DiagnoseConnection("127.0.0.1", full.port(), 300);
    // The fillers are closed after the probe and not before, because their open connections are
    // what keeps the queue full.
    for (int s : fillers) close(s);
    EXPECT_EQ(d.result, net::ConnectResult::timedOut);
    ASSERT_FALSE(d.lines.empty());
    EXPECT_NE(d.lines[0].find("no answer within 300 ms"), std::string::npos) << d.lines[0];
}

TEST_F(English, AnAddressOutsideThePcsNetworksIsSaidSo) {
    // Explain gets a made-up attempt and a made-up network card, so these cases need no real
    // network and do not depend on the machine's own addresses.
    net::Interface lan;
    lan.name = "eth0";
    ipv4::Parse("192.168.1.7", &lan.address);
    ipv4::Parse("255.255.255.0", &lan.mask);
    const struct {
        const char* address;
        net::ConnectResult result;
        bool own;
        const char* first;
    } cases[] = {
        {"192.168.1.20", net::ConnectResult::timedOut, true, "no answer within 1000 ms"},
        {"10.0.12.21", net::ConnectResult::timedOut, false, "no answer within 1000 ms"},
        {"10.0.12.21", net::ConnectResult::noRoute, false, "no route to 10.0.12.21"},
        {"127.0.0.1", net::ConnectResult::refused, true, "the connection was refused"},
    };
    for (const auto& c : cases) {
        net::Attempt a;
        ipv4::Parse(c.address, &a.address);
        a.result = c.result;
        const Diagnosis d = Explain(a, 1000, std::string(c.address) + ":3001", {lan});
        EXPECT_EQ(d.ownNetwork, c.own) << c.address;
        ASSERT_FALSE(d.lines.empty());
        EXPECT_NE(d.lines[0].find(c.first), std::string::npos) << d.lines[0];
        const std::string all = d.lines.back();
        EXPECT_EQ(all.find("192.168.1.7/24 (eth0)") != std::string::npos, !c.own) << all;
    }
    // Both "unreachable" errors mean no route, and EACCES stands for the errors that have no more
    // exact meaning and end as a plain failure.
    const struct {
        int error;
        net::ConnectResult result;
    } errors[] = {{ECONNREFUSED, net::ConnectResult::refused}, {ETIMEDOUT, net::ConnectResult::timedOut},
                  {EHOSTUNREACH, net::ConnectResult::noRoute}, {ENETUNREACH, net::ConnectResult::noRoute},
                  {EACCES, net::ConnectResult::failed}};
    for (const auto& e : errors) EXPECT_EQ(net::Meaning(e.error), e.result) << e.error;
}

// ---- scan -------------------------------------------------------------------

TEST_F(English, ScanRangesAreSmallBlocksOrFirstLast) {
    const struct {
        const char* text;
        size_t count;
        const char* first;
        const char* last;
    } good[] = {
        {"192.168.1.0/24", 254, "192.168.1.1", "192.168.1.254"},
        {"192.168.1.77/24", 254, "192.168.1.1", "192.168.1.254"},
        {"10.0.0.8/30", 2, "10.0.0.9", "10.0.0.10"},
        {"10.0.0.8/31", 2, "10.0.0.8", "10.0.0.9"},
        {"10.0.0.8/32", 1, "10.0.0.8", "10.0.0.8"},
        {"192.168.1.10-192.168.1.40", 31, "192.168.1.10", "192.168.1.40"},
        {"192.168.1.10-40", 31, "192.168.1.10", "192.168.1.40"},
        {"192.168.1.250-192.168.2.5", 12, "192.168.1.250", "192.168.2.5"},
        {"192.168.1.20", 1, "192.168.1.20", "192.168.1.20"},
    };
    for (const auto& g : good) {
        std::vector<uint32_t> a;
        std::string error;
        // ASSERTs here and on the size, since front() and back() of an empty vector are undefined.
        ASSERT_TRUE(ParseScanRange(g.text, &a, &error)) << g.text << ": " << error;
        ASSERT_EQ(a.size(), g.count) << g.text;
        EXPECT_EQ(net::FormatIPv4(a.front()), g.first) << g.text;
        EXPECT_EQ(net::FormatIPv4(a.back()), g.last) << g.text;
    }
    // The size in the message is that of the whole block, 2^9 = 512 for a /23, without taking off
    // the two end addresses. A range that runs backwards, a prefix above 32, an octet above 255
    // and a host name are all refused as not being a range.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"192.168.0.0/23", "holds 512 addresses; scan takes at most 256"},
        {"10.0.0.0-10.0.1.255", "holds 512 addresses"},
        {"192.168.1.40-10", "is not a range"},
        {"192.168.1.0/33", "is not a range"},
        {"scale.local", "is not a range"},
        {"192.168.1.1-300", "is not a range"},
    };
    for (const auto& b : bad) {
        std::vector<uint32_t> a;
        std::string error;
        EXPECT_FALSE(ParseScanRange(b.text, &a, &error)) << b.text;
        EXPECT_NE(error.find(b.error), std::string::npos) << b.text << ": " << error;
    }
}

TEST_F(English, ScanFindsExactlyTheScalesOfALoopbackRange) {
    // Three virtual scales on one port at .41, .47 and .60 of 127.0.0.40-71;
    // the port is the first one's, found free.
    const char* const at[] = {"127.0.0.41", "127.0.0.47", "127.0.0.60"};
    const std::vector<std::unique_ptr<vscale::VirtualScale>> scales =
        testhost::ScalesOnOnePort({at[0], at[1], at[2]});
    // Must hold before scales[0] is used for the port.
    ASSERT_EQ(scales.size(), 3u);
    const uint16_t port = scales[0]->Port();
    std::vector<uint32_t> range;
    std::string error;
    ASSERT_TRUE(ParseScanRange("127.0.0.40-71", &range, &error)) << error;
    const ScanResult r = Scan(range, port, 1000);  // each connect bounded by its time-out
    // Both ends belong to the range: 71 - 40 + 1 = 32.
    EXPECT_EQ(r.tried, 32u);
    std::vector<std::string> found;
    for (const net::Attempt& a : r.accepted) found.push_back(net::FormatIPv4(a.address));
    // The order is compared too, so the accepted addresses have to come out ascending, as in the
    // range.
    EXPECT_EQ(found, std::vector<std::string>(at, at + 3));
    for (auto& s : scales) {
        s->Stop();
        EXPECT_EQ(s->FrameCount(), 0u);  // a scan sends nothing
    }
    const std::vector<std::string> lines = ScanLines(r, "127.0.0.40-71", port, 1000);
    // One line for each of the three scales, then the total at index 3, then one more line whose
    // text is not checked here.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_NE(lines[0].find("127.0.0.41  accepts connections on port " + std::to_string(port)), std::string::npos);
    EXPECT_EQ(lines[3], "3 addresses of 32 accept connections on port " + std::to_string(port));
    const std::string json = ScanJson(r, "127.0.0.40-71", port);
    // The expected piece stops right after "ms": because the connect time differs from run to run.
    EXPECT_NE(json.find("\"tried\":32,\"found\":[{\"address\":\"127.0.0.41\",\"ms\":"), std::string::npos) << json;
}

// ---- the log file -------------------------------------------------------------

TEST(LogFile, EveryLineHasItsTime) {
    // A writable array and not a pointer to a literal: mkdtemp replaces the X's in place, and tmpl
    // then holds the real folder's name.
    char tmpl[] = "/tmp/orvel-log-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/run.log";
    {
        // The block ends the log's life before the file is read back below.
        LogFile log;
        std::string why;
        // A failed Open must give a reason and leave the object usable, for the same log is opened
        // again with a good path just after.
        EXPECT_FALSE(log.Open(std::string(tmpl) + "/no/such/folder/run.log", &why));
        EXPECT_FALSE(why.empty());
        ASSERT_TRUE(log.Open(path, &why)) << why;
        log.Write("command line: " + LogFile::ShowArguments({"--address", "10.0.0.1", "ticker", "Проверка связи"}));
        // One Write with a line break inside makes two lines in the file, each with its own time.
        // With the command line before it that gives the three lines expected below.
        log.Write("two\nlines");
    }
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    // The file goes first, as rmdir takes only an empty folder. Both are removed before the
    // ASSERT, so a failure there leaves nothing in /tmp.
    unlink(path.c_str());
    rmdir(tmpl);
    ASSERT_EQ(lines.size(), 3u);
    const std::regex stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    for (const std::string& l : lines) EXPECT_TRUE(std::regex_search(l, stamp)) << l;
    // An argument with a space in it is put in quotes, the others stay bare, so the logged line
    // still shows where each argument ends.
    EXPECT_NE(lines[0].find("command line: --address 10.0.0.1 ticker \"Проверка связи\""), std::string::npos);
    EXPECT_NE(lines[2].find(" lines"), std::string::npos);
}

// ---- text files -----------------------------------------------------------------

std::string Utf16(const std::u16string& s, bool big, bool bom) {
    // U+FEFF in the byte order asked for: FE FF for big-endian, FF FE for little-endian.
    std::string out = bom ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
    // Works on 16-bit units, each written as two bytes: U+0420 is 04 20 big-endian and 20 04
    // little-endian.
    for (char16_t c : s) {
        const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST_F(English, OneReaderForEveryEncodingAShopHas) {
    const std::string text = "номер,наименование\n1,Рыба\n";
    const std::u16string wide = u"номер,наименование\r\n1,Рыба\r\n";
    // Each row is the same two-line table in another encoding, with the start of the note the
    // reader must give. The last one has no mark and is not UTF-8: 0xED opens a three-byte
    // sequence there, and the 0xEE after it cannot continue one, so the reader falls back to
    // Windows-1251.
    const struct {
        std::string bytes;
        Encoding encoding;
        const char* note;
    } cases[] = {
        {text, Encoding::detect, "read as UTF-8"},
        {"\xEF\xBB\xBF" + text, Encoding::detect, "read as UTF-8"},
        {"номер,наименование\r\n1,Рыба\r\n", Encoding::detect, "read as UTF-8"},
        {Utf16(wide, false, true), Encoding::detect, "read as UTF-16 LE (\"Unicode text\")"},
        {Utf16(wide, true, true), Encoding::detect, "read as UTF-16 BE (\"Unicode text\")"},
        {Utf16(wide, false, false), Encoding::detect, "read as UTF-16 LE: the file has no byte order mark"},
        {Utf16(wide, true, false), Encoding::detect, "read as UTF-16 BE: the file has no byte order mark"},
        {Utf16(wide, false, true), Encoding::cp1251, "read as UTF-16 LE"},  // 8-bit encodings only
        {"\xED\xEE\xEC\xE5\xF0,\xED\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5\r\n1,\xD0\xFB\xE1\xE0\r\n",
         Encoding::detect, "not valid UTF-8: read as Windows-1251"},
    };
    for (const auto& c : cases) {
        TextFile f;
        std::string error;
        ASSERT_TRUE(DecodeTextFile(c.bytes, c.encoding, &f, &error)) << c.note << ": " << error;
        // The decoder may keep CR LF as it found it, so the CRs are dropped before the comparison
        // and the rows with either line end share one expected text.
        std::string lf = f.utf8;  // line ends are the parsers' to take
        lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
        EXPECT_EQ(lf, text) << c.note;
        EXPECT_EQ(f.note.compare(0, strlen(c.note), c.note), 0) << f.note;
    }
    TextFile f;
    std::string error;
    // The length 11 is given because the bytes contain zeros, and a std::string built from the
    // literal alone would stop at the first of them. The literal is split after \x7f since 'E' is
    // a hex digit and would be read as part of the escape.
    EXPECT_FALSE(DecodeTextFile(std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0", 11), Encoding::detect, &f, &error));
    EXPECT_NE(error.find("not a text file"), std::string::npos) << error;
    EXPECT_FALSE(ReadTextFile("/nonexistent/goods.csv", Encoding::detect, &f, &error));
    // find must return 0, so the message has to begin with the path. The system's reason after the
    // colon is left open.
    EXPECT_EQ(error.find("/nonexistent/goods.csv: cannot read the file: "), 0u) << error;
}

// ---- numbers -----------------------------------------------------------------------

TEST_F(English, NumbersGoAsTheComponentSendsThemWithAWarningWhenNotAsWritten) {
    // The 16-bit rules keep the low 16 bits: 40000 - 65536 = -25536 signed, and 65536 leaves 0.
    // Fractions are cut towards zero, so -5.9 sends -5, and "7.000" loses nothing and gets no
    // warning. The i32 rule also takes the unsigned half, where 4294967295 becomes -1, and one
    // step beyond either end is an error instead of a warning.
    const struct {
        NumberRule rule;
        const char* text;
        bool ok;
        int64_t sent;
        const char* warning;  // part of it; "" for none
    } cases[] = {
        {NumberRule::s16, "1800", true, 1800, ""},
        {NumberRule::s16, "-32768", true, -32768, ""},
        {NumberRule::s16, "40000", true, -25536, "40000 is outside -32768 to 32767; the component keeps its low bits and sends -25536"},
        {NumberRule::u16, "65536", true, 0, "sends 0"},
        {NumberRule::u16, "-1", true, 65535, "sends 65535"},
        {NumberRule::u16, "12.5", true, 12, "12.5 is not a whole number; the component drops the fraction and sends 12"},
        {NumberRule::s16, "-5.9", true, -5, "sends -5"},
        {NumberRule::u16, "7.000", true, 7, ""},
        {NumberRule::i32, "4294967295", true, -1, "sends -1"},
        {NumberRule::i32, "-2147483648", true, INT32_MIN, ""},
        {NumberRule::i32, "4294967296", false, 0, ""},
        {NumberRule::i32, "-2147483649", false, 0, ""},
    };
    for (const auto& c : cases) {
        NumberArg a;
        ASSERT_TRUE(ParseNumberArg(c.text, &a)) << c.text;
        int64_t sent = 0;
        std::string warning, error;
        ASSERT_EQ(ApplyNumberRule(c.rule, a, &sent, &warning, &error), c.ok) << c.text << ": " << error;
        // For a refused number the error text is checked and the rest skipped, as there is no sent
        // value to compare.
        if (!c.ok) {
            EXPECT_NE(error.find("is not a whole number from -2147483648 to 4294967295"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(sent, c.sent) << c.text;
        // An expected "" needs its own branch: find("") succeeds in any string, so a warning
        // nobody expected would slip through.
        if (*c.warning) EXPECT_NE(warning.find(c.warning), std::string::npos) << c.text << ": " << warning;
        else EXPECT_EQ(warning, "") << c.text;
    }
    // These fail already in parsing, before any rule is applied: no exponent, no dot without
    // digits on both sides, no second sign or dot. The 14-digit number is refused here too,
    // whereas 4294967296 above parses and is turned down by its rule.
    for (const char* bad : {"", "abc", "1e5", "12.", ".5", "1.2.3", "--1", "99999999999999"}) {
        NumberArg a;
        EXPECT_FALSE(ParseNumberArg(bad, &a)) << bad;
    }
}

// ---- advice --------------------------------------------------------------------------

TEST_F(English, AFailedUploadEndsWithItsNextStep) {
    // With the first item 11 set below, 300 acknowledged items are 11 to 310, so the upload
    // resumes at 11 + 300 = 311; 100 of them give 111. A resumeFrom of 0 means there is no advice
    // to resume. The other hints come from the settings used: half the batch of 100 is 50, twice
    // the time-out of 2000 is 4000.
    const struct {
        bool hasResult;
        long result;
        int acknowledged;
        bool readsDiffer;
        int resumeFrom;
        std::vector<std::string> steps;  // the start of each
    } cases[] = {
        {true, 1, 0, false, 0, {"next: check the connection first: orvel-host --address 10.0.0.5 --port 3002 ping"}},
        {true, 2, 300, false, 311, {"next: the scale acknowledged items up to 310; resume with --first 311",
                                    "next: try a smaller batch, e.g. --batch 50"}},
        {true, 2, 0, false, 0, {"next: try a smaller batch, e.g. --batch 50"}},
        {true, 3, 100, false, 111, {"next: the scale acknowledged items up to 110; resume with --first 111",
                                    "next: try a longer --timeout, e.g. --timeout 4000"}},
        // Answers in pieces: a piece may have acknowledged a frame never
        // read, so only the upload's first item is safe.
        {true, 2, 900, true, 11, {"next: the answers differed in length", "next: try a smaller batch"}},
        {true, 3, 0, true, 11, {"next: the answers differed in length", "next: try a longer --timeout"}},
        // Every frame answered, and a failure after: the last answer may
        // have been a piece of another's.
        {true, 2, 1000, false, 11, {"next: the upload failed after its last frame was answered",
                                    "next: try a smaller batch"}},
        {false, 0, 0, false, 0, {"next: orvel-host check goods.csv shows the item"}},
        {true, 4, 0, false, 0, {}},
    };
    for (const auto& c : cases) {
        FailedUpload u;
        u.hasResult = c.hasResult;
        u.result = c.result;
        // Starting at 11 and not at 1 keeps a count of items apart from an item number, so mixing
        // up the two shows in the expected values.
        u.first = 11;
        u.batch = 100;
        u.timeoutMs = 2000;
        u.itemsAcknowledged = c.acknowledged;
        u.itemsPlanned = 1000;
        u.readsDiffer = c.readsDiffer;
        u.file = "goods.csv";
        u.address = "10.0.0.5";
        u.port = 3002;
        EXPECT_EQ(ResumeFrom(u), c.resumeFrom) << c.result << " " << c.acknowledged;
        const std::vector<std::string> steps = UploadNextSteps(u);
        // The sizes must agree before the loop, which indexes both lists with the same k. It also
        // makes a surplus piece of advice fail, as for result 4, which has none.
        ASSERT_EQ(steps.size(), c.steps.size()) << c.result;
        for (size_t k = 0; k < steps.size(); ++k) EXPECT_EQ(steps[k].find(c.steps[k]), 0u) << steps[k];
    }
    EXPECT_EQ(TickerSuggestion("10.0.0.5", 3002).find("orvel-host --address 10.0.0.5 --port 3002 ticker \"Test\" (it replaces the scale's running line"), 0u);
}

TEST_F(English, TheComponentsMessagesAreFoundByItsOwnFormats) {
    // The formats are matched backwards, from the finished text to the number that was put in for
    // %d. A %s may stand for nothing, as in ": :3001", and a line break that ends the format may
    // be absent from the text.
    const struct {
        const char16_t* format;
        const char* text;
        bool match;
        long number;
    } cases[] = {
        {u"Failed to connect: %s:%d", "Failed to connect: 127.0.0.1:3001", true, 3001},
        {u"Failed to connect: %s:%d", "Failed to connect: :3001", true, 3001},
        {u"WSARecv operation failed: %d", "WSARecv operation failed: 10054", true, 10054},
        {u"Read %d bytes\n", "Read 0 bytes", true, 0},
        {u"%s: argument %d is not a number", "УстановитьТару: argument 2 is not a number", true, 2},
        {u"WSARecv timeout", "WSASend timeout", false, 0},
        {u"Read %d bytes\n", "Read bytes", false, 0},
    };
    for (const auto& c : cases) {
        // -1 is none of the expected numbers, so a match that forgets to store its number is
        // noticed. Without a match n is not looked at.
        long n = -1;
        EXPECT_EQ(MatchFormat(reinterpret_cast<const WCHAR_T*>(c.format), c.text, &n), c.match) << c.text;
        if (c.match) {
            EXPECT_EQ(n, c.number) << c.text;
        }
    }
    lang::Use(Language::ru);
    EXPECT_EQ(ExplainMessage(ADDIN_E_FAIL, "WSARecv timeout"), "весы не ответили за время ожидания");
    // A message that fits none of the known ones gives an empty string, not an error.
    EXPECT_EQ(ExplainMessage(ADDIN_E_FAIL, "something else"), "");
}

TEST_F(English, TheComponentsMessagesAreExplainedInTheUsersLanguage) {
    // An empty answer means there is nothing to add to the component's own message. In English
    // this holds for a failed connect and for an unknown code such as 10099, but 10054 gets words
    // because the number by itself tells a reader little.
    EXPECT_EQ(ExplainLinkEvent(onConnectFailed, 3001), "");  // its English text says it
    EXPECT_EQ(ExplainLinkEvent(onRecvOperationFailed, 10054), "the connection was reset by the scale or something between");
    EXPECT_EQ(ExplainLinkEvent(onRecvOperationFailed, 10099), "");
    lang::Use(Language::ru);
    EXPECT_EQ(ExplainLinkEvent(onConnectFailed, 3001), "не удалось соединиться с адресом и портом весов");
    EXPECT_EQ(ExplainLinkEvent(onRecvOperationFailed, 10054),
              "приём завершился ошибкой (10054: соединение сброшено весами или чем-то между ними)");
    // The number passed along with an event depends on the event: a port for onConnectFailed, a
    // system error for onRecvOperationFailed, and here the position of the argument.
    EXPECT_EQ(ExplainCommandEvent(onNotANumber, 2), "аргумент 2 — не число или вне своего диапазона; ничего не отправлено");
    EXPECT_EQ(TickerSuggestion("10.0.0.5", 3001).find("orvel-host --address 10.0.0.5 --port 3001 ticker \"Проверка\" (это заменит бегущую строку"), 0u);
}

// ---- dates ------------------------------------------------------------------------

TEST(Dates, DottedDatesAsRussianSystemsWriteThem) {
    // Day, month and hour may have one digit, but the year needs four. Missing seconds, or a
    // missing time, become zero, and spaces around the whole are ignored. The date must exist, so
    // 29 February fails for 2013, which is not a leap year, and anything left over after the
    // seconds fails as well.
    const struct {
        const char* text;
        bool ok;
        DateTime d;
    } cases[] = {
        {"04.03.2012 05:06:07", true, {2012, 3, 4, 5, 6, 7}},
        {"4.3.2012 5:06:07", true, {2012, 3, 4, 5, 6, 7}},
        {"04.03.2012 05:06", true, {2012, 3, 4, 5, 6, 0}},
        {"04.03.2012", true, {2012, 3, 4, 0, 0, 0}},
        {" 31.12.1999 23:59:59 ", true, {1999, 12, 31, 23, 59, 59}},
        {"29.02.2013 00:00:00", false, {}},
        {"04.03.12 05:06:07", false, {}},
        {"2012-03-04 05:06:07", false, {}},
        {"04.03.2012 25:00:00", false, {}},
        {"04.03.2012 05:06:07x", false, {}},
    };
    for (const auto& c : cases) {
        DateTime d;
        EXPECT_EQ(ParseDottedDateTime(c.text, &d), c.ok) << c.text;
        // For a refused text the contents of d are not checked.
        if (!c.ok) continue;
        // Putting the six fields into vectors makes one comparison of them, and a failure prints
        // both lists in full.
        EXPECT_EQ(std::vector<int>({d.year, d.month, d.day, d.hour, d.minute, d.second}),
                  std::vector<int>({c.d.year, c.d.month, c.d.day, c.d.hour, c.d.minute, c.d.second}))
            << c.text;
    }
}

}  // namespace
}  // namespace host
