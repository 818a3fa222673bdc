// Sound buffers: the header and amplitude resources as the loader reads them, refused resources,
// the choice to stream, the wave-data requests, stream refills and run-time buffers.
#include <cstring>

#include "Engine/Data/RsrcLoader.h"
#include "Engine/Sound/SoundTestSupport.h"
#include "tools/lib/DatabaseWriter.h"

namespace {
namespace soundbuffertest_cpp {

using namespace soundtest;

// A header field by field, for headers no tool would write.
struct Header {
    std::string name = "raw";
    uint32_t flags = 0;
    uint16_t channels = 1;
    uint16_t bits = 16;
    uint32_t rate = 22050;
    int32_t volume = 10000;
    int32_t category = 0;
    float dropMin = 0.0f, dropMax = 8.0f, pitch = 0.0f;
    int32_t vibration = 0;
    int32_t priorities = 0x50;
    std::string subtitle;
    uint32_t loadSize = 1600;

    std::vector<uint8_t> Bytes() const {
        tools::ResourceBytes b;
        auto f32 = [&b](float f) {
            uint32_t u;
            std::memcpy(&u, &f, 4);
            b.U32(u);
        };
        b.Text(name).Text("").U32(0).U32(0).Text("").U32(flags).U16(channels).U16(bits).U32(rate);
        b.U32(static_cast<uint32_t>(volume)).U32(static_cast<uint32_t>(category));
        f32(dropMin);
        f32(dropMax);
        f32(pitch);
        b.U32(static_cast<uint32_t>(vibration)).U32(static_cast<uint32_t>(priorities)).Text(subtitle).U32(0);
        b.U32(loadSize).U32(7);
        return b.Bytes();
    }
};

// A buffer whose members a test sets, to build requests without loading.
class Probe : public SoundBufferPS2 {
public:
    explicit Probe(DataUnitID id) : SoundBufferPS2(id) {}
    void Set(int channels, uint32_t total, uint32_t buffer, uint32_t flags) {
        m_iChannels = channels;
        m_dwTotalSize = total;
        m_dwBufferSize = buffer;
        m_dwFlags = flags;
        SetSpuAddress(0x10000, 0);
        SetSpuAddress(0x40000, 1);
    }
};

class SoundBufferTest : public SoundFixture {
protected:
    void WriteRaw(const std::map<uint16_t, std::vector<std::pair<uint16_t, std::vector<uint8_t>>>>& units) {
        tools::DatabaseWriter db(HostBase("Raw"), kDb);
        for (const auto& [unit, resources] : units)
            for (const auto& [type, bytes] : resources) db.AddResource(eDataTypeSound, unit, type, bytes);
        ASSERT_TRUE(db.Write());
        ASSERT_EQ(AddAndLoad("Raw"), 0);
    }
    static std::vector<uint8_t> Wave(size_t n) { return std::vector<uint8_t>(n, 0); }
};

TEST_F(SoundBufferTest, TheHeaderBecomesTheBuffersSettings) {
    Header h;
    h.name = "a_name_that_runs_well_past_thirty_one_characters";
    h.flags = 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100;
    h.volume = 10000;
    h.category = 1;
    h.dropMin = 0.5f;
    h.dropMax = 3.0f;
    h.pitch = 4.5f;
    h.vibration = 0x110001;
    h.priorities = 0x93;
    h.subtitle = "Over here!";
    Header quiet;
    quiet.volume = 0;
    WriteRaw(
        {{1, {{0x302, h.Bytes()}, {0x304, Wave(1600)}}}, {2, {{0x302, quiet.Bytes()}, {0x304, Wave(1600)}}}});
    SoundBuffer* b = Loaded(1);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->IsValid());
    EXPECT_STREQ(b->GetName(), std::string(h.name, 0, 31).c_str());
    EXPECT_TRUE(b->IsLooping());
    EXPECT_TRUE(b->KillIfLate());
    EXPECT_EQ(b->LimitChannels(), 1) << "left only wins over right only";
    EXPECT_TRUE(b->IsVibrationTrackVol());
    EXPECT_TRUE(b->IsVibrationTrackStereo());
    EXPECT_FALSE(b->IsStreaming());
    EXPECT_FLOAT_EQ(b->GetDefaultVolume(), 1.0f);
    EXPECT_EQ(b->GetSoundCategory(), eSoundCatAmbient);
    EXPECT_EQ(b->GetDropOffMin(), 1024.0f);
    EXPECT_EQ(b->GetDropOffMax(), 6144.0f);
    EXPECT_EQ(b->GetPitchVar(), 4.5f);
    EXPECT_EQ(b->GetVibrationID(), 0x110001);
    EXPECT_EQ(b->GetLoadPriority(), 3);
    EXPECT_EQ(b->GetPlayPriority(), 9);
    EXPECT_STREQ(b->GetSubtitleText(), "Over here!");
    EXPECT_EQ(b->GetHeaderWord(), 7);
    EXPECT_EQ(b->GetTotalSize(), 1600u);
    EXPECT_EQ(b->GetBufferSize(), 2048u) << "sound memory in 2048-byte steps";
    EXPECT_FLOAT_EQ(b->GetLength(), 100.0f * 28.0f / 22050.0f);
    b->Release(0);
    SoundBuffer* q = Loaded(2);
    EXPECT_EQ(q->GetDefaultVolume(), 0.0f);
    EXPECT_EQ(q->GetSubtitleText(), nullptr);
    EXPECT_EQ(q->LimitChannels(), 0);
    q->Release(0);
}

TEST_F(SoundBufferTest, BadResourcesLeaveTheUnitInvalidWithAMessage) {
    auto header = [](void (*edit)(Header&)) {
        Header h;
        edit(h);
        return h.Bytes();
    };
    std::vector<uint8_t> shortHeader = Header().Bytes();
    shortHeader.resize(20);
    std::vector<uint8_t> tooMany = tools::EncodeSoundAmplitude({1, 2, 3}, 22050, 735, false);
    tooMany[16] = 0xFF;  // the count: far more values than follow
    std::vector<uint8_t> badZip = tools::EncodeSoundAmplitude({1, 2, 3}, 22050, 735, true);
    badZip[16] = 4;  // inflates to fewer than the count
    // 16,777,215 values claimed from a few packed bytes: refused before 32 MB is asked of the heap.
    std::vector<uint8_t> hugeClaim = tools::EncodeSoundAmplitude({1, 2, 3, 4}, 22050, 735, true);
    hugeClaim[16] = hugeClaim[17] = hugeClaim[18] = 0xFF;
    // 1600 bytes of wave data are 2800 samples: 4 values of 735 samples hold them, a fifth is
    // more than the sound can need, packed or not.
    const std::vector<uint16_t> five = {1, 2, 3, 4, 5};
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        std::vector<uint8_t> amplitude;
        const char* message;
    } cases[] = {
        {"three channels", header([](Header& h) { h.channels = 3; }), {}, "channel count"},
        {"four-bit samples", header([](Header& h) { h.bits = 4; }), {}, "sample width"},
        {"no sample rate", header([](Header& h) { h.rate = 0; }), {}, "sample rate"},
        {"odd stereo data", header([](Header& h) { h.channels = 2, h.loadSize = 33; }), {}, "same for every"},
        {"no wave data", header([](Header& h) { h.loadSize = 0; }), {}, "same for every"},
        {"a short header", shortHeader, {}, "short"},
        {"more amplitude values than bytes", Header().Bytes(), tooMany, "amplitude count"},
        {"amplitude data that inflates short", Header().Bytes(), badZip, "inflate"},
        {"a packed count far beyond the packed bytes", Header().Bytes(), hugeClaim, "need"},
        {"more values than blocks of samples", Header().Bytes(),
         tools::EncodeSoundAmplitude(five, 22050, 735, false),
         "5 amplitude values of 735 samples each, more than the sound's 2800 samples need"},
        {"more packed values than blocks of samples", Header().Bytes(),
         tools::EncodeSoundAmplitude(five, 22050, 735, true), "need"},
        {"values without a block length", Header().Bytes(), tools::EncodeSoundAmplitude({1}, 22050, 0, false),
         "need"},
    };
    std::map<uint16_t, std::vector<std::pair<uint16_t, std::vector<uint8_t>>>> units;
    uint16_t unit = 1;
    for (const Case& c : cases) {
        units[unit].push_back({0x302, c.header});
        units[unit].push_back({0x304, Wave(1600)});
        if (!c.amplitude.empty()) units[unit].push_back({0x305, c.amplitude});
        ++unit;
    }
    WriteRaw(units);
    unit = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ErrorSink::Clear();
        SoundBuffer* b = Loaded(unit);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsInvalid());
        bool said = false;
        for (const std::string& m : ErrorSink::Take()) said = said || m.find(c.message) != std::string::npos;
        EXPECT_TRUE(said);
        b->Release(0);
        const int h = g_Sounddb.Play(Id(unit), VECTOR3D(), Sound::kPlay2D, 0.0f);
        Frame();
        EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(h)) << "a sound of a bad buffer ends";
        ++unit;
    }
}

