// The console layer over the sound processor: what the layer sends arrives in the chip's registers
// and memory through the I/O processor, the voices' addresses come back into the mirror, and the
// sound-memory allocator moves blocks down through the chip.
#include <cmath>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Iop/IopSoundServer.h"
#include "ConsoleSdk/Sd/SdRemote.h"
#include "ConsoleSdk/Spu2/Spu2.h"
#include "Engine/Sound/SoundTestSupport.h"
#include "Include/RpcThreadSafe.h"
#include "Include/ThreadSafe.h"

namespace {
namespace soundprocessortest_cpp {

using namespace soundtest;
namespace spu2 = sdk::spu2;

class SoundProcessorTest : public SoundFixture {
protected:
    void TearDown() override {
        spu2::StopMixer();
        SoundFixture::TearDown();
    }
    // The I/O processor has applied what was sent.
    static void Settle() { ASSERT_TRUE(sdk::iop::WaitUntilIdle()); }
    static double Rms(const std::vector<int16_t>& frames, int side) {
        double sum = 0.0;
        for (size_t i = static_cast<size_t>(side); i < frames.size(); i += 2)
            sum += double(frames[i]) * frames[i];
        return std::sqrt(sum / double(frames.size() / 2));
    }
    static bool MirrorIn(int voice, uint32_t low, uint32_t high) {
        return datatest::SpinUntil([=] {
            const uint32_t a = SoundSystemPS2::GetSPURegister(0, voice);
            return a >= low && a < high;
        });
    }
};

TEST_F(SoundProcessorTest, APlayedSoundIsHeardAndAStoppedOneParksOnTheSilentBlock) {
    tools::SoundDesc d = Desc("tone", 2.0, 0, true);
    d.samplesPerSecond = 48000;
    d.samples = {Tone(2.0, 440.0, 48000)};
    Write({{1, d}});
    Preload({1});
    spu2::StartMixer(spu2::Pace::kManual);
    const int h = g_Sounddb.Play(Id(1), VECTOR3D(), Sound::kPlay2D, 0.0f);
    SoundPS2* s = VoicedOf(h);
    ASSERT_TRUE(s->Hardware_IsPlaying());
    const int v = s->GetSpuVoice(0);
    const auto* b = static_cast<const SoundBufferPS2*>(s->GetBuffer());
    Settle();
    SoundSystemPS2& sys = *System();
    EXPECT_EQ(sys.SdGetParam(v, SoundSystemPS2::kPitch), 4096u);
    EXPECT_EQ(sys.SdGetParam(v, SoundSystemPS2::kEnvelope1), 0x1E0Fu);
    EXPECT_EQ(sys.SdGetParam(v, SoundSystemPS2::kEnvelope2), 0x1FDFu);
    EXPECT_EQ(sys.SdGetAddr(v, SoundSystemPS2::kStartAddress), b->GetSpuAddress(0));
    EXPECT_EQ(sys.SdGetParam(0, SoundSystemPS2::kCurrentMasterLeft), 0x3FFFu);
    EXPECT_EQ(sys.SdGetParam(24, SoundSystemPS2::kMasterLeft), 16383u);
    // The wave data lies in sound memory as the tool encoded it (the flags aside).
    const std::vector<uint8_t> encoded = tools::EncodeAdpcm(d.samples[0], 0);
    auto* read = static_cast<uint8_t*>(ThreadSafeMalloc(4096));  // in main memory, where the IOP writes
    ASSERT_EQ(sys.DebugReadMemory(b->GetSpuAddress(0), read, 4096), 0);
    for (size_t i = 0; i < 4096; ++i)
        if (i % 16 != 1) {
            ASSERT_EQ(read[i], encoded[i]) << i;
        }
    ThreadSafeFree(read);

    spu2::CaptureOutput(true);
    ASSERT_TRUE(spu2::Advance(9600));
    const std::vector<int16_t> heard = spu2::TakeCaptured();
    EXPECT_GT(Rms(heard, 0), 2000.0) << "the tone is heard";
    EXPECT_TRUE(MirrorIn(v, b->GetSpuAddress(0) + 16, b->GetSpuAddress(0) + b->GetBufferSize()))
        << "the voice's address came back through the register server";
    EXPECT_GT(sdk::iop::TheSoundServer().GetStats().reports, 0u);

    g_Sounddb.PSound_Stop(h, 0.0f);
    Frame();
    Settle();
    ASSERT_TRUE(spu2::Advance(4800));
    EXPECT_TRUE(MirrorIn(v, SoundSystemPS2::kSilentBlock, SoundSystemPS2::kSilentBlock + 64));
    spu2::TakeCaptured();
    ASSERT_TRUE(spu2::Advance(4800));
    EXPECT_EQ(Rms(spu2::TakeCaptured(), 0), 0.0) << "a parked voice is silent";
    EXPECT_EQ(sys.SdGetAddr(v, SoundSystemPS2::kLoopAddress), SoundSystemPS2::kSilentBlock);
}

TEST_F(SoundProcessorTest, BatchesTravelWholeUpTo128Commands) {
    SoundSystemPS2& sys = *System();
    sys.CommitSettings();
    Settle();
    sdk::iop::TheSoundServer().ResetStats();
    for (int i = 0; i < 129; ++i)
        sys.SdSetParam(i % 48, SoundSystemPS2::kPitch, 100u + static_cast<unsigned>(i));
    sys.CommitSettings();
    Settle();
    const sdk::iop::SoundServer::Stats stats = sdk::iop::TheSoundServer().GetStats();
    EXPECT_EQ(stats.batches, 2u);
    EXPECT_EQ(stats.commands, 129u);
    EXPECT_EQ(stats.largestBatch, 128u);
    EXPECT_EQ(stats.refusedBatches, 0u);
    EXPECT_EQ(sys.SdGetParam(0, SoundSystemPS2::kPitch), 100u + 96u) << "the 129th went last";
    EXPECT_EQ(sys.SdGetParam(47, SoundSystemPS2::kPitch), 100u + 95u);
    // Held at the I/O processor, a batch changes nothing until it is let go.
    sdk::iop::HoldRequests(SoundSystemPS2::kSoundServer, true);
    sys.SdSetParam(5, SoundSystemPS2::kPitch, 7);
    sys.CommitSettings();
    EXPECT_EQ(spu2::GetParam(SoundSystemPS2::kPitch | (5 << 1)), 100u + 101u);
    sdk::iop::HoldRequests(SoundSystemPS2::kSoundServer, false);
    sdk::iop::ReleaseHeldRequests();
    Settle();
    EXPECT_EQ(sys.SdGetParam(5, SoundSystemPS2::kPitch), 7u);
}

TEST_F(SoundProcessorTest, DefragmentingMovesUnheldBlocksDownThroughTheChip) {
    SoundSystemPS2& sys = *System();
    SoundBufferPS2 a(Id(100)), b(Id(101)), c(Id(102)), d(Id(103));
    ASSERT_EQ(sys.AllocateSpuRam(&a, 4096, 0), 0);
    ASSERT_EQ(sys.AllocateSpuRam(&b, 1, 0), 0);
    ASSERT_EQ(sys.AllocateSpuRam(&c, 6000, 0), 0);
    ASSERT_EQ(sys.AllocateSpuRam(&d, 2048, 0), 0);
    EXPECT_EQ(a.GetSpuAddress(0), SoundSystemPS2::kHeapStart) << "the first block of a fresh heap";
    EXPECT_EQ(b.GetBufferSize(), 2048u) << "a byte takes 2048";
    EXPECT_EQ(c.GetSpuAddress(0), SoundSystemPS2::kHeapStart + 4096 + 2048);
    std::vector<uint8_t> bytesB(2048), bytesC(6144);
    for (size_t i = 0; i < bytesB.size(); ++i) bytesB[i] = static_cast<uint8_t>(i * 3 + 1);
    for (size_t i = 0; i < bytesC.size(); ++i) bytesC[i] = static_cast<uint8_t>(i * 5 + 2);
    spu2::WriteMemory(b.GetSpuAddress(0), bytesB.data(), bytesB.size());
    spu2::WriteMemory(c.GetSpuAddress(0), bytesC.data(), bytesC.size());
    // Nobody holds b and c: they may move; d stays held and stops the run.
    b.Release(0);
    c.Release(0);
    ASSERT_TRUE(sys.FreeSpuRam(a.GetSpuAddress(0)));
    SpuMemoryBlock* f = sys.GetBlockList();
    ASSERT_EQ(f->GetOwner(), nullptr);
    ASSERT_EQ(sys.Defragment(f), 0);
    Settle();
    EXPECT_EQ(b.GetSpuAddress(0), SoundSystemPS2::kHeapStart);
    EXPECT_EQ(c.GetSpuAddress(0), SoundSystemPS2::kHeapStart + 2048);
    EXPECT_EQ(d.GetSpuAddress(0), SoundSystemPS2::kHeapStart + 4096 + 2048 + 6144) << "held: not moved";
    std::vector<uint8_t> back(6144);
    spu2::ReadMemory(b.GetSpuAddress(0), back.data(), 2048);
    EXPECT_TRUE(std::equal(bytesB.begin(), bytesB.end(), back.begin()));
    spu2::ReadMemory(c.GetSpuAddress(0), back.data(), 6144);
    EXPECT_EQ(back, bytesC);
    // The free record now lies between c and d.
    const SpuMemoryBlock* list = sys.GetBlockList();
    ASSERT_EQ(list->GetOwner(), &b);
    ASSERT_EQ(list->Next()->GetOwner(), &c);
    ASSERT_EQ(list->Next()->Next()->GetOwner(), nullptr);
    EXPECT_EQ(list->Next()->Next()->GetStart(), SoundSystemPS2::kHeapStart + 2048 + 6144);
    EXPECT_EQ(list->Next()->Next()->GetSize(), 4096u);
    EXPECT_EQ(sys.Defragment(sys.GetBlockList()->Next()->Next()), 0) << "nothing unheld after it: no move";
    // Freeing between two free records leaves one record for all three.
    ASSERT_TRUE(sys.FreeSpuRam(c.GetSpuAddress(0)));
    ASSERT_TRUE(sys.FreeSpuRam(b.GetSpuAddress(0)));
    ASSERT_TRUE(sys.FreeSpuRam(d.GetSpuAddress(0)));
    EXPECT_FALSE(sys.FreeSpuRam(SoundSystemPS2::kHeapStart + 2048)) << "no block starts there";
    ASSERT_EQ(sys.GetBlockList()->Next(), nullptr);
    EXPECT_EQ(sys.FreeSpuBytes(), SoundSystemPS2::kHeapSize);
}

TEST_F(SoundProcessorTest, InitializingFailsWithoutTheSoundLibraryOrTheIopHeap) {
    g_Sounddb.Reset();
    ResetSdRemote_ThreadSafe();
    sdk::sd::FailInit(true);
    EXPECT_NE(g_Sounddb.Initialize(false), 0);
    EXPECT_FALSE(g_Sounddb.HasBeenInitialized()) << "no sound";
    sdk::sd::FailInit(false);
    sdk::iop::FailNamedCall("sceSifInitIopHeap", -1);
    EXPECT_NE(g_Sounddb.Initialize(false), 0);
    EXPECT_FALSE(g_Sounddb.HasBeenInitialized());
    sdk::iop::FailNamedCall("sceSifInitIopHeap", 0);
    EXPECT_EQ(g_Sounddb.Initialize(false), 0);
    EXPECT_TRUE(g_Sounddb.HasBeenInitialized());
}

}  // namespace soundprocessortest_cpp
}  // namespace
