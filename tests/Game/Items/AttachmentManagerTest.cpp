// What hangs on an NPC's channels: the weapon and attachment lists paired by position, the table
// kept through detaching, dropping and destroying, shots only from a ranged weapon, an upside-down
// item set upright before it drops, and the table's save record.
#include <gtest/gtest.h>

#include <memory>

#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Item.h"
#include "Game/Player/PlayerCombatTestSupport.h"
#include "Game/Weapons/AttachmentManager.h"
#include "Game/Weapons/MeleeWeapon.h"
#include "Game/Weapons/RangedWeapon.h"
#include "Game/Weapons/Stream.h"
#include "Shared/DataResource.h"
#include "support/SaveRoundTrip.h"

namespace itemtest {
namespace {
namespace attachmentmanagertest_cpp {

using gametest::F;

enum { kNpc, kSword, kBow, kGenerator, kArrow, kTrinket, kStream };

class AttachmentManagerTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5D, {NPCDef::kClassId, MeleeWeaponDef::kClassId, RangedWeaponDef::kClassId,
                          ObjectGeneratorDef::kClassId, MissileDef::kClassId, ItemDef::kClassId,
                          StreamDef::kClassId});
        owner = Place(nullptr, VECTOR3D(30000, 0, 30000), Own(kNpc), 100.0f);
        actor = std::make_unique<SwingActor>(owner);
        actor->SetFlag(Actor::kSetUp, true);
        owner->SetActor(actor.get());
        SetList(Own(kGenerator), ObjectGeneratorDef::Obj, {Own(kArrow)});
        SetParam(Own(kGenerator), ObjectGeneratorDef::LifeTime, F(0.1f));
        SetParam(Own(kBow), RangedWeaponDef::MissileGenerator, Own(kGenerator));
        SetParam(Own(kArrow), MissileDef::DoObjectCollision, 0);
    }
    void TearDown() override {
        manager.reset();
        owner->SetActor(nullptr);
        actor.reset();
        ItemFixture::TearDown();
    }
    AttachmentManager& Manager() {
        if (!manager) manager = std::make_unique<AttachmentManager>(owner);
        return *manager;
    }
    Object* owner = nullptr;
    std::unique_ptr<SwingActor> actor;
    std::unique_ptr<AttachmentManager> manager;
};

TEST_F(AttachmentManagerTest, ListsPairByPositionAndSetUpAttachesThemOnce) {
    SetList(Own(kNpc), NPCDef::WeaponChannels, {12, 13, 14});
    SetList(Own(kNpc), NPCDef::Weapons, {Own(kSword), Own(kBow)});
    SetList(Own(kNpc), NPCDef::AttachmentChannels, {20});
    SetList(Own(kNpc), NPCDef::Attachments, {Own(kTrinket)});
    EXPECT_EQ(Manager().SetUp(), 1);
    EXPECT_EQ(Manager().SetUp(), 1);
    ASSERT_EQ(Manager().Count(), 3) << "the surplus channel is ignored, and the second set-up adds nothing";
    EXPECT_EQ(Manager().GetChannel(0), 12);
    EXPECT_EQ(Manager().GetChannel(1), 13);
    EXPECT_EQ(Manager().GetChannel(2), 20);
    EXPECT_TRUE(MeleeWeapon::Is(actor->held[12]));
    EXPECT_TRUE(RangedWeapon::Is(actor->held[13]));
    EXPECT_EQ(Item::Get(actor->held[13])->GetOwner(), owner) << "a weapon is equipped to its carrier";
    EXPECT_EQ(actor->held.count(14), 0u);
    // The equip message attaches the attachment list again.
    Manager().AddObjects(NPCDef::AttachmentChannels, NPCDef::Attachments);
    EXPECT_EQ(Manager().Count(), 4);
}

