// The level's sound objects over the sound database: ambient boxes cross-fading their slots as the
// player walks through, sound effects that play once, keep playing or play at intervals while the
// camera is within hearing, and fight music that comes and goes with the enemies near the player.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Engine/Sound/SoundTestSupport.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/Sound/AmbientSound.h"
#include "Game/Sound/CombatMusic.h"
#include "Game/Sound/SoundEffect.h"
#include "Shared/ObjParams.h"
#include "support/GameObjectTestSupport.h"
#include "support/SaveRoundTrip.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {
namespace soundobjectstest_cpp {

using namespace soundtest;
using testsupport::SavedField;

using gametest::F;

constexpr unsigned int kSoundEffectClass = SoundEffectDef::kClassId;
constexpr unsigned int kAmbientSoundClass = AmbientSoundDef::kClassId;
constexpr unsigned int kCombatMusicClass = CombatMusicDef::kClassId;

// Enemies without characters: the listed objects, each hostile while within the distance of the
// player (level units; a negative distance is any).
struct FakeEnemies : CombatMusic::EnemyQueries {
    std::vector<Object*> npcs;
    bool IsNpcHostile(Object* player, Object* object, float distance) override {
        if (std::find(npcs.begin(), npcs.end(), object) == npcs.end()) return false;
        return distance < 0.0f || (object->GetPosition() - player->GetPosition()).Mag() <= distance * 2048.0f;
    }
    int FindNumEnemiesWithin(Object* player, float distance) override {
        int n = 0;
        for (Object* o : npcs) n += IsNpcHostile(player, o, distance) ? 1 : 0;
        return n;
    }
};

class SoundObjectsTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        m_Camera = NewObject(VECTOR3D());
        m_Player = NewObject(VECTOR3D(0.0f, 0.0f, 50000.0f));
        g_pObjectManager->SetCameraObject(m_Camera);
        g_pObjectManager->SetPlayerObject(m_Player);
        AmbientSound::InitializeSlots();
        AmbientSound::m_olCurrent.ReleaseObject();
        std::map<uint16_t, tools::SoundDesc> sounds;
        for (uint16_t u = 1; u <= 6; ++u) sounds[u] = Desc("amb", 4.0, eSoundCatAmbient, true, 5, 100.0f);
        sounds[10] = Desc("bell", 0.5, eSoundCatEffect, false, 5, 4.0f);
        sounds[11] = Desc("bird a", 0.3, eSoundCatEffect, false, 5, 4.0f);
        sounds[12] = Desc("bird b", 0.3, eSoundCatEffect, false, 5, 4.0f);
        sounds[13] = Desc("hum", 2.0, eSoundCatEffect, true, 5, 4.0f);
        sounds[20] = Desc("level tune", 3.0, eSoundCatMusic, true, 5, 100.0f);
        sounds[21] = Desc("fight a", 3.0, eSoundCatMusic, true, 5, 100.0f);
        sounds[22] = Desc("fight b", 3.0, eSoundCatMusic, true, 5, 100.0f);
        Write(sounds);
        Preload({1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 20, 21, 22});
        CombatMusic::SetEnemyQueries(&m_Enemies);
        CombatMusic::s_olCurrentMusic.ReleaseObject();
    }
    void TearDown() override {
        for (auto& o : m_Made) {
            delete o->GetQFLObject();
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
        }
        m_Made.clear();
        g_pObjectManager->SetCameraObject(nullptr);
        g_pObjectManager->SetPlayerObject(nullptr);
        CombatMusic::SetEnemyQueries(nullptr);
        CombatMusic::s_olCurrentMusic.ReleaseObject();
        AmbientSound::InitializeSlots();
        AmbientSound::m_olCurrent.ReleaseObject();
        for (auto it = m_Databases.rbegin(); it != m_Databases.rend(); ++it) g_Templatedb.RemoveDatabase(*it);
        m_Databases.clear();
        TemplateDataBase::SetDefinitionLookup(nullptr);
        SoundFixture::TearDown();
    }

    // A template row of the class: the registry's defaults, `values` over the first ones, and a
    // list parameter at `listIndex` holding `list`.
    int Row(unsigned int classId, const std::vector<int>& values, int listIndex = -1,
            const std::vector<uint32_t>& list = {}) {
        const ObjectDefinition* def = FindObjectDefinition(classId);
        const DatabaseID db = static_cast<DatabaseID>(0x70 + m_Databases.size());
        const int index = g_Templatedb.AddObjectTemplates(1, db);
        m_Databases.push_back(db);
        ObjectTemplate* row = g_Templatedb(index);
        row->SetClass(classId, static_cast<int>(def->dwObjectType));
        ParamClass& params = row->GetParams();
        params.AddTemplateParams(def->iNumParams + static_cast<int>(list.size()));
        int* data = params.GetBlock()->GetDataPointer();
        for (int i = 0; i < def->iNumParams; ++i) {
            const ObjParam* p = GetObjParam(def, i);
            data[i] = p->IsList() || p->pszDefaultText ? 0 : static_cast<int>(p->uiDefault);
        }
        for (size_t i = 0; i < values.size(); ++i) data[i] = values[i];
        if (listIndex >= 0) {
            data[listIndex] = static_cast<int>((list.size() << 16) | static_cast<unsigned>(def->iNumParams));
            for (size_t i = 0; i < list.size(); ++i)
                data[def->iNumParams + static_cast<int>(i)] = static_cast<int>(list[i]);
        }
        row->SetFlagBits(ObjectTemplate::kResolved);
        return index;
    }
    template <class T>
    T* Make(int row, const VECTOR3D& at) {
        m_Made.push_back(std::make_unique<Object>());
        Object* o = m_Made.back().get();
        SimpleFrame f;
        f.position = at;
        o->MakeObject(row, g_Templatedb(row), &f, true);
        auto* q = new T(o);
        o->SetQFLObject(q);
        return q;
    }
    // One frame: the objects run, then the sound database updates.
    void Step(std::initializer_list<QFLObject*> objects, unsigned int ms = 40) {
        for (QFLObject* q : objects) q->Run();
        Frame(ms);
    }

    // The camera hears: the listener moves with it.
    void Look(const VECTOR3D& at) {
        m_Camera->SetPosition(at);
        MoveEar(at);
    }

    // The combat music's parameters: the registry's defaults with some changed.
    static std::vector<int> CombatParams(std::initializer_list<std::pair<int, int>> changes = {}) {
        const ObjectDefinition* def = FindObjectDefinition(kCombatMusicClass);
        std::vector<int> v(static_cast<size_t>(def->iNumParams));
        for (int i = 0; i < def->iNumParams; ++i) {
            const ObjParam* p = GetObjParam(def, i);
            v[size_t(i)] = p->IsList() || p->pszDefaultText ? 0 : static_cast<int>(p->uiDefault);
        }
        for (const auto& [index, value] : changes) v[size_t(index)] = value;
        return v;
    }
    CombatMusic* MakeCombat(std::initializer_list<std::pair<int, int>> changes, DataUnitID piece) {
        return Make<CombatMusic>(
            Row(kCombatMusicClass, CombatParams(changes), CombatMusic::Def::MusicList, {piece}), VECTOR3D());
    }
    // Enemies (of the fake queries), and all of them placed `lu` level units from the player.
    std::vector<Object*> Enemies(int count) {
        std::vector<Object*> made;
        for (int i = 0; i < count; ++i) {
            made.push_back(NewObject(VECTOR3D()));
            m_Enemies.npcs.push_back(made.back());
        }
        return made;
    }
    void Place(const std::vector<Object*>& npcs, float lu) {
        for (size_t i = 0; i < npcs.size(); ++i)
            npcs[i]->SetPosition(m_Player->GetPosition() + VECTOR3D(lu * 2048.0f, 0.0f, float(i)));
    }

    Object* m_Camera = nullptr;
    Object* m_Player = nullptr;
    FakeEnemies m_Enemies;
    std::vector<std::unique_ptr<Object>> m_Made;
    std::vector<DatabaseID> m_Databases;
};