TEST_F(SoundBufferTest, AmplitudeArraysGrowInWholeSteps) {
    std::vector<uint16_t> many(256);
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint16_t>(i * 3);
    Header longer;  // 28,000 samples, 280 values of 100
    longer.loadSize = 16000;
    WriteRaw({{1,
               {{0x302, longer.Bytes()},
                {0x304, Wave(16000)},
                {0x305, tools::EncodeSoundAmplitude(many, 11025, 100, false)}}},
              {2,
               {{0x302, Header().Bytes()},
                {0x304, Wave(1600)},
                {0x305, tools::EncodeSoundAmplitude({}, 11025, 100, true)}}}});
    DAAmplitudeData out;
    unsigned int rate = 0;
    int block = 0;
    SoundBuffer* b = Loaded(1);
    ASSERT_TRUE(b->GetAmplitudeData(out, rate, block));
    EXPECT_EQ(out.Count(), 256);
    EXPECT_EQ(out[255], 765);
    EXPECT_EQ(rate, 11025u);
    EXPECT_EQ(block, 100);
    EXPECT_EQ(b->GetMemoryUsage(), b->GetBufferSize());
    b->Release(0);
    DAAmplitudeData none;
    SoundBuffer* e = Loaded(2);
    ASSERT_TRUE(e->IsValid());
    EXPECT_TRUE(e->GetAmplitudeData(none, rate, block));
    EXPECT_EQ(none.Count(), 0);
    e->Release(0);
}

