// Fixtures of the game camera tests: a camera object with the "Camera" defaults, a hero that
// answers the track-height query and takes the camera's fading, a camera stick the test sets, and
// frames of a fixed length on a hand-set clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/World/GameMessage.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/Player/CameraSubject.h"
#include "Game/Camera/GameCamera.h"
#include "support/GameObjectTestSupport.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace cameratest {

constexpr DatabaseID kRowsDb = 0x33;

inline int AsInt(float f) {
    int i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

// The "Camera" definition's defaults, parameter by parameter.
inline std::vector<int> CameraDefaults() {
    return {1,
            AsInt(15.0f),
            0,
            AsInt(1000.0f),
            AsInt(0.25f),
            AsInt(0.0f),
            0,
            AsInt(10.0f),
            AsInt(1.0f),
            AsInt(20.0f),
            4,
            AsInt(5.0f),
            AsInt(0.5f),
            AsInt(0.5f),
            0,
            0,
            AsInt(30.0f),
            AsInt(15.0f),
            AsInt(150.0f),
            AsInt(75.0f),
            AsInt(6000.0f),
            AsInt(2.0f),
            AsInt(12.0f),
            AsInt(4.0f),
            AsInt(400.0f),
            AsInt(4.0f),
            AsInt(15.0f),
            AsInt(10.0f),
            AsInt(20.0f),
            AsInt(30.0f),
            AsInt(10.0f),
            AsInt(2.0f)};
}

// The hero as the camera meets it: it answers the track-height query with the height it tracks
// and its look-at offset, and keeps the alpha the camera gives it.
class FakeHero : public QFLObject, public CameraSubject {
public:
    explicit FakeHero(Object* o) : QFLObject(o) {}
    float GetCameraAlpha() const override { return alpha; }
    void SetCameraAlpha(float a) override { alpha = a; }
    Object* GetCameraCombatTarget() override { return target; }
    bool IsCameraTargetHostile(Object* t, float range) override {
        hostileRange = range;
        return hostile && t == target;
    }
    int HandleTrackHeight(Param_Message* m) {
        ++queries;
        querySize = m->size;
        auto* words = reinterpret_cast<float*>(reinterpret_cast<unsigned char*>(m->message) + 12);
        askedHeight = words[0];
        if (answer) {
            words[0] = trackedHeight;
            words[1] = lookAtOffset;
        }
        return 0;
    }
    static const MessageMap s_map[];

    float alpha = 1.0f;
    Object* target = nullptr;
    bool hostile = false;
    float hostileRange = 0.0f;
    bool answer = true;
    float trackedHeight = 0.0f;
    float lookAtOffset = 300.0f;
    float askedHeight = 0.0f;
    int queries = 0;
    unsigned int querySize = 0;
};

inline const MessageMap FakeHero::s_map[] = {
    MessageMap::Fixed(0x2002, &FakeHero::HandleTrackHeight),
    MessageMap::End(),
};

// Camera-stick values the test sets, by (negative, positive) command pair.
class FakeInput : public InputDeviceManager {
public:
    float GetAnalogAxis(const InputDeviceUser*, int negative, int positive, EInputCaptureMethod) override {
        auto it = axes.find({negative, positive});
        return it == axes.end() ? 0.0f : it->second;
    }
    bool LockCommand(const InputDeviceUser* user, int command, bool) override {
        locks.insert({user, command});
        return true;
    }
    void UnlockCommand(const InputDeviceUser* user, int command) override {
        for (auto it = locks.begin(); it != locks.end();)
            it = it->first == user && (command == -1 || it->second == command) ? locks.erase(it)
                                                                               : std::next(it);
    }
    int LocksOf(const InputDeviceUser* user) const {
        int n = 0;
        for (const auto& lock : locks) n += lock.first == user ? 1 : 0;
        return n;
    }
    std::map<std::pair<int, int>, float> axes;
    std::set<std::pair<const InputDeviceUser*, int>> locks;
};

inline unsigned int g_uiNow = 1000;
inline unsigned int Now() { return g_uiNow; }

class CameraTest : public collidetest::CollideTest {
protected:
    enum { kCameraRow, kHeroRow, kCrateRow, kCutRow, kCutRow2, kShakeRow, kRowCount };

    void SetUp() override {
        CollideTest::SetUp();
        first = g_Templatedb.AddObjectTemplates(kRowCount, kRowsDb);
        ASSERT_GE(first, 0);
        Fill(first + kCameraRow, GameCamera::kClassId, 4, CameraDefaults());
        std::vector<int> hero(162, 0);
        hero[PlayerDef::TrackDist] = AsInt(2000.0f);
        hero[PlayerDef::TrackHeight] = AsInt(500.0f);
        hero[PlayerDef::CombatCamDist] = AsInt(6.0f);
        hero[PlayerDef::CamAlphaDist] = AsInt(0.75f);
        Fill(first + kHeroRow, GameCamera::kPlayerClassId, 3, hero);
        Fill(first + kCrateRow, StaticObjectDef::kClassId, 8, std::vector<int>(5, 0));
        // "Cut Camera" and "Camera Shake" at their defaults.
        const std::vector<int> cut = {1, 2, 0, AsInt(3.0f), 0, 0, AsInt(90.0f)};
        Fill(first + kCutRow, CutCameraDef::kClassId, 4, cut);
        Fill(first + kCutRow2, CutCameraDef::kClassId, 4, cut);
        Fill(first + kShakeRow, CameraShakeDef::kClassId, 4,
             {AsInt(0.7f), AsInt(0.35f), AsInt(1.0f), AsInt(1.0f), AsInt(10000.0f), AsInt(10000.0f), 1});
        gametest::CollideWithTheGameLibrary();
        savedInput = g_pDeviceManager;
        g_pDeviceManager = &input;
        SetMillisecondClock(&Now);
        Step(33);
        Step(33);
    }
    void TearDown() override {
        camera.reset();
        if (heroObject) heroObject->SetQFLObject(NullQFLObject::Get());
        hero.reset();
        g_ObjectManager.SetPlayerObject(nullptr);
        g_ObjectManager.SetCameraObject(nullptr);
        g_pDeviceManager = savedInput;
        SetMillisecondClock(nullptr);
        CollideTest::TearDown();
        g_Templatedb.RemoveDatabase(kRowsDb);
        g_QFLHandler.Release();
    }

    void Fill(int row, unsigned int classId, int type, const std::vector<int>& values) {
        ObjectTemplate* t = g_Templatedb(row);
        t->SetClass(classId, type);
        t->SetFlagBits(ObjectTemplate::kResolved);
        ASSERT_EQ(t->GetParams().AddTemplateParams(static_cast<int>(values.size())), 0);
        int* v = t->GetParams().GetBlock()->GetDataPointer();
        for (size_t i = 0; i < values.size(); ++i) v[i] = values[i];
    }
    void SetCameraParam(int index, float value) {
        *g_Templatedb(first + kCameraRow)->GetParams().GetPointer(index, -1) = AsInt(value);
    }
    void SetHeroParam(int index, float value) {
        *g_Templatedb(first + kHeroRow)->GetParams().GetPointer(index, -1) = AsInt(value);
    }
    void SetRowParam(int row, int index, int value) {
        *g_Templatedb(first + row)->GetParams().GetPointer(index, -1) = value;
    }
    void SetCameraParamInt(int index, int value) {
        *g_Templatedb(first + kCameraRow)->GetParams().GetPointer(index, -1) = value;
    }

    // An object of a test row, its bounding sphere centred on its position.
    Object* Make(int row, const VECTOR3D& at, float radius = 200.0f) {
        Object* o = Place(nullptr, at, collidetest::kDoorRow, radius);
        o->SetTemplateIndex(static_cast<unsigned short>(first + row));
        o->GetParams().SetBlock(g_Templatedb(first + row)->GetParams().GetBlock());
        return o;
    }
    // The hero at a position facing a direction (its back along +z of its frame).
    void MakeHero(const VECTOR3D& at, float yaw = 0.0f) {
        heroObject = Make(kHeroRow, at);
        hero = std::make_unique<FakeHero>(heroObject);
        heroObject->SetQFLObject(hero.get());
        heroObject->RegisterMessageMap(FakeHero::s_map);
        hero->trackedHeight = at.y;
        if (yaw != 0.0f) {
            g_Land.PreMove(heroObject);
            heroObject->GetFrameDirty().Rotate(yaw, VECTOR3D::vUnitAxisY);
            heroObject->Moved();
            g_Land.PostMove(heroObject);
        }
        g_ObjectManager.SetPlayerObject(heroObject);
    }
    void MakeCamera(const VECTOR3D& at = VECTOR3D(4000, 3000, 4000)) {
        cameraObject = Make(kCameraRow, at, 50.0f);
        camera = std::make_unique<GameCamera>(cameraObject);
        cameraObject->SetQFLObject(camera.get());
        ASSERT_EQ(camera->Initialize(nullptr), 0);
    }
    void MoveHero(const VECTOR3D& to) {
        Move(heroObject, to);
        hero->trackedHeight = to.y;
    }
    // One frame of the given length: time, then the camera as the last object.
    int RunFrame(unsigned int ms = 33) {
        Step(ms);
        NextFrame();
        return camera->Run();
    }
    static void Step(unsigned int ms) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
    }
    const VECTOR3D& CameraAt() const { return cameraObject->GetPosition(); }
    // The direction the camera looks along.
    VECTOR3D View() const {
        VECTOR3D z = cameraObject->GetFrame().GetAxis(2);
        z.Normalize();
        return -z;
    }

    FakeInput input;
    InputDeviceManager* savedInput = nullptr;
    int first = -1;
    Object* heroObject = nullptr;
    Object* cameraObject = nullptr;
    std::unique_ptr<FakeHero> hero;
    std::unique_ptr<GameCamera> camera;
};

}  // namespace cameratest
