// The part cap: its gib effect at once with any creation record, its gore only with the character's
// own record of a struck sphere, and no blood generator before the cap has a character; a cap made
// out of the world joins its host's layer.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/World/ObjInitParams.h"
#include "Game/Effects/PartCap.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"

namespace itemtest {
namespace {
namespace partcaptest_cpp {

enum { kCap, kGib, kGore, kBlood, kHost };

class PartCapTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x59, {PartCapDef::kClassId, ObjectGeneratorDef::kClassId, ObjectGeneratorDef::kClassId,
                          ObjectGeneratorDef::kClassId, StaticObjectDef::kClassId});
        for (int g : {kGib, kGore, kBlood}) gametest::IdleGeneratorRow(Own(g));
        SetParam(Own(kCap), PartCapDef::GibGenerator, Own(kGib));
        SetParam(Own(kCap), PartCapDef::BsphereGens, Own(kGore));
        SetParam(Own(kCap), PartCapDef::BloodGen, Own(kBlood));
    }
    PartCap* MakeCap() {
        Object* o = Place(nullptr, VECTOR3D(30000, 500, 30000), Own(kCap), 50.0f);
        items.push_back(std::make_unique<PartCap>(o));
        auto* cap = static_cast<PartCap*>(items.back().get());
        o->SetQFLObject(cap);
        return cap;
    }
};

TEST_F(PartCapTest, TheGibComesWithAnyRecordAndTheGoreOnlyWithACharactersSphere) {
    Object* host = Place(nullptr, VECTOR3D(30000, 0, 30000), Own(kHost), 100.0f);
    unsigned int sphere = 2;
    struct Case {
        int type;
        Object* parent;
    } cases[] = {{0, host}, {PartCap::kCapParamType, host}, {PartCap::kCapParamType, nullptr}};
    size_t gibs = 0;
    for (const Case& c : cases) {
        ObjInitParams record;
        record.SetParamType(static_cast<unsigned short>(c.type));
        if (c.parent) record.SetParent(c.parent);
        record.pTypeData = &sphere;
        PartCap* cap = MakeCap();
        EXPECT_EQ(cap->Initialize(&record), 0);
        record.ReleaseParent();
        EXPECT_EQ(MadeFrom(Own(kGib)).size(), ++gibs) << c.type;
        EXPECT_TRUE(MadeFrom(Own(kGore)).empty()) << "a host without a character has no limb";
        EXPECT_EQ(cap->Run(), 0);
        EXPECT_EQ(cap->GetBloodGenerator(), nullptr) << "the cap has no character yet";
        EXPECT_EQ(cap->GetBloodNode(), -1);
    }
    EXPECT_EQ(MakeCap()->Initialize(nullptr), 0);
    EXPECT_EQ(MadeFrom(Own(kGib)).size(), gibs + 1);
}

// A cap is spawned out of the world (the character attaches it to the stump): it joins its host's
// layer, so that it is drawn and the generators it makes, which take its layer, join the world too.
TEST_F(PartCapTest, ACapMadeOutOfTheWorldJoinsItsHostsLayerAndSoDoItsEffects) {
    Object* host = Place(nullptr, VECTOR3D(30000, 0, 30000), Own(kHost), 100.0f);
    ASSERT_NE(host->GetLayerIndex(), -1);
    PartCap* cap = MakeCap();
    Object* o = cap->GetEngineObject();
    g_Land.DisassociateObjectFromLayers(o);
    ASSERT_EQ(o->GetLayerIndex(), -1);
    unsigned int sphere = 2;
    ObjInitParams record;
    record.SetParamType(PartCap::kCapParamType);
    record.SetParent(host);
    record.pTypeData = &sphere;
    EXPECT_EQ(cap->Initialize(&record), 0);
    record.ReleaseParent();
    EXPECT_EQ(o->GetLayerIndex(), host->GetLayerIndex());
    const std::vector<Object*> gibs = MadeFrom(Own(kGib));
    ASSERT_EQ(gibs.size(), 1u);
    EXPECT_NE(gibs[0]->GetLayerIndex(), -1) << "the gib generator is in the world";
    EXPECT_FALSE(gibs[0]->IsDestroyed());
}

}  // namespace partcaptest_cpp
}  // namespace
}  // namespace itemtest
