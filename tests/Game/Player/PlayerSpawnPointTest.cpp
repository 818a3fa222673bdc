// The hero's spawn points: the level's list of active ones by previous level, the names compared
// as file names, the activations, the list's record in the game's save and its end with the level.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Data/DataTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Player/PlayerSpawnPoint.h"
#include "Shared/DataResource.h"
#include "Shared/ObjParams.h"
#include "support/GameObjectTestSupport.h"

namespace {
namespace playerspawnpointtest_cpp {

using Def = PlayerSpawnPointDef;

enum : uint16_t { kBackSlashed = 1, kOther = 2, kThird = 3, kEmpty = 4 };

class PlayerSpawnPointTest : public datatest::LoaderFixture {
protected:
    static constexpr DatabaseID kRowsDb = 0x61;

    void SetUp() override {
        LoaderFixture::SetUp();
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        tools::DatabaseWriter db(HostBase("names"), datatest::kStringDb);
        const auto all = [](const std::string& t) {
            return std::array<std::string, tools::kNumLanguages>{t, t, t, t, t};
        };
        ASSERT_TRUE(db.AddString(kBackSlashed, "A", all("data\\levels\\crypt.lvl")));
        ASSERT_TRUE(db.AddString(kOther, "O", all("data/levels/other.lvl")));
        ASSERT_TRUE(db.AddString(kThird, "T", all("data/levels/third.lvl")));
        ASSERT_TRUE(db.AddString(kEmpty, "E", all("")));
        ASSERT_TRUE(db.Write());
        ASSERT_EQ(AddAndLoad("names"), 0);
        PlayerSpawnPoint::FreeActiveSpawnPoints();
        ErrorSink::Clear();
    }
    void TearDown() override {
        PlayerSpawnPoint::FreeActiveSpawnPoints();
        for (auto& o : objects) {
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
        }
        objects.clear();
        points.clear();
        g_Templatedb.RemoveDatabase(kRowsDb);
        TemplateDataBase::SetDefinitionLookup(nullptr);
        LoaderFixture::TearDown();
    }

    // A spawn point naming string unit `name` (0: none), made and initialised as the level does.
    PlayerSpawnPoint* Point(uint16_t name, int initiallyActive = 1, int message = 0,
                            const VECTOR3D& at = VECTOR3D()) {
        const int row =
            gametest::AddRow(kRowsDb, Def::kClassId,
                             {name ? static_cast<int>(datatest::Id(name)) : 0, initiallyActive, message});
        objects.push_back(std::make_unique<Object>());
        Object* o = objects.back().get();
        SimpleFrame f;
        f.position = at;
        o->MakeObject(row, g_Templatedb(row), &f, true);
        points.push_back(std::make_unique<PlayerSpawnPoint>(o));
        o->SetQFLObject(points.back().get());
        EXPECT_EQ(points.back()->Initialize(nullptr), 0);
        return points.back().get();
    }
    static Object* Active(const char* level) { return PlayerSpawnPoint::GetActiveSpawnPoint(level); }
    static std::vector<Object*> List() {
        std::vector<Object*> v;
        for (int i = 0; i < PlayerSpawnPoint::NumActiveSpawnPoints(); ++i)
            v.push_back(PlayerSpawnPoint::GetActiveListObject(i));
        return v;
    }

