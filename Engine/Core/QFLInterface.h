// QFLInterface: the game library's primary interface, through which the engine drives the game at
// start-up, during level loading, every frame and at shut-down. BaseQFLInterface: the library's
// object interface, which makes, frees and sizes the game-side halves of world objects and hands
// over the primary interface. The library implements both; the engine holds the primary one in
// pQFL once the library is opened.
#pragma once

#include "Engine/Core/TalvoEngineInterface.h"

class DataResource;
class Display;
class Object;
class ObjectPointerTable;
class QFLObject;
class TemplateDataBase;
class Texture;
struct TalvoSharedData;

class QFLInterface {
public:
    enum EQEXMode : int { eQEXNormal = 0 };

    virtual ~QFLInterface() = default;

    // 0 on success.
    virtual int StartGame(const char* commandLine, EQEXMode mode) = 0;
    virtual int EndGame() = 0;
    // 0 when the database may be used.
    virtual int ProcessTemplateDatabase(TemplateDataBase& database) = 0;
    virtual void ProcessTexture(Texture* texture) = 0;
    virtual int SetupLevelProperties() = 0;
    virtual void UpdateGameTimers() = 0;
    virtual int UpdateGameMiscellany() = 0;
    virtual int UpdateGameEventQueue() = 0;
    virtual void UpdateNullMode() = 0;
    virtual int HandleGameKeyDown(int key) = 0;
    virtual int HandleGameKeyUp(int key) = 0;
    virtual const char* GetName() const = 0;
    virtual void Version(char* out) const = 0;
    // Non-zero when the engine is to draw the GUI and present a frame.
    virtual int LevelLoadProgress(EProgressStage stage, float fraction) = 0;
    virtual int DrawGUI(int engineMode) = 0;
    virtual void HandleGUIEvents() = 0;
    virtual int DrawGameBackground(Display* display) = 0;
    virtual void UpdateLensFlares() = 0;
    virtual void DrawGameOverlays() = 0;
    virtual int SaveGameData(DataResource* resource) = 0;
    virtual int LoadGameData(DataResource* resource, ObjectPointerTable* table) = 0;
    virtual void EngineActivated(bool active) = 0;
    virtual void FadeStartFader() = 0;
    virtual int StartTambleFader() = 0;
    virtual int HandleCheatCode(const char* text) = 0;
};

class BaseQFLInterface {
public:
    virtual ~BaseQFLInterface() = default;
    virtual void SetSharedData(TalvoSharedData&) {}
    // The game object for an engine object of that class id, or null.
    virtual QFLObject* GetObjectByID(Object*, unsigned int) const { return nullptr; }
    virtual void FreeObject(QFLObject*) const {}
    virtual int GetObjectSize(unsigned int) const { return 0; }
    virtual QFLInterface* GetPrimaryQFLInterface() const { return nullptr; }
    virtual bool IsFlushable() const { return true; }
};

// Null until the game library is opened.
extern QFLInterface* pQFL;
