// The level objects that reach the player's screen: quests recorded in the level's map region and
// announced once started and every time completed, in-game messages, story triggers opening their
// story screen, and GUI launchers opening dialogs, texts or the main menu; with the registry rows
// of their templates.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../GUI/MapRegionTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/GameMessage.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/GUIAlertbox.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/Screens/GUIStory.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/QuestHUD.h"
#include "Game/Level/GUILauncher.h"
#include "Game/Level/InGameMessage.h"
#include "Game/Level/Quest.h"
#include "Game/Level/StoryTrigger.h"
#include "Shared/ObjParams.h"
#include "support/SaveRoundTrip.h"

namespace {
namespace questobjectstest_cpp {

using maptest::MapRegionTest;
using QH = QuestHUDDef;
using maptest::UI;

class QuestObjectsTest : public MapRegionTest {
protected:
    void SetUp() override {
        MapRegionTest::SetUp();
        g_pGUIGameMessageList = new GUIGameMessageList(Row(GameMessageListGUIDef::kClassId));
        g_pGUIManager->Add(g_pGUIGameMessageList);
        g_GameEvents.DeleteAll();
    }
    void TearDown() override {
        g_pGUIGameMessageList = nullptr;  // the manager deletes it
        game.clear();
        MapRegionTest::TearDown();
    }
    template <class T>
    T* Put(int row) {
        Object* o = Make(row);
        auto made = std::make_unique<T>(o);
        T* q = made.get();
        o->SetQFLObject(q);
        game.push_back(std::move(made));
        return q;
    }
    static void Send(QFLObject* to, int number) {
        g_pMessage->SendMessage(nullptr, to->GetEngineObject(), number, nullptr);
    }
    // A quest notice template: its open icon at (1, 2) 10 x 11, the ticked one at (20, 2) 12 x 11.
    int QuestHud() {
        const int text = Screen(TextBoxDef::kClassId, 0.0f, 0.0f, 40.0f, 5.0f);
        const int row = Hud(QH::kClassId, 5.0f, 5.0f, true, 5.0f, 0.0f);
        SetParam(row, QH::Texture, static_cast<int>(sheet->GetID()));
        const float open[4] = {1, 2, 10, 11}, done[4] = {20, 2, 12, 11};
        for (int i = 0; i < 4; ++i) {
            SetFloat(row, QH::IconXPos + i, open[i]);
            SetFloat(row, QH::CIconXPos + i, done[i]);
        }
        SetParam(row, QH::TextBox, text);
        return row;
    }
    int QuestRow(int desc) {
        const int row = WithId(Row(QuestDef::kClassId));
        SetParam(row, QuestDef::Desc, desc);
        return row;
    }
    // The notices queued in the message list, oldest first.
    std::vector<QuestHUD*> Notices() const {
        std::vector<QuestHUD*> out;
        for (int i = 0; i < g_pGUIGameMessageList->GetNumQueued(); ++i)
            out.push_back(static_cast<QuestHUD*>(g_pGUIGameMessageList->GetQueued(i)));
        return out;
    }
    // The source rectangle of a notice's icon.
    static VECTOR2D IconSize(QuestHUD* hud) {
        return static_cast<GUIControl_Texture*>(hud->GetBox()->GetChild(0))->GetSourceSize();
    }