float Attenuation(int handle) { return g_Sounddb.PSound_GetAttenuation(handle); }

TEST_F(SoundObjectsTest, WalkingThroughABoxCrossFadesEachPairWithEqualPower) {
    // Slot 0 pairs sounds 1 and 2, slot 1 plays 3 on both sides, slot 2 is silenced.
    AmbientSound* box = Make<AmbientSound>(
        Row(kAmbientSoundClass, {int(Id(1)), int(Id(3)), 1, 0, int(Id(2)), int(Id(3)), 0, 0}), VECTOR3D());
    m_Player->SetPosition(VECTOR3D(0.0f, 0.0f, 1000.0f));  // at the back face
    Step({box});
    SoundSlot& s0 = AmbientSound::Slot[0];
    ASSERT_NE(s0.handle[0], 0);
    ASSERT_NE(s0.handle[1], 0);
    const int front = s0.sound[0] == Id(1) ? s0.handle[0] : s0.handle[1];
    const int back = s0.sound[0] == Id(2) ? s0.handle[0] : s0.handle[1];
    EXPECT_NEAR(Attenuation(front), 1.0f, 0.05f);
    EXPECT_NEAR(Attenuation(back), 0.0f, 0.05f);
    m_Player->SetPosition(VECTOR3D(0.0f, 0.0f, 0.0f));
    Step({box});
    EXPECT_NEAR(1.0f - Attenuation(front), 0.707f, 0.01f);
    EXPECT_NEAR(1.0f - Attenuation(back), 0.707f, 0.01f);
    EXPECT_EQ(AmbientSound::Slot[1].sound[0], Id(3)) << "equal sounds: one, at full level";
    EXPECT_EQ(AmbientSound::Slot[1].sound[1], 0u);
    EXPECT_EQ(AmbientSound::Slot[2].sound[0], 0u) << "a sound of 1 is silence";
    m_Player->SetPosition(VECTOR3D(0.0f, 0.0f, -1000.0f));
    Step({box});
    EXPECT_NEAR(Attenuation(front), 0.0f, 0.05f);
    EXPECT_EQ(s0.sound[0] == Id(1) ? s0.handle[0] : s0.handle[1], front) << "never restarted";
    // Out through the front: the front sound alone, at full level.
    m_Player->SetPosition(VECTOR3D(0.0f, 0.0f, -1500.0f));
    Step({box});
    EXPECT_EQ(AmbientSound::m_olCurrent.GetObject(), nullptr);
    EXPECT_EQ(s0.sound[0], Id(1));
    EXPECT_EQ(s0.sound[1], 0u);
    EXPECT_FLOAT_EQ(Attenuation(s0.handle[0]), 0.0f);
    Frames(5);
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(back));
}

