#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Engine/Core/EngineQFL.h"
#include "Engine/Data/DataTestSupport.h"
#include "Engine/Data/Database.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/ObjParams.h"
#include "tools/lib/LevelWriter.h"
#include "tools/lib/ModelImport.h"

namespace {
namespace demotemplatestest_cpp {

class DemoTemplates : public datatest::LoaderFixture {
protected:
    // The game library registered and the built disc's template database in the fixture's disc.
    void CopyDemoDatabase() {
        RegisterGameLibrary();
        g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
        const std::filesystem::path built = std::filesystem::path(TALVO_BINARY_DIR) / "disc";
        for (const char* file : {"Demo.db", "Demo.odu"})
            std::filesystem::copy_file(built / file, m_Disc / file);
    }
};

const std::filesystem::path kModels = std::filesystem::path(TALVO_SOURCE_DIR) / "data" / "models";

struct Mesh {
    std::vector<VECTOR3D> vertices;  // level units
    std::vector<std::vector<int>> faces;
};

Mesh ReadObj(const std::filesystem::path& path) {
    Mesh mesh;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            VECTOR3D v;
            words >> v.x >> v.y >> v.z;
            mesh.vertices.push_back(v);
        } else if (kind == "f") {
            std::vector<int> face;
            std::string corner;
            while (words >> corner) face.push_back(std::stoi(corner) - 1);
            mesh.faces.push_back(face);
        }
    }
    return mesh;
}

// Other formats through the model tool's importer, which keeps the file's windings.
Mesh ReadMesh(const std::filesystem::path& path) {
    if (path.extension() == ".obj") return ReadObj(path);
    Mesh mesh;
    tools::SourceMesh source;
    std::string error;
    if (!tools::ImportMesh(path.string(), {}, &source, &error)) {
        ADD_FAILURE() << error;
        return mesh;
    }
    for (const tools::Vec3& p : source.positions) mesh.vertices.emplace_back(p[0], p[1], p[2]);
    for (const tools::SourceFace& f : source.faces)
        mesh.faces.emplace_back(f.v.begin(), f.v.begin() + f.count);
    return mesh;
}

// The demo's static models by unit, from the model tool's list (with `cloth`, only the cloths:
// sheets such as a cape, not solids).
std::map<unsigned, std::string> ModelFiles(bool cloth = false) {
    std::map<unsigned, std::string> files;
    std::ifstream in(kModels / "models.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        unsigned unit = 0;
        std::string file;
        if (cloth && line.find("cloth=") == std::string::npos) continue;
        if (words >> unit >> file) files[unit] = file;
    }
    return files;
}

// The value of an option (`key=`) of a unit's line in the model tool's list, "" without it.
std::string ModelOption(unsigned unit, const std::string& key) {
    std::ifstream in(kModels / "models.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        unsigned u = 0;
        std::string word;
        if (line.empty() || line[0] == '#' || !(words >> u) || u != unit) continue;
        while (words >> word)
            if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
    }
    return "";
}

// The collision service takes a polygon's normal as (p2 - p0) x (p1 - p0): its front is the side
// from which the corners run clockwise. Each model is made of closed solids, so its volume summed
// with those normals is positive when every polygon faces out, and negative for a model built
// inside out, whose floors a mover would meet from below.
TEST(DemoModels, EveryPolygonFacesOutOfItsSolid) {
    const auto files = ModelFiles();
    const auto cloths = ModelFiles(true);
    ASSERT_GE(files.size(), 11u);
    for (const auto& [unit, file] : files) {
        if (cloths.count(unit)) continue;
        // The sky's dome and hills are shells seen from inside, both faces drawn, and never meet
        // a mover: the sky draws them behind the world, outside it.
        if (file == "sky_dome.obj" || file == "hills.obj") continue;
        // The grass tuft's blades are sheets, both faces drawn; its copies are never met.
        if (file == "grass_tuft.obj") continue;
        SCOPED_TRACE(file);
        const Mesh mesh = ReadMesh(kModels / file);
        ASSERT_FALSE(mesh.faces.empty());
        // A sheet flat along an axis (the vent's heat haze) bounds no solid: it is drawn, never met.
        bool flat = false;
        for (int axis = 0; axis < 3; ++axis) {
            bool same = true;
            for (const VECTOR3D& v : mesh.vertices) same = same && v[axis] == mesh.vertices.front()[axis];
            flat = flat || same;
        }
        if (flat) continue;
        double volume = 0.0;
        for (const auto& face : mesh.faces) {
            ASSERT_GE(face.size(), 3u);
            const VECTOR3D& p0 = mesh.vertices.at(static_cast<size_t>(face[0]));
            for (size_t i = 1; i + 1 < face.size(); ++i) {
                const VECTOR3D& p1 = mesh.vertices.at(static_cast<size_t>(face[i]));
                const VECTOR3D& p2 = mesh.vertices.at(static_cast<size_t>(face[i + 1]));
                const VECTOR3D n = (p2 - p0).Cross(p1 - p0);
                volume += static_cast<double>(p0.Dot(n)) / 6.0;
            }
        }
        EXPECT_GT(volume, 1e-4) << "unit " << unit << " is inside out";
    }
}

