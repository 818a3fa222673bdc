#include "ConsoleSdk/Deci2/Deci2.h"

#include <algorithm>
#include <cstring>

#include "ConsoleSdk/KernelHost.h"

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
    // What the host took of the last request. Fixed storage: the exchange runs as an interrupt,
    // which must not allocate.
    uint8_t got[1 << 17];
    size_t gotSize = 0;
    int requests = 0;
    // The exchange in progress.
    int socket = 0;
    size_t replyPos = 0;
    size_t announced = 0;  // bytes of the current data-to-read event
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
    g_host.gotSize = 0;
    ++g_host.requests;
    const uint8_t* got = g_host.got;

    // Writing: offer room until the length in the message's first two bytes has arrived.
    g_host.sendFailed = false;
    for (int guard = 0; guard < 65536; ++guard) {
        size_t before = g_host.gotSize;
        s->handler(DECI2_WRITE, 0, s->opt);
        if (g_host.sendFailed) break;
        if (g_host.gotSize >= 2) {
            size_t length = got[0] | (static_cast<size_t>(got[1]) << 8);
            if (g_host.gotSize >= length) break;
        }
        if (g_host.gotSize == before) break;  // the sender has nothing more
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
    if (!Find(socket) || !g_host.present) return -1;
    if (g_host.script.fault == Fault::SendFails) {
        g_host.sendFailed = true;
        return -1;
    }
    size_t n = std::min<size_t>(length, std::max<size_t>(1, g_host.script.writeChunk));
    if (g_host.script.fault == Fault::ShortWrite && g_host.gotSize > 0) n = 0;
    n = std::min(n, sizeof g_host.got - g_host.gotSize);
    std::memcpy(g_host.got + g_host.gotSize, buffer, n);
    g_host.gotSize += n;
    return static_cast<int>(n);
}

namespace sdk::deci2 {

void InstallHost(const HostScript& script) {
    RemoveHost();
    g_host.present = true;
    g_host.script = script;
}

void RemoveHost() {
    g_host.present = false;
    g_host.script = HostScript{};
    g_host.gotSize = 0;
    g_host.requests = 0;
    g_host.replyPos = 0;
    g_host.announced = 0;
    g_host.sendFailed = false;
}

std::vector<uint8_t> LastRequest() { return std::vector<uint8_t>(g_host.got, g_host.got + g_host.gotSize); }

int RequestCount() { return g_host.requests; }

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
