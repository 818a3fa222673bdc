// Alert boxes: laid out from their template, focused on their default button, choosing through the
// select command and telling their owner; message boxes to the list or the manager; the loading
// meter through a level's load stages.
#include <gtest/gtest.h>

#include <map>

#include "../GUI/FontTestSupport.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Game/Core/Settings.h"
#include "Game/Core/GameEvents.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/GUI/GUIAlertbox.h"
#include "Game/GUI/GUIControls.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUDTextbox.h"
#include "Game/HUD/HUDVarMeter.h"
#include "support/Volume.h"

namespace {
namespace alertboxtest_cpp {

using A = AlertBoxDef;
using UI = UserInterfacePropertiesDef;

class Owner : public GUICallback {
public:
    int EndCallbackFunc(GUI* sender) override {
        choices.push_back(static_cast<GUI_Alertbox*>(sender)->GetChoice());
        return 0;
    }
    std::vector<int> choices;
};

class AlertBoxTest : public guitest::FontTest {
protected:
    void SetUp() override {
        FontTest::SetUp();
        g_pGUIManager = new GUIManager();
        g_GameEvents.DeleteAll();
    }
    void TearDown() override {
        delete g_pGUIManager;
        g_pGUIManager = nullptr;
        g_GameEvents.DeleteAll();
        FontTest::TearDown();
    }
    // An alert box template with `buttons` buttons (list entries past the parameters), the given
    // default, a growing text box and a button template.
    int Box(int buttons, int defaultButton) {
        std::vector<int> values(A::kNumParams, 0);
        for (int i = 0; i < buttons; ++i) values.push_back(0x00770001 + i);
        if (buttons > 0) values[A::ButtonList] = (buttons << 16) | A::kNumParams;
        values[GUI::CommonDef::Transparency] = gametest::F(100.0f);
        values[GUI::CommonDef::WrapFocus] = 1;
        values[GUI::CommonDef::XAlign] = eGUIAlignCenter;
        values[GUI::CommonDef::YAlign] = eGUIAlignCenter;
        values[A::DefaultButton] = defaultButton;
        const int row = Row(A::kClassId, values);
        const int text = Screen(TextBoxDef::kClassId, 0.0f, 0.0f, 40.0f, 5.0f);
        SetParam(text, TextBoxDef::Font, 1);
        SetParam(text, TextBoxDef::Resize, 1);
        const int button = Screen(TextButtonDef::kClassId, 0.0f, 0.0f, 50.0f, 6.0f);
        SetParam(button, TextButtonDef::Font, 1);
        SetParam(row, A::TextBox, text);
        SetParam(row, A::TextButton, button);
        return row;
    }
    // Gives every button its label text, as the string database would.
    static void Label(GUI_Alertbox* box, const std::vector<const char*>& texts) {
        for (int i = 0; i < box->GetNumButtons() && i < static_cast<int>(texts.size()); ++i)
            static_cast<GUIControl_TextButton*>(box->GetChild(i + 1))->SetText(texts[i]);
    }
};

// Three buttons on a 640-pixel display: each at most 640 / 3 - 24 = 189.33 pixels wide, the box
// at least their widths and four gaps wide; Default Selection 1 focuses the second button.
TEST_F(AlertBoxTest, TheButtonsShareTheScreenWidthAndTheDefaultOneHasTheFocus) {
    GUI_Alertbox box(Box(3, 1), "Are you sure?");
    ASSERT_EQ(box.GetNumButtons(), 3);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(box.GetChild(i)->GetSize().x, 189.333f, 0.001f) << i;
    EXPECT_EQ(box.GetFocusedIndex(), 2);
    EXPECT_EQ(box.GetChoice(), 1);
    Label(&box, {"Yes", "No", "Maybe"});
    box.SetupAll();
    ASSERT_TRUE(box.IsSetupComplete());
    float buttons = 0.0f;
    for (int i = 1; i <= 3; ++i) buttons += box.GetChild(i)->GetSize().x;
    EXPECT_GE(box.GetSize().x, buttons + 96.0f);
    EXPECT_GE(box.GetSize().x, box.GetTextbox()->GetSize().x + 48.0f);
    // Each button is centred in its third of the box, 24 pixels under the text.
    const float slot = box.GetSize().x / 3.0f;
    for (int i = 0; i < 3; ++i) {
        const GUI* b = box.GetChild(i + 1);
        EXPECT_NEAR(b->GetPosition().x + b->GetSize().x / 2.0f, box.GetPosition().x + slot * (i + 0.5f),
                    0.01f);
        EXPECT_FLOAT_EQ(b->GetPosition().y,
                        box.GetTextbox()->GetPosition().y + box.GetTextbox()->GetSize().y + 24.0f);
    }
    EXPECT_GE(box.GetSize().y, box.GetTextbox()->GetSize().y + box.GetChild(1)->GetSize().y + 72.0f);
    EXPECT_FALSE(box.CanCancel());
    EXPECT_TRUE(box.PausesGame());
}

// A default past the buttons would leave none focused and the box could never close; a template
// without buttons makes no box at all.
TEST_F(AlertBoxTest, ADefaultPastTheButtonsFocusesTheFirstAndNoButtonsMakeNoBox) {
    GUI_Alertbox past(Box(2, 5), "Text");
    EXPECT_EQ(past.GetFocusedIndex(), 1);
    SetParam(ui, UI::OKBox, Box(0, 0));
    ErrorSink::Clear();
    Owner owner;
    EXPECT_EQ(Interface::AlertBox("Text", &owner, eAlertBoxOK), nullptr);
    EXPECT_EQ(ErrorSink::Take(), std::vector<std::string>{"No buttons in Alert box button list!"});
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens(), 0);
    // Without a template the box hides and ends itself.
    GUI_Alertbox bare(-1, "Text");
    EXPECT_FALSE(bare.Setup());
    EXPECT_EQ(bare.GetStatus(), eGUIHidden);
    EXPECT_EQ(bare.UpdateAll(), 1);
}

// The box pauses the game while shown; the select command on the focused button ends it at the
// next updates, tells the owner the choice, and the manager removes it and resumes the game.
TEST_F(AlertBoxTest, AChoiceReachesTheOwnerAndTheBoxLeavesTheStack) {
    SetParam(ui, UI::YesNoBox, Box(2, 0));
    Owner owner;
    GUI_Alertbox* box = Interface::AlertBox("Quit?", &owner, eAlertBoxYesNo);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetEndCallback(), &owner);
    Label(box, {"Yes", "No"});
    EXPECT_EQ(g_pGUIManager->GetNumPausingScreens(), 1);
    g_pGUIManager->UpdateAll();
    g_pGUIManager->DrawAll();
    ASSERT_TRUE(box->IsSetupComplete());
    EXPECT_TRUE(box->ProcessInput(eGUICmdRight));
    EXPECT_EQ(box->GetChoice(), 1);
    box->ProcessInput(eGUICmdSelect);
    for (int i = 0; i < 3 && g_pGUIManager->GetNumChildren() > 0; ++i) g_pGUIManager->UpdateAll();
    EXPECT_EQ(owner.choices, std::vector<int>{1});
    EXPECT_EQ(g_pGUIManager->GetNumChildren(), 0);
    EXPECT_EQ(g_pGUIManager->GetNumPausingScreens(), 0);
}

