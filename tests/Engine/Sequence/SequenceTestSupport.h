// Fixture of the scripted-scene tests: scenes written by the scene writer (with characters,
// animations and sounds beside them) into a database of the test's own, loaded through the real
// loader, and played by g_Sequencedb on objects of the level's instance table, frame by frame on a
// hand-set clock. Objects record the messages they receive; the game library records its faders.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ConsoleSdk/KernelHost.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/World/GameMessage.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/Display.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/Core/CoreTestSupport.h"
#include "tools/lib/AnimWriter.h"
#include "tools/lib/ModelWriter.h"
#include "tools/lib/SequenceWriter.h"
#include "tools/lib/SoundWriter.h"

namespace scenetest {

constexpr DatabaseID kDb = 0x25;
constexpr uint32_t Id(uint16_t unit) { return (static_cast<uint32_t>(kDb) << 16) | unit; }

inline unsigned int g_uiNow = 1000;
inline unsigned int Clock() { return g_uiNow; }

struct Received {
    unsigned int number;
    unsigned int size;
    uint32_t words[5];
};

// A game object that keeps every message it is sent.
class Recorder : public QFLObject {
public:
    explicit Recorder(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        Received r{m->message->GetMsgValue(), m->size, {}};
        std::memcpy(r.words, m->message, m->size < 20 ? m->size : 20);
        got.push_back(r);
        return 0;
    }
    std::vector<unsigned int> Numbers() const {
        std::vector<unsigned int> n;
        for (const Received& r : got) n.push_back(r.number);
        return n;
    }
    std::vector<Received> got;
};

class FaderQFL : public coretest::FakeQFL {
public:
    int StartTambleFader() override {
        ++faders;
        return 0;
    }
    int faders = 0;
};

class SceneFixture : public datatest::LoaderFixture {
protected:
    void SetUp() override {
        datatest::LoaderFixture::SetUp();
        ErrorSink::Clear();
        Character::Install();
        g_uiNow = 1000;
        SetMillisecondClock(&Clock);
        g_GameState.SetTimeScale(1.0f);
        g_GameState.Pause(false, false);
        timers.Reset(true);
        g_GameState.UpdateTime();
        g_Sounddb.Reset();
        ASSERT_EQ(g_Sounddb.Initialize(false), 0);
        m_Ear = std::make_unique<Object>();
        g_Sounddb.SetListenerObject(m_Ear.get());
        g_Sequencedb.Reset();
        m_PreviousQFL = pQFL;
        pQFL = &m_QFL;
        m_PreviousDisplay = g_pDisplay;
        g_pDisplay = &m_Display;
        m_Display.SetFieldOfViewDegrees(m_Display.GetDefaultFOVDegrees());
        // A scene starts at minus the step of the frame that plays it: every frame is 0.1 s.
        Frame(100);
    }
    void TearDown() override {
        g_Sequencedb.Reset();
        levelobj.Reset();
        g_ObjectManager.SetCameraObject(nullptr);
        g_ObjectManager.SetPlayerObject(nullptr);
        for (auto& o : m_Objects) o->SetActor(nullptr);
        for (Actor* a : m_Actors) Actor::Destroy(a);
        m_Actors.clear();
        for (auto& o : m_Objects) o->SetQFLObject(NullQFLObject::Get());
        m_Objects.clear();
        m_Recorders.clear();
        g_Sounddb.Reset();
        m_Ear.reset();
        g_Animdb.FlushAll(true, 0);
        g_Modeldb.FlushAll(true, 0);
        g_GameState.SetTimeScale(1.0f);
        pQFL = m_PreviousQFL;
        g_pDisplay = m_PreviousDisplay;
        dbman.RemoveAll();
        SetMillisecondClock(nullptr);
        datatest::LoaderFixture::TearDown();
    }

    // Writes the scenes of a description (and characters, animations and sounds) and loads them.
    void Write(const nlohmann::json& description,
               const std::map<uint16_t, tools::ModelUnitResources>& models = {},
               const std::map<uint16_t, tools::AnimationDesc>& animations = {},
               const std::map<uint16_t, tools::SoundDesc>& sounds = {}) {
        {
            sdk::HostMemoryScope host;
            std::vector<tools::EncodedScene> scenes;
            std::string error;
            ASSERT_TRUE(tools::EncodeScenes(description, &scenes, &error)) << error;
            tools::DatabaseWriter db(HostBase("Scenes"), kDb);
            for (const tools::EncodedScene& s : scenes)
                db.AddResource(eDataTypeSequence, s.unit, tools::kSceneResourceType, s.bytes);
            for (const auto& [unit, res] : models)
                for (const auto& [type, bytes] : res.resources)
                    db.AddResource(eDataTypeModel, unit, type, bytes);
            for (const auto& [unit, a] : animations)
                for (const auto& [type, bytes] : tools::AnimationResources(a).resources)
                    db.AddResource(eDataTypeAnimation, unit, type, bytes);
            for (const auto& [unit, d] : sounds)
                for (const auto& [type, bytes] : tools::SoundResources(d).resources)
                    db.AddResource(eDataTypeSound, unit, type, bytes);
            ASSERT_TRUE(db.Write());
        }
        ASSERT_EQ(AddAndLoad("Scenes"), 0);
    }