TEST_F(SoundObjectsTest, TheNextBoxKeepsASoundThatIsAlreadyPlaying) {
    AmbientSound* a =
        Make<AmbientSound>(Row(kAmbientSoundClass, {int(Id(4)), 0, 0, 0, int(Id(5))}), VECTOR3D());
    AmbientSound* b = Make<AmbientSound>(Row(kAmbientSoundClass, {int(Id(4)), 0, 0, 0, int(Id(6))}),
                                         VECTOR3D(0.0f, 0.0f, -2048.0f));
    m_Player->SetPosition(VECTOR3D(0.0f, 0.0f, -900.0f));
    Step({a, b});
    EXPECT_EQ(AmbientSound::m_olCurrent.GetObject(), a->GetEngineObject());
    const int handle = AmbientSound::Slot[0].sound[0] == Id(4) ? AmbientSound::Slot[0].handle[0]
                                                               : AmbientSound::Slot[0].handle[1];
    m_Player->SetPosition(VECTOR3D(0.0f, 0.0f, -1100.0f));  // out of a's front, into b's back
    Step({a, b});
    Step({a, b});
    EXPECT_EQ(AmbientSound::m_olCurrent.GetObject(), b->GetEngineObject());
    bool kept = false;
    for (int c = 0; c < 2; ++c) kept = kept || AmbientSound::Slot[0].handle[c] == handle;
    EXPECT_TRUE(kept) << "the same sound plays on without a restart";
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(handle));
}

TEST_F(SoundObjectsTest, AOnceEffectWaitsForTheCameraThenEnds) {
    const int row = Row(kSoundEffectClass, {0, 1, SoundEffect::kOnce}, SoundEffect::Def::SoundList, {Id(10)});
    Look(VECTOR3D(0.0f, 0.0f, 30000.0f));  // beyond 4 level units
    SoundEffect* e = Make<SoundEffect>(row, VECTOR3D());
    ASSERT_EQ(e->Initialize(nullptr), 0);
    for (int i = 0; i < 10; ++i) Step({e});
    EXPECT_EQ(e->GetSmartSound().GetHandle(), 0) << "out of hearing: not started";
    Look(VECTOR3D(0.0f, 0.0f, 3000.0f));
    Step({e});
    EXPECT_NE(e->GetSmartSound().GetHandle(), 0);
    EXPECT_TRUE(e->GetEngineObject()->DoesRun());
    for (int i = 0; i < 30; ++i) Step({e});
    EXPECT_FALSE(e->GetEngineObject()->DoesRun()) << "played once: it stops running";
    EXPECT_EQ(e->GetSmartSound().GetSound(), 0u);
}

