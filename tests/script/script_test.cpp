// The link's decisions at every interleaving of its calls with what a scale
// does between them, played by a scripted scale (scripted_os.h) without a
// clock: what was there before a frame went out never answers it, a close
// after a later frame fails it, and how each connection ends.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "commands/commands.h"
#include "items/item_table.h"
#include "link/link.h"
#include "platform/variant.h"
#include "tests/script/scripted_os.h"

namespace {

using namespace script;

const Act Accept(uint32_t bytes, End end = keepOpen) { return {atAccept, 0, bytes, end}; }
const Act Look(int frame, uint32_t bytes, End end = keepOpen) { return {beforeLook, frame, bytes, end}; }
const Act Send(int frame, uint32_t bytes, End end = keepOpen) { return {beforeSend, frame, bytes, end}; }
const Act Wait(int frame, uint32_t bytes, End end = keepOpen) { return {inWait, frame, bytes, end}; }
const Act AtEnd(uint32_t bytes, End end = keepOpen) { return {atEnd, 0, bytes, end}; }
const Act Closing(uint32_t bytes, End end = keepOpen) { return {inCloseWait, 0, bytes, end}; }

// What the link reported: the last event and the answers with bytes.
struct Heard {
    LinkEvent last = onLast;
    int answered = 0;
};

void Hear(void* context, LinkEvent event, const WCHAR_T*, int number) {
    Heard& h = *static_cast<Heard*>(context);
    if (event == onRead && number > 0) ++h.answered;
    if (event != onRead && event != onWrote) h.last = event;
}

struct Outcome {
    LinkStatus status;
    int acknowledged;
    Close close;
    LinkEvent event;  // the failure reported, onLast for none
};

struct LinkFixture {
    uint16_t crc[256];
    os::Socket socket = os::kInvalidSocket;
    Heard heard;
    Link link;
    LinkFixture() {
        BuildCrcTable(crc);
        memset(&link, 0, sizeof link);
        link.settings = {u"127.0.0.1", kDefaultPort, 1000, true};
        link.reporter = {Hear, &heard};
        link.crcTable = crc;
        link.socket = &socket;
    }
};

// Frames of one record each through SendFrame, then the close.
Outcome SendFrames(const std::vector<Act>& acts, int frames) {
    Play(acts);
    LinkFixture f;
    EXPECT_EQ(ConnectToScale(f.link), linkOk);
    int acknowledged = 0;
    LinkStatus status = linkOk;
    for (int k = 0; k < frames && status == linkOk; ++k) {
        uint8_t frame[32] = {0x02, 0xCF, 0x00, 0x01};
        status = SendFrame(f.link, frame, sizeof frame);
        if (status == linkOk) ++acknowledged;
    }
    if (status == linkOk) status = CloseConnection(f.link);
    EXPECT_EQ(f.socket, os::kInvalidSocket);
    EXPECT_TRUE(Seen().closed);
    return {status, acknowledged, Seen().close, f.heard.last};
}

struct Row {
    const char* what;
    int frames;
    std::vector<Act> acts;
    Outcome expected;
};

void Check(const Row& row, const Outcome& got) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(got.status, row.expected.status);
    EXPECT_EQ(got.acknowledged, row.expected.acknowledged);
    EXPECT_EQ(got.close, row.expected.close);
    EXPECT_EQ(got.event, row.expected.event);
}