TEST_F(AttachmentManagerTest, OnlyARangedWeaponFiresAndDestroyAllKeepsAnEmptiedChannel) {
    Manager().AddObject(12, Own(kSword));
    Manager().AddObject(13, Own(kBow));
    Manager().AddObject(14, Own(kTrinket));
    ASSERT_EQ(Manager().Count(), 3);
    VECTOR3D aim(30000, 500, 20000);
    EXPECT_EQ(Manager().Fire(12, nullptr, &aim, 1.0f), -9) << "a blade does not shoot";
    EXPECT_TRUE(MadeFrom(Own(kArrow)).empty());
    EXPECT_EQ(Manager().Fire(13, nullptr, &aim, 1.0f), 0);
    EXPECT_EQ(MadeFrom(Own(kArrow)).size(), 1u);
    // The middle channel loses its object: its entry stays, the others go.
    actor->held.erase(13);
    Manager().DestroyAll();
    ASSERT_EQ(Manager().Count(), 1);
    EXPECT_EQ(Manager().GetChannel(0), 13);
    EXPECT_TRUE(actor->held.empty());
}

// Arming a channel switches its stream on, disarming off; a blade's arming leaves it alone.
TEST_F(AttachmentManagerTest, ArmingAChannelsStreamSwitchesItOnAndOff) {
    Manager().AddObject(12, Own(kSword));
    Manager().AddObject(15, Own(kStream));
    Stream* jet = Stream::Get(actor->held[15]);
    ASSERT_NE(jet, nullptr);
    EXPECT_FALSE(jet->IsOn());
    Manager().Arm(12, nullptr);
    EXPECT_FALSE(jet->IsOn());
    Manager().Arm(15, nullptr);
    EXPECT_TRUE(jet->IsOn());
    Manager().DisarmAll();
    EXPECT_FALSE(jet->IsOn());
}

TEST_F(AttachmentManagerTest, ADroppedItemStandsUprightAndANonItemComesOffUndropped) {
    Manager().AddObject(12, Own(kTrinket));
    Manager().AddObject(13, Own(kGenerator));
    Object* trinket = actor->held[12];
    ASSERT_NE(trinket, nullptr);
    // Upside down: no cross product to turn about.
    SimpleFrame f = trinket->GetFrame();
    f.SetAxis(1, VECTOR3D(0, -1, 0));
    f.SetAxis(2, VECTOR3D(0, 0, -1));
    trinket->GetFrameDirty() = f;
    EXPECT_EQ(Manager().DropObject(12), trinket);
    const VECTOR3D up = trinket->GetFrame().NAxis(1);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_FALSE(std::isnan(trinket->GetFrame().GetAxis(0).x));
    EXPECT_TRUE(Item::Get(trinket)->IsStartingToDrop() || Item::Get(trinket)->IsDropping());
    Object* generator = actor->held[13];
    EXPECT_EQ(Manager().DropObject(13), generator);
    EXPECT_EQ(Manager().Count(), 0) << "both entries are gone";
}

TEST_F(AttachmentManagerTest, TheTableIsSavedAndLoaded) {
    Manager().AddObject(12, Own(kSword));
    Object* sword = actor->held[12];
    AttachmentManager fresh(owner);
    std::vector<Object*> table{sword};
    g_EngineLoadSave.SetObjectPointerTable(table.data(), 1);
    std::vector<unsigned char> buffer(256);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    ASSERT_EQ(Manager().Save(&out), 0);
    DataResource in(eDataResourceRead, 0, buffer.data(), out.BytesWritten(), false);
    ASSERT_EQ(fresh.Load(owner, &in), 0);
    EXPECT_EQ(in.BytesRead(), out.BytesWritten());
    ASSERT_EQ(fresh.Count(), 1);
    EXPECT_EQ(fresh.GetObject(0), sword);
    EXPECT_EQ(fresh.GetChannel(0), 12);
    // A damaged count is refused.
    std::vector<unsigned char> bad = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f};
    DataResource broken(eDataResourceRead, 0, bad.data(), static_cast<unsigned int>(bad.size()), false);
    EXPECT_NE(fresh.Load(owner, &broken), 0);
    g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
    fresh.DropAll();
}

}  // namespace attachmentmanagertest_cpp
}  // namespace
}  // namespace itemtest