TEST_F(SoundObjectsTest, AContinuousEffectStopsOutOfHearingAndStartsAgain) {
    const int row =
        Row(kSoundEffectClass, {0, 1, SoundEffect::kContinuous}, SoundEffect::Def::SoundList, {Id(13)});
    Look(VECTOR3D(0.0f, 0.0f, 2000.0f));
    SoundEffect* e = Make<SoundEffect>(row, VECTOR3D());
    ASSERT_EQ(e->Initialize(nullptr), 0);
    Step({e});
    const int first = e->GetSmartSound().GetHandle();
    ASSERT_NE(first, 0);
    Look(VECTOR3D(0.0f, 0.0f, 40000.0f));
    for (int i = 0; i < 5; ++i) Step({e});
    EXPECT_EQ(e->GetSmartSound().GetHandle(), 0) << "inaudible: stopped";
    Look(VECTOR3D(0.0f, 0.0f, 2000.0f));
    for (int i = 0; i < 3; ++i) Step({e});
    EXPECT_NE(e->GetSmartSound().GetHandle(), 0) << "back within hearing: started again";
    EXPECT_NE(e->GetSmartSound().GetHandle(), first);
}

TEST_F(SoundObjectsTest, AnIntermittentEffectWaitsItsPeriodAndNeverRepeatsAnEntry) {
    const int row = Row(kSoundEffectClass, {0, 1, SoundEffect::kIntermittent, 0, F(6.0f), F(1.5f)},
                        SoundEffect::Def::SoundList, {Id(11), Id(12)});
    Look(VECTOR3D(0.0f, 0.0f, 1000.0f));
    SoundEffect* e = Make<SoundEffect>(row, VECTOR3D());
    ASSERT_EQ(e->Initialize(nullptr), 0);
    int last = e->GetLastIndex();
    int starts = 0;
    for (int i = 0; i < 40; ++i) {
        EXPECT_GE(e->GetCountdown(), 4.4f);
        EXPECT_LE(e->GetCountdown(), 7.5f);
        // Run to the next start (the countdown jumps back up), 100 ms at a time.
        int frames = 0;
        float before = e->GetCountdown();
        for (; frames < 200; ++frames) {
            Step({e}, 100);
            if (e->GetCountdown() > before) break;
            before = e->GetCountdown();
        }
        ASSERT_LT(frames, 200);
        EXPECT_GE(frames, 44) << "at least 4.5 s";
        EXPECT_LE(frames, 76) << "at most 7.5 s";
        EXPECT_NE(e->GetLastIndex(), last) << "never the same entry twice in a row";
        last = e->GetLastIndex();
        ++starts;
    }
    EXPECT_EQ(starts, 40);
}

// The saved record of a sound effect, in the order Save writes it.
TEST_F(SoundObjectsTest, AnEffectComesBackFromItsSavedRecord) {
    const int row = Row(kSoundEffectClass, {0, 1, SoundEffect::kIntermittent}, SoundEffect::Def::SoundList,
                        {Id(11), Id(12)});
    const int handle = g_Sounddb.Play(Id(12), VECTOR3D(), 0, 0.0f);
    ASSERT_NE(handle, 0);
    testsupport::ExpectSaveRoundTrip(*Make<SoundEffect>(row, VECTOR3D()),
                                     {
                                         SavedField::Int("the playing sound's handle", handle),
                                         SavedField::Link("the sound's controlling object", m_Camera),
                                         SavedField::Int("the sound", static_cast<int>(Id(12))),
                                         SavedField::Int("the flags", 0x5),
                                         SavedField::Float("the countdown", 2.5f),
                                         SavedField::Int("the current sound", static_cast<int>(Id(11))),
                                     });
}

