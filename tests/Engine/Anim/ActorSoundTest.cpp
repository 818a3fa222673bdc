// The actor's sound player: sounds of one animation play together and fade when another
// animation's events start, finished sounds are dropped, and random picks do not repeat.
#include "Engine/Anim/ActorSound.h"
#include "Engine/Sound/SoundTestSupport.h"

namespace {
namespace actorsoundtest_cpp {
namespace actorsound {

using namespace soundtest;

class ActorSoundTest : public SoundFixture {
protected:
    int Fading() const {
        int n = 0;
        for (int i = 0; i < g_Sounddb.NumPlayingSounds(); ++i)
            n += g_Sounddb.GetPlayingSound(i)->IsFadingOut();
        return n;
    }
};

TEST_F(ActorSoundTest, AnotherAnimationsEventFadesTheSoundsOfTheLast) {
    Write({{1, Desc("left", 0.3)}, {2, Desc("right", 0.3)}, {3, Desc("jump", 3.0)}});
    Preload({1, 2, 3});
    Object* hero = NewObject(VECTOR3D(0, 0, 100));
    ActorSound player;
    player.PlaySound(Id(1), 0x130002, hero);
    player.PlaySound(Id(2), 0x130002, hero);
    EXPECT_EQ(player.NumPlaying(), 2) << "two events of one animation both play";
    EXPECT_EQ(g_Sounddb.NumPlayingSounds(), 2);
    EXPECT_EQ(g_Sounddb.GetPlayingSound(0)->GetTrackObject(), hero) << "played at the object";

    player.PlaySound(Id(3), 0x130005, hero);
    EXPECT_EQ(player.NumPlaying(), 1);
    EXPECT_EQ(Fading(), 2) << "the walk's sounds fade out over a second";
    player.PlaySound(Id(3), 0x130005, nullptr);
    EXPECT_EQ(player.NumPlaying(), 1) << "a sound the database did not start takes no node";

    Frames(30);
    player.CleanUp();
    EXPECT_EQ(player.NumPlaying(), 1);
    EXPECT_EQ(g_Sounddb.NumPlayingSounds(), 1);
    player.PlaySound(0, 0, nullptr);
    EXPECT_EQ(player.NumPlaying(), 0);
    EXPECT_EQ(Fading(), 1) << "no animation: everything fades";
}

TEST_F(ActorSoundTest, RandomPicksNeverRepeatTheLastOne) {
    ActorSound player;
    DataUnitID one[] = {Id(7)};
    DataUnitID two[] = {Id(8), Id(9)};
    EXPECT_EQ(player.PickRandomSound(nullptr, 3), 0u);
    EXPECT_EQ(player.PickRandomSound(two, 0), 0u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<uint32_t>(player.PickRandomSound(one, 1)), Id(7));
    DataUnitID last = 0;
    for (int i = 0; i < 50; ++i) {
        const DataUnitID pick = player.PickRandomSound(two, 2);
        EXPECT_NE(pick, last) << i;
        last = pick;
    }
    EXPECT_EQ(player.PickRandomSound(one, 1), Id(7));
    EXPECT_EQ(player.GetLastPick(), 0) << "a new list starts without a last pick";
}

}  // namespace actorsound
}  // namespace actorsoundtest_cpp
}  // namespace