const Row kOneFrame[] = {
    {"a whole answer, then the scale ends after our end", 1, {Wait(1, 1), Closing(0, endStream)},
     {linkOk, 1, closeOrderly, onLast}},
    {"a whole answer, then a reset at the close", 1, {Wait(1, 1), Closing(0, reset)},
     {linkOk, 1, closeByReset, onLast}},
    {"a whole answer, then the scale stays open", 1, {Wait(1, 1)},
     {linkOk, 1, closeBounded, onLast}},
    {"a whole answer, then bytes of its own and its end during the close", 1,
     {Wait(1, 1), Closing(5), Closing(0, endStream)}, {linkOk, 1, closeOrderly, onLast}},
    {"an answer longer than the receive takes: the rest is dropped at the close", 1,
     {Wait(1, 12), Closing(0, endStream)}, {linkOk, 1, closeOrderly, onLast}},
    {"a close answers the connection's first frame", 1, {Wait(1, 0, endStream)},
     {linkOk, 1, closeOrderly, onLast}},
    {"no answer within the time-out", 1, {}, {linkTimeout, 0, closeAbrupt, onRecvTimeout}},
    // Before the connect completes: whatever the scale says then is dropped.
    {"a greeting at accept is dropped; the answer follows", 1,
     {Accept(1), Wait(1, 1), Closing(0, endStream)}, {linkOk, 1, closeOrderly, onLast}},
    {"a greeting at accept, then a reset as the frame arrives", 1, {Accept(1), Wait(1, 0, reset)},
     {linkExchangeFailed, 0, closeByReset, onRecvOperationFailed}},
    {"a greeting at accept, then never an answer", 1, {Accept(1)},
     {linkTimeout, 0, closeAbrupt, onRecvTimeout}},
    {"a greeting and a close at accept: the frame cannot be read", 1, {Accept(1, endStream)},
     {linkExchangeFailed, 0, closeOrderly, onPeerClosed}},
    {"a reset at accept", 1, {Accept(0, reset)}, {linkExchangeFailed, 0, closeByReset, onSendFailed}},
    // Bytes that come after the look cannot be told from an answer.
    {"a greeting between the look and the send is taken for the answer", 1,
     {Send(1, 1), Wait(1, 0, reset)}, {linkOk, 1, closeByReset, onLast}},
    // A command that ends before its frame (a text that does not fit).
    {"no frame: a greeting is dropped at the close, which does not wait", 0, {Accept(1)},
     {linkOk, 0, closeAbrupt, onLast}},
};

const Row kThreeFrames[] = {
    {"whole answers, then the scale ends after our end", 3,
     {Wait(1, 1), Wait(2, 1), Wait(3, 1), Closing(0, endStream)}, {linkOk, 3, closeOrderly, onLast}},
    {"whole answers, then a reset at the close", 3,
     {Wait(1, 1), Wait(2, 1), Wait(3, 1), Closing(0, reset)}, {linkOk, 3, closeByReset, onLast}},
    {"whole answers, then the scale stays open", 3, {Wait(1, 1), Wait(2, 1), Wait(3, 1)},
     {linkOk, 3, closeBounded, onLast}},
    {"answers longer than the receive takes, then a reset at the close", 3,
     {Wait(1, 12), Wait(2, 12), Wait(3, 12), Closing(0, reset)}, {linkOk, 3, closeByReset, onLast}},
    {"a close in answer to a later frame", 3, {Wait(1, 1), Wait(2, 0, endStream)},
     {linkExchangeFailed, 1, closeOrderly, onPeerClosed}},
    {"a close found by the look before a later frame", 3, {Wait(1, 1), Look(2, 0, endStream)},
     {linkExchangeFailed, 1, closeOrderly, onPeerClosed}},
    {"an answer's rest and a close found by the look", 3, {Wait(1, 12), Look(2, 0, endStream)},
     {linkExchangeFailed, 1, closeOrderly, onPeerClosed}},
    {"a reset found by the look before a later frame", 3, {Wait(1, 1), Look(2, 0, reset)},
     {linkExchangeFailed, 1, closeByReset, onSendFailed}},
    {"a reset between the look and the send", 3, {Wait(1, 1), Send(2, 0, reset)},
     {linkExchangeFailed, 1, closeByReset, onSendFailed}},
    {"answers in two pieces, each second piece before the next look", 3,
     {Wait(1, 1), Look(2, 1), Wait(2, 1), Look(3, 1), Wait(3, 1), AtEnd(1), Closing(0, endStream)},
     {linkOk, 3, closeOrderly, onLast}},
    // A piece after the look acknowledges the next frame; the scale dies as
    // the last frame arrives, so that frame was never read.
    {"a piece acknowledges the last frame, then a reset", 3,
     {Wait(1, 2), Wait(2, 1), Send(3, 1), Wait(3, 0, reset)},
     {linkExchangeFailed, 3, closeByReset, onAnswersInPieces}},
    // A reset that ends the close's pending receive ahead of the last piece
    // (wine does so): the piece is still read, and the bytes do not add up.
    {"the last piece and a reset together during the close", 3,
     {Wait(1, 1), Wait(2, 1), Wait(3, 1), Closing(1, resetAhead)},
     {linkExchangeFailed, 3, closeByReset, onAnswersInPieces}},
    {"a piece acknowledges the last frame, the scale stays open", 3,
     {Wait(1, 2), Wait(2, 1), Send(3, 1)}, {linkExchangeFailed, 3, closeBounded, onAnswersInPieces}},
    {"a piece acknowledges the last frame, then its end", 3,
     {Wait(1, 2), Wait(2, 1), Send(3, 1), Closing(0, endStream)},
     {linkExchangeFailed, 3, closeOrderly, onAnswersInPieces}},
    // Once every answer's bytes have come, the pieces are all accounted for.
    {"a piece acknowledges the last frame, whose answer comes at the close", 3,
     {Wait(1, 2), Wait(2, 1), Send(3, 1), Wait(3, 2), Closing(0, endStream)},
     {linkOk, 3, closeOrderly, onLast}},
    {"whole answers, then bytes of its own during the close", 3,
     {Wait(1, 1), Wait(2, 1), Wait(3, 1), Closing(4), Closing(0, endStream)},
     {linkExchangeFailed, 3, closeOrderly, onAnswersInPieces}},
};