class MessageBoxTest : public AlertBoxTest {
protected:
    int MessageBox() {
        const int text = Screen(TextBoxDef::kClassId, 0.0f, 0.0f, 40.0f, 5.0f);
        SetParam(text, TextBoxDef::Font, 1);
        const int row = Row(HUDTextboxDef::kClassId);
        SetParam(row, HUDTextboxDef::TextBox, text);
        return row;
    }
};

TEST_F(MessageBoxTest, AMessageGoesToTheListInGameElseToTheManagerAndDiesAfterItsTime) {
    SetParam(ui, UI::GameMessageBox, MessageBox());
    SetParam(ui, UI::PopupBox, MessageBox());
    // No list yet: in game falls back to the manager.
    HUDTextbox* box = Interface::ShowMessage(0x00770001, true, -1);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens(), 1);
    EXPECT_EQ(box->GetStatus(), eGUIInactive);
    g_pGUIGameMessageList = new GUIGameMessageList(Row(GameMessageListGUIDef::kClassId));
    g_pGUIManager->Add(g_pGUIGameMessageList);
    HUDTextbox* listed = Interface::ShowMessage(0x00770002, true, -1);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(g_pGUIGameMessageList->GetNumQueued(), 1);
    EXPECT_EQ(listed->GetParent(), g_pGUIGameMessageList);
    EXPECT_FLOAT_EQ(listed->GetMaxTimeout(), 6.0f) << "the list's fade time";
    // A popup goes to the manager even with the list there.
    Interface::ShowMessage(0x00770003, false, -1);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens(), 3);
}

