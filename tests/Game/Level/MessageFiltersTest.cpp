// The message filters on a level's message paths: by the message's about-object, by what the hero
// carries, and by whether the filter's place is in the camera's view.
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Render/Display.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Damage/LevelObjectTestSupport.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Level/InstanceMsgFilter.h"
#include "Game/Level/InventoryMsgFilter.h"
#include "Game/Level/VisibilityMsgFilter.h"

namespace leveltest {
namespace {
namespace messagefilterstest_cpp {

using gametest::F;

constexpr unsigned int kMessage = 33;

void Send(QFLObject* to, Object* about = nullptr) {
    g_pMessage->SendMessage(nullptr, to->GetEngineObject(), static_cast<int>(kMessage), about);
}

// ---- InstanceMsgFilter ----

class InstanceFilterTest : public LevelObjectTest {
protected:
    void TearDown() override {
        g_pLevelObj->Reset();
        LevelObjectTest::TearDown();
    }
    InstanceMsgFilter* Make(int behavior, const std::vector<int>& ids) {
        const int row = Row(InstanceMessageFilterDef::kClassId,
                            gametest::TemplateValues(InstanceMessageFilterDef::kClassId,
                                                     {{InstanceMessageFilterDef::Behavior, behavior}},
                                                     {{InstanceMessageFilterDef::InstanceList, ids}}));
        auto* f = Put<InstanceMsgFilter>(row, VECTOR3D());
        listener = Listen();
        Link(f, listener);
        EXPECT_EQ(f->Initialize(nullptr), 0);
        return f;
    }
    Object* Instance(int id) {
        Object* o = Listen()->GetEngineObject();
        const int at = g_pLevelObj->Allocate(1);
        g_pLevelObj->SetId(at, id);
        g_pLevelObj->SetObject(at, o);
        return o;
    }
    Listener* listener = nullptr;
};

TEST_F(InstanceFilterTest, PassesByWhetherTheAboutObjectIsListed) {
    Object* listed = Instance(41);
    Object* other = Instance(42);
    struct Case {
        int behavior;
        std::vector<int> ids;
        Object* about;
        bool passes;
    };
    const Case cases[] = {
        {InstanceMsgFilter::kInTheList, {40, 41}, listed, true},
        {InstanceMsgFilter::kInTheList, {40, 41}, other, false},
        {InstanceMsgFilter::kInTheList, {40, 41}, nullptr, false},
        {InstanceMsgFilter::kNotInTheList, {40, 41}, listed, false},
        {InstanceMsgFilter::kNotInTheList, {40, 41}, other, true},
        {InstanceMsgFilter::kNotInTheList, {40, 41}, nullptr, true},
        {InstanceMsgFilter::kNotInTheList, {}, listed, true},
        {InstanceMsgFilter::kInTheList, {}, listed, false},
    };
    for (const Case& c : cases) {
        InstanceMsgFilter* f = Make(c.behavior, c.ids);
        Send(f, c.about);
        ASSERT_EQ(listener->heard.size(), c.passes ? 1u : 0u) << c.behavior << " " << c.ids.size();
        if (c.passes) {
            EXPECT_EQ(listener->heard[0].number, kMessage);
            EXPECT_EQ(listener->heard[0].about, c.about) << "forwarded unchanged";
        }
        EXPECT_FALSE(f->GetEngineObject()->IsVisible()) << "its editor model is never drawn";
    }
}

// ---- VisibilityMsgFilter ----

// A display whose projection the test sets.
class TestDisplay : public Display {
public:
    TestDisplay() {
        m_iWidth = 640;
        m_iHeight = 448;
    }
    void WorldPointToScreen(VECTOR3D, VECTOR2D* out) const override { *out = at; }
    VECTOR2D at{320.0f, 224.0f};
};

class VisibilityFilterTest : public LevelObjectTest {
protected:
    void SetUp() override {
        LevelObjectTest::SetUp();
        g_pDisplay = &display;
        camera = Listen(VECTOR3D(0.0f, 0.0f, 10.0f * 2048.0f));
        player = Listen(VECTOR3D(0.0f, 0.0f, 30.0f * 2048.0f));
        g_ObjectManager.SetCameraObject(camera->GetEngineObject());
        g_ObjectManager.SetPlayerObject(player->GetEngineObject());
    }
    void TearDown() override {
        g_ObjectManager.SetCameraObject(nullptr);
        g_pDisplay = nullptr;
        LevelObjectTest::TearDown();
    }
    // A filter at the origin, linked to a listener. The camera, 10 lu up the z axis with the
    // identity frame, looks along -z at it; the hero stands 30 lu away.
    VisibilityMsgFilter* Make(int destroy = 0) {
        const int row = Row(VisiblityMessageFilterDef::kClassId);
        SetParam(row, VisiblityMessageFilterDef::Destroy, destroy);
        auto* f = Put<VisibilityMsgFilter>(row, VECTOR3D());
        listener = Listen();
        Link(f, listener);
        EXPECT_EQ(f->Initialize(nullptr), 0);
        return f;
    }
    // The camera turned about y by 0 (1) or half a turn (-1).
    void Turn(float zAxis) {
        Frame frame;
        frame.SetPosition(camera->GetEngineObject()->GetPosition());
        frame.SetAxis(0, VECTOR3D(zAxis, 0.0f, 0.0f));
        frame.SetAxis(2, VECTOR3D(0.0f, 0.0f, zAxis));
        camera->GetEngineObject()->SetFrame(frame);
    }
    TestDisplay display;
    Listener* camera = nullptr;
    Listener* player = nullptr;
    Listener* listener = nullptr;
};

TEST_F(VisibilityFilterTest, PassesOnlyWhatTheCameraSeesInItsCentredZone) {
    struct Case {
        VECTOR2D screen;
        float cameraZ;
        bool passes;
        const char* what;
    };
    // Half-extents: 640 * 0.45 = 288 and 448 * 0.45 = 201 (201.6 truncated).
    const Case cases[] = {
        {{320.0f, 224.0f}, 10.0f, true, "in the centre"},
        {{32.0f, 224.0f}, 10.0f, true, "at the zone's left edge"},
        {{31.0f, 224.0f}, 10.0f, false, "past the left edge"},
        {{320.0f, 425.0f}, 10.0f, true, "at the bottom edge (224 + 201)"},
        {{320.0f, 425.5f}, 10.0f, false, "half a pixel past the truncated edge"},
        {{320.0f, 224.0f}, 20.5f, false, "the camera beyond MaxDistance"},
    };
    for (const Case& c : cases) {
        camera->GetEngineObject()->SetPosition(VECTOR3D(0.0f, 0.0f, c.cameraZ * 2048.0f));
        display.at = c.screen;
        VisibilityMsgFilter* f = Make();
        Send(f);
        EXPECT_EQ(listener->heard.size(), c.passes ? 1u : 0u) << c.what;
    }
}

TEST_F(VisibilityFilterTest, BehindTheCameraOnlyTheCriticalDistancePasses) {
    Turn(-1.0f);  // the camera now faces away from the filter
    VisibilityMsgFilter* f = Make();
    Send(f);
    EXPECT_TRUE(listener->heard.empty()) << "behind the camera";
    player->GetEngineObject()->SetPosition(VECTOR3D(0.0f, 0.0f, 5.0f * 2048.0f));
    Send(f);
    EXPECT_EQ(listener->heard.size(), 1u) << "the hero within the critical distance";
    camera->GetEngineObject()->SetPosition(VECTOR3D(0.0f, 0.0f, 21.0f * 2048.0f));
    Send(f);
    EXPECT_EQ(listener->heard.size(), 1u) << "but never with the camera beyond MaxDistance";
}

TEST_F(VisibilityFilterTest, EndsAfterAPassWhenAskedOrWhenNoLinkIsLeft) {
    VisibilityMsgFilter* once = Make(1);
    Send(once);
    EXPECT_EQ(listener->heard.size(), 1u);
    EXPECT_TRUE(once->GetEngineObject()->IsDestroyed());

    VisibilityMsgFilter* kept = Make(0);
    Send(kept);
    EXPECT_FALSE(kept->GetEngineObject()->IsDestroyed());
    Object* target = listener->GetEngineObject();
    g_Land.DisassociateObjectFromLayers(target);
    target->SetQFLObject(NullQFLObject::Get());
    target->Free();
    Send(kept);
    EXPECT_TRUE(kept->GetEngineObject()->IsDestroyed()) << "no linked object left";
}

TEST_F(VisibilityFilterTest, WithoutACameraOrAHeroTheMessageIsDropped) {
    VisibilityMsgFilter* f = Make();
    g_ObjectManager.SetCameraObject(nullptr);
    Send(f);
    g_ObjectManager.SetCameraObject(camera->GetEngineObject());
    g_ObjectManager.SetPlayerObject(nullptr);
    Send(f);
    EXPECT_TRUE(listener->heard.empty());
    EXPECT_FALSE(f->GetEngineObject()->IsDestroyed());
}

}  // namespace messagefilterstest_cpp
}  // namespace
}  // namespace leveltest

