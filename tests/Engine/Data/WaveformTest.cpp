#include <cmath>
#include <cstring>

#include "Engine/Data/DataTestSupport.h"
#include "Engine/Data/WaveformDataBase.h"
#include "tools/lib/TextureWriter.h"

namespace {

void Fill16(Waveform& w, std::initializer_list<int16_t> samples, int channels, int rate) {
    std::vector<int16_t> v(samples);
    EXPECT_TRUE(
        w.SetSamples(channels, rate, eWaveformS16, v.data(), static_cast<unsigned int>(v.size() * 2)));
}

}  // namespace

TEST(Waveform, ValuesAtTimesClampAndInterpolate) {
    Waveform w(0x12);
    const int16_t s[] = {0, 1000, 2000, 3000};
    ASSERT_TRUE(w.SetSamples(1, 4, eWaveformS16, s, sizeof(s)));
    EXPECT_EQ(w.GetNumSamples(), 4);
    EXPECT_FLOAT_EQ(w.GetLengthInSeconds(), 1.0f);
    struct Case {
        float t, value;
    } cases[] = {{0.5f, 2000}, {0.6f, 2400}, {0.1f, 0},    {1.0f, 3000},
                 {5.0f, 3000}, {-1.0f, 0},   {1e30f, 3000}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(w.GetFloatAtTime(c.t, 0, false), c.value) << c.t;
    EXPECT_FLOAT_EQ(w.GetFloatAtTime(0.6f, 0, true), 2400 * 3.051851e-5f);
    EXPECT_EQ(w.GetFloatAtTime(0.5f, 1, false), 0.0f) << "a channel it lacks";
}

TEST(Waveform, FormatsNormaliseAndReadByIndex) {
    Waveform w8(0x12);
    const int8_t s8[] = {-127, 127};
    ASSERT_TRUE(w8.SetSamples(1, 1, eWaveformS8, s8, 2));
    EXPECT_FLOAT_EQ(w8.GetFloatAtIndex(0, 0, true), -1.0f);
    Waveform w32(0x12);
    const int32_t s32[] = {INT32_MIN, 5};
    ASSERT_TRUE(w32.SetSamples(1, 1, eWaveformS32, s32, 8));
    EXPECT_FLOAT_EQ(w32.GetFloatAtIndex(0, 0, true), -1.0f);
    Waveform wf(0x12);
    const float sf[] = {2.9f, -2.9f};
    ASSERT_TRUE(wf.SetSamples(1, 1, eWaveformFloat, sf, 8));
    EXPECT_EQ(wf.GetIntAtIndex(0, 0), 2);
    EXPECT_EQ(wf.GetIntAtIndex(1, 0), -2);
    EXPECT_FLOAT_EQ(wf.GetFloatAtIndex(1, 0, true), -2.9f) << "floats are never scaled";
    // Stereo: channel 1 of sample i is element 2i + 1, interpolated with element 2i + 3.
    Waveform st(0x12);
    Fill16(st, {0, 100, 0, 300, 0, 500}, 2, 3);
    EXPECT_EQ(st.GetNumSamples(), 3);
    EXPECT_FLOAT_EQ(st.GetFloatAtTime(0.5f, 1, false), 400.0f);
    EXPECT_EQ(GetBytesPerSample(static_cast<eWaveformFormat>(7)), -1);
}

// Float samples beyond the int range are held at its ends and NaN reads as 0, never converted
// with overflow.
TEST(Waveform, FloatSamplesBeyondTheIntRangeReadAtItsEnds) {
    Waveform wf(0x12);
    const float sf[] = {2147483648.0f, 2147483520.0f, -3.0e9f, -2147483648.0f,
                        INFINITY,      -INFINITY,     NAN,     1.0e38f};
    ASSERT_TRUE(wf.SetSamples(1, 1, eWaveformFloat, sf, sizeof(sf)));
    const int expected[] = {INT32_MAX, 2147483520, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MIN, 0, INT32_MAX};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(wf.GetIntAtIndex(i, 0), expected[i]) << "sample " << i;
}

TEST(Waveform, EmptyChannellessOrUnknownShapesAreRefused) {
    Waveform w(0x12);
    const int16_t s[] = {1, 2};
    EXPECT_FALSE(w.SetSamples(1, 4, eWaveformS16, s, 0));
    EXPECT_FALSE(w.SetSamples(0, 4, eWaveformS16, s, 4));
    EXPECT_FALSE(w.SetSamples(1, 4, static_cast<eWaveformFormat>(9), s, 4));
    EXPECT_FALSE(w.SetSamples(3, 4, eWaveformS16, s, 4)) << "less than one sample of each channel";
    EXPECT_EQ(w.GetFloatAtTime(0.5f, 0, false), 0.0f);
}

class WaveformLoad : public datatest::LoaderFixture {
protected:
    void TearDown() override {
        g_Waveformdb.FlushAll(true, 0);
        datatest::LoaderFixture::TearDown();
    }
    Waveform* Load(uint16_t unit) {
        Waveform* w = g_Waveformdb.GetWaveformFromId((0x31u << 16) | unit);
        if (w) {
            EXPECT_TRUE(datatest::SpinUntil([w] { return !w->IsPending(); }));
        }
        return w;
    }
};

TEST_F(WaveformLoad, TheToolsResourceLoadsAndBrokenOnesAreInvalid) {
    tools::WaveformData d;
    std::string error;
    ASSERT_TRUE(
        tools::ParseWaveformText("channels 1\nrate 4\nformat s16\n0\n1000\n2000\n3000\n", &d, &error));
    auto good = tools::WaveformResource("ramp", d);
    auto cut = good;
    cut.resize(cut.size() - 3);  // the samples end early
    auto header = std::vector<uint8_t>(good.begin(), good.begin() + 20);
    auto noChannels = good;
    const size_t channelsAt = good.size() - 8 - 16;
    for (size_t i = 0; i < 4; ++i) noChannels.at(channelsAt + i) = 0;
    auto badFormat = good;
    badFormat[channelsAt + 8] = 9;
    tools::DatabaseWriter db(HostBase("WAVES"), 0x31);
    db.AddResource(eDataTypeWaveform, 1, tools::kWaveformResourceType, good);
    db.AddResource(eDataTypeWaveform, 2, tools::kWaveformResourceType, cut);
    db.AddResource(eDataTypeWaveform, 3, tools::kWaveformResourceType, header);
    db.AddResource(eDataTypeWaveform, 4, tools::kWaveformResourceType, noChannels);
    db.AddResource(eDataTypeWaveform, 5, tools::kWaveformResourceType, badFormat);
    ASSERT_TRUE(db.Write());
    ASSERT_EQ(AddAndLoad("WAVES"), 0);
    Waveform* w = Load(1);
    ASSERT_TRUE(w && w->IsValid());
    EXPECT_FLOAT_EQ(w->GetFloatAtTime(0.6f, 0, false), 2400.0f);
    EXPECT_EQ(w->GetMemoryUsage(), sizeof(Waveform) + 8);
    w->Release();
    for (uint16_t unit = 2; unit <= 5; ++unit) {
        Waveform* bad = Load(unit);
        ASSERT_NE(bad, nullptr);
        EXPECT_TRUE(bad->IsInvalid()) << "unit " << unit << " is not left pending";
        bad->Release();
    }
}
