#include "ConsoleSdk/Deci2/Deci2.h"

#include <algorithm>
#include <cstring>

#include "ConsoleSdk/Kernel.h"

namespace {

struct Socket {
    bool open = false;
    unsigned short protocol = 0;
    void* opt = nullptr;
    sceDeci2Handler handler = nullptr;
};

constexpr int kMaxSockets = 4;
Socket g_sockets[kMaxSockets];

struct Host {
    bool present = false;
    sdk::deci2::HostScript script;
    std::vector<std::vector<uint8_t>> received;
    // The exchange in progress.
    int socket = 0;
    size_t replyPos = 0;
    size_t announced = 0;   // bytes of the current data-to-read event
    bool sendFailed = false;
};

Host g_host;

Socket* Find(int socket) {
    if (socket < 1 || socket > kMaxSockets || !g_sockets[socket - 1].open) return nullptr;
    return &g_sockets[socket - 1];
}

// The whole exchange of one request, run as the channel's interrupt.
void RunExchange(void* argument) {
    using Fault = sdk::deci2::HostScript::Fault;
    int socket = static_cast<int>(reinterpret_cast<intptr_t>(argument));
    Socket* s = Find(socket);
    if (!s) return;
    const sdk::deci2::HostScript& script = g_host.script;
    g_host.received.emplace_back();
    std::vector<uint8_t>& got = g_host.received.back();

    // Writing: offer room until the length in the message's first two bytes has arrived.
    g_host.sendFailed = false;
    for (int guard = 0; guard < 65536; ++guard) {
        size_t before = got.size();
        s->handler(DECI2_WRITE, 0, s->opt);
        if (g_host.sendFailed) break;
        if (got.size() >= 2) {
            size_t length = got[0] | (static_cast<size_t>(got[1]) << 8);
            if (got.size() >= length) break;
        }
        if (got.size() == before) break;  // the sender has nothing more
        if (script.fault == Fault::ShortWrite && got.size() >= 2) break;
    }
    s->handler(DECI2_WRITEDONE, 0, s->opt);
    if (script.fault == Fault::ErrorEvent) {
        s->handler(DECI2_ERROR, 0, s->opt);
        return;
    }

    // Reading: announce the reply in chunks.
    g_host.replyPos = 0;
    const size_t chunk = std::max<size_t>(1, script.readChunk);
    while (g_host.replyPos < script.reply.size()) {
        size_t n = std::min(chunk, script.reply.size() - g_host.replyPos);
        g_host.announced = n;
        s->handler(DECI2_READ, static_cast<int>(n), s->opt);
        g_host.replyPos += n;  // what the receiver did not take is dropped
    }
    g_host.announced = 0;
    s->handler(DECI2_READDONE, 0, s->opt);
}

}  // namespace

int sceDeci2Open(unsigned short protocol, void* opt, sceDeci2Handler handler) {
    if (!handler) return -1;
    for (int i = 0; i < kMaxSockets; ++i) {
        if (!g_sockets[i].open) {
            g_sockets[i] = Socket{true, protocol, opt, handler};
            return i + 1;
        }
    }
    return -1;
}

int sceDeci2Close(int socket) {
    Socket* s = Find(socket);
    if (!s) return -1;
    *s = Socket{};
    return 0;
}

int sceDeci2ReqSend(int socket, char destination) {
    if (!Find(socket)) return -1;
    if (!g_host.present) return sdk::deci2::kErrorNoHost;
    g_host.socket = socket;
    sdk::RaiseInterrupt(&RunExchange, reinterpret_cast<void*>(static_cast<intptr_t>(socket)));
    return 0;
}

int sceDeci2ExRecv(int socket, void* buffer, unsigned short length) {
    using Fault = sdk::deci2::HostScript::Fault;
    if (!Find(socket) || !g_host.present) return -1;
    if (g_host.script.fault == Fault::ReceiveFails) return -1;
    size_t n = std::min<size_t>(length, g_host.announced);
    std::memcpy(buffer, g_host.script.reply.data() + g_host.replyPos, n);
    return static_cast<int>(n);
}

int sceDeci2ExSend(int socket, void* buffer, unsigned short length) {
    using Fault = sdk::deci2::HostScript::Fault;
    if (!Find(socket) || !g_host.present || g_host.received.empty()) return -1;
    std::vector<uint8_t>& got = g_host.received.back();
    if (g_host.script.fault == Fault::SendFails) {
        g_host.sendFailed = true;
        return -1;
    }
    size_t n = std::min<size_t>(length, std::max<size_t>(1, g_host.script.writeChunk));
    if (g_host.script.fault == Fault::ShortWrite && !got.empty()) n = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    got.insert(got.end(), bytes, bytes + n);
    return static_cast<int>(n);
}

namespace sdk::deci2 {

void InstallHost(const HostScript& script) {
    g_host = Host{};
    g_host.present = true;
    g_host.script = script;
}

void RemoveHost() { g_host = Host{}; }

const std::vector<std::vector<uint8_t>>& Received() { return g_host.received; }

std::vector<uint8_t> AnswerReply(uint32_t answer) {
    std::vector<uint8_t> m(12, 0);
    m[0] = 12;
    m[4] = 0x00;
    m[5] = 0xE0;
    m[6] = 'H';
    m[7] = 'E';
    for (int i = 0; i < 4; ++i) m[8 + static_cast<size_t>(i)] = static_cast<uint8_t>(answer >> (8 * i));
    return m;
}

}  // namespace sdk::deci2