TEST_F(MessageBoxTest, WithNowhereToShowItOrNoTemplateThereIsNoMessage) {
    EXPECT_EQ(Interface::ShowMessage(0x00770001, true, -1), nullptr) << "no template named";
    const int row = MessageBox();
    delete g_pGUIManager;
    g_pGUIManager = nullptr;
    ErrorSink::Clear();
    EXPECT_EQ(Interface::ShowMessage(0x00770001, true, row), nullptr);
    EXPECT_EQ(ErrorSink::Take(),
              std::vector<std::string>{
                  "Neither the message list or gui manager is initialized!  Cannot show message!"});
    g_pGUIManager = new GUIManager();
}

TEST_F(MessageBoxTest, TheLoadingMeterIsMadeOnceAndForgottenWhenItGoes) {
    Interface::EnsureLoadingMeterExists();
    EXPECT_EQ(Interface::s_pLevelLoadingMeter, nullptr) << "the UI template names none";
    const int meter = Row(HUDVariableMeterDef::kClassId);
    SetParam(ui, UI::LevelLoadingMeter, meter);
    Interface::EnsureLoadingMeterExists();
    HUDVarMeter* made = Interface::s_pLevelLoadingMeter;
    ASSERT_NE(made, nullptr);
    Interface::EnsureLoadingMeterExists();
    EXPECT_EQ(Interface::s_pLevelLoadingMeter, made);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens(), 1);
    EXPECT_FLOAT_EQ(made->GetMaxBarSize(), 100.0f);
    EXPECT_FLOAT_EQ(made->GetBarSize(), 0.0f);
    // The manager deleting it leaves no pointer to it behind.
    delete g_pGUIManager;
    g_pGUIManager = new GUIManager();
    EXPECT_EQ(Interface::s_pLevelLoadingMeter, nullptr);
}

// The load stages fill the meter from 0 to 100 and flash it; completion takes it away and makes
// the world visible.
TEST_F(MessageBoxTest, TheLevelsLoadStagesFillTheLoadingMeter) {
    SetParam(ui, UI::LevelLoadingMeter, Row(HUDVariableMeterDef::kClassId));
    Interface::EnsureLoadingMeterExists();
    HUDVarMeter* meter = Interface::s_pLevelLoadingMeter;
    ASSERT_NE(meter, nullptr);
    const struct {
        EProgressStage stage;
        float fraction, value;
    } stages[] = {{eProgressLoadingSavedGame, 0.5f, 2.5f}, {eProgressDatabases, 0.2f, 10.0f},
                  {eProgressLandscapeLayers, 1.0f, 40.0f}, {eProgressObjects, 0.5f, 55.0f},
                  {eProgressSaving, 0.0f, 40.0f},          {eProgressPendingData, 0.5f, 85.0f}};
    for (const auto& s : stages) {
        EXPECT_EQ(qfl.LevelLoadProgress(s.stage, s.fraction), 1) << s.stage;
        EXPECT_FLOAT_EQ(meter->GetBarSize(), s.value) << s.stage;
        EXPECT_TRUE(meter->IsFlashing());
        EXPECT_EQ(meter->GetStatus(), eGUIInactive);
    }
    EXPECT_EQ(qfl.LevelLoadProgress(static_cast<EProgressStage>(7), 0.5f), 1);
    EXPECT_FLOAT_EQ(meter->GetBarSize(), 85.0f) << "later stages change nothing";
    const int mode = g_EngineInterface.GetMode();
    g_EngineInterface.EnterMode(5);
    EXPECT_EQ(qfl.LevelLoadProgress(eProgressComplete, 1.0f), 1);
    EXPECT_EQ(Interface::s_pLevelLoadingMeter, nullptr);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens() + g_pGUIManager->GetNumChildren(), 0);
    EXPECT_EQ(g_EngineInterface.GetMode(), 7);
    g_EngineInterface.EnterMode(mode);
    g_GameState.SetPendingPauseMode(false, false);
    g_GameState.DecrementPendingPauseCount();
    g_GameState.Pause(false, false);
}

}  // namespace alertboxtest_cpp
}  // namespace

