// The sound processor: two cores of 24 voices over 2 MB of sound memory. Each voice plays 4-bit
// ADPCM blocks (16 bytes, 28 samples) from a start address, follows the blocks' loop flags, steps
// through them at its pitch (4096 = 48,000 samples a second), shapes them by its envelope and its
// volumes, and the two cores' master volumes give the 48 kHz stereo output.
//
// Only the I/O processor talks to it (its sound server and the remote sound library); the main CPU
// never does. It mixes on a host thread of its own, outside the CPU token: paced by the audio device
// the host plays through, by the vertical blanks when there is none, or by hand (tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdk::spu2 {

constexpr int kVoicesPerCore = 24;
constexpr int kVoices = 48;
constexpr uint32_t kMemoryBytes = 2u * 1024u * 1024u;
constexpr int kSampleRate = 48000;
constexpr size_t kBlockBytes = 16;
constexpr int kBlockSamples = 28;

// Flags of an ADPCM block (its second byte).
constexpr uint8_t kLoopEnd = 0x01;     // after this block the voice goes to its loop address
constexpr uint8_t kLoopRepeat = 0x02;  // with kLoopEnd: it keeps playing there; without: it goes silent
constexpr uint8_t kLoopStart = 0x04;   // this block's address becomes the voice's loop address

// Register codes. A voice register is named by code | (voice within the core << 1) | core, a core
// register and a switch by code | core.
namespace reg {
constexpr uint16_t kVolumeLeft = 0x0000;
constexpr uint16_t kVolumeRight = 0x0100;
constexpr uint16_t kPitch = 0x0200;
constexpr uint16_t kEnvelope1 = 0x0300;      // attack mode and rate, decay rate, sustain level
constexpr uint16_t kEnvelope2 = 0x0400;      // sustain mode, direction and rate; release mode and rate
constexpr uint16_t kEnvelopeLevel = 0x0500;  // read: the envelope's current level
constexpr uint16_t kMasterLeft = 0x0980;
constexpr uint16_t kMasterRight = 0x0A80;
constexpr uint16_t kCurrentMasterLeft = 0x1180;  // read only
constexpr uint16_t kCurrentMasterRight = 0x1280;
// Switches: one bit per voice of the core.
constexpr uint16_t kKeyOn = 0x1500;
constexpr uint16_t kKeyOff = 0x1600;
constexpr uint16_t kEndFlags = 0x1C00;  // read: voices that passed a loop-end block since key on
// Addresses (bytes in sound memory).
constexpr uint16_t kStartAddress = 0x2040;
constexpr uint16_t kLoopAddress = 0x2140;
constexpr uint16_t kCurrentAddress = 0x2240;  // read: the block the voice plays
}  // namespace reg

// Back to power-on: memory zero, every voice stopped at address 0, master volumes 0, no output.
// Stops the mixer thread.
void Reset();

// Register access (what the I/O processor's modules do). Unknown registers read 0.
void SetParam(uint16_t reg, uint32_t value);
uint32_t GetParam(uint16_t reg);
void SetSwitch(uint16_t reg, uint32_t bits);
uint32_t GetSwitch(uint16_t reg);
void SetAddress(uint16_t reg, uint32_t address);
uint32_t GetAddress(uint16_t reg);

// Sound memory; addresses wrap at 2 MB.
void WriteMemory(uint32_t address, const void* data, size_t size);
void ReadMemory(uint32_t address, void* out, size_t size);
// Moves bytes towards lower addresses; the ranges may overlap.
void MoveMemory(uint32_t source, uint32_t destination, size_t size);

// The current address of every voice: core 0's voices 0-23, then core 1's.
void VoiceAddresses(uint32_t out[kVoices]);

// Decodes one block, carrying the two previous samples of the channel.
void DecodeBlock(const uint8_t* block, int16_t out[kBlockSamples], int& s1, int& s2);

// Renders `frames` stereo frames (left, right) and advances every voice by as much. The mixer
// thread calls it; tests and benchmarks may call it with the mixer stopped.
void Render(int16_t* out, size_t frames);
uint64_t FramesRendered();

// ---- The mixer thread ---------------------------------------------------------------------------

enum class Pace {
    kManual,  // mixes what Advance asks for
    kVblank,  // mixes one field's worth (48,000 / 59.94 frames) per OnVblank
    kDevice,  // keeps the output queue full for the host's audio device (TakeOutput)
    kCaller,  // no thread: each OnVblank mixes one field on the calling thread, then tells the
              // listener once (a lockstep clock, whose blanks come while nothing else runs)
};
// With `forDevice` a caller-paced mixer also queues what it mixes for the host's audio device
// (TakeOutput); when the device falls behind the oldest frames give way, so the caller never waits.
void StartMixer(Pace pace, bool forDevice = false);
void StopMixer();
bool MixerRunning();
// A vertical blank happened (any host thread).
void OnVblank();
// Manual pace: has the mixer thread mix `frames` more and waits until it has; false on timeout or
// when the mixer does not run by hand.
bool Advance(size_t frames, uint32_t timeoutMs = 20000);
// Device pace (or caller pace for the device): takes up to `frames` mixed frames for the device;
// returns how many it took.
size_t TakeOutput(int16_t* out, size_t frames);
size_t QueuedOutput();

// Everything mixed from now on also goes to a 16-bit stereo 48 kHz WAV file. False with the
// system's reason when it cannot be created. CloseOutputFile finishes its header.
bool SetOutputFile(const std::string& path, std::string* error);
bool CloseOutputFile(std::string* error);

// Runs on the mixer thread after each mixed piece (no lock held): the I/O processor's sound module
// reports the voices' positions from there.
void SetMixListener(void (*listener)());

// ---- Test hooks ---------------------------------------------------------------------------------

// Mixing goes through the plain vector code even where the processor has the wide registers (the
// two give the same samples; tests compare them).
void UseBaselineMixing(bool on);
// Whether Render uses the wide registers now.
bool MixesWide();

// While on, everything mixed is also kept for TakeCaptured.
void CaptureOutput(bool on);
std::vector<int16_t> TakeCaptured();

}  // namespace sdk::spu2