// The demo disc's templates fit the generated definitions.
TEST_F(DemoTemplates, LoadAgainstTheGeneratedDefinitions) {
    CopyDemoDatabase();
    Database db(2, DiscBase("Demo").c_str());
    ASSERT_EQ(g_Templatedb.LoadDatabase(&db), 0);
    // With the course, the collider, sounds, footsteps, sword, crystal, the opening scene's player,
    // the NPC with its team and behaviours (a knock-down and a look-around among them), the powder
    // keg and its blast, the pond's water and ripple, the NPCs' collider,
    // movement-graph node and targeting position, the chest with its lid, the bow and the two
    // bonuses, the reacting level's crate, debris, detectors, actions, group and health watch, and
    // the NPCs' locomotion (movement animation, move-to, fall, scurry, jump, ceiling-floor change),
    // the hero's fight (four attacks, two hit reactions, the death fader, the sword's noise,
    // sparks and their follower), the second NPC's behaviour changer with its two designer
    // animations, the chest's two guards with the hero's and their teams, their fighting
    // behaviours, their attacks and the archer's own idle, hit reaction, death and movement, and
    // the arrows, longbow, bombs and their shooters, the bow's properties, its arrows and two
    // spells, the platform's and the cave roof's texture sets and the hero's inventory screen,
    // cell, cell icon and description box with its name and text styles; the second hero, its two switchers
    // and their crystals' detector, the healing pillar's restorer and the archer's collider; the hero's cape,
    // the torches with their flames and smoke; the ring; the cap a cut leaves on the figure's elbow with its
    // blood; the hero's follower with its follow behaviour; the bursts of sparks and of a crate's chips, and
    // the fire jet and its vent; the wooden door and the guards' gate, the relay of each guard's
    // death and their count; the lift, the blade, its post and their detector; the way to the glade
    // and back with their gate detector, the two arrival points, the word for the glade and the
    // marker stone's detector; the swings and bomb sounds held in memory; the cave's movie screen
    // with its detector, and the hero's death movie; the torch's lens flare, the vent's two heat
    // hazes and its glow with its detector; the lift's two cuts and the timer that starts the second;
    // the torches' lights and their flicker, the cave's light and gloom, the turntable's lamp and the
    // bonuses' sparkle; east of the platform the ladder, the ledge and the wall it stands on, the two
    // levers and their blocks, the pressure plate, the pushable crate and its collider, and the
    // teleport pad with its detector, teleporter and fade; the sword's trail, the fire, the bowman's
    // fire arrow and the crates' wood; the chest's two quests and their detector, the detector met on
    // the way, the story of the chest, the popup naming where the chest is and the guards heard; the
    // noise of a step; the day's and the dusk's sky properties, the sky's dome and hills, the
    // cave's sky switcher, the torches' glow and the crate off the land; the basin's grass and the
    // growing crystal.
    ASSERT_EQ(g_Templatedb.Size(), 211);
    // The hero's death movie is a full-screen movie player of the fall, fading out.
    const int death = g_Templatedb.GetIndexFromId((2u << 16) | 862);
    ASSERT_GE(death, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(death), "Movie Player");
    const ParamClass& deathParams = g_Templatedb.GetTemplate(death)->GetParams();
    EXPECT_EQ(deathParams.Int(MoviePlayerDef::Render, 1), 0);
    EXPECT_EQ(deathParams.Int(MoviePlayerDef::Movie, 0), 0x00180002);
    EXPECT_EQ(deathParams.Int(MoviePlayerDef::Fade, 0), 1);
    EXPECT_EQ(deathParams.Int(MoviePlayerDef::MsgPlay, 0), 1) << "the registry's default";
    // The follower walks the graph to the hero's instance and keeps to it.
    const int follower = g_Templatedb.GetIndexFromId((2u << 16) | 890);
    ASSERT_GE(follower, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(follower), "NPC");
    const ParamClass& followerParams = g_Templatedb.GetTemplate(follower)->GetParams();
    EXPECT_EQ(followerParams.Int(NPCDef::UseNodeGraph, 0), 1);
    EXPECT_EQ(followerParams.Int(NPCDef::Team, 0), -1) << "no one's enemy";
    const ObjectTemplate* follow = followerParams.Template(NPCDef::InitialBehavior);
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->GetClassId(), FollowBehaviorDef::kClassId);
    EXPECT_EQ(followerParams.Template(NPCDef::DefaultBehavior), follow);
    EXPECT_EQ(const_cast<ObjectTemplate*>(follow)->GetParams().Int(FollowBehaviorDef::FollowTarget, 0), 3)
        << "the hero's instance";
    // The hero's weapon properties name the chain of three attacks and the draw attack, whose
    // animations are the hero's.
    const int heroProps = g_Templatedb.GetIndexFromId((2u << 16) | 16);
    ASSERT_GE(heroProps, 0);
    int chain = 0;
    const int* attacks =
        g_Templatedb.GetTemplate(heroProps)->GetParams().List(PlayerWeaponPropertiesDef::AttackChain, &chain);
    ASSERT_EQ(chain, 3);
    for (int i = 0; i < chain; ++i) {
        const ObjectTemplate* attack = g_Templatedb.GetTemplate(attacks[i]);
        ASSERT_NE(attack, nullptr) << i;
        EXPECT_EQ(attack->GetClassId(), AttackDef::kClassId) << i;
        EXPECT_EQ(const_cast<ObjectTemplate*>(attack)->GetParams().Int(AttackDef::AttackAnim, 0) >> 16, 0x13)
            << i;
    }
    EXPECT_EQ(
        g_Templatedb.GetTemplate(heroProps)->GetParams().Template(PlayerWeaponPropertiesDef::DrawAttack),
        g_Templatedb.GetTemplate(g_Templatedb.GetIndexFromId((2u << 16) | 109)));
    // The changer lists its designer animations and names its placed chains by instance id.
    const int changer = g_Templatedb.GetIndexFromId((2u << 16) | 121);
    ASSERT_GE(changer, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(changer), "BehaviorChanger");
    const ParamClass& changerParams = g_Templatedb.GetTemplate(changer)->GetParams();
    int listed = 0;
    const int* sequence = changerParams.List(BehaviorChangerDef::Behaviors, &listed);
    ASSERT_EQ(listed, 1);
    EXPECT_STREQ(g_Templatedb.ObjectName(sequence[0]), "RootPlayAnimBehavior");
    EXPECT_EQ(changerParams.Int(BehaviorChangerDef::BehaviorsObjectLink, 0), 331);
    EXPECT_EQ(changerParams.Int(BehaviorChangerDef::OverriddenLink, 0), 332);
    EXPECT_EQ(changerParams.Int(BehaviorChangerDef::ActivateInstantly, 0), 1);
    EXPECT_EQ(changerParams.Int(BehaviorChangerDef::Enabled, 0), 1);
    // The guards fight the hero's team from their hostility root; Durnley NPCs, so that the
    // stealth meter follows their senses.
    for (unsigned int guard : {180u, 181u}) {
        const int index = g_Templatedb.GetIndexFromId((2u << 16) | guard);
        ASSERT_GE(index, 0);
        EXPECT_STREQ(g_Templatedb.ObjectName(index), "Durnley NPC");
        const ParamClass& p = g_Templatedb.GetTemplate(index)->GetParams();
        EXPECT_EQ(p.Int(NPCDef::Team, -1), g_Templatedb.GetIndexFromId((2u << 16) | 160));
        EXPECT_EQ(p.Int(NPCDef::InitialBehavior, -1), g_Templatedb.GetIndexFromId((2u << 16) | 162));
    }
    const int chooser = g_Templatedb.GetIndexFromId((2u << 16) | 163);
    int enemies = 0;
    const int* teams =
        g_Templatedb.GetTemplate(chooser)->GetParams().List(KillEnemiesBehaviorDef::EnemyTeamList, &enemies);
    ASSERT_EQ(enemies, 1);
    EXPECT_EQ(teams[0], g_Templatedb.GetIndexFromId((2u << 16) | 161)) << "the hero's team";
    // The breakable crate spawns its debris generator; the health watch fires below 90.
    const int crate = g_Templatedb.GetIndexFromId((2u << 16) | 80);
    const int debris = g_Templatedb.GetIndexFromId((2u << 16) | 81);
    const int watch = g_Templatedb.GetIndexFromId((2u << 16) | 87);
    ASSERT_GE(crate, 0);
    ASSERT_GE(debris, 0);
    ASSERT_GE(watch, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(crate), "Breakable");
    EXPECT_STREQ(g_Templatedb.ObjectName(debris), "Object Generator");
    EXPECT_STREQ(g_Templatedb.ObjectName(watch), "Health Threshold Trigger");
    const ParamClass& crateParams = g_Templatedb.GetTemplate(crate)->GetParams();
    // The figures walk round the crates, the breakable one and the plain ones.
    EXPECT_EQ(crateParams.Int(BreakableDef::NpcAvoid, 0), 1);
    const int plain = g_Templatedb.GetIndexFromId((2u << 16) | 4);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(g_Templatedb.GetTemplate(plain)->GetParams().Int(StaticObjectDef::NpcAvoid, 0), 1);
    // The figures name their locomotion templates.
    const int figure = g_Templatedb.GetIndexFromId((2u << 16) | 60);
    ASSERT_GE(figure, 0);
    const ParamClass& figureParams = g_Templatedb.GetTemplate(figure)->GetParams();
    EXPECT_EQ(figureParams.Template(NPCDef::MovementAnim),
              g_Templatedb.GetTemplate(DataUnitID((2u << 16) | 140)));
    EXPECT_EQ(figureParams.Template(NPCDef::MoveTo), g_Templatedb.GetTemplate(DataUnitID((2u << 16) | 141)));
    EXPECT_EQ(figureParams.Template(NPCDef::FallBehavior),
              g_Templatedb.GetTemplate(DataUnitID((2u << 16) | 142)));
    // The figure and the follower name their scurry, jump and floor-ceiling change, which replace the
    // behaviours' parameterless defaults (a change without its launch clip, a jump without clips).
    for (unsigned int unit : {60u, 890u}) {
        const ParamClass& params =
            g_Templatedb.GetTemplate(g_Templatedb.GetIndexFromId((2u << 16) | unit))->GetParams();
        int count = 0;
        const int* overrides = params.List(NPCDef::OverriddenBehaviors, &count);
        ASSERT_EQ(count, 3) << unit;
        const char* names[] = {"ScurryBehavior", "JumpBehavior", "CeilingFloorTransitionBehavior"};
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(overrides[i], g_Templatedb.GetIndexFromId((2u << 16) | (143u + unsigned(i)))) << unit;
            EXPECT_STREQ(g_Templatedb.ObjectName(overrides[i]), names[i]) << unit;
        }
    }
    EXPECT_EQ(crateParams.Template(BreakableDef::DestructionGen), g_Templatedb.GetTemplate(debris));
    EXPECT_EQ(crateParams.Float(BreakableDef::InitialHealth, 0.0f), 30.0f);
    EXPECT_EQ(
        g_Templatedb.GetTemplate(watch)->GetParams().Float(HealthThresholdTriggerDef::HealthThreshold, 0.0f),
        90.0f);
    for (auto [unit, name] :
         {std::pair{70u, "Collider"}, {71u, "Move Node Object"}, {72u, "Ranged Targeting Position"}})
        EXPECT_STREQ(g_Templatedb.ObjectName(g_Templatedb.GetIndexFromId((2u << 16) | unit)), name) << unit;
    const int npc = g_Templatedb.GetIndexFromId((2u << 16) | 60);
    ASSERT_GE(npc, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(npc), "NPC");
    const ParamClass& npcParams = g_Templatedb.GetTemplate(npc)->GetParams();
    const struct {
        int param;
        unsigned int unit;
        const char* name;
    } links[] = {{NPCDef::Team, 50, "Team"},
                 {NPCDef::InitialBehavior, 52, "RootIdleBehavior"},
                 {NPCDef::DefaultBehavior, 52, "RootIdleBehavior"},
                 {NPCDef::Idle, 53, "IdleBehavior"},
                 {NPCDef::LookAt, 54, "LookAtBehavior"},
                 {NPCDef::HostilityBehavior, 55, "HostilityBehavior"}};
    for (const auto& link : links) {
        EXPECT_EQ(npcParams.Int(link.param, -1), g_Templatedb.GetIndexFromId((2u << 16) | link.unit))
            << link.name;
        EXPECT_STREQ(g_Templatedb.ObjectName(npcParams.Int(link.param, -1)), link.name);
    }
    // The figure's one sever cap covers its cuttable forearm (channel 7) with the cap's model at
    // each of the figure's three levels.
    int caps = 0;
    const int* severCaps = npcParams.List(NPCDef::SeverCaps, &caps);
    ASSERT_EQ(caps, 1);
    EXPECT_EQ(severCaps[0], g_Templatedb.GetIndexFromId((2u << 16) | 980));
    EXPECT_STREQ(g_Templatedb.ObjectName(severCaps[0]), "Part Cap");
    ParamClass& capParams = const_cast<ObjectTemplate*>(g_Templatedb.GetTemplate(severCaps[0]))->GetParams();
    EXPECT_EQ(capParams.Int(PartCapDef::CapChannel, -1), 7);
    int capModels = 0;
    const int* capModel = capParams.List(PartCapDef::CapModel, &capModels);
    ASSERT_EQ(capModels, 3);
    for (int i = 0; i < capModels; ++i) EXPECT_EQ(static_cast<uint32_t>(capModel[i]), 0x0012002Eu) << i;
    // Its blood: a generator letting one spurt of particle smoke go, which rides the cap.
    const int spurt = capParams.Int(PartCapDef::GibGenerator, -1);
    EXPECT_EQ(spurt, g_Templatedb.GetIndexFromId((2u << 16) | 981));
    EXPECT_STREQ(g_Templatedb.ObjectName(spurt), "Object Generator");
    int released = 0;
    const int* blood = const_cast<ObjectTemplate*>(g_Templatedb.GetTemplate(spurt))
                           ->GetParams()
                           .List(ObjectGeneratorDef::Obj, &released);
    ASSERT_EQ(released, 1);
    EXPECT_STREQ(g_Templatedb.ObjectName(blood[0]), "Particle Smoke");
    EXPECT_EQ(const_cast<ObjectTemplate*>(g_Templatedb.GetTemplate(blood[0]))
                  ->GetParams()
                  .Int(ParticleSmokeDef::FollowParent, 0),
              1);
    // The powder keg breaks into its blast.
    const int keg = g_Templatedb.GetIndexFromId((2u << 16) | 61);
    ASSERT_GE(keg, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(keg), "Breakable");
    const int blast = g_Templatedb.GetTemplate(keg)->GetParams().Int(BreakableDef::DestructionGen, -1);
    EXPECT_EQ(blast, g_Templatedb.GetIndexFromId((2u << 16) | 62));
    EXPECT_STREQ(g_Templatedb.ObjectName(blast), "Radius Damage");
    const int opening = g_Templatedb.GetIndexFromId((2u << 16) | 42);
    ASSERT_GE(opening, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(opening), "TAMBLE Player");
    EXPECT_EQ(
        static_cast<uint32_t>(
            *const_cast<ObjectTemplate*>(g_Templatedb.GetTemplate(opening))->GetParams().GetPointer(0, -1)),
        0x00150001u);
    // The turntable: animating scenery playing its turn, the deck (a static object) its child.
    const int turntable = g_Templatedb.GetIndexFromId((2u << 16) | 38);
    const int deck = g_Templatedb.GetIndexFromId((2u << 16) | 35);
    ASSERT_GE(turntable, 0);
    ASSERT_GE(deck, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(turntable), "Animating Static");
    EXPECT_STREQ(g_Templatedb.ObjectName(deck), "Static Object");
    EXPECT_EQ(g_Templatedb.GetTemplate(turntable)->GetChildTemplate(), deck);
    ParamClass& turn = const_cast<ObjectTemplate*>(g_Templatedb.GetTemplate(turntable))->GetParams();
    ASSERT_EQ(turn.GetBlock()->ListSize(2), 1);
    EXPECT_EQ(static_cast<uint32_t>(*turn.GetPointer(2, 0)), 0x0013000Au);
    EXPECT_STREQ(g_Templatedb.ObjectName(0), "Level Properties");
    EXPECT_STREQ(g_Templatedb.ObjectName(2), "Player");
    EXPECT_STREQ(g_Templatedb.ObjectName(16), "Sound Effect");
    EXPECT_STREQ(g_Templatedb.ObjectName(17), "Ambient Sound");
    EXPECT_STREQ(g_Templatedb.ObjectName(18), "Combat Music");
    const ObjectTemplate* hero = g_Templatedb.GetTemplate(2);
    ASSERT_NE(hero->GetBounding(), nullptr);
    // The hero's sphere is its character's, as the character tool writes it.
    EXPECT_EQ(hero->GetBounding()->sphere.radius, 0.997725546f * 2048.0f);
    float health;
    std::memcpy(&health, const_cast<ObjectTemplate*>(hero)->GetParams().GetPointer(0, -1), 4);
    EXPECT_EQ(health, 100.0f);
    // The hero's one fixed attachment is its cape, on the chest: the sword lies in the chest, whose
    // child is its lid, and is drawn in the right hand's node through its weapon properties.
    ParamClass& params = const_cast<ObjectTemplate*>(hero)->GetParams();
    ASSERT_EQ(params.GetBlock()->ListSize(PlayerDef::Attachments), 1);
    int attachments = 0;
    const int* cape = params.List(PlayerDef::Attachments, &attachments);
    ASSERT_NE(cape, nullptr);
    EXPECT_STREQ(g_Templatedb.ObjectName(cape[0]), "Attachment");
    const int sword = g_Templatedb.GetIndexFromId((2u << 16) | 37);
    ASSERT_GE(sword, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(sword), "Melee Weapon");
    ParamClass& swordParams = const_cast<ObjectTemplate*>(g_Templatedb.GetTemplate(sword))->GetParams();
    const int props = swordParams.Int(MeleeWeaponDef::RightProperties, -1);
    EXPECT_STREQ(g_Templatedb.ObjectName(props), "Player Weapon Properties");
    EXPECT_EQ(g_Templatedb.GetTemplate(props)->GetParams().Int(PlayerWeaponPropertiesDef::WeaponChan, -1),
              12);
    const int chest = g_Templatedb.GetIndexFromId((2u << 16) | 45);
    ASSERT_GE(chest, 0);
    EXPECT_STREQ(g_Templatedb.ObjectName(chest), "Chest");
    EXPECT_EQ(g_Templatedb.GetTemplate(chest)->GetChildTemplate(),
              g_Templatedb.GetIndexFromId((2u << 16) | 46));
    for (auto [unit, name] :
         {std::pair{47u, "Ranged Weapon"}, {48u, "Health Bonus Item"}, {49u, "Mana Bonus Item"}})
        EXPECT_STREQ(g_Templatedb.ObjectName(g_Templatedb.GetIndexFromId((2u << 16) | unit)), name) << unit;
    EXPECT_EQ(g_Templatedb.GetIndexFromId((2u << 16) | 5), 4);
    // The ground's texture sets keep their tiling and weight beside their footsteps: the splat
    // builder reads them.
    for (auto [unit, tiling, weight] : {std::tuple{13u, 4u, 1.0f}, {14u, 2u, 2.0f}, {15u, 4u, 3.0f}}) {
        ObjectTemplate* set = const_cast<ObjectTemplate*>(
            g_Templatedb.GetTemplate(g_Templatedb.GetIndexFromId((2u << 16) | unit)));
        ASSERT_NE(set, nullptr) << unit;
        uint32_t t;
        float w;
        std::memcpy(&t, set->GetParams().GetPointer(23, -1), 4);
        std::memcpy(&w, set->GetParams().GetPointer(25, -1), 4);
        EXPECT_EQ(t, tiling) << unit;
        EXPECT_EQ(w, weight) << unit;
    }

    // Every template with a demo static model carries bounding volumes that hold the model: an
    // object answers with them until its model is first fetched, and the movers' sweeps pass over
    // an object whose sphere is empty, so a course piece never drawn yet would be walked through.
    const auto files = ModelFiles();
    int checked = 0;
    for (int i = 0; i < g_Templatedb.Size(); ++i) {
        const ObjectTemplate* row = g_Templatedb.GetTemplate(i);
        const uint32_t model = static_cast<uint32_t>(row->GetModelId());
        if ((model >> 16) != 18 || !files.count(model & 0xFFFF)) continue;
        SCOPED_TRACE(files.at(model & 0xFFFF));
        EXPECT_NE(row->GetBounding(), nullptr) << "template " << i;
        if (!row->GetBounding()) continue;
        const BoundingBox& box = row->GetBounding()->box;
        const BoundingSphere& sphere = row->GetBounding()->sphere;
        for (const VECTOR3D& v : ReadObj(kModels / files.at(model & 0xFFFF)).vertices) {
            const VECTOR3D w = v * 2048.0f;
            const VECTOR3D d = w - box.corner;
            for (int a = 0; a < 3; ++a) {
                const float along = d.Dot(box.edge[a]) / box.edge[a].Mag2();
                EXPECT_GE(along, -1e-3f) << "template " << i;
                EXPECT_LE(along, 1.0f + 1e-3f) << "template " << i;
            }
            EXPECT_LE((w - sphere.center).Mag(), sphere.radius + 1.0f) << "template " << i;
        }
        // An object's sphere must not change when its model arrives or switches level of detail:
        // the levels of a chain give one sphere, and the template carries it.
        const unsigned unit = model & 0xFFFF;
        if (!ModelOption(unit, "lower").empty() || !ModelOption(unit, "higher").empty()) {
            std::string given = ModelOption(unit, "sphere");
            std::replace(given.begin(), given.end(), ':', ' ');
            std::istringstream parts(given);
            float x = 0, y = 0, z = 0, r = 0;
            EXPECT_TRUE(parts >> x >> y >> z >> r) << "unit " << unit << " has no sphere=";
            EXPECT_EQ(sphere.center, VECTOR3D(x, y, z) * 2048.0f) << "template " << i;
            EXPECT_EQ(sphere.radius, r * 2048.0f) << "template " << i;
            for (const char* link : {"lower", "higher"}) {
                if (const std::string other = ModelOption(unit, link); !other.empty() && other != "0") {
                    EXPECT_EQ(ModelOption(static_cast<unsigned>(std::stoul(other)), "sphere"),
                              ModelOption(unit, "sphere"))
                        << "unit " << unit << " and its " << link << " level";
                }
            }
        }
        ++checked;
    }
    EXPECT_GE(checked, 11);
    // Both grounds' footsteps have steps and a landing for each figure's set, and name the noise a
    // step makes: a sound information heard within a few level units.
    for (const unsigned unit : {40u, 41u}) {
        const int steps = g_Templatedb.GetIndexFromId((2u << 16) | unit);
        ASSERT_GE(steps, 0) << unit;
        const ParamClass& p = g_Templatedb.GetTemplate(steps)->GetParams();
        for (const int list : {FootstepsDef::LightNPCFootSoundsLight, FootstepsDef::LightNPCFootSoundsHeavy,
                               FootstepsDef::LightNPCLandSound, FootstepsDef::HeavyNPCFootSoundsLight,
                               FootstepsDef::HeavyNPCFootSoundsHeavy, FootstepsDef::HeavyNPCLandSound}) {
            int n = 0;
            p.List(list, &n);
            EXPECT_GE(n, 1) << "footsteps " << unit << ", list " << list;
        }
        const int noise = p.Int(FootstepsDef::SoundInformation, -1);
        ASSERT_GE(noise, 0) << unit;
        EXPECT_STREQ(g_Templatedb.ObjectName(noise), "InvestigateSound");
        const float radius =
            g_Templatedb.GetTemplate(noise)->GetParams().Float(InvestigateSoundDef::SoundRadius, 0);
        EXPECT_GT(radius, 0.0f);
        EXPECT_LT(radius, 10.0f) << "a step is heard nearer than a blow";
    }
    g_Templatedb.RemoveDatabase(2);
    EXPECT_EQ(g_Templatedb.Size(), 0);
}