namespace {
namespace alertboxtest_cpp {

// The game events that reach the front end: the quit confirmation, the main menu quitting builds,
// the pause's sounds and the hooks of events 9 to 11.
class GameEventsTest : public AlertBoxTest {
protected:
    void SetUp() override {
        AlertBoxTest::SetUp();
        g_iGUIMainMenus = 0;
        g_eGameStatus = 1;
        s_menus.clear();
        g_GameEventHooks = GameEventHooks{};
        g_GameEventHooks.makeMainMenu = [](int mainGui) -> GUI* {
            s_menus.push_back(mainGui);
            return new GUI(-1);
        };
        m_iMode = g_EngineInterface.GetMode();
    }
    void TearDown() override {
        g_GameEventHooks = GameEventHooks{};
        g_iGUIMainMenus = 0;
        g_eGameStatus = 0;
        g_GameState.Pause(false, false);
        g_EngineInterface.EnterMode(m_iMode);
        AlertBoxTest::TearDown();
    }
    static int Run(unsigned int type) { return g_GameEvents.ProcessEvent(type, nullptr, 0); }

    static inline std::vector<int> s_menus;
    int m_iMode = 0;
};

TEST_F(GameEventsTest, PauseWithNeitherPauseMenuNorQuitBoxQuitsStraightToOneMainMenu) {
    SetParam(ui, UI::PauseGameGUI, -1);
    SetParam(ui, UI::QuitConfirmGUI, -1);
    SetParam(ui, UI::MainGUI, 0x00300009);
    g_pGUIManager->Add(new GUI(-1));  // a screen of the game left
    g_EngineInterface.EnterMode(7);
    EXPECT_EQ(Run(3), 0);
    EXPECT_EQ(s_menus, std::vector<int>{0x00300009});
    EXPECT_EQ(g_iGUIMainMenus, 1);
    EXPECT_EQ(g_EngineInterface.GetMode(), 1);
    EXPECT_TRUE(g_pGUIManager->IsFading()) << "the menu fades in from black";
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens() + g_pGUIManager->GetNumChildren(), 1)
        << "only the main menu is left";
    // A second quit in the same frame leaves nothing and builds no second menu.
    EXPECT_EQ(Run(6), 0);
    EXPECT_EQ(s_menus.size(), 1u);
    EXPECT_EQ(g_pGUIManager->GetNumPendingScreens() + g_pGUIManager->GetNumChildren(), 1);
}

TEST_F(GameEventsTest, TheQuitBoxOfAPauseRequestQuitsOnlyOnItsFirstButton) {
    SetParam(ui, UI::PauseGameGUI, -1);
    SetParam(ui, UI::QuitConfirmGUI, Box(2, 0));
    SetParam(ui, UI::QuitConfirmText, 0x00770009);
    EXPECT_EQ(Run(3), 0);
    g_pGUIManager->UpdateAll();
    ASSERT_EQ(g_pGUIManager->GetNumChildren(), 1);
    EXPECT_EQ(g_pGUIManager->GetTopScreen()->GetEndCallback(), &g_GameEvents) << "the queue hears the choice";
    EXPECT_TRUE(s_menus.empty());
    g_pGUIManager->RemoveAllScreens();

    // The choice, through a box of the same kind with its text given.
    SetParam(ui, UI::YesNoBox, Box(2, 0));
    for (int button : {1, 0}) {
        SCOPED_TRACE(button);
        g_iGUIMainMenus = 0;
        GUI_Alertbox* box = Interface::AlertBox("Quit?", &g_GameEvents, eAlertBoxYesNo);
        ASSERT_NE(box, nullptr);
        Label(box, {"Yes", "No"});
        g_pGUIManager->UpdateAll();
        g_pGUIManager->DrawAll();
        ASSERT_TRUE(box->IsSetupComplete());
        if (button == 1) box->ProcessInput(eGUICmdRight);
        box->ProcessInput(eGUICmdSelect);
        for (int i = 0; i < 3 && s_menus.empty() && g_pGUIManager->GetChildIndex(box) >= 0; ++i)
            g_pGUIManager->UpdateAll();
        EXPECT_EQ(s_menus.size(), button == 0 ? 1u : 0u);
        g_pGUIManager->RemoveAllScreens();
        s_menus.clear();
    }
    // A box that never got set up quits.
    GUI unset(-1);
    g_iGUIMainMenus = 0;
    g_GameEvents.EndCallbackFunc(&unset);
    EXPECT_EQ(s_menus.size(), 1u);
}

// Records the master volumes (no sound hardware runs here).
class Volumes : public SoundDataBase {
public:
    void SetMasterVolume(SOUNDCAT cat, float volume) override { volumes[cat] = volume; }
    float GetMasterVolume(SOUNDCAT cat) override { return volumes[cat]; }
    std::map<int, float> volumes;
};

TEST_F(GameEventsTest, PausingSilencesEffectsAndResumingRestoresTheSettingsVolume) {
    Volumes sounds;
    SoundDataBase* saved = g_pSounddb;
    g_pSounddb = &sounds;
    const float effects = g_QFLSettings.m_fEffectsVolume;
    g_QFLSettings.m_fEffectsVolume = 0.6f;
    for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient}) sounds.volumes[c] = 0.9f;
    Run(4);
    EXPECT_TRUE(g_GameState.IsGamePaused());
    for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient}) EXPECT_FLOAT_EQ(sounds.volumes[c], 0.0f);
    // A second pause changes nothing.
    sounds.volumes[eSoundCatEffect] = 0.3f;
    Run(4);
    EXPECT_FLOAT_EQ(sounds.volumes[eSoundCatEffect], 0.3f);
    Run(5);
    EXPECT_FALSE(g_GameState.IsGamePaused());
    for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient}) EXPECT_FLOAT_EQ(sounds.volumes[c], 0.6f);
    sounds.volumes[eSoundCatEffect] = 0.4f;
    Run(5);
    EXPECT_FLOAT_EQ(sounds.volumes[eSoundCatEffect], 0.4f) << "resuming a running game changes nothing";
    EXPECT_EQ(sounds.volumes.count(eSoundCatMusic), 0u) << "music is not touched";
    g_QFLSettings.m_fEffectsVolume = effects;
    g_pSounddb = saved;
}

