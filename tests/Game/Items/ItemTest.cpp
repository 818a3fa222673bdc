// Items: dropping onto the landscape and onto objects, riding and falling off them, flying to the
// hero and being taken by him under the pick-up rules, damage by state, the blow-up message, the
// saved record, and two hundred items falling at once.
#include <gtest/gtest.h>

#include <cmath>

#include "Engine/Collide/Collider.h"
#include "Engine/Debug/ErrorSink.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "support/SaveRoundTrip.h"
#include "Game/Items/ItemTestSupport.h"
#include "Shared/DataResource.h"

namespace itemtest {
namespace {
namespace itemtest_cpp {

using gametest::F;
using testsupport::SavedField;

enum { kItem, kStatic, kGenerator, kSword, kProps };

class ItemTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5A, {ItemDef::kClassId, StaticObjectDef::kClassId, ObjectGeneratorDef::kClassId,
                          MeleeWeaponDef::kClassId, PlayerWeaponPropertiesDef::kClassId});
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    }
    // A static block of half size `half` centred at `at`.
    Object* Block(const VECTOR3D& at, float half) {
        return Place(collidetest::CollideTest::Block(half), at, Own(kStatic));
    }
    // The collision the hero's proximity sweep hands an item.
    int Touch(Item* item, bool touched) {
        CollideListData data;
        data.m_nKind = touched ? CollideListData::kTouched : CollideListData::kProximity;
        Param_Collide c;
        c.m_pCollideListData = &data;
        c.m_pOther = hero->GetEngineObject();
        return item->ReceiveCollision(&c);
    }
    Player* hero = nullptr;
};

TEST_F(ItemTest, ADropLandsWithItsBottomOnTheLandscapeAndGivesItsColliderBack) {
    Item* item = DropItem(Own(kItem), VECTOR3D(8000.0f, 3000.0f, 8000.0f));
    EXPECT_EQ(item->GetState(), eItemStartingToDrop);
    ASSERT_NE(item->GetCollider(), nullptr);
    Frames(1);
    EXPECT_EQ(item->GetState(), eItemDropping);
    EXPECT_TRUE(item->GetItemFlags() & Item::kColliderModelSet);
    Frames(60);
    EXPECT_EQ(item->GetState(), eItemOnGround);
    EXPECT_FLOAT_EQ(item->GetEngineObject()->GetPosition().y, 100.0f) << "the ball's bottom on the floor";
    EXPECT_EQ(item->GetCollider(), nullptr);
    EXPECT_EQ(item->GetModelWalk(), nullptr);
    // The next drop sets its new collider up afresh (its collider object hidden again).
    EXPECT_FALSE(item->GetItemFlags() & Item::kColliderModelSet);
    EXPECT_EQ(item->Drop(), 0);
    Frames(1);
    ASSERT_NE(item->GetCollider(), nullptr);
    EXPECT_TRUE(item->GetItemFlags() & Item::kColliderModelSet);
    EXPECT_FALSE(item->GetCollider()->GetColliderObject()->IsVisible());
}

TEST_F(ItemTest, OnABlockItRestsRidesItsHeightAndFallsWhenItGoes) {
    Object* block = Block(VECTOR3D(8000.0f, 500.0f, 8000.0f), 500.0f);
    Item* item = DropItem(Own(kItem), VECTOR3D(8000.0f, 2500.0f, 8000.0f));
    Frames(60);
    ASSERT_EQ(item->GetState(), eItemOnGround);
    ASSERT_TRUE(item->IsModelWalking());
    EXPECT_NEAR(item->GetEngineObject()->GetPosition().y, 1100.0f, 30.0f) << "on the block's top";
    Move(block, VECTOR3D(8000.0f, 800.0f, 8000.0f));
    Frames(2);
    EXPECT_NEAR(item->GetEngineObject()->GetPosition().y, 1400.0f, 30.0f) << "it follows the block up";
    // Gone from view, as a destroyed or hidden platform is.
    block->Show(false);
    Frames(80);
    EXPECT_EQ(item->GetState(), eItemOnGround);
    EXPECT_FLOAT_EQ(item->GetEngineObject()->GetPosition().y, 100.0f) << "fallen to the floor";
}

TEST_F(ItemTest, AnItemOnTheGroundStaysPutUntilPulledAndAGivenUpFlightDrops) {
    SetParam(Own(kItem), ItemDef::StartState, 1);
    Item* item = DropItem(Own(kItem), VECTOR3D(8000.0f, 3000.0f, 8000.0f));
    Frames(30);
    EXPECT_EQ(item->GetState(), eItemNone);
    EXPECT_EQ(item->GetEngineObject()->GetPosition().y, 3000.0f);
    item->StartFlying(hero->GetEngineObject());
    EXPECT_FALSE(item->GetItemFlags() & Item::kStaysPut);
    item->SetOwner(nullptr);
    Frames(1);
    EXPECT_EQ(item->GetState(), eItemStartingToDrop) << "the owner went: the flight is given up";
    Frames(80);
    EXPECT_EQ(item->GetState(), eItemOnGround);
}

