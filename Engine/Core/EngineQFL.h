// The engine's side of the game-rules library: EngineQFL is a registered library with its object
// interface and its count of live game objects; EngineQFLHandler (g_QFLHandler) is the registry
// that holds the compiled-in library under "./ZANT.qfl" and makes, frees and sizes the game-side
// halves of world objects by class id. OpenGameQFL opens the library by name at engine start and
// keeps its primary interface in pQFL.
#pragma once

#include "Engine/Core/QFLInterface.h"
#include "Shared/TalvoDlls.h"

class EngineQFL : public TalvoFunctionLibrary {
public:
    EngineQFL() = default;
    ~EngineQFL() override;

    QFLObject* GetObjectByID(Object* object, unsigned int objectId);
    void FreeObject(QFLObject* gameObject);
    int GetObjectSize(unsigned int objectId);
    // Binds the library if needed; its primary interface.
    QFLInterface* GetPrimaryInterface();

    BaseQFLInterface* GetBaseInterface() const { return m_pBaseInterface; }
    void SetBaseInterface(BaseQFLInterface* base) { m_pBaseInterface = base; }
    int NumLiveObjects() const { return m_iNumObjects; }

protected:
    int m_iNumObjects = 0;
    BaseQFLInterface* m_pBaseInterface = nullptr;
};

// The record of a compiled-in library.
class StaticEngineQFL : public EngineQFL {
public:
    ~StaticEngineQFL() override;
};

// The six plain registration functions of a compiled-in library, called once each, in this
// order, when the library is registered.
struct QFLRegistration {
    unsigned int (*TalvoDllGetID)();
    const ObjectDefinitionInterface* (*GetObjectDefInterface)();
    const ObjTypeInterface* (*GetObjTypeInterface)();
    const LandTypeInterface* (*GetLandTypeInterface)();
    const MessageDefinitionInterface* (*GetMessageInterface)();
    BaseQFLInterface* (*GetBaseQFLInterface)();
};

class EngineQFLHandler : public QFLHandler {
public:
    static constexpr const char* kCompiledInName = "./ZANT.qfl";

    EngineQFLHandler() = default;
    ~EngineQFLHandler() override = default;

    TalvoFunctionLibrary* CreateNewQFL() override;

    // Registers the compiled-in library under "./ZANT.qfl", already loaded, and writes that name
    // into g_tszQFLFile.
    void RegisterCompiledInLibrary(const QFLRegistration& registration);

    QFLObject* GetObjectByID(Object* object, unsigned int objectId);
    void FreeObject(unsigned int objectId, QFLObject* gameObject);
    int GetObjectSize(unsigned int objectId);
};

constexpr int kQFLFileSize = 256;
extern char g_tszQFLFile[kQFLFileSize];
extern EngineQFLHandler g_QFLHandler;

// The library the program was built with; the executable names it before the console program
// starts (tests name their own). Null when none was named.
void SetCompiledInQFL(const QFLRegistration* registration);
const QFLRegistration* GetCompiledInQFL();

// 0, -4 when no name was given, or the failure of QFLHandler::Load (-3).
int OpenGameQFL(const char* name);