    std::vector<std::unique_ptr<Object>> objects;
    std::vector<std::unique_ptr<PlayerSpawnPoint>> points;
};

TEST_F(PlayerSpawnPointTest, ArrivalsFindTheirPointByFileNameElseTheDefault) {
    PlayerSpawnPoint* a = Point(kBackSlashed);
    PlayerSpawnPoint* b = Point(0);
    ASSERT_EQ(PlayerSpawnPoint::NumActiveSpawnPoints(), 2);
    // The same file written with forward slashes in upper case.
    EXPECT_EQ(Active("DATA/LEVELS/CRYPT.LVL"), a->GetEngineObject());
    EXPECT_EQ(Active("data\\levels\\crypt.lvl"), a->GetEngineObject());
    EXPECT_EQ(Active("data/levels/other.lvl"), b->GetEngineObject());
    EXPECT_EQ(Active(nullptr), b->GetEngineObject());
    EXPECT_EQ(ErrorSink::Count(), 0u);

    char* name = a->GetLevelName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "data\\levels\\crypt.lvl");
    delete[] name;
    EXPECT_EQ(b->GetLevelName(), nullptr);
    EXPECT_EQ(Point(kEmpty, 0)->GetLevelName(), nullptr) << "an empty text is no name";
}

TEST_F(PlayerSpawnPointTest, ActivationsReplaceTheirNamesEntryOrTheDefault) {
    PlayerSpawnPoint* a = Point(kBackSlashed);
    Point(0);
    PlayerSpawnPoint* c = Point(kThird, 0, 42, VECTOR3D(5000.0f, 0.0f, -4200.0f));
    EXPECT_EQ(PlayerSpawnPoint::NumActiveSpawnPoints(), 2) << "not initially active";
    GameMessage on(42, nullptr);
    Param_Message message{nullptr, &on, sizeof on};
    EXPECT_EQ(c->GetEngineObject()->ReceiveMessage(&message), 0);
    // A name not in the list takes the default's entry: a fourth level then finds nothing.
    EXPECT_EQ(List(), (std::vector<Object*>{a->GetEngineObject(), c->GetEngineObject()}));
    EXPECT_EQ(Active("data/levels/third.lvl"), c->GetEngineObject());
    EXPECT_EQ(Active("data/levels/fourth.lvl"), nullptr);
    const std::vector<std::string> errors = ErrorSink::Take();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "No active PlayerSpawnPoint found!");
    // A second point for A's level takes A's entry; the list does not grow.
    PlayerSpawnPoint* a2 = Point(kBackSlashed);
    EXPECT_EQ(List(), (std::vector<Object*>{a2->GetEngineObject(), c->GetEngineObject()}));
    EXPECT_EQ(Active("data/levels/crypt.lvl"), a2->GetEngineObject());
}

TEST_F(PlayerSpawnPointTest, TheListStartsWithRoomFor36AndSkipsPointsThatAreGone) {
    Point(kBackSlashed);
    EXPECT_EQ(PlayerSpawnPoint::ActiveListCapacity(), 36);
    PlayerSpawnPoint* other = Point(kOther);
    EXPECT_EQ(PlayerSpawnPoint::NumActiveSpawnPoints(), 2);
    // The point of A's level goes: its entry no longer answers, and nothing else stands in.
    objects[0]->SetQFLObject(NullQFLObject::Get());
    objects[0]->Free();
    EXPECT_EQ(Active("data/levels/crypt.lvl"), nullptr);
    EXPECT_EQ(Active("data/levels/other.lvl"), other->GetEngineObject());
    objects.erase(objects.begin());
    PlayerSpawnPoint::InitializeActiveSpawnPoints();
    EXPECT_EQ(PlayerSpawnPoint::NumActiveSpawnPoints(), 0);
    EXPECT_EQ(PlayerSpawnPoint::ActiveListCapacity(), 36) << "emptied, storage kept";
    PlayerSpawnPoint::FreeActiveSpawnPoints();
    EXPECT_EQ(PlayerSpawnPoint::ActiveListCapacity(), 0);
}