TEST(ScriptedLink, OneFrame) {
    for (const Row& row : kOneFrame) Check(row, SendFrames(row.acts, row.frames));
}

TEST(ScriptedLink, SeveralFrames) {
    for (const Row& row : kThreeFrames) Check(row, SendFrames(row.acts, row.frames));
}

// The gathered send goes the same way: the look drops the greeting, so a
// scale that resets as the frame arrives has not answered it.
TEST(ScriptedLink, GatheredFrame) {
    Play({Accept(3), Wait(1, 0, reset)});
    LinkFixture f;
    ASSERT_EQ(ConnectToScale(f.link), linkOk);
    const uint8_t header[kHeaderSize] = {0x02, 0xCF};
    const uint8_t records[100] = {};
    EXPECT_EQ(SendGatheredFrame(f.link, header, records, sizeof records, 0x1234),
              linkExchangeFailed);
    EXPECT_EQ(f.heard.answered, 0);
    EXPECT_EQ(f.heard.last, onRecvOperationFailed);
    EXPECT_EQ(Seen().close, closeByReset);
}

void Ignore(void*, CommandEvent, const WCHAR_T*, int) {}

// The upload of three one-record frames: its result and the answers the
// host's log shows.
Outcome Upload(const std::vector<Act>& acts) {
    Play(acts);
    LinkFixture f;
    std::unique_ptr<ItemTable> items(new ItemTable());
    for (int i = 1; i <= 3; ++i) {
        ItemRecord item = {};
        item.itemNumber = i;
        item.name = new WCHAR_T[2]{u'A', 0};
        EXPECT_TRUE(AppendItem(*items, f.crc, item));
    }
    Session s = {f.link, items.get(), {Ignore, nullptr}};
    tVariant args[3];
    memset(args, 0, sizeof args);
    for (tVariant& a : args) a.vt = VTYPE_I4;
    args[0].lVal = 1;  // one record a frame, from the first to the last
    args[1].lVal = 1;
    tVariant result;
    memset(&result, 0, sizeof result);
    SendItemTable(s, &result, args);
    ClearItems(*items);
    EXPECT_EQ(result.vt, VTYPE_I4);
    return {static_cast<LinkStatus>(result.lVal), f.heard.answered, Seen().close, f.heard.last};
}

TEST(ScriptedLink, Upload) {
    const Row rows[] = {
        {"whole answers, then the scale ends after our end", 3,
         {Wait(1, 1), Wait(2, 1), Wait(3, 1), Closing(0, endStream)},
         {linkOk, 3, closeOrderly, onLast}},
        {"a greeting at accept, then a reset as frame 1 arrives", 3, {Accept(1), Wait(1, 0, reset)},
         {linkExchangeFailed, 0, closeByReset, onRecvOperationFailed}},
        {"a piece acknowledges the last frame, then a reset", 3,
         {Wait(1, 2), Wait(2, 1), Send(3, 1), Wait(3, 0, reset)},
         {linkExchangeFailed, 3, closeByReset, onAnswersInPieces}},
    };
    for (const Row& row : rows) Check(row, Upload(row.acts));
}

}  // namespace
