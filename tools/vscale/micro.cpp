// orvel-vscale-micro: what the virtual scale costs per item-records frame.
//
//   decode: CheckFrame + ApplyFrame on frames held in memory, a fresh state
//           for every upload of the whole table;
//   server: the same frames sent stop-and-wait over loopback to a
//           VirtualScale in this process; the CPU time of its thread per
//           frame (from schedstat, so kernel time of its socket calls counts).
//
// Items are named like the component's bench items (Cyrillic, 59 characters),
// so the text conversion does real work.
//
//   orvel-vscale-micro [--items N] [--seconds S] [--batches 1,100,655]
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/layouts.h"
#include "platform/cp866.h"
#include "tools/vscale/decode.h"
#include "tools/vscale/vscale.h"

namespace {

double ThreadCpuUs() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

double NowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// CPU time of every thread but the calling one (the scale's server thread).
double OtherThreadsCpuUs() {
    const long self = syscall(SYS_gettid);
    double sum = 0;
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return 0;
    while (dirent* e = readdir(d)) {
        long tid = atol(e->d_name);
        if (tid <= 0 || tid == self)
            continue;
        std::string path = "/proc/self/task/" + std::string(e->d_name) + "/schedstat";
        if (FILE* f = fopen(path.c_str(), "r")) {
            unsigned long long ns = 0;
            if (fscanf(f, "%llu", &ns) == 1)
                sum += ns / 1e3;
            fclose(f);
        }
    }
    closedir(d);
    return sum;
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Put16(uint8_t* p, unsigned v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

// The bench's item name in code page 866, padded with spaces.
void PutName(uint8_t* p, uint32_t number) {
    char digits[16];
    snprintf(digits, sizeof digits, "%06u", number);
    std::u16string s = u"Колбаса варено-копчёная \"Сервелат\" в/у 350 г, арт. ";
    for (const char* d = digits; *d; ++d)
        s += static_cast<char16_t>(*d);
    s.resize(59, u'.');
    memset(p, ' ', item_record::kNameWidth);
    char wire[60];  // by the component's own conversion
    cp866::ToWireText(s.c_str(), wire, sizeof wire);
    memcpy(p, wire, s.size());
}

std::vector<uint8_t> ItemFrame(uint32_t first, uint32_t count) {
    namespace ir = item_record;
    std::vector<uint8_t> f(FrameSize(kItemRecordsFrame, count));
    f[0] = kStx;
    Put16(&f[1], static_cast<unsigned>(f.size() - 9));
    Put16(&f[3], count);
    Put16(&f[5], ir::kRecordSize);
    Put16(&f[8], cmdItemTable);
    Put16(&f[10], subItemRecords);
    Put16(&f[12], kItemRecordsFrame.flagWord);
    f[14] = kItemRecordsFrame.flagByte;
    for (uint32_t k = 0; k < count; k++) {
        uint8_t* r = &f[kHeaderSize + k * ir::kRecordSize];
        Put32(r + ir::kItemNumber, first + k);
        memset(r + ir::kZeros, '0', ir::kZerosWidth);
        PutName(r + ir::kName, first + k);
        Put32(r + ir::kValue, 10000 + first + k);
        r[ir::kByteA] = 4;
        r[ir::kByteB] = 5;
        for (int w : {ir::kWordA, ir::kWordB, ir::kWordC, ir::kWordD, ir::kWordE, ir::kWordF})
            Put16(r + w, 6);
    }
    uint16_t crc = vscale::Crc16(&f[1], f.size() - 3);
    f[f.size() - 2] = static_cast<uint8_t>(crc >> 8);
    f[f.size() - 1] = static_cast<uint8_t>(crc);
    return f;
}

int Connect(uint16_t port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        close(s);
        return -1;
    }
    return s;
}

bool Exchange(int s, const std::vector<uint8_t>& f) {
    size_t sent = 0;
    while (sent < f.size()) {
        ssize_t n = send(s, f.data() + sent, f.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    uint8_t ack = 0;
    return recv(s, &ack, 1, 0) == 1 && ack == vscale::kAck;
}

const int kMaxRounds = 500;

// The decoder's CPU time per round, frames checked and applied to a fresh
// state; false after saying what went wrong.
bool DecodeRounds(const std::vector<std::vector<uint8_t>>& frames, uint32_t items, double seconds,
                  std::vector<double>* decode) {
    double start = NowUs();
    for (int r = 0; r < kMaxRounds && (r < 5 || NowUs() - start < seconds * 1e6); r++) {
        vscale::State state;
        double t0 = ThreadCpuUs();
        for (const auto& f : frames) {
            bool crcOk, lengthOk;
            if (!vscale::CheckFrame(f.data(), f.size(), &crcOk, &lengthOk).empty() ||
                !vscale::ApplyFrame(f.data(), f.size(), state)) {
                fprintf(stderr, "frame refused\n");
                return false;
            }
        }
        decode->push_back(ThreadCpuUs() - t0);
        if (state.items.size() != items) {
            fprintf(stderr, "state has %zu items\n", state.items.size());
            return false;
        }
    }
    return true;
}

// The server's and the client's CPU time per round of the frames sent to
// a running virtual scale; false after saying what went wrong.
bool ServerRounds(const std::vector<std::vector<uint8_t>>& frames, uint32_t items, double seconds,
                  std::vector<double>* server, std::vector<double>* client) {
    vscale::VirtualScale scale;
    std::string err;
    if (!scale.Start(&err)) {
        fprintf(stderr, "scale: %s\n", err.c_str());
        return false;
    }
    double start = NowUs();
    for (int r = 0; r < kMaxRounds && (r < 5 || NowUs() - start < seconds * 1e6); r++) {
        scale.Clear();
        int s = Connect(scale.Port());
        if (s < 0) {
            fprintf(stderr, "connect failed\n");
            return false;
        }
        double s0 = OtherThreadsCpuUs(), c0 = ThreadCpuUs();
        for (const auto& f : frames)
            if (!Exchange(s, f)) {
                fprintf(stderr, "exchange failed\n");
                return false;
            }
        double c1 = ThreadCpuUs();
        scale.FrameCount();  // the last frame recorded
        double s1 = OtherThreadsCpuUs();
        close(s);
        server->push_back(s1 - s0);
        client->push_back(c1 - c0);
    }
    if (scale.GetState().items.size() != items) {
        fprintf(stderr, "the scale's state lacks items\n");
        return false;
    }
    scale.Stop();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t items = 1999;
    double seconds = 1;
    std::vector<int> batches = {1, 100, 655};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--items"))
            items = static_cast<uint32_t>(atoi(argv[i + 1]));
        else if (!strcmp(argv[i], "--seconds"))
            seconds = atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--batches")) {
            batches.clear();
            for (char* p = argv[i + 1]; *p;) {
                batches.push_back(static_cast<int>(strtol(p, &p, 10)));
                if (*p == ',')
                    p++;
            }
        }
    }
    for (int batch : batches) {
        std::vector<std::vector<uint8_t>> frames;
        for (uint32_t first = 1; first <= items; first += static_cast<uint32_t>(batch))
            frames.push_back(ItemFrame(first, std::min<uint32_t>(static_cast<uint32_t>(batch), items - first + 1)));
        const double n = static_cast<double>(frames.size());
        std::vector<double> decode, server, client;
        if (!DecodeRounds(frames, items, seconds, &decode) || !ServerRounds(frames, items, seconds, &server, &client))
            return 1;
        printf("batch %4d  frames %4zu  decode %8.2f us/frame  server %8.2f us/frame  (client %7.2f)  rounds %zu/%zu\n",
               batch, frames.size(), Median(decode) / n, Median(server) / n, Median(client) / n,
               decode.size(), server.size());
    }
    return 0;
}