TEST_F(SoundObjectsTest, AnEffectSiteSoundSitsOnTheBoxFaceNearestTheCamera) {
    const int row =
        Row(kSoundEffectClass, {0, 0, SoundEffect::kContinuous}, SoundEffect::Def::SoundList, {Id(13)});
    SoundEffect* e = Make<SoundEffect>(row, VECTOR3D(4096.0f, 0.0f, 0.0f));
    ASSERT_EQ(e->Initialize(nullptr), 0);
    struct Case {
        VECTOR3D camera, want;
    };
    const Case cases[] = {
        {VECTOR3D(0.0f, 0.0f, 0.0f), VECTOR3D(3072.0f, 0.0f, 0.0f)},
        {VECTOR3D(9000.0f, 5000.0f, -300.0f), VECTOR3D(5120.0f, 1024.0f, -300.0f)},
        {VECTOR3D(4000.0f, 100.0f, 200.0f), VECTOR3D(4000.0f, 100.0f, 200.0f)},  // inside: the camera
    };
    for (const Case& c : cases) {
        Look(c.camera);
        const VECTOR3D at = e->SoundPosition();
        EXPECT_NEAR(at.x, c.want.x, 0.5f);
        EXPECT_NEAR(at.y, c.want.y, 0.5f);
        EXPECT_NEAR(at.z, c.want.z, 0.5f);
    }
    EXPECT_EQ(Make<SoundEffect>(Row(kSoundEffectClass, {}), VECTOR3D())->Initialize(nullptr), -17)
        << "an empty list";
}

// ---- Combat music ----

TEST_F(SoundObjectsTest, FourEnemiesWithinThirtyStartTheFightMusicUntilNoneRemainWithinForty) {
    const int level = g_Sounddb.Play(Id(20), VECTOR3D(), Sound::kPlay2D, 0.0f);
    Frame();
    CombatMusic* music = MakeCombat({}, Id(21));
    ASSERT_EQ(music->Initialize(nullptr), 0);
    const std::vector<Object*> npcs = Enemies(6);
    struct Case {
        int near;  // how many of the six stand at `lu`, the rest at 100 level units
        float lu;
        bool playing;
    };
    // Up at four within 30; down only when none is within 40: the edge never flickers.
    const Case steps[] = {{3, 10.0f, false}, {4, 31.0f, false}, {4, 29.0f, true}, {1, 10.0f, true},
                          {6, 39.0f, true},  {6, 41.0f, false}, {5, 20.0f, true}, {0, 0.0f, false}};
    int fight = 0;
    for (const Case& c : steps) {
        for (int i = 0; i < 6; ++i)
            npcs[size_t(i)]->SetPosition(m_Player->GetPosition() +
                                         VECTOR3D((i < c.near ? c.lu : 100.0f) * 2048.0f, 0.0f, 0.0f));
        Step({music});
        EXPECT_EQ(music->IsPlaying(), c.playing) << c.near << " at " << c.lu;
        if (c.playing && fight == 0) {
            fight = music->GetCurrentSound();
            ASSERT_NE(fight, 0);
            // It waits for the level's tune to fade out (1 s), then comes in on the camera.
            Frames(40);
            ASSERT_TRUE(SoundOf(fight));
            EXPECT_EQ(SoundOf(fight)->GetBufferID(), Id(21));
            EXPECT_EQ(g_Sounddb.PSound_GetTrackObject(fight), m_Camera);
            EXPECT_EQ(SoundOf(level)->GetAttenuation(), 1.0f) << "the level's tune silent, kept";
            EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(level));
        }
        if (!c.playing && fight != 0) {
            // The fight music fades out over 5 s, the level's tune back in over 2 s.
            EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMusic).fadeOut, 5.0f);
            EXPECT_EQ(g_Sounddb.GetCatProperties(eSoundCatMusic).fadeIn, 2.0f);
            Frames(25);
            EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(fight)) << "still fading out after 1 s";
            Frames(125);
            EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(fight));
            fight = 0;
        }
    }
    // The level's tune comes back over 2 s once the fight music is gone.
    Frames(50);
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(level)) << "the level's music survives the fights";
    EXPECT_EQ(SoundOf(level)->GetAttenuation(), 0.0f);
}

