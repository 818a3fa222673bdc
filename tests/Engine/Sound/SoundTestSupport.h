// Fixtures of the sound tests: sounds written by the sound tool's encoders into a database of the
// test's own, loaded through the real loader, played by the sound database over the console layer
// stand-in, whose committed commands the tests read.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Math/Camera.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "tools/lib/SoundWriter.h"

namespace soundtest {

constexpr DatabaseID kDb = 0x24;
constexpr uint32_t Id(uint16_t unit) { return (static_cast<uint32_t>(kDb) << 16) | unit; }

inline unsigned int g_uiNow = 1000;
inline unsigned int FakeClock() { return g_uiNow; }

// A mono tone of `seconds` at 22,050 samples a second.
inline std::vector<int16_t> Tone(double seconds, double hz = 440.0, uint32_t rate = 22050) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] =
            static_cast<int16_t>(12000.0 * std::sin(6.283185307179586 * hz * static_cast<double>(i) / rate));
    return s;
}

// A sound description: mono, heard from 0 to `dropOffMax` level units.
inline tools::SoundDesc Desc(const std::string& name, double seconds, int category = 0, bool loop = false,
                             int playPriority = 5, float dropOffMax = 8.0f) {
    tools::SoundDesc d;
    d.name = name;
    d.category = category;
    d.looping = loop;
    d.playPriority = playPriority;
    d.dropOffMax = dropOffMax;
    d.samples = {Tone(seconds)};
    return d;
}

// The last value written to a voice's parameter in the recorded commands, -1 when none.
inline int LastParam(const SoundSystemPS2& sys, int voice, unsigned int code) {
    const auto& r = sys.Recorded();
    const int core = voice >= 24 ? 1 : 0;
    const unsigned int reg =
        code | (static_cast<unsigned int>(voice - 24 * core) << 1) | static_cast<unsigned int>(core);
    for (int i = r.Count() - 1; i >= 0; --i)
        if (r[i].kind == SoundCommand::kParam && r[i].reg == reg) return static_cast<int>(r[i].value);
    return -1;
}

// How many key-ons the recorded commands hold for a voice.
inline int KeyOns(const SoundSystemPS2& sys, int voice) {
    const int core = voice >= 24 ? 1 : 0;
    int n = 0;
    for (const SoundCommand& c : sys.Recorded())
        if (c.kind == SoundCommand::kSwitch &&
            c.reg == (SoundSystemPS2::kKeyOn | static_cast<unsigned int>(core)) &&
            (c.value >> (voice - 24 * core)) & 1u)
            ++n;
    return n;
}

class SoundFixture : public datatest::LoaderFixture {
protected:
    void SetUp() override {
        datatest::LoaderFixture::SetUp();
        ErrorSink::Clear();
        g_uiNow = 1000;
        SetMillisecondClock(&FakeClock);
        g_GameState.SetTimeScale(1.0f);
        g_GameState.UpdateTime();
        g_Sounddb.Reset();
        ASSERT_EQ(g_Sounddb.Initialize(false), 0);
        System()->RecordCommands(true);
        m_Ear = std::make_unique<Object>();
        g_Sounddb.SetListenerObject(m_Ear.get());
        std::srand(1);
        Frame();  // the sound timer runs: a start time of 0 would mean "not set"
        System()->ClearRecorded();
    }
    void TearDown() override {
        g_Sounddb.Reset();
        m_Ear.reset();
        m_Objects.clear();
        dbman.RemoveAll();
        SetMillisecondClock(nullptr);
        datatest::LoaderFixture::TearDown();
    }

    static SoundSystemPS2* System() { return static_cast<SoundSystemPS2*>(g_pSoundSystem); }

    void Write(const std::map<uint16_t, tools::SoundDesc>& sounds, const std::string& name = "Sounds") {
        {
            // The tool's encoding of long sounds is no console memory: it would fill the heap the
            // console's own units need.
            sdk::HostMemoryScope host;
            tools::DatabaseWriter db(HostBase(name), kDb);
            for (const auto& [unit, d] : sounds)
                for (const auto& [type, bytes] : tools::SoundResources(d).resources)
                    db.AddResource(eDataTypeSound, unit, type, bytes);
            ASSERT_TRUE(db.Write());
        }
        ASSERT_EQ(AddAndLoad(name), 0);
    }
    // The buffer of a unit, loaded (one reference, which the test gives back).
    SoundBuffer* Loaded(uint16_t unit) {
        SoundBuffer* b = g_Sounddb.GetSoundBufferFromId(Id(unit));
        if (b) {
            EXPECT_TRUE(datatest::SpinUntil([b] { return !b->IsPending(); }));
        }
        return b;
    }
    // Loads the units, so that plays resolve at once.
    void Preload(std::initializer_list<uint16_t> units) {
        for (uint16_t u : units)
            if (SoundBuffer* b = Loaded(u)) b->Release(0);
    }
    // One frame of `ms` milliseconds: the game's step, then the database's update.
    void Frame(unsigned int ms = 40) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
        g_Sounddb.Update();
    }
    void Frames(int n, unsigned int ms = 40) {
        for (int i = 0; i < n; ++i) Frame(ms);
    }
    void MoveEar(const VECTOR3D& p) { m_Ear->SetPosition(p); }
    Object* NewObject(const VECTOR3D& p) {
        m_Objects.emplace_back(new Object);
        m_Objects.back()->SetPosition(p);
        return m_Objects.back().get();
    }
    static Sound* SoundOf(int handle) { return g_Sounddb.GetSound(handle); }
    static SoundPS2* VoicedOf(int handle) { return static_cast<SoundPS2*>(g_Sounddb.GetSound(handle)); }

    std::unique_ptr<Object> m_Ear;
    std::vector<std::unique_ptr<Object>> m_Objects;
};

}  // namespace soundtest