// Ten thousand events over a thousand frames, pauses, resumes and quits mixed: one main menu is
// built, and the volumes the pauses took come back once the game resumes.
TEST_F(GameEventsTest, TenThousandEventsLeaveOneMainMenuAndTheVolumesUp) {
    Volumes sounds;
    SoundDataBase* saved = g_pSounddb;
    g_pSounddb = &sounds;
    SetParam(ui, UI::PauseGameGUI, -1);
    SetParam(ui, UI::QuitConfirmGUI, -1);
    const unsigned int kKinds[] = {0, 3, 4, 5, 6, 2, 7, 12};
    unsigned seed = 99;
    const int frames = testsupport::VolumeTurns(1000);
    for (int frame = 0; frame < frames; ++frame) {
        for (int i = 0; i < 10; ++i) {
            seed = seed * 1103515245u + 12345u;
            g_GameEvents.QueueEvent(kKinds[(seed >> 16) % 8], nullptr, 0, 0);
        }
        if (frame == frames - 1) g_GameEvents.QueueEvent(5, nullptr, 0, 0);
        qfl.UpdateGameEventQueue();
        g_pGUIManager->UpdateAll();
    }
    EXPECT_EQ(s_menus.size(), 1u) << "quits after the first find the menu up";
    EXPECT_EQ(g_pGUIManager->GetNumChildren() + g_pGUIManager->GetNumPendingScreens(), 1);
    EXPECT_FALSE(g_GameState.IsGamePaused());
    for (SOUNDCAT c : {eSoundCatEffect, eSoundCatAmbient})
        EXPECT_FLOAT_EQ(sounds.volumes[c], g_QFLSettings.m_fEffectsVolume);
    g_pSounddb = saved;
}

TEST_F(GameEventsTest, TransitionLoadAndSaveRunTheirHooksOnlyWhenSet) {
    static int calls[3];
    calls[0] = calls[1] = calls[2] = 0;
    for (unsigned int type : {9u, 10u, 11u}) EXPECT_EQ(Run(type), 0);
    g_GameEventHooks.doTransition = [] { ++calls[0]; };
    g_GameEventHooks.doLoad = [] { ++calls[1]; };
    g_GameEventHooks.doSave = [] { ++calls[2]; };
    for (unsigned int type : {9u, 10u, 10u, 11u}) Run(type);
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 2);
    EXPECT_EQ(calls[2], 1);
}

}  // namespace alertboxtest_cpp
}  // namespace