TEST_F(SoundObjectsTest, LinkedCombatMusicCountsOnlyItsOwnEnemies) {
    const std::vector<Object*> linked = Enemies(3), others = Enemies(5);
    Place(others, 5.0f);  // five other enemies close by all along
    struct Case {
        int threshold;
        int closeIn;  // how many of the linked three come within 10 level units
        bool playing;
    };
    for (const Case c : {Case{4, 3, false}, Case{2, 1, false}, Case{2, 2, true}}) {
        CombatMusic* music = MakeCombat({{CombatMusic::Def::StartPlayingNumEnemies, c.threshold}}, Id(21));
        for (Object* o : linked) music->GetEngineObject()->GetLinks().AddLink(o);
        Place(linked, 60.0f);
        for (int i = 0; i < c.closeIn; ++i)
            linked[size_t(i)]->SetPosition(m_Player->GetPosition() + VECTOR3D(10.0f * 2048.0f, 0.0f, 0.0f));
        Step({music});
        EXPECT_EQ(music->CountEnemies(30.0f), c.closeIn);
        EXPECT_EQ(music->CountEnemies(-1.0f), 3) << "any distance";
        EXPECT_EQ(music->IsPlaying(), c.playing)
            << "threshold " << c.threshold << ", " << c.closeIn << " close";
        if (music->IsPlaying()) g_Sounddb.PSound_Stop(music->GetCurrentSound(), 0.0f);
    }
    // A linked enemy that is gone drops out of the links.
    CombatMusic* music = MakeCombat({}, Id(21));
    Object* gone = NewObject(VECTOR3D());
    m_Enemies.npcs.push_back(gone);
    LinkManager& links = music->GetEngineObject()->GetLinks();
    links.AddLink(linked[0]);
    links.AddLink(gone);
    links.AddLink(linked[1]);
    gone->Free();
    EXPECT_EQ(music->CountEnemies(-1.0f), 2);
    EXPECT_EQ(links.GetCount(), 2);
    // Without a player nothing counts and nothing starts.
    g_pObjectManager->SetPlayerObject(nullptr);
    Place(others, 1.0f);
    EXPECT_EQ(music->CountEnemies(-1.0f), 0);
    Step({music});
    EXPECT_FALSE(music->IsPlaying());
}

TEST_F(SoundObjectsTest, ACombatMusicActivatedDuringAFightTakesOverItsPiece) {
    const std::vector<Object*> npcs = Enemies(4);
    Place(npcs, 10.0f);
    CombatMusic* first = MakeCombat({{CombatMusic::Def::ActivateInstantly, 1}}, Id(21));
    ASSERT_EQ(first->Initialize(nullptr), 0);  // activated at once: the current one
    EXPECT_EQ(CombatMusic::s_olCurrentMusic.GetObject(), first->GetEngineObject());
    // The others' counts never start or stop them by themselves.
    CombatMusic* second = MakeCombat(
        {{CombatMusic::Def::StartPlayingNumEnemies, 99}, {CombatMusic::Def::StopPlayingNumEnemies, -1}},
        Id(21));
    CombatMusic* third = MakeCombat({{CombatMusic::Def::StartPlayingNumEnemies, 99},
                                     {CombatMusic::Def::StopPlayingNumEnemies, -1},
                                     {CombatMusic::Def::Override, 1}},
                                    Id(22));
    ASSERT_EQ(second->Initialize(nullptr), 0);
    ASSERT_EQ(third->Initialize(nullptr), 0);
    second->HandleMessageActivate(nullptr);
    EXPECT_FALSE(second->IsPlaying()) << "nothing plays yet to take over";
    first->HandleMessageActivate(nullptr);
    Step({first, second, third});
    ASSERT_TRUE(first->IsPlaying());
    const int handle = first->GetCurrentSound();

    second->HandleMessageActivate(nullptr);
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_EQ(second->GetCurrentSound(), handle) << "the same piece";
    EXPECT_EQ(CombatMusic::s_olCurrentMusic.GetObject(), second->GetEngineObject());
    EXPECT_TRUE(first->IsPlaying()) << "the first keeps its flag";
    Step({first, second, third});
    // With override the third starts its own piece at once, the category cross-fading to it.
    third->HandleMessageActivate(nullptr);
    EXPECT_TRUE(third->IsPlaying());
    const int own = third->GetCurrentSound();
    ASSERT_NE(own, 0);
    EXPECT_NE(own, handle);
    Frames(100);
    ASSERT_TRUE(SoundOf(own));
    EXPECT_EQ(SoundOf(own)->GetBufferID(), Id(22));
    EXPECT_FALSE(g_Sounddb.PSound_IsPlaying(handle)) << "faded out for the override";
    EXPECT_TRUE(g_Sounddb.PSound_IsPlaying(own));

    // The enemies go: the first stops by its own condition, stopping the handle it holds.
    Place(npcs, 100.0f);
    Step({first, second, third});
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_TRUE(second->IsPlaying()) << "its stop count of -1 is never reached";
    // Loading forgets the current one; the game leaving the level does too.
    second->Load(nullptr);
    EXPECT_EQ(CombatMusic::s_olCurrentMusic.GetObject(), nullptr);
}

}  // namespace soundobjectstest_cpp
}  // namespace
