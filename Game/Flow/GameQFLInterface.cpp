#include "Game/Flow/GameQFLInterface.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Engine/Core/EngineFlags.h"
#include "Engine/Core/ShiftJis.h"
#include "Engine/Save/DeveloperSaves.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Save/LoadSaveFileManager.h"
#include "Engine/Core/FileManager.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/StringCommand.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/RsrcCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Land/LandRenderZ.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/Display.h"
#include "Engine/Sound/MovieDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Conversation/ConversationHandler.h"
#include "Game/Core/MaterialTemplates.h"
#include "Game/Core/PrefetchAndLock.h"
#include "Game/Core/PseudoJoystick.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Core/Settings.h"
#include "Game/Core/ThumbnailManager.h"
#include "Game/Flow/DeveloperCommands.h"
#include "Game/Flow/LevelTransition.h"
#include "Game/Flow/TransitionQueuedMsgList.h"
#include "Game/Flow/Overlay.h"
#include "Game/Effects/LensFlare.h"
#include "Game/Behavior/Locomotion/ObstacleAvoidanceBehavior.h"
#include "Game/Character/RangedTargetingPosition.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/GUI/Draw3DManager.h"
#include "Game/GUI/FontTables.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/GUI/GUIAlertbox.h"
#include "Game/Flow/Screens/GUILevelSelection.h"
#include "Game/Flow/Screens/GUIOpeningMovie.h"
#include "Game/Flow/Screens/GUILoadSave.h"
#include "Game/Flow/Screens/GUIMainMenu.h"
#include "Game/Flow/Screens/GUIPauseGame.h"
#include "Game/Flow/Screens/GUISelectScreen.h"
#include "Game/GUI/SubtitleTextbox.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUDTexture.h"
#include "Game/HUD/HUDVarMeter.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Level/Door.h"
#include "Game/Level/Mechanism.h"
#include "Game/Nav/MoveNode.h"
#include "Game/Nav/TrafficLightManager.h"
#include "Game/Npc/Npc.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Player/Player.h"
#include "Game/Player/PlayerSpawnPoint.h"
#include "Game/Player/TransitionPersistentGameData.h"
#include "Game/Sound/AmbientSound.h"
#include "Game/Sound/CombatMusic.h"
#include "Game/Sky/FogSwitcher.h"
#include "Game/Sky/SkyProps.h"
#include "Include/Timer.h"
#include "Game/Flow/SaveTrace.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Engine/Core/RandomStream.h"
#include "Game/Core/DecisionRandom.h"

GameQFLInterface qfl;
int g_eGameStatus = 0;
char szLevelFile[256];
char tszCurrentSavedGame[256];