// The hero's sphere centre is 0.95 lu above his position; the defaults attract within 0.5 lu
// across (strictly) and 2.0 lu up.
TEST_F(ItemTest, TheHeroAttractsAnItemWithinTheAutoPickupCylinder) {
    SetParam(Own(kItem), ItemDef::StartState, 1);
    const float centre =
        hero->GetEngineObject()->GetWorldSpaceBSphere().center.y - hero->GetEngineObject()->GetPosition().y;
    struct Case {
        float up, across;
        bool flies;
    } cases[] = {{2.5f, 0.0f, false}, {1.9f, 0.4f, true}, {1.9f, 0.5f, false}, {-1.5f, 0.2f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.up << " lu up, " << c.across << " lu across");
        const VECTOR3D h = hero->GetEngineObject()->GetPosition();
        Item* item =
            DropItem(Own(kItem), VECTOR3D(h.x + c.across * 2048.0f, h.y + centre - c.up * 2048.0f, h.z));
        EXPECT_EQ(Touch(item, false), 0);
        EXPECT_EQ(item->IsFlying(), c.flies);
    }
}

TEST_F(ItemTest, AFlyingItemIsTakenWhenItPassesTheHeroAndGoesIntoTheInventory) {
    SetParam(Own(kItem), ItemDef::StartState, 1);
    // Straight up to a hero on a ledge above: its own axes are across the flight.
    Move(hero->GetEngineObject(), VECTOR3D(30000.0f, 8000.0f, 30000.0f));
    Item* item = DropItem(Own(kItem), VECTOR3D(30000.0f, 1000.0f, 30000.0f));
    item->StartFlying(hero->GetEngineObject());
    Frames(1);
    EXPECT_NEAR(item->GetVelocity().Mag(), 1.7320508f * 103.4f, 0.01f);
    Frames(2);
    EXPECT_FLOAT_EQ(item->GetVelocity().Mag(), Item::kFlightSpeedLimit) << "the limit on the third pass";
    int frames = 3;
    while (!item->GetEngineObject()->IsDestroyed() && frames < 30) {
        Frames(1);
        ++frames;
    }
    EXPECT_LE(frames, 7);
    EXPECT_TRUE(item->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(hero->GetItemQuantity(Own(kItem)), 1);
}

TEST_F(ItemTest, ThePickUpRulesKeepAnItemLying) {
    SetParam(Own(kItem), ItemDef::StartState, 1);
    SetParam(Own(kItem), ItemDef::MaxCount, 3);
    const VECTOR3D h = hero->GetEngineObject()->GetPosition();
    Item* item = DropItem(Own(kItem), h + VECTOR3D(200.0f, 0.0f, 0.0f));
    GameMessage enter(Item::kMsgEnterTamble, nullptr), leave(Item::kMsgLeaveTamble, nullptr);
    g_pMessage->Message(nullptr, item->GetEngineObject(), &enter, sizeof enter, 1);
    EXPECT_FALSE(item->CanBePickedUp(nullptr)) << "in a scene";
    g_pMessage->Message(nullptr, item->GetEngineObject(), &leave, sizeof leave, 1);
    EXPECT_TRUE(item->CanBePickedUp(nullptr));
    item->GetEngineObject()->Show(false);
    EXPECT_FALSE(item->CanBePickedUp(nullptr)) << "invisible";
    item->GetEngineObject()->Show(true);
    hero->GetInventory()->Add(Own(kItem), 3);
    EXPECT_EQ(Touch(item, true), 0);
    EXPECT_EQ(Touch(item, false), 0);
    EXPECT_FALSE(item->IsFlying());
    EXPECT_FALSE(item->GetEngineObject()->IsDestroyed()) << "the hero holds the maximum";
    hero->GetInventory()->Remove(Own(kItem), 1);
    EXPECT_EQ(Touch(item, true), 0);
    EXPECT_TRUE(item->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(hero->GetItemQuantity(Own(kItem)), 3);
}

// A sword the hero could not hang anywhere is not taken: it stays where it lies.
TEST_F(ItemTest, AnItemTheInventoryRefusesStaysInTheWorld) {
    ErrorSink::Clear();
    SetParam(Own(kSword), ItemDef::StartState, 1);
    Item* sword = DropItem(Own(kSword), hero->GetEngineObject()->GetPosition());
    EXPECT_EQ(Touch(sword, true), 0);
    EXPECT_FALSE(sword->GetEngineObject()->IsDestroyed());
    EXPECT_NE(sword->GetState(), eItemPickedUp);
    EXPECT_EQ(hero->GetItemQuantity(Own(kSword)), 0);
    EXPECT_TRUE(Said("Weapon has invalid weapon props"));
}

TEST_F(ItemTest, DamageCountsOnlyOnTheGroundAndWhileDropping) {
    gametest::IdleGeneratorRow(Own(kGenerator));
    SetParam(Own(kItem), ItemDef::BlowUpGen, Own(kGenerator));
    Item* item = MakeItem(Own(kItem), VECTOR3D(8000.0f, 3000.0f, 8000.0f));
    const EItemStates states[] = {eItemNone,     eItemStartingToDrop, eItemFlying,
                                  eItemPickedUp, eItemOnGround,       eItemDropping};
    for (EItemStates s : states) {
        item->SetState(s);
        const bool counts = s == eItemOnGround || s == eItemDropping;
        EXPECT_EQ(item->TakeDamage(10.0f), counts ? 10.0f : 0.0f) << "state " << s;
    }
    EXPECT_FLOAT_EQ(item->GetHealth(), 80.0f);
    item->TakeDamage(500.0f);
    EXPECT_TRUE(item->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(MadeFrom(Own(kGenerator)).size(), 1u);
    EXPECT_EQ(item->TakeDamage(10.0f), 0.0f) << "dead already";
    EXPECT_EQ(MadeFrom(Own(kGenerator)).size(), 1u);
}

TEST_F(ItemTest, TheBlowUpMessageKillsAHeldInvulnerableItem) {
    SetParam(Own(kItem), ItemDef::Invulnerable, 1);
    Item* item = MakeItem(Own(kItem), VECTOR3D(8000.0f, 3000.0f, 8000.0f));
    item->SetState(eItemPickedUp);
    item->SetOwner(hero->GetEngineObject());
    GameMessage blow(11, nullptr);
    g_pMessage->Message(nullptr, item->GetEngineObject(), &blow, sizeof blow, 1);
    EXPECT_TRUE(item->GetEngineObject()->IsDestroyed());
    EXPECT_EQ(item->GetState(), eItemOnGround);
}

TEST_F(ItemTest, AnItemComesBackFromItsSavedRecordAndSettlesAgain) {
    Item* item = MakeItem(Own(kItem), VECTOR3D(8000.0f, 3000.0f, 8000.0f));
    // It stays put, so that the load does not start a drop, which would zero the velocity.
    const std::vector<SavedField> fields = {
        SavedField::Int("state", eItemOnGround), SavedField::Int("flags", Item::kNoPickup | Item::kStaysPut),
        SavedField::Float("velocity x", 1.0f),   SavedField::Float("velocity y", 2.0f),
        SavedField::Float("velocity z", 3.0f),   SavedField::Link("owner", hero->GetEngineObject()),
    };
    testsupport::ExpectSaveRoundTrip(*item, fields);
    EXPECT_EQ(item->GetState(), eItemOnGround);
    EXPECT_TRUE(item->IsNoPickupSet());
    // Saved lying still, it goes through a drop again after a load.
    Item* other = MakeItem(Own(kItem), VECTOR3D(9000.0f, 3000.0f, 8000.0f));
    other->SetState(eItemOnGround);
    std::vector<unsigned char> buffer(64);
    DataResource out(eDataResourceWrite, 0, buffer.data(), 64, false);
    other->Save(&out);
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    EXPECT_EQ(other->Load(&in), 0);
    EXPECT_EQ(other->GetState(), eItemStartingToDrop);
    Frames(80);
    EXPECT_EQ(other->GetState(), eItemOnGround);
    item->SetOwner(hero->GetEngineObject());
    EXPECT_EQ(item->RestoreMethod(), QFLObject::kRestoreLeaveOut) << "held by the hero";
    item->SetOwner(nullptr);
    EXPECT_EQ(item->RestoreMethod(), QFLObject::kRestoreAsLevel);
}

// Two hundred items thrown about over the floor, a row of blocks and a tower of them: every one
// comes to rest within three seconds, on the floor or on a block, and none sinks below the floor.
TEST_F(ItemTest, TwoHundredItemsComeToRestOnTheFloorOrOnTheBlocks) {
    for (int b = 0; b < 6; ++b) Block(VECTOR3D(4000.0f + 3000.0f * b, 400.0f + 200.0f * b, 16000.0f), 800.0f);
    std::srand(7);
    std::vector<Item*> dropped;
    for (int i = 0; i < 200; ++i) {
        const float x = 2000.0f + static_cast<float>(std::rand() % 20000);
        const float z = 13000.0f + static_cast<float>(std::rand() % 6000);
        Item* item = DropItem(Own(kItem), VECTOR3D(x, 4000.0f + static_cast<float>(std::rand() % 8000), z));
        Frames(0);
        dropped.push_back(item);
    }
    Frames(1);
    for (Item* item : dropped)
        item->SetVelocity(VECTOR3D(static_cast<float>(std::rand() % 2000) - 1000.0f, 0.0f, 0.0f));
    int frame = 0;
    int resting = 0;
    for (; frame < 91 && resting < 200; ++frame) {
        Frames(1);
        resting = 0;
        for (Item* item : dropped) {
            EXPECT_GE(item->GetEngineObject()->GetPosition().y, 99.0f);
            resting += item->IsOnGround() ? 1 : 0;
        }
    }
    EXPECT_EQ(resting, 200) << "after " << frame << " frames";
    int onBlocks = 0;
    for (Item* item : dropped) onBlocks += item->IsModelWalking() ? 1 : 0;
    EXPECT_GT(onBlocks, 0);
    Frames(30);
    for (Item* item : dropped) EXPECT_TRUE(item->IsOnGround());
}

}  // namespace itemtest_cpp
}  // namespace
}  // namespace itemtest