    std::vector<std::unique_ptr<QFLObject>> game;
};

TEST_F(QuestObjectsTest, AQuestStartsOnceInItsLevelsRegionAndIsAnnouncedAtEachCompletion) {
    Regions(3);
    LevelRegion(2);
    SetParam(ui, UI::QuestHUD, QuestHud());
    Quest* quest = Put<Quest>(QuestRow(0x770500));
    Send(quest, 350);
    MapRegion* region = Map().GetMapRegion(1);
    ASSERT_EQ(region->GetNumQuests(), 1);
    EXPECT_EQ(region->GetQuest(0).questId,
              Id(static_cast<int>(quest->GetEngineObject()->GetTemplateIndex())));
    EXPECT_NE(quest->GetQuestId(), DataUnitID(0));
    EXPECT_EQ(region->GetQuest(0).completed, 0);
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_FLOAT_EQ(IconSize(Notices()[0]).x, 10.0f) << "the open icon";
    EXPECT_EQ(Notices()[0]->GetStatus(), eGUIInactive) << "shown";

    Send(quest, 350);
    EXPECT_EQ(region->GetNumQuests(), 1) << "a second start adds no record";
    EXPECT_EQ(Notices().size(), 1u) << "and shows no notice";

    Send(quest, 351);
    EXPECT_EQ(region->GetQuest(0).completed, 1);
    Send(quest, 351);
    ASSERT_EQ(Notices().size(), 3u) << "every completion is announced";
    EXPECT_FLOAT_EQ(IconSize(Notices()[2]).x, 12.0f) << "the ticked icon";
    EXPECT_EQ(Map().GetMapRegion(0)->GetNumQuests() + Map().GetMapRegion(2)->GetNumQuests(), 0);
}

TEST_F(QuestObjectsTest, ANeverStartedQuestIsAnnouncedButNotRecordedAndAMissingRegionRecordsNothing) {
    Regions(2);
    LevelRegion(1);
    SetParam(ui, UI::QuestHUD, QuestHud());
    Quest* quest = Put<Quest>(QuestRow(0x770500));
    Send(quest, 351);
    EXPECT_EQ(Map().GetQuestInfo(quest->GetQuestId()), nullptr);
    EXPECT_EQ(Notices().size(), 1u);

    // A level whose number names no region of the list reports it and writes nothing.
    for (int number : {0, 3, -2}) {
        LevelRegion(number);
        ErrorSink::Clear();
        Send(quest, 350);
        EXPECT_EQ(Map().GetQuestInfo(quest->GetQuestId()), nullptr) << number;
        EXPECT_EQ(ErrorSink::Take().size(), 1u) << number;
    }
    EXPECT_EQ(Notices().size(), 1u);

    // Without a notice template or a text the quest is still recorded, silently.
    LevelRegion(1);
    Quest* silent = Put<Quest>(QuestRow(0));
    Send(silent, 350);
    EXPECT_NE(Map().GetQuestInfo(silent->GetQuestId()), nullptr);
    SetParam(ui, UI::QuestHUD, -1);
    Send(quest, 350);
    EXPECT_NE(Map().GetQuestInfo(quest->GetQuestId()), nullptr);
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(QuestObjectsTest, AnInGameMessageShowsItsTextInItsNoticeAndNothingWithoutOne) {
    const int hud = QuestHud();
    struct Case {
        int text, overrideHud;
        size_t notices;
    } cases[] = {{0x770600, hud, 1}, {0, hud, 0}, {0x770600, -1, 0}};
    for (const Case& c : cases) {
        const int row = Row(InGameMessageDef::kClassId);
        SetParam(row, InGameMessageDef::Text, c.text);
        SetParam(row, InGameMessageDef::OverrideHUD, c.overrideHud);
        const size_t before = Notices().size();
        Send(Put<InGameMessage>(row), 1);
        EXPECT_EQ(Notices().size() - before, c.notices) << c.text << " " << c.overrideHud;
    }
    // No list: nothing.
    GUIGameMessageList* list = g_pGUIGameMessageList;
    g_pGUIGameMessageList = nullptr;
    const int row = Row(InGameMessageDef::kClassId);
    SetParam(row, InGameMessageDef::Text, 0x770600);
    SetParam(row, InGameMessageDef::OverrideHUD, hud);
    Send(Put<InGameMessage>(row), 1);
    g_pGUIGameMessageList = list;
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(QuestObjectsTest, AStoryTriggerOpensItsScreenEachTimeAndTheScreenSendsTheEndingMessageOnConfirm) {
    const int story = Screen(GUIStoryDef::kClassId, 0.0f, 0.0f, 100.0f, 100.0f);
    const int row = Row(StoryTriggerDef::kClassId);
    SetParam(row, StoryTriggerDef::GUIStory, story);
    SetParam(row, StoryTriggerDef::EndingMsg, 77);
    StoryTrigger* trigger = Put<StoryTrigger>(row);
    const int before = g_pGUIManager->GetNumPendingScreens();
    Send(trigger, 1);
    Send(trigger, 1);
    ASSERT_EQ(g_pGUIManager->GetNumPendingScreens(), before + 2) << "a new screen each time";
    g_pGUIManager->UpdateAll();
    auto* screen = static_cast<GUIStory*>(g_pGUIManager->GetTopScreen());
    EXPECT_EQ(screen->GetTemplateID(), story);
    EXPECT_EQ(screen->GetTriggerObject(), trigger->GetEngineObject());
    EXPECT_TRUE(screen->PausesGame());
    EXPECT_FALSE(screen->CanCancel());
    EXPECT_FALSE(screen->ProcessInput(1005));
    // 60 % of 448 pixels in two rows of quarters: floor(134.4).
    EXPECT_FLOAT_EQ(screen->QuarterSize().y, 134.0f);
    EXPECT_FLOAT_EQ(screen->QuarterSize().x, 320.0f);
    const int shown = g_pGUIManager->GetNumChildren();
    EXPECT_TRUE(screen->ProcessInput(1009));
    EXPECT_EQ(g_pGUIManager->GetNumChildren(), shown - 1) << "the screen removed itself";
}

TEST_F(QuestObjectsTest, AGUILauncherOpensWhatItsTypeNames) {
    using L = GUILauncherDef;
    const int box = Screen(AlertBoxDef::kClassId, 20.0f, 20.0f, 60.0f, 40.0f);
    auto launcher = [&](int type, int alert) {
        const int row = Row(L::kClassId);
        SetParam(row, L::Type, type);
        SetParam(row, L::Alert, alert);
        SetParam(row, L::AlertText, 0x770700);
        return Put<GUILauncher>(row);
    };
    // The main menu without any dialog.
    const int screens = g_pGUIManager->GetNumPendingScreens();
    Send(launcher(GUILauncher::kMainMenu, -1), 1);
    EXPECT_NE(g_GameEvents.GetQueuedEventByType(6), nullptr);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens(), screens);
    g_GameEvents.DeleteAll();

    // A dialog without its box template reports it.
    ErrorSink::Clear();
    Send(launcher(GUILauncher::kExitGameDialog, -1), 1);
    EXPECT_EQ(ErrorSink::Take(),
              std::vector<std::string>{"GUILauncher needs Alert Box parameter filled in.\n"});
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens(), screens);

    // The exit dialog quits whatever is chosen; the mission failure only on its second and third
    // child.
    GUILauncher* exitDialog = launcher(GUILauncher::kExitGameDialog, box);
    Send(exitDialog, 1);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens(), screens + 1);
    GUI sender(-1);
    exitDialog->EndCallbackFunc(&sender);
    EXPECT_NE(g_GameEvents.GetQueuedEventByType(6), nullptr);
    g_GameEvents.DeleteAll();
    GUILauncher* failure = launcher(GUILauncher::kMissionFailureDialog, box);
    for (int i = 0; i < 3; ++i) sender.Add(new GUI(-1));
    for (int focus : {0, 1, 2}) {
        sender.SetFocus(focus);
        failure->EndCallbackFunc(&sender);
        EXPECT_EQ(g_GameEvents.GetQueuedEventByType(6) != nullptr, focus != 0) << focus;
        g_GameEvents.DeleteAll();
    }
    EXPECT_EQ(exitDialog->RestoreMethod(), 1);
}

// None of them keeps a record: a quest's progress lives in the map regions, which the game's
// carried data saves.
TEST_F(QuestObjectsTest, TheLevelObjectsSaveNoRecordOfTheirOwn) {
    testsupport::ExpectSaveRoundTrip(*Put<Quest>(QuestRow(0x770500)), {});
    testsupport::ExpectSaveRoundTrip(*Put<StoryTrigger>(Row(StoryTriggerDef::kClassId)), {});
    testsupport::ExpectSaveRoundTrip(*Put<GUILauncher>(Row(GUILauncherDef::kClassId)), {});
    testsupport::ExpectSaveRoundTrip(*Put<InGameMessage>(Row(InGameMessageDef::kClassId)), {});
}

// The registry rows of the level objects against their keys and defaults.
TEST(QuestObjectsRegistry, TheRowsHoldTheirKeysAndDefaults) {
    struct Row {
        unsigned int classId;
        int index;
        const char* key;
        const char* name;
        unsigned int value;
    } rows[] = {
        {QuestDef::kClassId, QuestDef::MsgStart, "MsgStart", nullptr, 350},
        {QuestDef::kClassId, QuestDef::MsgComplete, "MsgComplete", nullptr, 351},
        {QuestDef::kClassId, QuestDef::Desc, "Desc", nullptr, 0},
        {StoryTriggerDef::kClassId, 0, "MsgActivate", nullptr, 1},
        {StoryTriggerDef::kClassId, 1, "EndingMsg", "Message Sent When Story Ends", 2},
        {StoryTriggerDef::kClassId, 2, "StoryDestroyAfterPlaying", nullptr, 1},
        {StoryTriggerDef::kClassId, 3, "GUIStory", "Story GUI", 0},
        {GUILauncherDef::kClassId, 0, "Type", "Type", 0},
        {GUILauncherDef::kClassId, 5, "ActivateMsg", nullptr, 1},
        {InGameMessageDef::kClassId, 0, "ActivateMsg", nullptr, 1},
        {InGameMessageDef::kClassId, 2, "OverrideHUD", nullptr, 0},
        {LevelPropertiesDef::kClassId, LevelPropertiesDef::MapRegion, "MapRegion", "Map Region", 1},
    };
    for (const Row& r : rows) {
        const ObjParam* p = GetObjParam(FindObjectDefinition(r.classId), r.index);
        ASSERT_NE(p, nullptr) << r.key;
        EXPECT_STREQ(p->pszKey, r.key);
        if (r.name) {
            EXPECT_STREQ(p->pszDisplayName, r.name);
        }
        EXPECT_EQ(p->uiDefault, r.value) << r.key;
    }
    const ObjParam* type = GetObjParam(FindObjectDefinition(GUILauncherDef::kClassId), 0);
    EXPECT_STREQ(type->pszChoices,
                 "Mission Failure Dialog,Exit Game Dialog,Popup Text,Message List Text,Main Menu");
}

}  // namespace questobjectstest_cpp
}  // namespace
