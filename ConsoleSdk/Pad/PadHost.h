// Host side of the controller stand-in: what stands behind the two ports.
//
// A PadSource answers, for a port and a frame, which controller is plugged in and what is held on
// it. The library asks it once per port and frame (at scePadGetState), so a source needs no
// locking of its own unless the host fills it from another thread (LivePadSource does). Three
// sources exist: the scripted input file (ScriptedPadSource), the keyboard and game controllers
// of the SDL backend (LivePadSource, filled by Sdl/SdlPads), and none (no controller plugged in).
// Whatever the ports read can be recorded as a scripted input file and replayed headless.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace sdk::pad {

enum class PadKind : uint8_t {
    None,        // nothing plugged in
    Digital,     // buttons only
    DualShock,   // sticks, buttons without pressure
    DualShock2,  // sticks and pressure-sensitive buttons
};

// Buttons in the console's bit order of data bytes 2 and 3 (held = 1 here; the data inverts).
enum PadButton : uint16_t {
    kBtnSelect = 1u << 0,
    kBtnL3 = 1u << 1,
    kBtnR3 = 1u << 2,
    kBtnStart = 1u << 3,
    kBtnUp = 1u << 4,
    kBtnRight = 1u << 5,
    kBtnDown = 1u << 6,
    kBtnLeft = 1u << 7,
    kBtnL2 = 1u << 8,
    kBtnR2 = 1u << 9,
    kBtnL1 = 1u << 10,
    kBtnR1 = 1u << 11,
    kBtnTriangle = 1u << 12,
    kBtnCircle = 1u << 13,
    kBtnCross = 1u << 14,
    kBtnSquare = 1u << 15,
};

// Sticks in the order of data bytes 4 to 7; 128 is the centre.
enum PadStick { kStickRX = 0, kStickRY = 1, kStickLX = 2, kStickLY = 3, kNumSticks = 4 };

constexpr int kNumButtons = 16;
constexpr int kNumPressures = 12;  // data bytes 8 to 19

// The pressure slot of a button (its data byte - 8), or -1 for a button without pressure.
int PressureSlot(uint16_t button);
// "cross", "l1", ... (the names of the scripted file and the keyboard file); null for a bad bit.
const char* ButtonName(uint16_t button);
uint16_t ButtonFromName(const std::string& name);  // 0 when unknown
const char* KindName(PadKind kind);
bool KindFromName(const std::string& name, PadKind& kind);

// What one controller does in one frame.
struct PadInput {
    PadKind kind = PadKind::None;
    uint16_t buttons = 0;
    uint8_t sticks[kNumSticks] = {128, 128, 128, 128};
    uint8_t pressure[kNumPressures] = {};  // 0 to 255, read in pressure mode

    bool operator==(const PadInput& other) const;
    bool operator!=(const PadInput& other) const { return !(*this == other); }

    // A controller of this kind with nothing held and centred sticks.
    static PadInput Idle(PadKind kind);
    // Holds a button fully (pressure 255) or at the given pressure (0 releases it).
    void Press(uint16_t button, int amount = 255);
    // Keeps only what the kind has (no sticks on a digital pad, no pressure without pressure mode).
    void Normalise();
};

class PadSource {
public:
    virtual ~PadSource() = default;
    virtual PadInput Sample(int port, uint32_t frame) = 0;
    // The motor block the console sent (small motor on/off, large motor 0 to 255).
    virtual void SetMotors(int port, uint8_t small, uint8_t large) {}
};

// Installs the source behind both ports (null: nothing plugged in); returns the previous one.
PadSource* SetSource(PadSource* source);
PadSource* GetSource();

// ---- Scripted input file ----------------------------------------------------------------------

// Storage outside the console heap, so that a long script costs the program no memory.
template <class T>
struct HostAllocator {
    using value_type = T;
    HostAllocator() = default;
    template <class U>
    HostAllocator(const HostAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = std::malloc(n * sizeof(T));
        if (!p) std::abort();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const HostAllocator<U>&) const {
        return true;
    }
};

struct ScriptEvent {
    uint32_t frame;
    PadInput input;
};

// A recorded or hand-written session: from each line's frame on, the port reads that line's
// state, until the port's next line. A port without a line yet has nothing plugged in.
class ScriptedPadSource : public PadSource {
public:
    bool Load(const std::string& path, std::string& error);
    bool Parse(const std::string& text, std::string& error);
    PadInput Sample(int port, uint32_t frame) override;
    // The frame of the last line of any port (0 for an empty script).
    uint32_t LastFrame() const;
    size_t NumEvents(int port) const { return m_Events[port].size(); }

private:
    bool Read(std::istream& lines, std::string& error);

    std::vector<ScriptEvent, HostAllocator<ScriptEvent>> m_Events[2];
};