// Units the sound tool wrote with lip-sync data, one of them damaged: its block replaced by a
// true zlib stream of 16,777,216 values (32 MB once inflated, all the console's memory) for a
// sound of a second. The damaged unit is refused by its length before anything is inflated, and
// the others play on; the same holds when the header's delivery fails its check and comes again
// after the amplitude data.
TEST_F(SoundBufferTest, LipSyncDataBeyondTheSoundsLengthIsRefused) {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> stereo, damaged;
    {
        sdk::HostMemoryScope host;
        tools::SoundDesc voice = Desc("voice", 1.0);
        voice.amplitudeBlock = 735;
        for (const auto& resource : tools::SoundResources(voice).resources) damaged.push_back(resource);
        voice.channels = 2;
        voice.samples.push_back(Tone(1.0, 220.0));
        stereo = tools::SoundResources(voice).resources;
        for (auto& [type, bytes] : damaged)
            if (type == 0x305)
                bytes = tools::EncodeSoundAmplitude(std::vector<uint16_t>(0x1000000, 0), 22050, 735, true);
    }
    ASSERT_LT(damaged[1].second.size(), size_t{65536}) << "a small block that inflates to 32 MB";
    WriteRaw({{1, damaged}, {2, stereo}, {3, damaged}, {4, stereo}});
    for (const bool headerSentAgain : {false, true}) {
        SCOPED_TRACE(headerSentAgain ? "the header delivered again" : "in order");
        const uint16_t bad = headerSentAgain ? 3 : 1, good = bad + 1;
        ErrorSink::Clear();
        if (headerSentAgain) Server().CorruptNextCheckValues(1);
        SoundBuffer* b = Loaded(bad);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->IsInvalid());
        bool said = false;
        for (const std::string& m : ErrorSink::Take())
            said = said || m.find(
                               "16777216 amplitude values of 735 samples each, more than the sound's 22064 "
                               "samples need") != std::string::npos;
        EXPECT_TRUE(said);
        b->Release(0);

        // The bad unit's wave data may still be on its way: the check value to spoil is the
        // next unit's header.
        ASSERT_TRUE(datatest::SpinUntil([this] { return Server().IsIdle(); }));
        if (headerSentAgain) Server().CorruptNextCheckValues(1);
        SoundBuffer* g = Loaded(good);
        ASSERT_TRUE(g->IsValid());
        DAAmplitudeData values;
        unsigned int rate = 0;
        int block = 0;
        ASSERT_TRUE(g->GetAmplitudeData(values, rate, block));
        EXPECT_EQ(values.Count(), 30) << "22,050 samples in values of 735";
        EXPECT_EQ(block, 735);
        g->Release(0);
        const int h = g_Sounddb.Play(Id(good), VECTOR3D(), Sound::kPlay2D, 0.0f);
        Frame();
        EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(h));
        g_Sounddb.PSound_Stop(h, 0.0f);
    }
}