// The list's record: the count, then each point's save index, in order.
TEST_F(PlayerSpawnPointTest, ASavedListComesBackInOrderAndKeepsTheLevelsPointsOut) {
    PlayerSpawnPoint* a = Point(kBackSlashed, 0);
    PlayerSpawnPoint* o = Point(kOther, 0);
    PlayerSpawnPoint* t = Point(kThird, 0);
    Object* table[] = {t->GetEngineObject(), a->GetEngineObject(), o->GetEngineObject()};
    g_EngineLoadSave.SetObjectPointerTable(table, 3);
    const std::vector<int> record = {3, 2, 0, 1};  // o, t, a
    DataResource in(eDataResourceRead, 0, reinterpret_cast<unsigned char*>(const_cast<int*>(record.data())),
                    static_cast<unsigned int>(record.size() * 4), false);
    ASSERT_EQ(PlayerSpawnPoint::LoadActiveSpawnPointList(&in), 0);
    EXPECT_TRUE(PlayerSpawnPoint::WasLoaded());
    EXPECT_EQ(List(),
              (std::vector<Object*>{o->GetEngineObject(), t->GetEngineObject(), a->GetEngineObject()}));
    // The level's initially active points do not join a loaded list.
    Point(0, 1);
    Point(kBackSlashed, 1);
    EXPECT_EQ(PlayerSpawnPoint::NumActiveSpawnPoints(), 3);
    // Saved again: the same bytes.
    DataResource out(eDataResourceWrite, 0, 64, false);
    ASSERT_EQ(PlayerSpawnPoint::SaveActiveSpawnPointList(&out), 0);
    ASSERT_EQ(out.BytesWritten(), 16u);
    EXPECT_EQ(std::memcmp(out.Lock(), record.data(), 16), 0);
    out.Unlock();
    // The game's save holds it after the NPC counts.
    DataResource globals(eDataResourceWrite, 0, 128, false);
    g_QFLGlobals.Save(&globals);
    int count = 0;
    std::memcpy(&count, globals.Lock() + 16, 4);
    globals.Unlock();
    EXPECT_EQ(count, 3);
    g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
}

// A count beyond the bytes left, or a record cut short, is refused and the list stays as it was;
// an empty saved list is no loaded list.
TEST_F(PlayerSpawnPointTest, ACountTheRecordCannotHoldIsRefused) {
    PlayerSpawnPoint* a = Point(kBackSlashed);
    for (const std::vector<int>& record : {std::vector<int>{2, 0}, std::vector<int>{0x40000000, 0, 0},
                                           std::vector<int>{-1}, std::vector<int>{}}) {
        DataResource in(eDataResourceRead, 0,
                        reinterpret_cast<unsigned char*>(const_cast<int*>(record.data())),
                        static_cast<unsigned int>(record.size() * 4), false);
        EXPECT_NE(PlayerSpawnPoint::LoadActiveSpawnPointList(&in), 0) << record.size();
        EXPECT_EQ(List(), (std::vector<Object*>{a->GetEngineObject()}));
        EXPECT_FALSE(PlayerSpawnPoint::WasLoaded());
    }
    const std::vector<int> empty = {0};
    DataResource in(eDataResourceRead, 0, reinterpret_cast<unsigned char*>(const_cast<int*>(empty.data())), 4,
                    false);
    EXPECT_EQ(PlayerSpawnPoint::LoadActiveSpawnPointList(&in), 0);
    EXPECT_EQ(PlayerSpawnPoint::NumActiveSpawnPoints(), 0);
    EXPECT_FALSE(PlayerSpawnPoint::WasLoaded());
    Point(kOther);
    EXPECT_EQ(PlayerSpawnPoint::NumActiveSpawnPoints(), 1) << "the level's points join again";
}

TEST(PlayerSpawnPointDefinitionTest, TheRowCarriesItsNamesAndDefaults) {
    struct Case {
        int index;
        const char* display;
        unsigned int value;
        EParamType type;
    };
    const Case cases[] = {
        {Def::LevelName, "Filename of previous level", 0, ePARAM_STRING},
        {Def::InitiallyActive, "Initially active?", 1, ePARAM_CHOICE},
        {Def::ActivateMsg, "Message to activate", 0, ePARAM_MESSAGE},
    };
    const ObjectDefinition* def = FindObjectDefinition(Def::kClassId);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->iNumParams, 3);
    EXPECT_EQ(def->dwObjectType, 4u);
    for (const Case& c : cases) {
        const ObjParam* p = GetObjParam(def, c.index);
        ASSERT_NE(p, nullptr) << c.display;
        EXPECT_STREQ(p->pszDisplayName, c.display);
        EXPECT_EQ(p->uiDefault, c.value) << c.display;
        EXPECT_EQ(p->BaseType(), c.type) << c.display;
    }
}

}  // namespace playerspawnpointtest_cpp
}  // namespace