namespace {

constexpr const char* kFrontEndFile = "Fennick.qrc";
constexpr unsigned short kWindowTitleText = 8192;

Output& Console() { return *g_pDebug->GetOutput(); }

// Lower-cased copy, ASCII upper-case letters only, at most 256 characters.
void Lower(const char* text, char* out) {
    int i = 0;
    for (; text[i] && i < 256; ++i) {
        char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[i] = 0;
}

// A load in progress while no loading meter shows it.
bool s_bLoadRecorded = false;

// "+trigger N" on the console command line: the level instance that message 1 ("On") reaches as
// a new level starts (the demo's opening scene player, for one), 0 none.
int s_iStartTrigger = 0;

// "+killhero N" on the console command line: the hero dies once a new level has run N frames (the
// death's way back to the main menu, for headless runs); 0 never.
int s_iKillHeroFrame = 0;
int s_iLevelFrames = 0;

// "+placehero X Y Z YAW" on the console command line: the hero stands there (world units), turned by
// YAW degrees about the up axis from facing minus z, once a new level has run its first frame, so
// that a headless run starts where it tests something; its frame counter counts from the level's
// start.
bool s_bPlaceHero = false;
float s_afPlaceHero[4] = {};
int s_iPlaceHeroFrames = 0;

// "+nofrontend" on the console command line: without a level the game starts with no screen at all,
// a black picture, for the host's and the developer menu's tests.
bool s_bNoFrontEnd = false;

// "+alert TEXT" on the console command line: an 'OK' box with that text over a new level as it
// starts, which the confirm command closes.
char s_szStartAlert[256] = {};

}  // namespace

bool HandleCommandLineString(const StringCommand* command) {
    char word[257];
    Lower(command->GetCommand(), word);
    if (std::strcmp(word, "level") == 0 && command->NumArguments() > 0) {
        std::strncpy(szLevelFile, command->GetArgument(0), sizeof szLevelFile - 1);
        szLevelFile[sizeof szLevelFile - 1] = 0;
    }
    if (std::strcmp(word, "traceplayer") == 0) Player::s_bTracePosition = true;
    if (std::strcmp(word, "tracenpcs") == 0) Npc::s_bTracePosition = true;
    if (std::strcmp(word, "tracefight") == 0) Npc::s_bTrace = g_bTraceDecisionDraws = true;
    if (std::strcmp(word, "tracedoors") == 0) Door::s_bTrace = true;
    if (std::strcmp(word, "tracemechanisms") == 0) Mechanism::s_bTrace = true;
    if (std::strcmp(word, "traceconversations") == 0) ConversationHandler::s_bTrace = true;
    if (std::strcmp(word, "fixedcamera") == 0) GameCamera::s_bStartFixed = true;
    if (std::strcmp(word, "tracesaves") == 0) SetDeveloperSaveTrace(&TraceWorldState);
    if (std::strcmp(word, "tracetransitions") == 0) LevelTransition::s_bTrace = true;
    if (std::strcmp(word, "traceobjectpass") == 0) RenderObjectsByModel::s_bTrace = true;
    if (std::strcmp(word, "trigger") == 0 && command->NumArguments() > 0)
        s_iStartTrigger = std::atoi(command->GetArgument(0));
    if (std::strcmp(word, "nofrontend") == 0) s_bNoFrontEnd = true;
    if (std::strcmp(word, "placehero") == 0 && command->NumArguments() >= 4) {
        for (int i = 0; i < 4; ++i) s_afPlaceHero[i] = static_cast<float>(std::atof(command->GetArgument(i)));
        s_bPlaceHero = std::isfinite(s_afPlaceHero[0]) && std::isfinite(s_afPlaceHero[1]) &&
                       std::isfinite(s_afPlaceHero[2]) && std::isfinite(s_afPlaceHero[3]);
    }
    if (std::strcmp(word, "killhero") == 0 && command->NumArguments() > 0)
        s_iKillHeroFrame = std::atoi(command->GetArgument(0));
    if (std::strcmp(word, "alert") == 0 && command->NumArguments() > 0) {
        std::strncpy(s_szStartAlert, command->GetArgument(0), sizeof s_szStartAlert - 1);
        s_szStartAlert[sizeof s_szStartAlert - 1] = 0;
    }
    return false;
}

static void ReleaseLevelLinks();

namespace {

// The developer's saves stand in for the save screen: they take the thumbnail the pause took, or,
// with none, one of the picture now.
Texture* DeveloperThumbnail() {
    Texture* thumbnail = g_ThumbnailManager.GetThumbnail();
    return thumbnail ? thumbnail : g_ThumbnailManager.CaptureThumbnail();
}

// A save that failed is told in the message box, as the save screen would.
bool ShowSaveFailure(const char* text) { return Interface::AlertBox(text, nullptr, eAlertBoxOK) != nullptr; }

bool SettingsCardTitle(char* buffer, int size) {
    char text[256];
    if (!Interface::GetTextFromParam(UserInterfacePropertiesDef::MemcardSettingsTitleName, text))
        return false;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return true;
}

}  // namespace

void InstallFrontEndHooks() {
    g_GameEventHooks.makeMainMenu = [](int mainGui) -> GUI* {
        if (mainGui == -1) return new GUI_LevelSelection();
        return new GUIMainMenu(mainGui);
    };
    g_GameEventHooks.doLoad = [] {
        if (g_pGUILoadSave) g_pGUILoadSave->DoLoad();
    };
    g_GameEventHooks.doSave = [] {
        if (g_pGUILoadSave) g_pGUILoadSave->DoSave();
    };
}

namespace {}  // namespace

// Without a level the game starts at the front end: the opening movies, then the main menu (game
// event 0).
static void StartFrontEnd() {
    if (g_pGUIManager && !s_bNoFrontEnd) g_pGUIManager->Add(new GUIOpeningMovie());
}

int GameQFLInterface::StartGame(const char* commandLine, EQEXMode) {
    std::srand(GetMilliseconds_PS());
    PresentationRandom().Seed(GetMilliseconds_PS());
    // Every frame starts from the renderer's clear of the whole screen: until the front end's
    // screens and the world's background cover it, nothing else does, and the developer menu and
    // the statistics would draw over their own earlier frames.
    if (g_pDisplay) g_pDisplay->EnableEraseBackground(true);
    if (g_pRsrcCache->SetFile(kFrontEndFile) != 0) {
        Console().Error("Cannot load resource file \"%s\"", kFrontEndFile);
        return -1;
    }
    Console().Print("QRC file loaded");
    char title[256];
    if (g_pRsrcCache->GetText(kWindowTitleText, title, sizeof title, 0) == 0)
        g_pEngineInterface->SetWindowTitle(title);
    // Where and how the game's saves live on the memory card.
    LoadSaveQFLInfo saves{};
    saves.iIconId = 12288;
    saves.iMaxSaves = -1;
    std::strcpy(saves.szDirPrefix, "BAKVNT-61937");
    char text[128] = {};
    char sjis[2 * sizeof text + 1] = {};
    if (g_pRsrcCache->GetText(33, text, sizeof text, 0) == 0) AsciiString2Sjis(text, sjis);
    std::memcpy(saves.szTitle, sjis, sizeof saves.szTitle - 1);
    g_LoadSaveFileManager.SetQFLInfo(saves);
    SetDeveloperSaveThumbnail(&DeveloperThumbnail);
    SetDeveloperSaveNotice(&ShowSaveFailure);
    SetLevelLinksRelease(&ReleaseLevelLinks);
    g_GameEventHooks.doTransition = &LevelTransition::DoLastTransition;
    g_pEngineInterface->ParseCommandLine(commandLine, &HandleCommandLineString);
    Console().Print("Input initialized");
    if (!g_pSounddb->HasBeenInitialized()) g_pSounddb->Initialize(true);
    Console().Print("Sound and music initialized");
    Settings::BindDefaultInputCommands();
    std::snprintf(g_QFLSettings.m_szSettingsFile, sizeof g_QFLSettings.m_szSettingsFile, "%s",
                  Settings::kFolder);
    Settings::s_pCardTitle = &SettingsCardTitle;
    if (g_LoadSaveFileManager.EnumerateValidSaveDevices() > 0)
        g_QFLSettings.Load(g_LoadSaveFileManager.GetCurrentDevice());
    g_QFLSettings.RealizeSettings();
    InstallFrontEndHooks();
    // The front end's sheets and white texture load before the level's data, so that the level's
    // loading meets none of their requests and runs the same every time.
    FontTables::InitializeAndWait();
    if (Texture* white = Interface::GetWhiteTexture()) white->Release(0);
    if (!g_pGUIManager) g_pGUIManager = new GUIManager();
    g_eGameStatus = 1;
    if (szLevelFile[0] == 0) {
        g_pEngineInterface->EnterMode(1);
        StartFrontEnd();
    }
    // Without the front end a level that does not load leaves nothing to show: the start fails
    // with the loader's reasons.
    else if (StartDefaultLevel(nullptr) == 0)
        return -1;
    return 0;
}

// While a game is played: the game's sticks read this frame's commands.
namespace {

// The start command (as for scripted scenes) skips a movie that may be skipped.
void SkipMovieOnStart() {
    constexpr int kCmdSkip = 1071;
    Object* playerObject = g_ObjectManager.GetPlayerObject();
    Player* player = playerObject ? Player::Get(playerObject) : nullptr;
    if (!g_pMoviedb || !g_pMoviedb->IsMoviePlaying() || !player || !g_pDeviceManager) return;
    if (g_pDeviceManager->GetTapCount(player->GetInputUser(), kCmdSkip, true) != 0) g_pMoviedb->SkipMovie();
}

}  // namespace

namespace {

void PlaceHero() {
    Object* object = g_pObjectManager ? g_pObjectManager->GetPlayerObject() : nullptr;
    Player* player = object ? Player::Get(object) : nullptr;
    if (!player) return;
    SimpleFrame frame;
    frame.position = VECTOR3D(s_afPlaceHero[0], s_afPlaceHero[1], s_afPlaceHero[2]);
    frame.Rotate(s_afPlaceHero[3] * 3.14159265f / 180.0f, 1);
    player->Teleport(frame);
    Object* camera = g_pObjectManager->GetCameraObject();
    if (auto* game = camera ? dynamic_cast<GameCamera*>(camera->GetQFLObjectUnchecked()) : nullptr)
        game->ResetCameraPosition();
}

}  // namespace

int GameQFLInterface::UpdateGameMiscellany() {
    UpdatePseudoJoysticks();
    if (s_iKillHeroFrame > 0 && g_eGameStatus == 2 && ++s_iLevelFrames == s_iKillHeroFrame)
        HandleSuicideSolution();
    if (s_bPlaceHero && g_eGameStatus == 2 && ++s_iPlaceHeroFrames == 2) PlaceHero();
    SkipMovieOnStart();
    if (!g_GameState.IsGamePaused()) g_PathfindingManager.Update();
    MoveNodeObject::Update();
    Npc::FlushList();
    if (g_GameState.IsGamePaused()) UpdatePauseMode();
    g_Draw3DManager.Update();
    return 0;
}

void PrepareLevelLoad() {
    Interface::EnsureLoadingMeterExists();
    // Without a loading meter the load's completion is recorded, so that the world still becomes
    // visible when loading completes.
    if (!Interface::s_pLevelLoadingMeter) s_bLoadRecorded = true;
}

// A failed load completes nothing: the next load's completion must not be taken for it.
void LevelLoadFailed() { s_bLoadRecorded = false; }

int StartDefaultLevel(const char* levelFile) {
    g_iGUIMainMenus = 0;
    if (levelFile) {
        std::strncpy(szLevelFile, levelFile, sizeof szLevelFile - 1);
        szLevelFile[sizeof szLevelFile - 1] = 0;
    } else {
        g_pFileManager->GotoInstallDirectory();
        char full[256];
        g_pFileManager->MakeUNCPath(szLevelFile, full, sizeof full);
        std::memcpy(szLevelFile, full, sizeof szLevelFile);
    }
    // The front end's default level comes with the user-interface template.
    if (szLevelFile[0] == 0) return 0;
    if (g_pDisplay && g_pDisplay->IsFullScreen()) g_pDisplay->ClearSurface(true);
    PrepareLevelLoad();
    if (g_pEngineInterface->LoadLevel(szLevelFile, 0) != 0) {
        LevelLoadFailed();
        return 0;
    }
    StartLevel(eStartNewLevel);
    return 1;
}

namespace {

constexpr unsigned int kLevelPropertiesClass = LevelPropertiesDef::kClassId;
constexpr unsigned int kPrefetchAndLockClass = PrefetchAndLockDef::kClassId;
constexpr unsigned int kStandardMaterialClass = StandardMaterialDef::kClassId;
// The level's properties, by LevelPropertiesDef's indices.
int LevelInt(int index, int fallback = 0) {
    ParamClass* params = g_GameState.GetLevelParams();
    return params ? params->Int(index, fallback) : fallback;
}

float LevelFloat(int index, float fallback = 0.0f) {
    ParamClass* params = g_GameState.GetLevelParams();
    return params ? params->Float(index, fallback) : fallback;
}

unsigned int ClassOf(const Object* object) {
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

ObjectLink s_olStartFader;
ObjectLink s_olTambleFader;

}  // namespace

void GameQFLInterface::ProcessTexture(Texture* texture) { AttachTextureProperty(texture); }

int GameQFLInterface::SetupLevelProperties() {
    Object* found = nullptr;
    int it = 0;
    while (Object* object = g_pObjectManager->GetNextObjectInLevel(it)) {
        if (ClassOf(object) != kLevelPropertiesClass) continue;
        if (!found)
            found = object;
        else
            Console().Print("Warning: More than one level properties class present");
    }
    if (found) {
        g_GameState.SetLevelParams(&found->GetParams());
    } else if (!g_GameState.GetLevelParams()) {
        Console().Error("No level properties class found in level!");
        return 0;
    }
    if (LevelInt(LevelPropertiesDef::DefaultMat, -1) == -1)
        Console().Error("No default material class - check level properties class");
    g_GameState.SetWorldUnitsPerMeter(LevelFloat(LevelPropertiesDef::WuPerMeter));
    g_GameState.SetGravityInMeters(LevelFloat(LevelPropertiesDef::Gravity));
    g_GameState.EnableSceneGraphRenderer(LevelInt(LevelPropertiesDef::SceneGraphOn) != 0);
    g_GameState.LimitSceneGraphParsing(LevelInt(LevelPropertiesDef::LimitSceneGraph) != 0);
    g_GameState.SetShadowDepth(LevelInt(LevelPropertiesDef::MinShadowDepth),
                               LevelInt(LevelPropertiesDef::MaxShadowDepth), 24, 150);
    g_GameState.SetDetailTextDist(LevelInt(LevelPropertiesDef::MinDetailTextDist));
    g_pEngineInterface->SetCacheLimitsToDefaults();
    const int caches[][2] = {{eDataTypeTexture, LevelPropertiesDef::CacheSize_Texture},
                             {eDataTypeModel, LevelPropertiesDef::CacheSize_Model},
                             {eDataTypeAnimation, LevelPropertiesDef::CacheSize_Animation}};
    for (const auto& c : caches) {
        const float size = LevelFloat(c[1]);
        if (size > 0.0f)
            if (DataCache* cache = DatabaseManager::GetDataCache(static_cast<EDataType>(c[0])))
                cache->SetMemoryLimit(static_cast<unsigned int>(size * 1048576.0f));
    }
    g_pLand->SetSplatCacheSize(
        static_cast<int>(LevelFloat(LevelPropertiesDef::CacheSize_Splats) * 1048576.0f));
    return 1;
}

int StartLevel(int state) {
    if (!qfl.SetupLevelProperties()) return 1;
    // The UI template is looked for again in the databases the level loaded beside it.
    Interface::ResetUITemplateIndex();
    FontTables::InitializeFontTables();
    if (state != eStartRestoredLevel) {
        if (!g_pObjectManager->GetCameraObject()) {
            Console().Error("No camera object exists in this level!");
            return 1;
        }
        g_QFLGlobals.Initialize();
    }
    if (state == eStartNewLevel) tszCurrentSavedGame[0] = 0;
    const float fov = LevelFloat(LevelPropertiesDef::FieldOfView, 80.0f);
    if (g_pDisplay) {
        g_pDisplay->SetFieldOfViewDegrees(fov);
        g_pDisplay->SetDefaultFOVDegrees(fov);
        g_pDisplay->SetRenderWindow(0, 0, 0, 0);
    }
    for (int i = 0; i < 64; ++i) {
        const PackedColor colour(static_cast<unsigned int>(LevelInt(LevelPropertiesDef::COLOR_1 + i)));
        const float kScale = 0.003921569f;
        g_pLand->SetVertexColor(i + 1, colour.Red() * kScale, colour.Green() * kScale,
                                colour.Blue() * kScale);
    }
    // The level's background sound plays before the player enters any ambient box.
    if (state != eStartRestoredLevel) {
        const int ambient = LevelInt(LevelPropertiesDef::InitialAmbientSound);
        if (ambient != 0) AmbientSound::Slot[0].Play(static_cast<DataUnitID>(ambient));
    }
    if (state != eStartRestoredLevel) {
        g_pEngineInterface->ResetTimers();
        g_pEngineInterface->EnterMode(5);
    }
    InitCollideFilter();
    g_PathfindingManager.Reset();
    g_eGameStatus = 2;
    CreateGlobalGUIs();
    if (state == eStartNewLevel && s_iStartTrigger > 0 && g_pLevelObj) {
        if (Object* triggered = g_pLevelObj->GetObjectByInstanceId(s_iStartTrigger)) {
            GameMessage on(1, nullptr);
            g_pMessage->Message(nullptr, triggered, &on, sizeof on, 7);
        }
    }
    if (state == eStartNewLevel) s_iLevelFrames = s_iPlaceHeroFrames = 0;
    if (state == eStartNewLevel && s_szStartAlert[0])
        Interface::AlertBox(s_szStartAlert, nullptr, eAlertBoxOK);
    return 0;
}

void StartRendering() {
    s_olStartFader.ReleaseObject();
    s_olTambleFader.ReleaseObject();
    const int fader = LevelInt(LevelPropertiesDef::StartFader, -1);
    if (fader != -1) {
        if (Object* spawned =
                g_pObjectManager->SpawnObject(nullptr, &SimpleFrame::Identity, nullptr, fader)) {
            spawned->GetQFLObject();
            s_olStartFader.SetObject(spawned);
        }
    }
    g_pEngineInterface->EnterMode(7);
    g_GameState.SetPendingPauseMode(true, false);
}

Object* GetStartFader() { return s_olStartFader.GetObject(); }

int GameQFLInterface::DrawGameBackground(Display*) {
    g_SkyProps.ProcessSkyProps(true);
    return 0;
}

int GameQFLInterface::SaveGameData(DataResource* resource) {
    g_QFLGlobals.Save(resource);
    return 1;
}

// A saved game's level starts again as restored, or as entered when a transition brought it, and
// then takes the library's globals from the save (the stealth meter it made is there by then).
int GameQFLInterface::LoadGameData(DataResource* resource, ObjectPointerTable*) {
    StartLevel(g_GameState.IsTransitioning() ? eStartTransitionLevel : eStartRestoredLevel);
    // A record cut short fails the load rather than reading the objects from the wrong place.
    return g_QFLGlobals.Load(resource) ? 1 : 0;
}

void GameQFLInterface::FadeStartFader() {
    for (ObjectLink* link : {&s_olStartFader, &s_olTambleFader}) {
        Object* fader = link->GetObject();
        if (!fader) continue;
        GameMessage message(
            static_cast<unsigned int>(fader->GetParams().Int(ScreenFaderDef::ActivateMessage, 0)), nullptr);
        g_pMessage->Message(fader, fader, &message, 12, 7);
    }
}

// Destroys the start fader and the scene fader, while there is a camera whose view they tint.
static void KillTambleFader() {
    Object* start = s_olStartFader.GetObject();
    Object* scene = s_olTambleFader.GetObject();
    if ((!start && !scene) || !g_pObjectManager->GetCameraObject()) return;
    GameCamera* camera = GameCamera::Get(g_pObjectManager->GetCameraObject());
    for (Object* fader : {start, scene}) {
        if (!fader) continue;
        if (camera) camera->GetLensFilterHandler()->DisableFilter(fader);
        fader->Destroy();
    }
}

// A scripted scene's fader: a new one from the level's "Tamble Fader" template, -1 without one.
int GameQFLInterface::StartTambleFader() {
    const int fader = LevelInt(LevelPropertiesDef::TambleFader, -1);
    if (fader == -1) return -1;
    KillTambleFader();
    if (Object* spawned = g_pObjectManager->SpawnObject(nullptr, &SimpleFrame::Identity, nullptr, fader)) {
        spawned->GetQFLObject();
        s_olTambleFader.ReleaseObject();
        s_olTambleFader.SetObject(spawned);
    }
    return 0;
}

// The message list and the subtitle box, made once a level starts; they stay on the GUI manager
// until the game is left.
void CreateGlobalGUIs() {
    // The hero's select button opens the select screen, a front-end screen above the hero.
    Player::s_pfnMakeSelectScreen = [](int screen) -> GUI* { return new GUISelectScreen(screen); };
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!ui || !g_pGUIManager) return;
    const ParamClass& p = ui->GetParams();
    const int list = p.Int(UserInterfacePropertiesDef::GameMessageGUI, -1);
    if (!g_pGUIGameMessageList && list != -1) g_pGUIGameMessageList = new GUIGameMessageList(list);
    if (g_pGUIGameMessageList && g_pGUIManager->GetChildIndex(g_pGUIGameMessageList) < 0) {
        g_pGUIGameMessageList->SetStatus(eGUIInactive);
        g_pGUIManager->Add(g_pGUIGameMessageList);
    }
    const int stealth = p.Int(UserInterfacePropertiesDef::StealthMeterHUD, -1);
    if (!g_pHUDStealthMeter && stealth != -1) {
        g_pHUDStealthMeter = new StealthMeter(stealth);
        g_pHUDStealthMeter->SetState(eStealthNotDetected);
        // A new meter starts hidden; the NPCs' senses show it.
        g_pHUDStealthMeter->Hide();
    }
    if (g_pHUDStealthMeter && g_pGUIManager->GetChildIndex(g_pHUDStealthMeter) < 0)
        g_pGUIManager->Add(g_pHUDStealthMeter);
    const int blinky = p.Int(UserInterfacePropertiesDef::Blinky, -1);
    if (!g_pHUDBlinky && blinky != -1) {
        g_pHUDBlinky = new HUDTexture(blinky);
        g_pHUDBlinky->Hide();
    }
    if (g_pHUDBlinky && g_pGUIManager->GetChildIndex(g_pHUDBlinky) < 0) g_pGUIManager->Add(g_pHUDBlinky);
    const int subtitles = p.Int(UserInterfacePropertiesDef::SubtitleTextbox, -1);
    // One box: a level started again keeps the one it has.
    if (subtitles != -1 && !g_pGUIManager->GetHeldSubtitleTextbox())
        g_pGUIManager->SetSubtitleTextbox(new SubtitleTextbox(subtitles));
}

void FreeGlobalGUIs() {
    if (!g_pGUIManager) return;
    if (g_pGUIGameMessageList && g_pGUIManager->GetChildIndex(g_pGUIGameMessageList) >= 0)
        g_pGUIManager->Remove(static_cast<GUI*>(g_pGUIGameMessageList));
    if (g_pHUDStealthMeter && g_pGUIManager->GetChildIndex(g_pHUDStealthMeter) >= 0)
        g_pGUIManager->Remove(static_cast<GUI*>(g_pHUDStealthMeter));
    if (g_pHUDBlinky && g_pGUIManager->GetChildIndex(g_pHUDBlinky) >= 0) {
        g_pGUIManager->Remove(static_cast<GUI*>(g_pHUDBlinky));
        g_pHUDBlinky = nullptr;
    }
    if (SubtitleTextbox* box = g_pGUIManager->GetHeldSubtitleTextbox())
        g_pGUIManager->Remove(static_cast<GUI*>(box));
}

// The in-game globals: the fonts' sheets and the white texture go with the level's data.
static void CleanupInGameGlobals() {
    FontTables::UnlockFontTextures();
    Interface::UnlockWhiteTexture();
    Interface::ResetUITemplateIndex();
}

// The level's links the library keeps outside its objects go back while the link table still
// holds them: freeing the level empties it, and a link released after that is a bad link ID (or,
// once the next level has taken its slot, someone else's object). A saved game's load lets the
// running level go through here too, and its node objects build the graph again.
static void ReleaseLevelLinks() {
    s_olStartFader.ReleaseObject();
    s_olTambleFader.ReleaseObject();
    AmbientSound::m_olCurrent.ReleaseObject();
    CombatMusic::s_olCurrentMusic.ReleaseObject();
    FogSwitcher::sm_olCurrentSwitcher.ReleaseObject();
    TargetingPositionManager::ClearPositions();
    ObstacleAvoidanceBehavior::ForgetCandidates();
    MoveNodeObject::ClearNodeGraph();
    PlayerSpawnPoint::FreeActiveSpawnPoints();
    // The locked units go back while their databases are still there.
    PrefetchAndLock::UnlockPrefetchedReferences();
    // Debug shapes are world objects of this level.
    g_Draw3DManager.DeleteAll();
}

void LeaveCurrentGame() {
    s_olStartFader.ReleaseObject();
    s_olTambleFader.ReleaseObject();
    if (g_eGameStatus == 2) {
        if (g_pDeviceManager) {
            g_pDeviceManager->Vibrate_StopAll();
            g_pDeviceManager->Vibrate_SetEnable(false);
        }
        CleanupInGameGlobals();
        FreeGlobalGUIs();
        ReleaseLevelLinks();
        g_pEngineInterface->FreeLevelData(g_GameState.IsTransitioning() ? 1 : 0);
        AmbientSound::InitializeSlots();
        szLevelFile[0] = 0;
        tszCurrentSavedGame[0] = 0;
        g_ThumbnailManager.FreeTextures();
        if (g_pDeviceManager) g_pDeviceManager->Vibrate_SetEnable(true);
        g_eGameStatus = 3;
    }
}

// ---- Game events ------------------------------------------------------------------------------------

GameEventQueue g_GameEvents;
int g_iGUIMainMenus = 0;

GameEventHooks g_GameEventHooks;

int GameEventQueue::ProcessEvent(unsigned int type, void* data, unsigned int) {
    switch (type) {
        case 0:
        case 6:
            QuitToMainMenu(true);
            break;
        case 1:
            // The front end's screens give way to the level; a level that does not start leaves
            // the main menu rather than nothing.
            if (g_pGUIManager) g_pGUIManager->RemoveAllScreens();
            if (StartDefaultLevel(static_cast<const char*>(data)) == 0) QuitToMainMenu(true);
            break;
        case 3:
            if (!ShowPauseGameGUI() && !ShowQuitConfirmBox(this)) QuitToMainMenu(true);
            break;
        case 4:
            PauseGame(true);
            break;
        case 5:
            PauseGame(false);
            break;
        case 9:
            if (g_GameEventHooks.doTransition) g_GameEventHooks.doTransition();
            break;
        case 10:
            if (g_GameEventHooks.doLoad) g_GameEventHooks.doLoad();
            break;
        case 11:
            if (g_GameEventHooks.doSave) g_GameEventHooks.doSave();
            break;
        default:
            break;
    }
    return 0;
}

int GameEventQueue::EndCallbackFunc(GUI* box) {
    // Child 0 is the question; the first button says quit. A box that never got set up quits too.
    if (!box || box->GetFocusedIndex() == 1 || !box->IsSetupComplete()) QuitToMainMenu(true);
    return 0;
}

int QuitToMainMenu(bool) {
    if (g_pGUIManager) {
        PackedColor black;
        black.Set(0, 0, 0, 255);
        g_pGUIManager->GetFader().Activate(eGUIFaderDefault, black, 1.0f, false, 255, 0);
    }
    LeaveCurrentGame();
    // The heroes carried from level to level and the messages for other levels belong to the game
    // left.
    g_TransitionPersistentData.Clear();
    gQueuedTransitionMsgs.Clear();
    if (g_iGUIMainMenus != 0) return 0;
    if (g_pGUIManager) g_pGUIManager->RemoveAllScreens();
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!ui) return 0;
    ++g_iGUIMainMenus;
    if (g_pEngineInterface) g_pEngineInterface->EnterMode(1);
    const int mainGui = ui->GetParams().Int(UserInterfacePropertiesDef::MainGUI, -1);
    if (g_GameEventHooks.makeMainMenu && g_pGUIManager)
        if (GUI* menu = g_GameEventHooks.makeMainMenu(mainGui)) g_pGUIManager->Add(menu);
    return 0;
}