TEST_F(SoundBufferTest, DataOverTwiceTheStreamSizeStreamsThroughARing) {
    Header whole, streamed, loopStream;
    whole.loadSize = 163840;
    streamed.loadSize = 200000;
    loopStream.loadSize = 200000;
    loopStream.flags = 0x8;
    WriteRaw({{1, {{0x302, whole.Bytes()}, {0x304, Wave(163840)}}},
              {2, {{0x302, streamed.Bytes()}, {0x304, Wave(200000)}}},
              {3, {{0x302, loopStream.Bytes()}, {0x304, Wave(200000)}}}});
    SoundBuffer* w = Loaded(1);
    EXPECT_FALSE(w->IsStreaming()) << "exactly twice the stream size is held whole";
    w->Release(0);

    SoundBuffer* s = Loaded(2);
    ASSERT_TRUE(s->IsValid());
    EXPECT_TRUE(s->IsStreaming());
    EXPECT_EQ(s->GetBufferSize(), 163840u);
    EXPECT_EQ(s->GetLoadPosition(), 163840u);
    EXPECT_EQ(s->GetWritePosition(), 0u) << "the ring is full";
    EXPECT_EQ(static_cast<SoundBufferPS2*>(s)->GetBytesArrived(), 163840u);
    const int h = g_Sounddb.Play(Id(2), VECTOR3D(), Sound::kPlay2D, 0.0f);
    SoundPS2* p = VoicedOf(h);
    ASSERT_TRUE(p->Hardware_IsPlaying());
    const int voice = p->GetSpuVoice(0);
    const uint32_t start = static_cast<SoundBufferPS2*>(s)->GetSpuAddress(0);
    SoundSystemPS2::SetVoiceAddress(voice, SoundSystemPS2::kSilentBlock);
    EXPECT_FALSE(s->NeedNextStream(p)) << "a voice on the silent block plays outside the ring";
    SoundSystemPS2::SetVoiceAddress(voice, start + 1000);
    EXPECT_FALSE(s->NeedNextStream(p));
    SoundSystemPS2::SetVoiceAddress(voice, start + 90000);
    EXPECT_TRUE(s->NeedNextStream(p)) << "less than half the ring is left to play";
    Frame();
    EXPECT_EQ(s->GetLoadPosition(), 200000u) << "the rest, and no more: it does not loop";
    EXPECT_EQ(s->RequestWaveData(false), -13);
    EXPECT_TRUE(datatest::SpinUntil([] { return SoundDataBase::NumPendingStreams() == 0; }));
    g_Sounddb.PSound_Stop(h, 0.0f);
    s->Release(0);

    SoundBuffer* l = Loaded(3);
    ASSERT_TRUE(l->IsValid());
    EXPECT_EQ(l->RequestWaveData(false), 0);
    // The last 36,160 bytes, then the stream wraps to its start for the other 45,760.
    EXPECT_EQ(l->GetLoadPosition(), 45760u) << "a looping stream wraps to its start";
    EXPECT_EQ(l->GetWritePosition(), 81920u);
    l->Release(0);
    g_Sounddb.WaitForPending();
}