// ---- InventoryMsgFilter ----

namespace itemtest {
namespace {
namespace messagefilterstest_cpp {

enum { kKey, kGem, kRing, kFilter, kPlain };

class Heard : public QFLObject {
public:
    explicit Heard(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message*) override {
        ++count;
        return 0;
    }
    int count = 0;
};

class InventoryFilterTest : public ItemFixture {
protected:
    void SetUp() override {
        SetUpItems(0x5E,
                   {HealthBonusItemDef::kClassId, HealthBonusItemDef::kClassId, HealthBonusItemDef::kClassId,
                    InventoryMessageFilterDef::kClassId, StaticObjectDef::kClassId});
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
    }
    InventoryMsgFilter* Make(int mode, std::initializer_list<int> items) {
        SetParam(Own(kFilter), InventoryMessageFilterDef::Mode, mode);
        SetList(Own(kFilter), InventoryMessageFilterDef::ItemList, items);
        auto* f = MakeItem<InventoryMsgFilter>(Own(kFilter), VECTOR3D(0.0f, 0.0f, 60000.0f));
        listener = MakeItem<Heard>(Own(kPlain), VECTOR3D(0.0f, 0.0f, 70000.0f));
        f->GetEngineObject()->GetLinks().AddLink(listener->GetEngineObject());
        EXPECT_EQ(f->Initialize(nullptr), 0);
        return f;
    }
    bool Passes(int mode, std::initializer_list<int> items) {
        InventoryMsgFilter* f = Make(mode, items);
        g_pMessage->SendMessage(nullptr, f->GetEngineObject(), 33, nullptr);
        return listener->count == 1;
    }
    Player* hero = nullptr;
    Heard* listener = nullptr;
};

TEST_F(InventoryFilterTest, AnyNeedsOneCarriedItemAndAllNeedsEvery) {
    hero->GetInventory()->Add(Own(kKey), 1);
    hero->GetInventory()->Add(Own(kGem), 1);
    const int any = InventoryMsgFilter::kAnyItem, all = InventoryMsgFilter::kAllItems;
    EXPECT_TRUE(Passes(any, {Own(kRing), Own(kKey)}));
    EXPECT_FALSE(Passes(any, {Own(kRing), -1}));
    EXPECT_FALSE(Passes(any, {}));
    EXPECT_FALSE(Passes(all, {Own(kKey), Own(kGem), Own(kRing)})) << "the ring is missing";
    EXPECT_FALSE(Passes(all, {Own(kKey), -1})) << "an empty entry is never carried";
    EXPECT_FALSE(Passes(all, {}));
    hero->GetInventory()->Add(Own(kRing), 1);
    EXPECT_TRUE(Passes(all, {Own(kKey), Own(kGem), Own(kRing)}));
    g_ObjectManager.SetPlayerObject(nullptr);
    EXPECT_FALSE(Passes(any, {Own(kKey)})) << "no hero";
}

}  // namespace messagefilterstest_cpp
}  // namespace
}  // namespace itemtest
