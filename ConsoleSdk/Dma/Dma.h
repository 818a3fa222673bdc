// The DMA controller of the console stand-in: channels 1 (VIF1) and 2 (GIF) walk source chains
// (cnt, next, ref, refs, refe, call, ret, end, with a call stack of two) and normal-mode
// transfers in both directions; channels 3 (from the image decoder, to memory) and 4 (from memory
// to it) run normal-mode transfers in their one direction each; the other channels keep their
// registers but move nothing.
//
// Engine code reaches the controller only through the registers (ConsoleSdk/Registers.h). The
// devices behind the channels (the GIF, VIF1) attach themselves as peripherals; tests use the
// hooks below to hold a chain, fail one, or read what a channel moved.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct sceDmaChan;  // the graphics library's channel handle (opaque here)

// The handle of channel n (0-9) as the graphics library gives it; null for other numbers.
sceDmaChan* sceDmaGetChan(int channel);

namespace sdk::dma {

constexpr int kChannelVif1 = 1;
constexpr int kChannelGif = 2;
constexpr int kChannelFromIpu = 3;
constexpr int kChannelToIpu = 4;
constexpr int kChannelCount = 10;

// Handed to a device with a tag and its data: true while nothing has touched the controller
// since the channel read the tag (no register write, stop, hold, attach or resume), so that the
// channel would go on to the data just as it stood.
class Unchanged {
public:
    Unchanged(const std::atomic<uint64_t>& changes, uint64_t seen) : changes_(changes), seen_(seen) {}
    bool operator()() const { return changes_.load(std::memory_order_acquire) == seen_; }

private:
    const std::atomic<uint64_t>& changes_;
    uint64_t seen_;
};

// A device behind a channel. Called on the thread that runs the transfer (the console CPU that
// kicked it, or the thread that released it), with no controller lock held.
class Peripheral {
public:
    virtual ~Peripheral() = default;
    // Source transfers: takes `quadwords` quadwords of data (16 bytes each). Returns how many it
    // took; fewer means the device stalls (path 3 masked, FIFO full) and the channel waits until
    // the device calls Resume.
    virtual uint32_t Receive(const uint8_t* data, uint32_t quadwords) = 0;
    // With TTE (channel 1): the upper 64 bits of each tag, sent before the tag's data.
    virtual void ReceiveTag(uint64_t upper) { (void)upper; }
    // The same with the tag's ID (0-7), for a device that treats data referenced in place apart.
    virtual void ReceiveTagOf(uint32_t id, uint64_t upper) {
        (void)id;
        ReceiveTag(upper);
    }
    // With TTE, a tag with data: the tag as ReceiveTagOf takes it, then, while `unchanged` holds,
    // its data as Receive takes it, returning the quadwords taken. kTagOnly leaves the data to the
    // channel's Receive. One call where a device would take its own lock twice.
    static constexpr uint32_t kTagOnly = ~0u;
    virtual uint32_t ReceiveTagAndData(uint32_t id, uint64_t upper, const uint8_t* data, uint32_t quadwords,
                                       const Unchanged& unchanged) {
        (void)data;
        (void)quadwords;
        (void)unchanged;
        ReceiveTagOf(id, upper);
        return kTagOnly;
    }
    // Destination transfers (normal mode, to memory): fills up to `quadwords`; returns how many.
    virtual uint32_t Send(uint8_t* out, uint32_t quadwords) {
        (void)out;
        (void)quadwords;
        return 0;
    }
};

// Attaches a device to a channel. Null restores the default: the GIF on channel 2, VIF1 on
// channel 1 (which forwards local-to-host read-back to sdk::gs::ReadTransfer), the image decoder on
// channels 3 and 4; other channels move data nowhere.
void Attach(int channel, Peripheral* device);

// Continues a channel whose device stalled (any thread that may run console work).
void Resume(int channel);

// ---- Test hooks ------------------------------------------------------------------------------------
// A held channel accepts a kick (STR stays set, TADR shows the first tag) but moves nothing until
// Release; StepTags moves exactly n tags of a held chain and leaves it held.
void Hold(int channel, bool hold);
void StepTags(int channel, int tags);
void Release(int channel);
// The next kick of the channel fails as a bad tag would.
void FailNextChain(int channel);

struct ChannelStats {
    uint64_t chains = 0;     // kicks of STR
    uint64_t tags = 0;       // tags read
    uint64_t quadwords = 0;  // data quadwords moved
    uint32_t errors = 0;     // chains stopped by a bad tag or address
    std::string lastError;   // what stopped the last failed chain
};
ChannelStats Stats(int channel);

// Back to power-on state: registers cleared, holds released, stats zeroed (devices stay attached).
void Reset();

}  // namespace sdk::dma
