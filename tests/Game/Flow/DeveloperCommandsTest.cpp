// The developer's text commands on a running game: the fly camera and its teleport, dropping the
// hero at the camera, healing, invulnerability and the two kill commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Flow/DeveloperCommands.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Player/Player.h"

namespace itemtest {
namespace {
namespace developercommandstest_cpp {

enum { kCamera, kNpc };

class DeveloperCommandsTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5E, {GameCamera::kClassId, NPCDef::kClassId});
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
        cameraObject = Place(nullptr, VECTOR3D(34000.0f, 3000.0f, 30000.0f), Own(kCamera), 50.0f);
        camera = std::make_unique<GameCamera>(cameraObject);
        cameraObject->SetQFLObject(camera.get());
        ASSERT_EQ(camera->Initialize(nullptr), 0);
        g_ObjectManager.SetCameraObject(cameraObject);
        ErrorSink::Clear();
    }
    void TearDown() override {
        g_QFLGlobals.m_NPCList.Destroy();
        for (auto& n : npcs) n->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        npcs.clear();
        g_ObjectManager.SetCameraObject(nullptr);
        cameraObject->SetQFLObject(NullQFLObject::Get());
        camera.reset();
        ItemFixture::TearDown();
    }
    static int Command(const char* text) { return qfl.HandleCheatCode(text); }

    // A creature of the level's NPC list at a distance from the hero along x.
    DamageableQFLObject* Creature(float away) {
        Object* o = Place(nullptr, VECTOR3D(30000.0f + away, 0.0f, 30000.0f), Own(kNpc), 50.0f);
        npcs.push_back(std::make_unique<DamageableQFLObject>(o));
        o->SetQFLObject(npcs.back().get());
        npcs.back()->SetHealth(100.0f);
        EXPECT_GE(g_QFLGlobals.m_NPCList.Add(o), 0);
        return npcs.back().get();
    }

    std::vector<std::unique_ptr<DamageableQFLObject>> npcs;
    Player* hero = nullptr;
    Object* cameraObject = nullptr;
    std::unique_ptr<GameCamera> camera;
};

TEST_F(DeveloperCommandsTest, FlyTogglesAndTeleportFliesInLevelUnits) {
    const ECameraMode before = camera->GetCameraMode();
    ASSERT_NE(before, eCameraFly);
    EXPECT_EQ(Command("fly"), 0);
    EXPECT_EQ(camera->GetCameraMode(), eCameraFly);
    EXPECT_EQ(Command("fly"), 0);
    EXPECT_EQ(camera->GetCameraMode(), before) << "twice: back to the mode it had";

    // The menu's text, with a blank after the word, while the camera is not flying.
    EXPECT_EQ(Command("tele 3 0 -2"), 0);
    EXPECT_EQ(camera->GetCameraMode(), eCameraFly);
    const VECTOR3D at = cameraObject->GetPosition();
    EXPECT_FLOAT_EQ(at.x, 6144.0f);
    EXPECT_FLOAT_EQ(at.y, 0.0f);
    EXPECT_FLOAT_EQ(at.z, -4096.0f);
    // Fewer than three numbers move the camera nowhere.
    EXPECT_EQ(Command("tele 9 9"), 0);
    EXPECT_FLOAT_EQ(cameraObject->GetPosition().x, 6144.0f);
    EXPECT_FLOAT_EQ(cameraObject->GetPosition().z, -4096.0f);
}

TEST_F(DeveloperCommandsTest, DropPutsTheHeroAtTheFlyingCameraOnly) {
    EXPECT_EQ(camera->HandlePlayerDropCheat(), 0);
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Trying to Drop & not in Fly-Cam mode! " + std::to_string(camera->GetCameraMode()));
    EXPECT_FLOAT_EQ(hero->GetEngineObject()->GetPosition().x, 30000.0f) << "outside fly mode nothing moves";

    Command("fly");
    EXPECT_EQ(Command("drop"), 0);
    const VECTOR3D at = hero->GetEngineObject()->GetPosition();
    EXPECT_FLOAT_EQ(at.x, cameraObject->GetPosition().x);
    EXPECT_FLOAT_EQ(at.z, cameraObject->GetPosition().z);
    // The hero faces the camera's horizontal view: its -z along the camera's -z, y dropped.
    VECTOR3D view = cameraObject->GetFrame().GetAxis(2);
    view.y = 0.0f;
    view.Normalize();
    const VECTOR3D facing = hero->GetEngineObject()->GetFrame().GetAxis(2);
    EXPECT_NEAR(facing.x, view.x, 1e-4f);
    EXPECT_NEAR(facing.z, view.z, 1e-4f);
}

