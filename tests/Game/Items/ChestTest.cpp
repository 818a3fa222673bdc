// Chests: the fan the loot is thrown in, which edge of the box is the front, opening from the
// front or the back within reach, locking and unlocking, the lid's message, loot that lands on the
// chest's platform, and the saved record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/GameMessage.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Chest.h"
#include "Game/Items/ItemTestSupport.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace chesttest_cpp {

using gametest::F;
using testsupport::SavedField;

enum { kChest, kItem, kStatic, kLid };

// The lid: it keeps the numbers of the messages it hears.
class Lid : public QFLObject {
public:
    explicit Lid(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        heard.push_back(m->message->GetMsgValue() & 0xFFFFu);
        return 0;
    }
    std::vector<unsigned int> heard;
};

class ChestTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5C, {ChestDef::kClassId, ItemDef::kClassId, StaticObjectDef::kClassId,
                          StaticObjectDef::kClassId});
        SetParam(Own(kItem), ItemDef::StartState, 1);
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    }
    void TearDown() override {
        chests.clear();
        ears.clear();
        for (Object* parent : parents)
            if (ChildrenListNode* list = g_ObjectManager.FindChildList(parent))
                g_ObjectManager.ReleaseChildList(list);
        ItemFixture::TearDown();
    }
    // A chest whose box spans `e0` by 1000 up by `e2` from its corner, at `at`, with a lid unless
    // told otherwise.
    Chest* MakeChest(const VECTOR3D& at, const VECTOR3D& e0, const VECTOR3D& e2, bool lid = true) {
        // A model of its own carries the box: an object without one answers with a point.
        const VECTOR3D centre = (e0 + e2) * 0.5f + VECTOR3D(0.0f, 500.0f, 0.0f);
        StaticModel* m = Tree({{-1, centre, 1200.0f}});
        m->SetBoundingBox(BoundingBox(VECTOR3D(), e0, VECTOR3D(0.0f, 1000.0f, 0.0f), e2));
        Object* o = Place(m, at, Own(kChest));
        chests.push_back(std::make_unique<Chest>(o));
        Chest* chest = chests.back().get();
        o->SetQFLObject(chest);
        if (lid) {
            Object* l = Place(nullptr, at, Own(kLid), 100.0f);
            ears.push_back(std::make_unique<Lid>(l));
            l->SetQFLObject(ears.back().get());
            g_ObjectManager.AddChild(o, l);
            parents.push_back(o);
            lids.push_back(l);
        }
        EXPECT_EQ(chest->Initialize(nullptr), 0);
        return chest;
    }
    // Loot placed in the level and linked to the chest.
    Item* Loot(Chest* chest) {
        Item* item =
            DropItem(Own(kItem), chest->GetEngineObject()->GetPosition() + VECTOR3D(0.0f, 300.0f, 0.0f));
        chest->GetEngineObject()->GetLinks().AddLink(item->GetEngineObject());
        return item;
    }
    // Runs the chest's passes for `seconds`.
    void Pass(Chest* chest, float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.033f) {
            playertest::g_uiNow += 33;
            g_GameState.UpdateTime();
            NextFrame();
            Object* o = chest->GetEngineObject();
            if (o->RunState() != Object::kRunNever) chest->Run();
            if (o->DetectState() != Object::kDetectNever) chest->Detect();
            Frames(0);
        }
    }
    void HeroAt(const VECTOR3D& at) { Move(hero->GetEngineObject(), at); }

    Player* hero = nullptr;
    std::vector<std::unique_ptr<Chest>> chests;
    std::vector<Object*> parents, lids;
    std::vector<std::unique_ptr<Lid>> ears;
};

