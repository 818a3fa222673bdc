// Sound units (".sdu"): the sound processor's 4-bit ADPCM encoder and decoder, the header (0x302),
// the lip-sync amplitude data (0x305) and the wave data (0x304) of one unit, and the reading of
// WAV, FLAC or Ogg files (through libsndfile) with resampling (libsamplerate). docs/formats.md
// describes the three resources and the ADPCM block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr uint16_t kSoundHeaderType = 0x302;
constexpr uint16_t kSoundWaveType = 0x304;
constexpr uint16_t kSoundAmplitudeType = 0x305;
constexpr size_t kAdpcmBlockBytes = 16;
constexpr size_t kAdpcmBlockSamples = 28;
constexpr size_t kStereoBlockBytes = 102400;  // per channel, in the interleaved wave data

// Flag bits of an ADPCM block (its second byte).
constexpr uint8_t kAdpcmLoopEnd = 0x01;     // the last block: jump to the loop start (or end, alone)
constexpr uint8_t kAdpcmLoopRepeat = 0x02;  // within a loop
constexpr uint8_t kAdpcmLoopStart = 0x04;

// Encodes 16-bit samples of one channel into whole 16-byte blocks (the last one padded with
// silence). loopStart < 0: a one-shot sound whose last block ends it; otherwise the sound loops
// from the block holding that sample to its end.
std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& samples, long loopStart = -1);
// Decodes blocks back to samples (28 per block).
std::vector<int16_t> DecodeAdpcm(const std::vector<uint8_t>& blocks);

// Interleaves the two channels' blocks in pieces of 102,400 bytes per channel.
std::vector<uint8_t> InterleaveStereo(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right);

struct SoundDesc {
    std::string name;
    int channels = 1;
    int bitsPerSample = 16;
    uint32_t samplesPerSecond = 22050;
    bool looping = false;
    long loopStart = 0;  // sample the loop starts at
    bool killIfLate = false;
    int side = 0;  // 0 both, 1 left only, 2 right only
    float volume = 1.0f;
    int category = 0;
    float dropOffMin = 0.0f;  // level units
    float dropOffMax = 8.0f;
    float pitchVariation = 0.0f;  // percent
    int vibration = 0;
    int loadPriority = 0;
    int playPriority = 5;
    std::string subtitle;
    int amplitudeBlock = 0;  // samples per lip-sync value; 0 = no amplitude data
    bool compressAmplitude = true;
    // Samples of each channel, 16-bit.
    std::vector<std::vector<int16_t>> samples;
};

struct SoundUnitResources {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> resources;
};

// The header of a unit whose wave data is `loadSize` bytes.
std::vector<uint8_t> EncodeSoundHeader(const SoundDesc& d, uint32_t loadSize);
// The amplitude resource of the given values.
std::vector<uint8_t> EncodeSoundAmplitude(const std::vector<uint16_t>& values, uint32_t rate, int blockLength,
                                          bool compress);
// One value per block of the first channel: its peak, 0 to 65535.
std::vector<uint16_t> AmplitudeOf(const std::vector<int16_t>& samples, int blockLength);
// Header, amplitude data and wave data of a sound.
SoundUnitResources SoundResources(const SoundDesc& d);

// Reads a sound file into d.samples (16-bit, per channel) and d.channels; resamples to `rate`
// when it is not 0 and differs from the file's. False with a message.
bool ReadSoundFile(const std::string& path, uint32_t rate, SoundDesc* d, std::string* error);
// False with "PATH: reason" when `head` (the first bytes of a RIFF wave of `fileSize` bytes)
// names a data chunk that runs past the end of the file.
bool CheckWavLength(const std::string& path, const std::vector<uint8_t>& head, uint64_t fileSize,
                    std::string* error);
// Writes 16-bit samples to a WAV file, replacing it whole (the old file stays on any failure).
bool WriteWavFile(const std::string& path, const std::vector<std::vector<int16_t>>& channels, uint32_t rate,
                  std::string* error);

}  // namespace tools