TEST_F(DeveloperCommandsTest, HealKovAndBye) {
    hero->SetHealth(10.0f);
    hero->SetMana(0.0f);
    hero->SetMaxPurity(hero->GetRealMaxPurity() * 0.5f);
    hero->SetCurPurity(1.0f);
    EXPECT_EQ(Command("heal"), 0);
    EXPECT_FLOAT_EQ(hero->GetHealth(), hero->GetHealthMax());
    EXPECT_FLOAT_EQ(hero->GetMana(), hero->GetMaxMana());
    EXPECT_FLOAT_EQ(hero->GetMaxPurity(), hero->GetRealMaxPurity())
        << "the lowered maximum is the template's again";
    EXPECT_FLOAT_EQ(hero->GetCurPurity(), hero->GetRealMaxPurity());

    const bool was = hero->IsInvulnerable();
    EXPECT_EQ(Command("kov"), 0);
    EXPECT_EQ(hero->IsInvulnerable(), !was);
    hero->SetInvulnerable(true);
    EXPECT_EQ(Command("bye"), 0);
    EXPECT_FALSE(hero->IsInvulnerable()) << "cleared before the damage";
    EXPECT_LE(hero->GetHealth(), 0.0f);
}

// Creatures closer than 16 level units die; one at 16 or farther, and the hero, are untouched.
TEST_F(DeveloperCommandsTest, MisterCleanKillsTheCreaturesWithinSixteenLevelUnits) {
    DamageableQFLObject* near = Creature(32767.0f);
    DamageableQFLObject* far = Creature(32768.0f);
    const float health = hero->GetHealth();
    EXPECT_EQ(Command("mrclean"), 0);
    EXPECT_LE(near->GetHealth(), 0.0f);
    EXPECT_FLOAT_EQ(far->GetHealth(), 100.0f);
    EXPECT_FLOAT_EQ(hero->GetHealth(), health);
}

// Texts are whole and case matters; the word "tele" is read by its first four characters.
TEST_F(DeveloperCommandsTest, UnknownTextsAndOtherCasesAreIgnored) {
    const ECameraMode before = camera->GetCameraMode();
    for (const char* text : {"FLY", "Fly", "flying", "halfspeed", "", "heal ", "kovx"}) {
        EXPECT_NE(Command(text), 0) << text;
        EXPECT_EQ(camera->GetCameraMode(), before) << text;
    }
    EXPECT_NE(Command(nullptr), 0);
    EXPECT_EQ(HandleCommandString("fly"), 0);
    EXPECT_EQ(camera->GetCameraMode(), before);
}

// Kill commands and the heal do nothing without a hero; the camera commands nothing without a camera.
TEST_F(DeveloperCommandsTest, WithoutHeroOrCameraNothingHappens) {
    g_ObjectManager.SetPlayerObject(nullptr);
    g_ObjectManager.SetCameraObject(nullptr);
    hero->SetHealth(10.0f);
    for (const char* text : {"heal", "kov", "bye", "mrclean", "fly", "drop", "tele 1 2 3"})
        EXPECT_EQ(Command(text), 0) << text;
    EXPECT_FLOAT_EQ(hero->GetHealth(), 10.0f);
    EXPECT_NE(camera->GetCameraMode(), eCameraFly);
    EXPECT_FLOAT_EQ(cameraObject->GetPosition().x, 34000.0f);
}

}  // namespace developercommandstest_cpp
}  // namespace
}  // namespace itemtest