// Box 2000 across and 1000 deep: the front is -e2 (the shorter), half-angle atan(2); n pieces of
// loot go at a - k 2a / (n + 1) about the pitched front.
TEST_F(ChestTest, TheLootGoesOutInAnEvenFanAboutThePitchedFront) {
    const float a = std::atan(2.0f);
    struct Case {
        int n;
        float angles[3];
    } cases[] = {{1, {0.0f}}, {3, {a / 2.0f, 0.0f, -a / 2.0f}}};
    float x = 4000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " pieces");
        Chest* chest = MakeChest(VECTOR3D(x, 0.0f, 8000.0f), VECTOR3D(2000, 0, 0), VECTOR3D(0, 0, 1000));
        x += 8000.0f;
        EXPECT_EQ(chest->GetFront().z, -1000.0f);
        EXPECT_EQ(chest->GetAcross().x, -2000.0f);
        std::vector<Item*> loot;
        for (int i = 0; i < c.n; ++i) loot.push_back(Loot(chest));
        Pass(chest, 0.05f);
        for (Item* i : loot) EXPECT_FALSE(i->GetEngineObject()->IsVisible()) << "hidden until thrown";
        chest->OpenMe();
        Pass(chest, 1.6f);
        EXPECT_EQ(chest->GetEngineObject()->RunState(), Object::kRunNever);
        EXPECT_NEAR(chest->GetFront().Mag(), 3000.0f, 0.5f) << "the front now holds the launch velocity";
        for (int k = 0; k < c.n; ++k) {
            EXPECT_TRUE(loot[k]->GetEngineObject()->IsVisible());
            const VECTOR3D v = loot[k]->GetVelocity();
            // Pitched 45 degrees up, turned about y from the front (0, 0, -1).
            EXPECT_NEAR(v.y, 3000.0f * std::sin(0.7853982f), 2.0f) << k;
            const float turned = std::atan2(-v.x, -v.z);
            EXPECT_NEAR(turned, c.angles[k], 1e-3f) << k;
        }
    }
}

TEST_F(ChestTest, ASquareBoxTakesItsFirstEdgeAsTheFront) {
    Chest* chest = MakeChest(VECTOR3D(4000.0f, 0.0f, 8000.0f), VECTOR3D(2000, 0, 0), VECTOR3D(0, 0, 2000));
    EXPECT_EQ(chest->GetFront().x, -2000.0f);
    EXPECT_EQ(chest->GetAcross().z, -2000.0f);
    EXPECT_EQ(chest->GetSpewOrigin().y, 1000.0f) << "the top of the box";
}

// Reach is the sphere's radius (1200) and 2000 from the chest's position; the front lies towards -z.
TEST_F(ChestTest, TheHeroOpensItFromTheRightSideWithinReach) {
    struct Case {
        int opensFrom;
        VECTOR3D offset;
        bool opens;
    } cases[] = {
        {0, VECTOR3D(0, 0, -3100), true}, {0, VECTOR3D(0, 0, -3300), false}, {0, VECTOR3D(0, 0, 3000), false},
        {1, VECTOR3D(0, 0, 3000), true},  {1, VECTOR3D(0, 0, -3000), false},
    };
    float x = 4000.0f;
    for (const Case& c : cases) {
        SetParam(Own(kChest), ChestDef::OpensFrom, c.opensFrom);
        Chest* chest = MakeChest(VECTOR3D(x, 0.0f, 12000.0f), VECTOR3D(2000, 0, 0), VECTOR3D(0, 0, 1000));
        x += 5000.0f;
        Pass(chest, 0.05f);
        HeroAt(chest->GetEngineObject()->GetPosition() + c.offset);
        chest->Detect();
        EXPECT_EQ(chest->GetState() == Chest::kOpened, c.opens) << c.opensFrom << " at " << c.offset.z;
    }
}

// Designed locked, it is locked without a lid as well; the unlock message opens the way once.
TEST_F(ChestTest, ALockedChestOpensOnlyAfterItsUnlockMessage) {
    SetParam(Own(kChest), ChestDef::InitialState, Chest::kLocked);
    for (bool lid : {true, false}) {
        SCOPED_TRACE(lid ? "with a lid" : "without a lid");
        Chest* chest = MakeChest(VECTOR3D(lid ? 4000.0f : 14000.0f, 0.0f, 12000.0f), VECTOR3D(2000, 0, 0),
                                 VECTOR3D(0, 0, 1000), lid);
        Pass(chest, 0.05f);
        EXPECT_EQ(chest->GetState(), Chest::kLocked);
        EXPECT_EQ(chest->GetEngineObject()->DetectState(), Object::kDetectNever);
        GameMessage unlock(15, nullptr);
        g_pMessage->Message(nullptr, chest->GetEngineObject(), &unlock, sizeof unlock, 1);
        EXPECT_EQ(chest->GetState(), Chest::kClosed);
        EXPECT_EQ(chest->GetEngineObject()->DetectState(), Object::kDetectVisible);
        HeroAt(chest->GetEngineObject()->GetPosition() + VECTOR3D(0, 0, -2500));
        chest->Detect();
        EXPECT_EQ(chest->GetState(), Chest::kOpened);
        g_pMessage->Message(nullptr, chest->GetEngineObject(), &unlock, sizeof unlock, 1);
        EXPECT_EQ(chest->GetState(), Chest::kOpened) << "a second unlock does nothing";
    }
}

