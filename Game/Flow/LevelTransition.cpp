#include "Game/Flow/LevelTransition.h"

#include <cstdio>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Core/GameEvents.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/Flow/TransitionQueuedMsgList.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/GUI/Screens/GUILevelTransition.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerSpawnPoint.h"
#include "Game/Player/TransitionPersistentGameData.h"

LevelTransition* g_pLevelTransitionObj = nullptr;
bool LevelTransition::s_bTrace = false;

namespace {

constexpr struct {
    int levelName = 0;
    int screenBackground = -1;
    int oneWay = 0;
    int startFromScratch = 0;
} kDefault;

constexpr unsigned int kEventQuitToMenu = 6;
constexpr float kFadeInSeconds = 1.0f;

Output& Console() { return *g_pDebug->GetOutput(); }

// The destination's file name from the string database; empty when it has none.
std::vector<char> DestinationName(DataUnitID id) {
    unsigned short size = 0;
    if (!g_pStringdb || !g_pStringdb->GetStringSize(id, size, false)) return {};
    std::vector<char> name(static_cast<size_t>(size) + 4, 0);
    g_pStringdb->GetStringFromId(id, name.data(), false, size);
    return name;
}

// "transition arrive PATH restored|fresh at X Y Z queued N" (the hero's place, the messages left).
void TraceArrival(const char* path, bool fresh) {
    if (!LevelTransition::s_bTrace) return;
    Object* hero = g_pObjectManager->GetPlayerObject();
    const VECTOR3D at = hero ? hero->GetPosition() : VECTOR3D();
    std::printf("transition arrive %s %s at %.1f %.1f %.1f queued %d\n", path, fresh ? "fresh" : "restored",
                at.x, at.y, at.z, gQueuedTransitionMsgs.Count());
    std::fflush(stdout);
}

void RemoveScreen(GUILevelTransition* screen) {
    if (screen && g_pGUIManager) g_pGUIManager->Remove(static_cast<GUI*>(screen));
}

// A level is in: the queue's load flag goes, and a level that came from its file starts as entered
// through a transition (one restored from its transition save was started by its load).
void ArriveIn(bool fromFile) {
    gQueuedTransitionMsgs.SetTransitionLoad(false);
    if (fromFile) StartLevel(eStartTransitionLevel);
}

}  // namespace

const MessageMap LevelTransition::s_msgmap[] = {
    MessageMap::Parameter(Def::ActivateMsg, &LevelTransition::Activate),
    MessageMap::End(),
};

LevelTransition::LevelTransition(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

LevelTransition::~LevelTransition() {
    // The screen belongs to the GUI manager; only the pointer to this object goes.
    if (g_pLevelTransitionObj == this) g_pLevelTransitionObj = nullptr;
}

int LevelTransition::Activate(Param_Message*) {
    if (!m_pScreen) {
        m_pScreen = new GUILevelTransition(ParamInt(Def::ScreenBG, kDefault.screenBackground));
        if (g_pGUIManager) g_pGUIManager->Add(m_pScreen);
    }
    g_pLevelTransitionObj = this;
    return 0;
}

void LevelTransition::DoLastTransition() {
    if (g_pLevelTransitionObj) g_pLevelTransitionObj->DoTransition();
}

void LevelTransition::DoTransition() {
    const auto nameId = static_cast<DataUnitID>(ParamInt(Def::LevelName, kDefault.levelName));
    GUILevelTransition* screen = m_pScreen;
    if (nameId == 0) {
        m_pEngineObject->Error("missing transition-to level name!");
        // The level is still here: the screen goes and the game goes on.
        m_pScreen = nullptr;
        RemoveScreen(screen);
        if (g_pGUIManager) g_pGUIManager->FadeIn(kFadeInSeconds);
        return;
    }
    bool fresh = ParamInt(Def::StartFromScratch, kDefault.startFromScratch) != 0;
    const bool oneWay = ParamInt(Def::OneWay, kDefault.oneWay) != 0;
    g_GameState.SetTransitioning(true);
    std::vector<char> name = DestinationName(nameId);
    char left[256] = {};
    g_LoadSaveFileManager.GetCurrentLevelName(left);
    g_TransitionPersistentData.CapturePersistentData();
    const bool saved = g_LoadSaveFileManager.MakeTransitionSave() == 0;
    if (s_bTrace) {
        std::printf("transition leave %s to %s saved %d queued %d\n", left, name.empty() ? "-" : name.data(),
                    saved ? 1 : 0, gQueuedTransitionMsgs.Count());
        std::fflush(stdout);
    }
    // From here on this object is gone with its level.
    LeaveCurrentGame();
    Interface::EnsureLoadingMeterExists();
    PrepareLevelLoad();
    gQueuedTransitionMsgs.SetTransitionLoad(true);
    if (name.empty() || g_LoadSaveFileManager.TransitionToLevel(name.data(), fresh) != 0) {
        Console().Error("Bailing out! - TransitionToLevel failed.");
        LevelLoadFailed();
        // Back into the level left, as it was saved a moment ago; without that save, the menu.
        bool leftFresh = false;
        const bool back = saved && g_LoadSaveFileManager.TransitionToLevel(left, leftFresh) == 0;
        ArriveIn(back && leftFresh);
        if (back) {
            g_TransitionPersistentData.RestorePersistentData();
            gQueuedTransitionMsgs.SendQueuedMessages();
        }
        if (back) TraceArrival(left, leftFresh);
        RemoveScreen(screen);
        g_GameState.SetTransitioning(false);
        if (!back) {
            g_GameEvents.QueueEvent(kEventQuitToMenu, nullptr, 0, 0);
            return;
        }
        char text[320];
        std::snprintf(text, sizeof text, "The way to %s is closed: the level could not be loaded.",
                      name.empty() ? "another level" : name.data());
        Interface::AlertBox(text, nullptr, eAlertBoxOK);
        g_GameState.SetPendingPauseMode(true, false);
        return;
    }
    ArriveIn(fresh);
    if (Object* playerObject = g_pObjectManager->GetPlayerObject())
        if (Object* spawn = PlayerSpawnPoint::GetActiveSpawnPoint(left))
            if (Player* player = Player::Get(playerObject)) player->Teleport(spawn->GetFrame());
    if (oneWay) g_LoadSaveFileManager.FreeTransitionSaves();
    g_TransitionPersistentData.RestorePersistentData();
    gQueuedTransitionMsgs.SendQueuedMessages();
    TraceArrival(name.data(), fresh);
    RemoveScreen(screen);
    g_GameState.SetPendingPauseMode(true, false);
    g_GameState.SetTransitioning(false);
}
