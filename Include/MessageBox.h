// Alert boxes on the development host, over the host channel's protocol 0xE000.
#pragma once

// Returns the host's answer, 64 when the channel failed after the request was sent, or -1 when the
// request could not be sent.
int AlertBox_PS(const char* title, const char* text, unsigned int flags);

// Opens the channel; true when the socket is valid. AlertBox_PS opens it by itself.
bool InitProtocolDriver();

// The host's file selector: not available on the console, no file is chosen (0).
int FileSelector_PS(const char* title, char* path, const char* filter, int pathSize);

constexpr unsigned short kAlertProtocol = 0xE000;
constexpr int kAlertBufferSize = 64 * 1024;

// The channel's state, fields in this order.
struct OPT {
    int socket;
    int toSend;    // bytes still to send
    int received;  // bytes received so far
    unsigned char* sendPos;
    unsigned char* recvBuf;
    volatile int status;  // 0 waiting, bytes received when a reply arrived, -1 on error
};

void EventHandler(int event, int parameter, OPT* state);
