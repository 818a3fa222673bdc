// The controller library over the host's pad source: the per-port state machine, mode table,
// pressure mode, the data format of a read and the motor block.
#include "ConsoleSdk/Pad/Pad.h"

#include <cstdint>
#include <cstring>

#include "ConsoleSdk/Pad/PadHost.h"

namespace sdk::pad {
void RecordFrame(int port, uint32_t frame, const PadInput& input);  // PadScript.cpp
}

namespace {

using sdk::pad::PadInput;
using sdk::pad::PadKind;

// State reads that a mode change or the switch to pressure mode takes.
constexpr int kExecFrames = 2;

struct Port {
    bool open = false;
    uint32_t frame = 0;
    PadInput input;  // this frame's input
    int state = scePadStateDiscon;
    int execLeft = 0;
    int findLeft = 0;              // further reads that still look for the controller
    int mode = kPadModeDigital;    // the mode id in force
    int pendingMode = 0;           // set by a mode change in progress (0 none)
    bool pressure = false;         // pressure mode on
    bool pendingPressure = false;  // pressure mode being entered
    uint8_t actuator[kPadActuatorSize] = {};
};

bool g_bInitialised = false;
Port g_Ports[kPadPorts];
sdk::pad::PadSource* g_pSource = nullptr;

Port* OpenPort(int port, int slot) {
    if (port < 0 || port >= kPadPorts || slot != 0 || !g_Ports[port].open) return nullptr;
    return &g_Ports[port];
}

bool Connected(const Port& p) { return p.state != scePadStateDiscon && p.state != scePadStateFindPad; }

int ModeCount(const Port& p) {
    switch (p.input.kind) {
        case PadKind::None:
            return 0;
        case PadKind::Digital:
            return 1;
        default:
            return 2;
    }
}

int ModeAt(const Port& p, int offs) {
    static const int kTable[2] = {kPadModeDigital, kPadModeDualShock};
    return offs >= 0 && offs < ModeCount(p) ? kTable[offs] : 0;
}

// A controller just plugged in, or another one in its place: it is looked for during two state
// reads (so the program sees it arrive) and comes up in digital mode.
void Plug(Port& p) {
    p.state = p.input.kind == PadKind::None ? scePadStateDiscon : scePadStateFindPad;
    p.findLeft = 1;
    p.execLeft = 0;
    p.mode = kPadModeDigital;
    p.pendingMode = 0;
    p.pressure = false;
    p.pendingPressure = false;
}

// Takes the input of the port's current frame from the source.
void Sample(int port, Port& p) {
    PadInput next = g_pSource ? g_pSource->Sample(port, p.frame) : PadInput{};
    next.Normalise();
    sdk::pad::RecordFrame(port, p.frame, next);
    bool replugged = next.kind != p.input.kind;
    p.input = next;
    if (replugged) Plug(p);
}

// One frame of the port: the new frame's input, then the state moves on.
void Advance(int port, Port& p) {
    ++p.frame;
    int before = p.state;
    PadKind kind = p.input.kind;
    Sample(port, p);
    if (p.input.kind != kind) return;  // plugged or pulled this frame
    if (before == scePadStateFindPad) {
        if (p.findLeft-- <= 0) p.state = scePadStateStable;
    } else if (before == scePadStateExecCmd && --p.execLeft <= 0) {
        if (p.pendingMode) p.mode = p.pendingMode;
        if (p.pendingPressure) p.pressure = true;
        p.pendingMode = 0;
        p.pendingPressure = false;
        p.state = scePadStateStable;
    }
}

void StartCommand(Port& p) {
    p.state = scePadStateExecCmd;
    p.execLeft = kExecFrames;
}

}  // namespace

int scePadInit(int) {
    g_bInitialised = true;
    return 1;
}

int scePadEnd() {
    for (Port& p : g_Ports) p.open = false;
    g_bInitialised = false;
    sdk::pad::StopRecording();
    return 1;
}

int scePadPortOpen(int port, int slot, void* buffer) {
    if (!g_bInitialised || port < 0 || port >= kPadPorts || slot != 0 || !buffer) return 0;
    if (reinterpret_cast<uintptr_t>(buffer) % kPadBufferAlign != 0) return 0;
    Port& p = g_Ports[port];
    if (p.open) return 0;
    uint32_t frame = p.frame;
    p = Port{};
    p.frame = frame;  // frames count on across a reopen, so a recording stays in order
    p.open = true;
    std::memset(buffer, 0, kPadBufferSize);
    Sample(port, p);
    Plug(p);
    return 1;
}