TEST_F(SoundBufferTest, RequestsCarryTheRingMarksAndSplitStereoBlocks) {
    Probe mono(Id(100));
    RsrcRequest r[8];
    mono.Set(1, 200000, 163840, SoundBuffer::kStreaming);
    ASSERT_EQ(mono.FillBufferRequest(r, 0, 0, 163840), 1);
    EXPECT_EQ(r[0].m_dwFlags & 0xFF, 0x31u) << "data, ring start, ring end";
    EXPECT_EQ(r[0].m_dwDestination, 0x10000u);
    EXPECT_EQ(r[0].m_dwResourceType, 0x304u);
    mono.Set(1, 100000, 100352, 0);
    ASSERT_EQ(mono.FillBufferRequest(r, 0, 0, 100000), 1);
    EXPECT_EQ(r[0].m_dwFlags & 0xFF, 0x01u) << "a one-shot held whole";
    EXPECT_EQ(mono.FillBufferRequest(r, 0, 0, 0), 0);

    Probe stereo(Id(101));
    stereo.Set(2, 300000, 300032, 0);
    ASSERT_EQ(stereo.FillBufferRequest(r, 100000, 0, 10000), 4);
    const uint32_t offsets[] = {100000, 202400, 204800, 307200};
    const uint32_t sizes[] = {2400, 2400, 7600, 7600};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r[i].m_dwSourceOffset, offsets[i]) << i;
        EXPECT_EQ(r[i].m_dwByteCount, sizes[i]) << i;
    }
    EXPECT_EQ(r[1].m_dwDestination, 0x40000u) << "the second channel's memory";
    EXPECT_EQ(r[2].m_dwDestination, 0x10000u + 2400u);
    stereo.Set(2, 150000, 151552, 0);
    ASSERT_EQ(stereo.FillBufferRequest(r, 102400, 0, 47600), 2);
    EXPECT_EQ(r[0].m_dwSourceOffset, 204800u);
    EXPECT_EQ(r[1].m_dwSourceOffset, 252400u) << "the short last block of each channel";
    stereo.SetSpuAddress(0, 0);
    stereo.SetSpuAddress(0, 1);
    mono.SetSpuAddress(0, 0);
    mono.SetSpuAddress(0, 1);
}

TEST_F(SoundBufferTest, RunTimeBuffersFreeTheirMemoryOnEitherChannel) {
    const unsigned int free = System()->FreeSpuBytes();
    SoundBuffer* b = g_Sounddb.CreateUniqueSoundBuffer(10000, 1, 11025, 1, eSoundCatGUI);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetName(), "[unique]");
    EXPECT_TRUE(b->IsValid());
    EXPECT_TRUE(b->IsLooping());
    EXPECT_EQ(b->GetSoundCategory(), eSoundCatGUI);
    EXPECT_EQ(b->GetTotalSize(), 10240u);
    EXPECT_FLOAT_EQ(b->GetLength(), 10240.0f / (11025.0f * 2.0f));
    EXPECT_EQ(g_Sounddb.CreateUniqueSoundBuffer(100, 2, 0, 0, eSoundCatGUI), nullptr) << "two channels";
    // Memory on the second channel only: the first given back, the second taken.
    auto* ps2 = static_cast<SoundBufferPS2*>(b);
    ASSERT_TRUE(System()->FreeSpuRam(ps2->GetSpuAddress(0)));
    ASSERT_EQ(System()->AllocateSpuRam(ps2, 4096, 1), 0);
    EXPECT_EQ(ps2->GetSpuAddress(0), 0u);
    EXPECT_NE(ps2->GetSpuAddress(1), 0u);
    EXPECT_LT(System()->FreeSpuBytes(), free);
    b->Release(0);  // a run-time unit nobody holds leaves the cache
    EXPECT_EQ(System()->FreeSpuBytes(), free);
}

}  // namespace soundbuffertest_cpp
}  // namespace