namespace {
constexpr SOUNDCAT kPausedCategories[2] = {eSoundCatEffect, eSoundCatAmbient};
constexpr int kCmdFlyToggle = 1087;
unsigned int s_uLastPausedFrame = 0;
}  // namespace

void PauseGame(bool pause) {
    if (pause == g_GameState.IsGamePaused()) return;
    g_GameState.Pause(pause, false);
    if (g_pSounddb) {
        for (SOUNDCAT category : kPausedCategories)
            g_pSounddb->SetMasterVolume(category, pause ? 0.0f : g_QFLSettings.m_fEffectsVolume);
    }
    if (g_pDeviceManager) g_pDeviceManager->Vibrate_SetEnable(!pause);
}

void UpdatePauseMode() {
    // The camera keeps working while the world stands still; a pause that only waits for data
    // (the level's warm-up before its first frame of play, a load) is no pause of play.
    if (!g_GameState.IsWaitingForPending())
        if (Object* camera = g_ObjectManager.GetCameraObject(); camera && !camera->IsDestroyed()) {
            camera->Run();
            camera->Detect();
        }
    Object* playerObject = g_ObjectManager.GetPlayerObject();
    if (!playerObject) return;
    // A tap already waiting when the pause began is not read: only within three frames of the
    // previous paused frame.
    const unsigned int frame = static_cast<unsigned int>(g_iFrameCounter);
    const bool recent = frame < s_uLastPausedFrame + 3;
    s_uLastPausedFrame = frame;
    const ObjectTemplate* row = g_pTemplatedb->operator()(playerObject->GetTemplateIndex());
    Player* player = Player::Get(playerObject);
    if (!recent || !player || !g_pDeviceManager || !row || row->GetClassId() != kPlayerClass) return;
    if (g_pDeviceManager->GetTapCount(player->GetInputUser(), kCmdFlyToggle, true) == 0) return;
    HandleFlyCheatCode();
    // Through PauseGame, so that the sounds and vibration the pause took away come back.
    PauseGame(false);
}

