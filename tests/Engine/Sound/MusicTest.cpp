// Music slots over the sound database: a file is a sound's identifier, "0" is silence, a slot
// plays one file at a time and cross-fades through the music category.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Sound/Music.h"
#include "Engine/Sound/SoundTestSupport.h"

namespace {
namespace musictest_cpp {

using namespace soundtest;

class MusicTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        Write(
            {{1, Desc("song", 30.0, eSoundCatMusic, true)}, {2, Desc("fight", 30.0, eSoundCatMusic, true)}});
        Preload({1, 2});
        m_Music.Register(&StreamingMusic::Create);
    }
    // The music manager frees its sources but never destroys them: the test owns them.
    void TearDown() override {
        for (int id = 0; id < m_Music.NumSlots(); ++id) m_Owned.emplace_back(m_Music.GetMusicInterface(id));
        SoundFixture::TearDown();
    }
    static std::string File(uint16_t unit) { return std::to_string(Id(unit)); }
    int Play(const std::string& file, int slot, float fadeIn = 0.0f, float fadeOut = 0.0f) {
        std::string f = file;
        return m_Music.Play(f.data(), fadeIn, fadeOut, slot);
    }
    StreamingMusic* Slot(int id) { return static_cast<StreamingMusic*>(m_Music.GetMusicInterface(id)); }

    std::vector<std::unique_ptr<MusicInterface>> m_Owned;  // outlives m_Music, which frees them
    Music m_Music;
};

// A source its maker owns, counting what the manager does with it.
class OwnedSource : public MusicInterface {
public:
    int Load_PS(char*) override { return 0; }
    void Play_PS(char*, float, float) override {}
    void Stop_PS(float) override {}
    void DisableMusic_PS() override {}
    void Free() override { ++frees; }
    const char* SilenceFile() override { return "0"; }
    void Restore(RsrcMemoryCardFile*) override {}
    void Save(RsrcMemoryCardFile*, char*) override {}
    int frees = 0;
};

OwnedSource* s_pOwned = nullptr;

TEST(MusicSources, TheManagerFreesEachSourceAndLeavesItToItsMaker) {
    OwnedSource owned;
    s_pOwned = &owned;
    {
        Music music;
        music.Register([](char*, char*) -> MusicInterface* { return s_pOwned; });
        char file[] = "7";
        ASSERT_EQ(music.CreateMusicInterface(file), 0);
        EXPECT_EQ(music.GetMusicInterface(0), &owned);
    }
    EXPECT_EQ(owned.frees, 1);  // and still whole: its maker destroys it here
    s_pOwned = nullptr;
}

TEST_F(MusicTest, ASlotPlaysAFileOnceAndTheSilenceFileStopsIt) {
    EXPECT_FALSE(m_Music.MusicInterfaceAvailable());
    EXPECT_EQ(Play(File(1), 5), 0) << "a slot that does not exist: a new one with the next id";
    ASSERT_NE(Slot(0), nullptr);
    const int handle = Slot(0)->GetHandle();
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(handle));
    EXPECT_EQ(Play(File(1), 0), 0);
    EXPECT_EQ(Slot(0)->GetHandle(), handle) << "the same file again changes nothing";
    EXPECT_EQ(m_Music.GetCurrentID(0), static_cast<int>(Id(1)));

    EXPECT_EQ(Play("0", 0), 0);
    Frame();
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(handle));
    EXPECT_STREQ(m_Music.GetCurrentFile(0), "0");
    EXPECT_EQ(m_Music.GetCurrentID(0), 0);

    // After Stop the slot still names the file: playing it again does nothing.
    Play(File(2), 0);
    const int second = Slot(0)->GetHandle();
    m_Music.Stop(0.0f, 0);
    Frame();
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(second));
    EXPECT_STREQ(m_Music.GetCurrentFile(0), "0");
    Play(File(2), 0);
    EXPECT_EQ(Slot(0)->GetHandle(), 0) << "not started again";
    Play(File(1), 0);
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(Slot(0)->GetHandle())) << "another file starts over";

    EXPECT_EQ(Play(File(2), 9), 1) << "the second slot";
    EXPECT_EQ(m_Music.GetCurrentFile(7), nullptr);
    EXPECT_EQ(m_Music.GetCurrentID(7), -1);
    EXPECT_EQ(m_Music.GetSaveFile(7), nullptr);
    m_Music.SetSaveFile(0);
    EXPECT_EQ(std::string(m_Music.GetSaveFile(0)), File(1));
}

TEST_F(MusicTest, ANewFileCrossFadesThroughTheMusicCategory) {
    Play(File(1), 0);
    const int first = Slot(0)->GetHandle();
    Frames(5);
    Play(File(2), 0, 0.5f, 1.0f);
    const int second = Slot(0)->GetHandle();
    EXPECT_NE(second, first);
    Frames(10);  // 0.4 s
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(first)) << "still fading out";
    Frames(20);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(first));
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(second));
    m_Music.SetAttenuation(0.5f, 0.0f, 0);
    EXPECT_FLOAT_EQ(m_Music.GetAttenuation(0), 0.5f);
    EXPECT_FLOAT_EQ(m_Music.GetAttenuation(3), 0.0f) << "no slot";
}

TEST_F(MusicTest, DisablingStopsAtOnceAndEnablingStartsTheFileAgain) {
    Play(File(1), 0);
    const int handle = Slot(0)->GetHandle();
    m_Music.DisableMusic(0);
    Frame();
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(handle));
    Play(File(2), 0);
    EXPECT_EQ(Slot(0)->GetHandle(), 0) << "a disabled slot records the file, starts nothing";
    m_Music.EnableMusic(0);
    const int again = Slot(0)->GetHandle();
    EXPECT_NE(again, 0);
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(again));
    EXPECT_EQ(m_Music.GetCurrentID(0), static_cast<int>(Id(2)));
    m_Music.SetLooping(true, 0);
    EXPECT_TRUE(Slot(0)->GetFlags() & MusicInterface::kLooping);
    m_Music.DisableAllMusic();
    EXPECT_TRUE(Slot(0)->GetFlags() & MusicInterface::kDisabled);
}

TEST_F(MusicTest, ADirectoryPrefixesEveryFileButSilence) {
    m_Music.SetDirectory("MUSIC\\");
    ASSERT_TRUE(m_Music.MusicDirExists());
    Play("song.vag", 0);
    EXPECT_STREQ(m_Music.GetCurrentFile(0), "song.vag") << "reported without its directory";
    EXPECT_NE(std::string(Slot(0)->GetLastFile()), "song.vag");
    Play("0", 0);
    EXPECT_STREQ(Slot(0)->GetLastFile(), "0") << "silence is not prefixed";
}

TEST_F(MusicTest, NothingPlaysWithoutASoundSystem) {
    g_Sounddb.Reset();
    EXPECT_EQ(Play(File(1), 0), -1);
    EXPECT_FALSE(m_Music.MusicInterfaceAvailable());
}

}  // namespace musictest_cpp
}  // namespace
