#include "Include/MessageBox.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ConsoleSdk/ByteOrder.h"
#include "ConsoleSdk/Deci2/Deci2.h"
#include "ConsoleSdk/Kernel.h"

namespace {

OPT opt;
bool g_bOpened = false;
unsigned char g_SendBuffer[kAlertBufferSize];
unsigned char g_RecvBuffer[kAlertBufferSize];

constexpr int kHeaderSize = 12;
constexpr int kMaxMessage = 0xFFFF;  // the length field has 16 bits

void OnEvent(int event, int parameter, void* state) {
    EventHandler(event, parameter, static_cast<OPT*>(state));
}

void Open() {
    if (g_bOpened) return;
    g_bOpened = true;
    opt.socket = sceDeci2Open(kAlertProtocol, &opt, &OnEvent);
}

}  // namespace

void EventHandler(int event, int parameter, OPT* state) {
    // An error stands until the next request: later events of the same exchange do not undo it.
    switch (event) {
        case DECI2_READ: {
            if (state->status < 0) return;
            if (parameter < 0 || state->received + parameter > kAlertBufferSize) {
                state->status = -1;
                return;
            }
            while (parameter > 0) {
                unsigned short part = static_cast<unsigned short>(parameter > 0xFFFF ? 0xFFFF : parameter);
                int got = sceDeci2ExRecv(state->socket, state->recvBuf + state->received, part);
                if (got < 0) {
                    state->status = -1;
                    return;
                }
                state->received += got;
                if (got < part) return;
                parameter -= got;
            }
            return;
        }
        case DECI2_READDONE:
            // A reply too short to hold the answer word counts as an error.
            if (state->status >= 0) state->status = state->received >= kHeaderSize ? state->received : -1;
            state->received = 0;
            return;
        case DECI2_WRITE: {
            if (state->status < 0) return;
            int sent =
                sceDeci2ExSend(state->socket, state->sendPos, static_cast<unsigned short>(state->toSend));
            if (sent < 0) {
                state->status = -1;
            } else {
                state->sendPos += sent;
                state->toSend -= sent;
            }
            return;
        }
        case DECI2_WRITEDONE:
            if (state->toSend > 0) state->status = -1;
            return;
        case DECI2_CHSTATUS:
            return;
        default:
            state->status = -1;
            return;
    }
}

int AlertBox_PS(const char* title, const char* text, unsigned int flags) {
    Open();
    if (!title) title = "";
    if (!text) text = "";
    size_t n = std::strlen(title) + 1;
    size_t m = std::strlen(text) + 1;
    size_t total = kHeaderSize + n + m + 4;
    if (total > kMaxMessage) {
        std::printf("AlertBox_PS: message of %zu bytes does not fit\n", total);
        return -1;
    }

    opt.toSend = static_cast<int>(total);
    opt.received = 0;
    opt.status = 0;
    opt.sendPos = g_SendBuffer;
    opt.recvBuf = g_RecvBuffer;

    unsigned char* p = g_SendBuffer;
    le::Put16(p + 0, static_cast<unsigned>(total));
    le::Put16(p + 2, 0);
    le::Put16(p + 4, kAlertProtocol);
    p[6] = 'E';
    p[7] = 'H';
    le::Put32(p + 8, 0);
    std::memcpy(p + kHeaderSize, title, n);
    std::memcpy(p + kHeaderSize + n, text, m);
    le::Put32(p + kHeaderSize + n + m, flags);

    int result = sceDeci2ReqSend(opt.socket, 'H');
    if (result < 0) {
        std::printf("sceDeci2ReqSend fail, reason code = %08x\n", static_cast<unsigned>(result));
        return -1;
    }
    while (opt.status == 0) sdk::KernelYield();
    if (opt.status < 1) return 64;
    const unsigned char* r = opt.recvBuf + 8;
    return static_cast<int>(le::Get32(r));
}

bool InitProtocolDriver() {
    Open();
    return opt.socket >= 0;
}

int FileSelector_PS(const char*, char*, const char*, int) { return 0; }