int ShowPauseGameGUI() {
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!g_pGUIManager || !ui) return 0;
    const int screen = ui->GetParams().Int(UserInterfacePropertiesDef::PauseGameGUI, -1);
    if (screen == -1) return 0;
    g_pGUIManager->Add(new GUIPauseGame(screen));
    return 1;
}

int ShowQuitConfirmBox(GUICallback* owner) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!g_pGUIManager || !ui) return 0;
    const int text = ui->GetParams().Int(UserInterfacePropertiesDef::QuitConfirmText, 0);
    const int box = ui->GetParams().Int(UserInterfacePropertiesDef::QuitConfirmGUI, -1);
    if (text == 0 || box == -1) return 0;
    auto* alert = new GUI_Alertbox(box, static_cast<DataUnitID>(text));
    alert->SetEndCallback(owner);
    g_pGUIManager->Add(alert);
    return 1;
}

int GameQFLInterface::DrawGUI(int) {
    if (!g_pGUIManager) return 0;
    if (g_pGUIManager->UpdateAll() == 1) return 1;
    g_pGUIManager->DrawAll();
    if (g_pGUIManager->IsFading()) g_pGUIManager->DrawFader();
    return 1;
}

int GameQFLInterface::UpdateGameEventQueue() {
    g_GameEvents.ProcessQueuedEvents();
    return 0;
}