TEST_F(ChestTest, OnlyItemsStayLinkedAndTheLidHearsTheOpening) {
    ErrorSink::Clear();
    Chest* chest = MakeChest(VECTOR3D(4000.0f, 0.0f, 8000.0f), VECTOR3D(2000, 0, 0), VECTOR3D(0, 0, 1000));
    Object* block = Place(nullptr, VECTOR3D(4000.0f, 0.0f, 4000.0f), Own(kStatic), 100.0f);
    chest->GetEngineObject()->GetLinks().AddLink(block);
    Loot(chest);
    Pass(chest, 0.05f);
    EXPECT_TRUE(Said("Must be linked to OBJTYPE_ITEM"));
    EXPECT_EQ(chest->GetEngineObject()->GetLinks().GetCount(), 1);
    EXPECT_FALSE(block->IsVisible());
    EXPECT_EQ(chest->GetLid(), lids.back());
    chest->OpenMe();
    ASSERT_EQ(ears.back()->heard.size(), 1u);
    EXPECT_EQ(ears.back()->heard[0], 1u) << "On";
    Chest* bare =
        MakeChest(VECTOR3D(14000.0f, 0.0f, 8000.0f), VECTOR3D(2000, 0, 0), VECTOR3D(0, 0, 1000), false);
    Pass(bare, 0.05f);
    bare->OpenMe();
    EXPECT_TRUE(Said("Chest at 6 3 does not have a lid!"));
}

// Loot thrown from a chest standing on a platform lands on the platform, not under it.
TEST_F(ChestTest, LootFromAChestOnAPlatformLandsOnThePlatform) {
    Place(collidetest::CollideTest::Block(2000.0f), VECTOR3D(8000.0f, 0.0f, 8000.0f), Own(kStatic));
    SetParam(Own(kChest), ChestDef::SpewSpeed, F(1000.0f));
    Chest* chest = MakeChest(VECTOR3D(8000.0f, 2000.0f, 8000.0f), VECTOR3D(1000, 0, 0), VECTOR3D(0, 0, 500));
    Item* loot = Loot(chest);
    Pass(chest, 0.05f);
    chest->OpenMe();
    Pass(chest, 1.6f);
    Frames(90);
    EXPECT_TRUE(loot->IsOnGround());
    EXPECT_TRUE(loot->IsModelWalking());
    EXPECT_NEAR(loot->GetEngineObject()->GetPosition().y, 2100.0f, 30.0f) << "on the platform's top";
}

TEST_F(ChestTest, AChestComesBackFromItsSavedRecord) {
    Chest* chest = MakeChest(VECTOR3D(4000.0f, 0.0f, 8000.0f), VECTOR3D(2000, 0, 0), VECTOR3D(0, 0, 1000));
    Object* lid = lids.back();
    const std::vector<SavedField> fields = {
        SavedField::Float("spew delay", 0.75f), SavedField::Int("state", Chest::kOpened),
        SavedField::Float("front x", 1.0f),     SavedField::Float("front y", 2.0f),
        SavedField::Float("front z", 3.0f),     SavedField::Float("across x", 4.0f),
        SavedField::Float("across y", 5.0f),    SavedField::Float("across z", 6.0f),
        SavedField::Float("origin x", 7.0f),    SavedField::Float("origin y", 8.0f),
        SavedField::Float("origin z", 9.0f),    SavedField::Link("lid", lid),
    };
    testsupport::ExpectSaveRoundTrip(*chest, fields);
    EXPECT_EQ(chest->GetState(), Chest::kOpened);
    EXPECT_EQ(chest->GetLid(), lid);
}

}  // namespace chesttest_cpp
}  // namespace
}  // namespace itemtest
