// The development host channel (DECI2). A retail console has no host: a request fails at once.
// Tests install a scripted host that records what was sent and answers with a given reply, or
// fails part of the way. The host's events reach the protocol's handler as interrupts, in the
// order of the channel: ready to write (until the request is taken), writing finished, data to
// read (in chunks), reading finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using sceDeci2Handler = void (*)(int event, int parameter, void* opt);

constexpr int DECI2_READ = 1;
constexpr int DECI2_READDONE = 2;
constexpr int DECI2_WRITE = 3;
constexpr int DECI2_WRITEDONE = 4;
constexpr int DECI2_CHSTATUS = 5;
constexpr int DECI2_ERROR = 6;

int sceDeci2Open(unsigned short protocol, void* opt, sceDeci2Handler handler);  // socket, or < 0
int sceDeci2Close(int socket);
int sceDeci2ReqSend(int socket, char destination);  // 0, or < 0 when the request cannot go out
int sceDeci2ExRecv(int socket, void* buffer, unsigned short length);  // bytes read, or < 0
int sceDeci2ExSend(int socket, void* buffer, unsigned short length);  // bytes taken, or < 0

namespace sdk::deci2 {

constexpr int kErrorNoHost = -2;

struct HostScript {
    enum class Fault {
        None,
        SendFails,     // the first send of the request fails
        ShortWrite,    // the host stops taking bytes part of the way
        ReceiveFails,  // receiving the reply fails
        ErrorEvent,    // the channel reports an error after the request was taken
    };
    std::vector<uint8_t> reply;  // the message the host answers with
    size_t writeChunk = 4096;    // bytes the host takes per ready-to-write event
    size_t readChunk = 4096;     // bytes announced per data-to-read event
    Fault fault = Fault::None;
};

void InstallHost(const HostScript& script);
void RemoveHost();

// The bytes the host took of the last request, and how many requests reached it.
std::vector<uint8_t> LastRequest();
int RequestCount();

// A reply message carrying `answer` at offset 8.
std::vector<uint8_t> AnswerReply(uint32_t answer);

}  // namespace sdk::deci2