    // A scene loaded and referenced (the test releases it).
    TAMBLESequence* Load(uint16_t unit) {
        TAMBLESequence* s = g_Sequencedb.GetSequenceFromId(Id(unit));
        if (s) {
            EXPECT_TRUE(datatest::SpinUntil([s] { return !s->IsPending(); }));
        }
        return s;
    }

    // Plays a scene loaded beforehand, so that it starts at once; the instance id.
    unsigned int PlayNow(uint16_t unit, unsigned int flags = 0) {
        if (TAMBLESequence* s = Load(unit)) s->Release();
        return g_Sequencedb.Play(Id(unit), flags);
    }
    // A visible object of the level's instance table at a place, recording its messages.
    Object* Place(int instanceId, const VECTOR3D& at = VECTOR3D()) {
        m_Objects.emplace_back(new Object);
        Object* o = m_Objects.back().get();
        o->SetFlags(Object::kVisible);
        o->SetPosition(at);
        m_Recorders.push_back(std::make_unique<Recorder>(o));
        o->SetQFLObject(m_Recorders.back().get());
        const int slot = levelobj.Allocate(1);
        levelobj.SetId(slot, instanceId);
        levelobj.SetObject(slot, o);
        return o;
    }
    // The same with an actor on a character unit of the database.
    Object* PlaceCharacter(int instanceId, uint16_t characterUnit, const VECTOR3D& at = VECTOR3D()) {
        Object* o = Place(instanceId, at);
        o->SetModelID(Id(characterUnit));
        Actor* a = Actor::Create(o);
        o->SetActor(a);
        m_Actors.push_back(a);
        Model* m = g_Modeldb.GetModelFromId(Id(characterUnit));
        EXPECT_TRUE(m && datatest::SpinUntil([m] { return !m->IsPending(); }));
        Character* c = m && m->Type() == eGeometryCharacter ? static_cast<Character*>(m) : nullptr;
        a->SetObject(o, c);
        if (m) m->Release();
        return o;
    }
    static Recorder& Messages(Object* o) { return *static_cast<Recorder*>(o->GetQFLObjectUnchecked()); }

    // One frame of `ms` milliseconds: the game's step, the sounds, then the scenes.
    void Frame(unsigned int ms = 100) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
        g_Sounddb.Update();
        g_Sequencedb.Update();
    }
    // Frames until the instance is done or `limit` frames have run; the frames run.
    int RunUntilDone(unsigned int id, unsigned int ms = 100, int limit = 100000) {
        int n = 0;
        while (!g_Sequencedb.IsDone(id) && n < limit) {
            Frame(ms);
            ++n;
        }
        return n;
    }
    SequenceInstance* Instance(unsigned int id) {
        const int i = g_Sequencedb.GetInstanceIndexFromId(id);
        return i < 0 ? nullptr : g_Sequencedb.GetInstance(i);
    }
    static int CountErrors(const std::string& part) {
        int n = 0;
        for (const std::string& m : ErrorSink::Take())
            if (m.find(part) != std::string::npos) ++n;
        return n;
    }

    FaderQFL m_QFL;
    Display m_Display;
    QFLInterface* m_PreviousQFL = nullptr;
    Display* m_PreviousDisplay = nullptr;
    std::unique_ptr<Object> m_Ear;
    std::vector<std::unique_ptr<Object>> m_Objects;
    std::vector<std::unique_ptr<Recorder>> m_Recorders;
    std::vector<Actor*> m_Actors;
};

// Builders of the description's JSON. A braced list of one element arrives as that element: it is
// made a list again.
inline nlohmann::json List(const nlohmann::json& j) {
    if (j.is_array()) return j;
    nlohmann::json list = nlohmann::json::array();
    list.push_back(j);
    return list;
}
inline nlohmann::json Key(float time, float x, const nlohmann::json& more = nlohmann::json::object()) {
    nlohmann::json e = {{"type", "key"}, {"time", time}, {"position", {x, 0.0f, 0.0f}}};
    e.update(more);
    return e;
}
inline nlohmann::json Ev(const char* type, float time,
                         const nlohmann::json& more = nlohmann::json::object()) {
    nlohmann::json e = {{"type", type}, {"time", time}};
    e.update(more);
    return e;
}
inline nlohmann::json Role(uint32_t id, int instance, const nlohmann::json& events, const char* name = "a") {
    return {{"name", name}, {"id", id}, {"instance", instance}, {"events", List(events)}};
}
inline nlohmann::json Scene(uint16_t unit, const nlohmann::json& actors,
                            const nlohmann::json& more = nlohmann::json::object()) {
    nlohmann::json s = {{"unit", unit}, {"name", "scene" + std::to_string(unit)}, {"actors", List(actors)}};
    s.update(more);
    return s;
}
inline nlohmann::json Scenes(std::initializer_list<nlohmann::json> scenes) {
    nlohmann::json list = nlohmann::json::array();
    for (const nlohmann::json& s : scenes) list.push_back(s);
    return {{"scenes", list}};
}

}  // namespace scenetest