int scePadPortClose(int port, int slot) {
    Port* p = OpenPort(port, slot);
    if (!p) return 0;
    p->open = false;
    return 1;
}

int scePadGetState(int port, int slot) {
    Port* p = OpenPort(port, slot);
    if (!p) return scePadStateDiscon;
    Advance(port, *p);
    return p->state;
}

int scePadRead(int port, int slot, unsigned char* data) {
    Port* p = OpenPort(port, slot);
    if (!p || !data || !Connected(*p)) return 0;
    std::memset(data, 0, kPadDataSize);
    const PadInput& in = p->input;
    bool analog = p->mode == kPadModeDualShock;
    data[0] = 0;  // transfer succeeded
    data[1] = static_cast<unsigned char>(!analog ? 0x41 : p->pressure ? 0x79 : 0x73);
    uint16_t released = static_cast<uint16_t>(~in.buttons);
    data[2] = static_cast<unsigned char>(released & 0xFF);
    data[3] = static_cast<unsigned char>(released >> 8);
    if (analog) {
        for (int i = 0; i < sdk::pad::kNumSticks; ++i) data[4 + i] = in.sticks[i];
    }
    if (analog && p->pressure) {
        for (int i = 0; i < sdk::pad::kNumPressures; ++i) data[8 + i] = in.pressure[i];
    }
    return kPadDataSize;
}

int scePadInfoMode(int port, int slot, int term, int offs) {
    Port* p = OpenPort(port, slot);
    if (!p || !Connected(*p)) return 0;
    switch (term) {
        case InfoModeCurID:
            return p->mode;
        case InfoModeCurExID:
            return 0;
        case InfoModeCurExOffs:
            return p->mode == kPadModeDualShock ? 1 : 0;
        case InfoModeIdTable:
            return offs == -1 ? ModeCount(*p) : ModeAt(*p, offs);
        default:
            return 0;
    }
}

int scePadSetMainMode(int port, int slot, int offs, int) {
    Port* p = OpenPort(port, slot);
    if (!p || p->state != scePadStateStable) return 0;
    int mode = ModeAt(*p, offs);
    if (mode == 0) return 0;
    p->pendingMode = mode;
    if (mode != kPadModeDualShock) p->pressure = false;
    StartCommand(*p);
    return 1;
}

int scePadInfoPressMode(int port, int slot) {
    Port* p = OpenPort(port, slot);
    if (!p || !Connected(*p)) return 0;
    return p->input.kind == PadKind::DualShock2 ? 1 : 0;
}

int scePadEnterPressMode(int port, int slot) {
    Port* p = OpenPort(port, slot);
    if (!p || p->state != scePadStateStable) return 0;
    if (p->input.kind != PadKind::DualShock2 || p->mode != kPadModeDualShock) return 0;
    p->pendingPressure = true;
    StartCommand(*p);
    return 1;
}

int scePadSetActDirect(int port, int slot, const unsigned char* data) {
    Port* p = OpenPort(port, slot);
    if (!p || !data) return 0;
    std::memcpy(p->actuator, data, kPadActuatorSize);
    if (!Connected(*p)) return 0;
    if (g_pSource) g_pSource->SetMotors(port, data[0], data[1]);
    return 1;
}

namespace sdk::pad {

PadSource* SetSource(PadSource* source) {
    PadSource* previous = g_pSource;
    g_pSource = source;
    return previous;
}

PadSource* GetSource() { return g_pSource; }

void ResetForTest() {
    StopRecording();
    for (Port& p : g_Ports) p = Port{};
    g_bInitialised = false;
    g_pSource = nullptr;
}

uint32_t PortFrame(int port) { return port >= 0 && port < kPadPorts ? g_Ports[port].frame : 0; }

const uint8_t* LastActuator(int port) {
    static const uint8_t kNone[kPadActuatorSize] = {};
    return port >= 0 && port < kPadPorts ? g_Ports[port].actuator : kNone;
}

}  // namespace sdk::pad