// One line of the scripted file: "<frame> <port> <kind> [buttons] [sticks]".
std::string FormatLine(uint32_t frame, int port, const PadInput& input);
// The same into a buffer without allocating; returns the length it needed.
size_t FormatLine(char* out, size_t size, uint32_t frame, int port, const PadInput& input);
constexpr size_t kMaxLineLength = 256;  // the longest line FormatLine writes fits
// Reads one line (no comment, no header); false with a message on a bad line.
bool ParseLine(const std::string& line, uint32_t& frame, int& port, PadInput& input, std::string& error);
extern const char kScriptHeader[];  // the first line of every scripted input file

// ---- Recording --------------------------------------------------------------------------------

// Writes every change of what the ports read, frame-stamped, to a scripted input file.
bool StartRecording(const std::string& path, std::string& error);
void StopRecording();  // flushes and closes; also done at scePadEnd and at exit
bool IsRecording();

// ---- Live input (keyboard and game controllers of the window backend) ---------------------------

// A keyboard laid out as the first controller; remappable by a small file of "button = key" lines.
class KeyboardLayout {
public:
    KeyboardLayout();  // the default layout (docs/input.md)
    // Reads "name = key, key ..." lines over the default. A bad line, or an unknown key when a
    // key check is set, is skipped and reported in `error` ("line N: ...", one a line) while the
    // rest applies; false when anything was reported.
    bool Parse(const std::string& text, std::string& error);
    bool Load(const std::string& path, std::string& error);  // a missing file is no error
    // Tells which key names the window system knows (null: every name is taken).
    void SetKeyCheck(bool (*known)(const std::string& name)) { m_KnownKey = known; }
    // Key names are the window system's scancode names ("W", "Space", "Left Shift"), any case.
    // A key released before it was applied still counts as held until the next Settle, so that a
    // tap shorter than a frame reaches the controller.
    void KeyDown(const std::string& key);
    void KeyUp(const std::string& key);
    void ReleaseAll();
    // Called once both ports have applied the keys: the taps released since then let go.
    void Settle();
    // Adds the held keys of a port's bindings to its controller's input: buttons fully pressed,
    // sticks pushed to the end. Port 1 has only the screenshot key (cross).
    void Apply(PadInput& input, int port = 0) const;
    bool AnyHeld() const;

    // Targets of a key: a button, or a stick direction.
    struct Binding {
        std::string key;  // lower case
        uint16_t button;  // 0 for a stick binding
        int stick;        // kStickLX ... when button is 0
        int direction;    // -1 or +1
        int port = 0;     // the controller the key plays: 0, or 1 for the screenshot key
    };
    const std::vector<Binding>& Bindings() const { return m_Bindings; }
    // The first key that plays a target ("start", "cross", "lstick-up" ...), as a player reads it
    // ("Return", "Left Shift"); empty when the name is no target or nothing plays it.
    std::string KeyNameFor(const std::string& target) const;

private:
    std::vector<Binding> m_Bindings;
    std::vector<std::string> m_Held;           // lower case
    mutable std::vector<std::string> m_Fresh;  // went down and not applied yet
    std::vector<std::string> m_Releasing;      // of those, released again: they go at the Settle
    bool (*m_KnownKey)(const std::string& name) = nullptr;
};

// The layout the keyboard plays now: the window backend's once it has loaded it, else the default.
// Set once at start-up, before the game reads it.
void SetActiveKeyboardLayout(const KeyboardLayout* layout);
const KeyboardLayout& ActiveKeyboardLayout();

// The state the window backend's thread writes and the console reads, under a host mutex that is
// never held across an allocation or a kernel call.
class LivePadSource : public PadSource {
public:
    // Sets what a port's controller does now (kind None: unplugged).
    void Set(int port, const PadInput& input);
    // What the port does now, with every button held at some time since the last sample still
    // held (at its highest pressure): a press shorter than a frame is not lost.
    PadInput Sample(int port, uint32_t frame) override;
    void SetMotors(int port, uint8_t small, uint8_t large) override;
    // The latest motor block of a port and whether it changed since the last call.
    bool TakeMotors(int port, uint8_t& small, uint8_t& large);

private:
    std::mutex m_Mutex;
    PadInput m_Input[2];
    PadInput m_Latched[2];  // buttons and pressures held since the last sample
    uint8_t m_Motors[2][2] = {};
    bool m_MotorsChanged[2] = {};
};

// The user's configuration folder of the program ($XDG_CONFIG_HOME/talvo or ~/.config/talvo).
std::string ConfigFolder();

// ---- Test hooks -------------------------------------------------------------------------------

// Closes every port, stops recording, forgets the source and restarts the frame counts.
void ResetForTest();
uint32_t PortFrame(int port);
// The last motor block sent to a port.
const uint8_t* LastActuator(int port);

}  // namespace sdk::pad
