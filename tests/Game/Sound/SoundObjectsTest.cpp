// The level's sound objects over the sound database: ambient boxes cross-fading their slots as the
// player walks through, and sound effects that play once, keep playing or play at intervals while
// the camera is within hearing.
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Engine/Sound/SoundTestSupport.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/Sound/AmbientSound.h"
#include "Game/Sound/SoundEffect.h"
#include "Shared/ObjParams.h"

namespace {

using namespace soundtest;

const ObjectDefinition* GameDefinition(unsigned int classId) {
    for (const ObjectDefinition& d : g_aObjectDefinitions)
        if (d.dwObjectID == classId) return &d;
    return nullptr;
}

int F(float f) {
    int i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

constexpr unsigned int kSoundEffectClass = 0x10021;
constexpr unsigned int kAmbientSoundClass = 0x10103;

class SoundObjectsTest : public SoundFixture {
protected:
    void SetUp() override {
        SoundFixture::SetUp();
        TemplateDataBase::SetDefinitionLookup(&GameDefinition);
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
        Write(sounds);
        Preload({1, 2, 3, 4, 5, 6, 10, 11, 12, 13});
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
        const ObjectDefinition* def = GameDefinition(classId);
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

    Object* m_Camera = nullptr;
    Object* m_Player = nullptr;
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
    const int row = Row(kSoundEffectClass, {0, 1, SoundEffect::kOnce}, SoundEffect::eSoundList, {Id(10)});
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
        Row(kSoundEffectClass, {0, 1, SoundEffect::kContinuous}, SoundEffect::eSoundList, {Id(13)});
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
                        SoundEffect::eSoundList, {Id(11), Id(12)});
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

TEST_F(SoundObjectsTest, AnEffectSiteSoundSitsOnTheBoxFaceNearestTheCamera) {
    const int row =
        Row(kSoundEffectClass, {0, 0, SoundEffect::kContinuous}, SoundEffect::eSoundList, {Id(13)});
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

}  // namespace