// A static object the figures step round, standing across their movement graph's way (the line
// between two linked nodes runs through it), holds them too, and the hero: where a figure's steering
// leaves it at the object, or the object is avoided no more, the collision stops it at the face.
// Without its collideable switch on, figures and hero walk through it.
TEST_F(DemoTemplates, ObjectsTheFiguresStepRoundAcrossTheirWayAreSolid) {
    CopyDemoDatabase();
    Database db(2, DiscBase("Demo").c_str());
    ASSERT_EQ(g_Templatedb.LoadDatabase(&db), 0);
    tools::LevelDescription level;
    std::string error;
    ASSERT_TRUE(tools::ReadLevelDescription(
        (std::filesystem::path(TALVO_SOURCE_DIR) / "data/levels/demo/level.json").string(), &level, &error))
        << error;
    // The graph's edges; an object's centre this near the line is crossed by it (half a crate's side).
    constexpr float kAcross = 512.0f;
    struct Edge {
        float ax, az, bx, bz;
    };
    std::map<int32_t, const tools::LevelInstance*> nodes;
    for (const tools::LevelInstance& in : level.instances)
        if (in.templateId == ((2u << 16) | 71u)) nodes[in.id] = &in;
    std::vector<Edge> edges;
    for (const auto& [id, n] : nodes)
        for (int32_t l : n->links) {
            const tools::LevelInstance* m = nodes.at(l);
            edges.push_back({n->position[0], n->position[2], m->position[0], m->position[2]});
        }
    ASSERT_FALSE(edges.empty());
    auto across = [&](const tools::LevelInstance& in) {
        for (const Edge& e : edges) {
            const float ex = e.bx - e.ax, ez = e.bz - e.az, px = in.position[0] - e.ax,
                        pz = in.position[2] - e.az;
            const float t = std::clamp((px * ex + pz * ez) / (ex * ex + ez * ez), 0.0f, 1.0f);
            if (std::hypot(px - ex * t, pz - ez * t) <= kAcross) return true;
        }
        return false;
    };
    int checked = 0;
    for (const tools::LevelInstance& in : level.instances) {
        const int row = g_Templatedb.GetIndexFromId(in.templateId);
        if (row < 0 || g_Templatedb.GetTemplate(row)->GetClassId() != StaticObjectDef::kClassId) continue;
        const ParamClass& params = g_Templatedb.GetTemplate(row)->GetParams();
        if (params.Int(StaticObjectDef::NpcAvoid, 0) != 1 || !across(in)) continue;
        int collideable = params.Int(StaticObjectDef::IsCollideable, 1);
        for (size_t k = 0; k < in.indices.size(); ++k)
            if (in.indices[k] == StaticObjectDef::IsCollideable) collideable = static_cast<int>(in.values[k]);
        EXPECT_EQ(collideable, 1) << "instance " << in.id << " is walked through";
        ++checked;
    }
    EXPECT_GE(checked, 1) << "the crate on the pond's west shore";
}

}  // namespace demotemplatestest_cpp
}  // namespace