int GameQFLInterface::EndGame() {
    LeaveCurrentGame();
    g_Draw3DManager.DeleteAll();
    delete g_pGUIManager;
    g_pGUIManager = nullptr;
    return 0;
}

int GameQFLInterface::ProcessTemplateDatabase(TemplateDataBase& db) {
    bool material = false;
    for (int i = 0; i < db.Size(); ++i) {
        const ObjectTemplate* row = db(i);
        switch (row->GetClassId()) {
            case kLevelPropertiesClass:
                db.ResolveTemplate(i, nullptr);
                g_GameState.SetLevelParams(&db(i)->GetParams());
                break;
            case kPrefetchAndLockClass:
                db.ResolveTemplate(i, nullptr);
                PrefetchAndLock::PrefetchAndLockReferences(db(i), true);
                break;
            case kStandardMaterialClass:
                material = true;
                break;
            default:
                break;
        }
    }
    if (!material) {
        Console().Error("No default material properties found.");
        return 1;
    }
    return 0;
}

void GameQFLInterface::Version(char* out) const { std::sprintf(out, "%d", 442); }

// The loading meter runs 0-100 over the stages; without it a load is recorded and its completion
// starts the rendering.
int GameQFLInterface::LevelLoadProgress(EProgressStage stage, float fraction) {
    if (HUDVarMeter* meter = Interface::s_pLevelLoadingMeter) {
        float value = -1.0f;
        switch (stage) {
            case eProgressLoadingSavedGame:
                value = 5.0f * fraction;
                break;
            case eProgressDatabases:
                value = 5.0f + 25.0f * fraction;
                break;
            case eProgressLandscapeLayers:
                value = 30.0f + 10.0f * fraction;
                break;
            case eProgressObjects:
            case eProgressSaving:
                value = 40.0f + 30.0f * fraction;
                break;
            case eProgressPendingData:
                value = 70.0f + 30.0f * fraction;
                break;
            case eProgressComplete:
                if (g_pGUIManager) g_pGUIManager->Remove(static_cast<GUI*>(meter));
                Interface::s_pLevelLoadingMeter = nullptr;
                s_bLoadRecorded = false;
                StartRendering();
                break;
            default:
                break;
        }
        if (value >= -0.5f && Interface::s_pLevelLoadingMeter) {
            meter->SetBarSize(value > 0.0f ? value : 0.0f, false, true);
            meter->Flash();
        }
        if (Interface::s_pLevelLoadingMeter) meter->Show();
        return 1;
    }
    if (stage == eProgressLoadingSavedGame) {
        s_bLoadRecorded = true;
    } else if (stage == eProgressComplete && s_bLoadRecorded) {
        s_bLoadRecorded = false;
        StartRendering();
    }
    return 0;
}

int GameQFLInterface::HandleCheatCode(const char* text) { return HandleDeveloperCommand(text); }

void GameQFLInterface::DrawGameOverlays() { g_overlay.DrawAll(); }

void GameQFLInterface::UpdateLensFlares() { LensFlare::UpdateAllFlares(); }
