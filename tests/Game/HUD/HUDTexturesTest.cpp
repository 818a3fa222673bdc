// The HUD texture stretched over its element, the stealth meter's states with their pictures,
// sounds, time-outs and save record, the ring meter's maximum bar and the ring icon's cross-fade.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Game/HUD/RingIcon.h"
#include "Game/HUD/RingMeter.h"
#include "Game/HUD/StealthMeter.h"
#include "HUDTestSupport.h"
#include "Shared/DataResource.h"

namespace {
namespace hudtexturestest_cpp {

using hudtest::Draw;
using hudtest::HUDTest;
using T = HUDTextureDef;
using St = StealthMeterDef;

class PlayedSounds : public SoundDataBase {
public:
    int Play(DataUnitID id, const VECTOR3D&, unsigned int, float) override {
        played.push_back(id);
        return static_cast<int>(played.size());
    }
    std::vector<DataUnitID> played;
};

class HUDTexturesTest : public HUDTest {
protected:
    void SetUp() override {
        HUDTest::SetUp();
        saved = g_pSounddb;
        g_pSounddb = &sounds;
        other = g_Texturedb.CreateUniqueTexture(32, 16, 32, Texture::kHardwareValid, nullptr);
        ASSERT_NE(other, nullptr);
    }
    void TearDown() override {
        if (other) other->Release(0);
        g_pSounddb = saved;
        HUDTest::TearDown();
    }
    int Stealth() {
        const int row = Hud(St::kClassId, 80.0f, 5.0f, true, 3.0f, 0.0f);
        SetParam(row, St::Texture, static_cast<int>(sheet->GetID()));
        SetParam(row, St::NotDetectedTexture, static_cast<int>(sheet->GetID()));
        SetParam(row, St::HeardTexture, static_cast<int>(other->GetID()));
        SetParam(row, St::SeenTexture, 0x00770033);
        SetParam(row, St::BeenHeardSound, 0x00770010);
        SetParam(row, St::BeenSeenSound, 0x00770011);
        return row;
    }

    PlayedSounds sounds;
    SoundDataBase* saved = nullptr;
    Texture* other = nullptr;
};

// A template size of 0 % takes the texture's size; a texel width of 0 draws the whole texture
// from the texel origin, stretched over the element.
TEST_F(HUDTexturesTest, AHUDTextureTakesItsTexturesSizeAndStretchesItsRectangle) {
    const int row = Hud(T::kClassId, 10.0f, 10.0f, false, 0.0f, 0.0f);
    SetFloat(row, GUI::CommonDef::XSize, 0.0f);
    SetFloat(row, GUI::CommonDef::YSize, 0.0f);
    SetParam(row, T::Texture, static_cast<int>(other->GetID()));
    HUDTexture t(row);
    ASSERT_TRUE(t.Setup());
    EXPECT_FLOAT_EQ(t.GetSize().x, static_cast<float>(other->Width()));
    EXPECT_FLOAT_EQ(t.GetSize().y, static_cast<float>(other->Height()));
    EXPECT_FLOAT_EQ(t.GetCenter().x, 64.0f + static_cast<float>(other->Width()) / 2.0f);
    backend.draws.clear();
    EXPECT_TRUE(t.DrawBeforeChildren());
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ(W(backend.draws[0]), static_cast<float>(other->Width()));
    // A texel rectangle of 8 x 4 from (4, 2) over an element of 64 x 32.
    SetFloat(row, T::XOffset, 4.0f);
    SetFloat(row, T::YOffset, 2.0f);
    SetFloat(row, T::XSize_458, 8.0f);
    SetFloat(row, T::YSize_458, 4.0f);
    t.SetSize({64.0f, 32.0f});
    backend.draws.clear();
    t.DrawBeforeChildren();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ(W(backend.draws[0]), 64.0f);
    EXPECT_FLOAT_EQ(H(backend.draws[0]), 32.0f);
    EXPECT_FLOAT_EQ(backend.draws[0].u0 * static_cast<float>(other->Width()), 4.0f);
    EXPECT_FLOAT_EQ((backend.draws[0].u1 - backend.draws[0].u0) * static_cast<float>(other->Width()), 8.0f)
        << "the texel rectangle, not the element's size in percent";
    // The element's own size in percent is no texel size: a 10 % element draws the texture's
    // whole width (from the origin, which stays).
    SetFloat(row, T::XSize_458, 0.0f);
    SetFloat(row, GUI::CommonDef::XSize, 10.0f);
    backend.draws.clear();
    t.DrawBeforeChildren();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ((backend.draws[0].u1 - backend.draws[0].u0) * static_cast<float>(other->Width()),
                    static_cast<float>(other->Width()));
    // A texture that is not there holds the set-up back; no template is reported.
    HUDTexture missing(Hud(T::kClassId, 0.0f, 0.0f, false, 0.0f, 0.0f));
    EXPECT_FALSE(missing.Setup());
    ErrorSink::Clear();
    HUDTexture bare(-1);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"No template object found for Global HUDs"});
    EXPECT_FALSE(bare.Setup());
}

TEST_F(HUDTexturesTest, TheStealthMeterSwapsPictureAndSoundOncePerChange) {
    StealthMeter meter(Stealth());
    EXPECT_EQ(meter.GetState(), -1) << "no state until the first";
    meter.SetState(eStealthNotDetected);
    EXPECT_EQ(meter.GetTexture(), sheet->GetID());
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(meter.IsTimed());
    EXPECT_FLOAT_EQ(meter.GetMaxTimeout(), 3.0f);
    EXPECT_EQ(meter.GetStatus(), eGUIInactive);
    meter.SetState(eStealthHeard);
    meter.SetState(eStealthHeard);
    EXPECT_EQ(sounds.played, std::vector<DataUnitID>{0x00770010}) << "heard once";
    EXPECT_EQ(meter.GetTexture(), other->GetID());
    EXPECT_FALSE(meter.IsTimed());
    meter.SetState(eStealthSeen);
    EXPECT_EQ(sounds.played.back(), 0x00770011u);
    EXPECT_FALSE(meter.IsTimed());
    // Seen stays up; back to not detected it shows and then hides after its time-out.
    Run(meter, 100);
    EXPECT_EQ(meter.GetStatus(), eGUIInactive);
    meter.SetState(eStealthNotDetected);
    EXPECT_EQ(sounds.played.size(), 2u);
    Run(meter, 3 * 16 + 2);
    EXPECT_EQ(meter.GetStatus(), eGUIHidden);
}

// The record is one int; a value that is no state is refused instead of indexing past the table.
TEST_F(HUDTexturesTest, TheStealthStateGoesThroughASaveAndABadOneIsRefused) {
    StealthMeter meter(Stealth());
    meter.SetState(eStealthSeen);
    DataResource out(eDataResourceWrite, 0, 64, false);
    meter.Save(&out);
    std::vector<unsigned char> bytes(out.Lock(), out.Lock() + out.BytesWritten());
    out.Unlock();
    ASSERT_EQ(bytes.size(), 4u);
    StealthMeter loaded(Stealth());
    DataResource in(eDataResourceRead, 0, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_TRUE(loaded.Load(&in));
    EXPECT_EQ(loaded.GetState(), eStealthSeen);
    for (int bad : {-1, 3, 1000}) {
        unsigned char word[4] = {
            static_cast<unsigned char>(bad & 0xFF), static_cast<unsigned char>((bad >> 8) & 0xFF),
            static_cast<unsigned char>((bad >> 16) & 0xFF), static_cast<unsigned char>((bad >> 24) & 0xFF)};
        DataResource r(eDataResourceRead, 0, word, 4, false);
        EXPECT_FALSE(loaded.Load(&r)) << bad;
        EXPECT_EQ(loaded.GetState(), eStealthSeen) << bad;
    }
}

TEST_F(HUDTexturesTest, TheRingMeterDrawsItsMaximumBehindTheValueAndMarksIt) {
    const int row = Hud(RingMeterDef::kClassId, 0.0f, 0.0f, false, 0.0f, 0.0f);
    SetParam(row, RingMeterDef::Texture, static_cast<int>(sheet->GetID()));
    SetParam(row, RingMeterDef::MaxColor, 0x80003200);
    SetParam(row, RingMeterDef::NormalColor, 0x80007D00);
    RingMeter meter(30.0f, 80.0f, 100.0f, row);
    EXPECT_FLOAT_EQ(meter.GetMaxResistance(), 80.0f);
    ASSERT_TRUE(meter.Setup());
    backend.draws.clear();
    meter.DrawBar();
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_FLOAT_EQ(W(backend.draws[0]), 80.0f * 1.07f);
    EXPECT_EQ(backend.draws[0].colour.GetPacked() & 0xFFFFFF, 0x003200u);
    EXPECT_FLOAT_EQ(W(backend.draws[1]), 30.0f * 1.07f);
    meter.SetMaxResistance(-3.0f);
    EXPECT_FLOAT_EQ(meter.GetMaxResistance(), 0.0f);
    EXPECT_FLOAT_EQ(meter.GetIndicatorValue(), 0.0f);
}

// With a flash of 1 s, a quarter second into the fade the normal image is at 75 % and the
// active one at 25 % of the element's alpha.
TEST_F(HUDTexturesTest, TheRingIconCrossFadesToItsNewImage) {
    const int row = Hud(RingIconDef::kClassId, 0.0f, 0.0f, false, 0.0f, 0.0f);
    SetParam(row, RingIconDef::Texture, static_cast<int>(sheet->GetID()));
    SetFloat(row, RingIconDef::Flash, 1.0f);
    SetFloat(row, RingIconDef::NormalRingXPos, 0.0f);
    SetFloat(row, RingIconDef::ActiveRingXPos, 64.0f);
    RingIcon icon(row);
    ASSERT_TRUE(icon.Setup());
    EXPECT_FLOAT_EQ(icon.GetSize().x, 64.0f);
    icon.SetRingImage(eRingActive);
    Run(icon, 4);
    backend.draws.clear();
    EXPECT_TRUE(icon.DrawBeforeChildren());
    ASSERT_EQ(backend.draws.size(), 2u);
    EXPECT_FLOAT_EQ(backend.draws[0].u0 * 128.0f, 0.0f) << "the normal image first";
    EXPECT_EQ(backend.draws[0].colour.a, 95);  // 0.75 × 255 halved
    EXPECT_FLOAT_EQ(backend.draws[1].u0 * 128.0f, 64.0f);
    EXPECT_EQ(backend.draws[1].colour.a, 31);
    Run(icon, 20);
    backend.draws.clear();
    icon.DrawBeforeChildren();
    ASSERT_EQ(backend.draws.size(), 1u);
    EXPECT_FLOAT_EQ(backend.draws[0].u0 * 128.0f, 64.0f);
}

}  // namespace hudtexturestest_cpp
}  // namespace
