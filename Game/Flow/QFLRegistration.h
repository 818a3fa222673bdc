// The game library's registration: the plain functions the engine's library handler calls once at
// start-up (the library id, the four published tables, the object interface), and the object
// interface itself (QFLSpecificInterface, g_BaseQFLInterface), which makes, frees and sizes the
// game objects and hands over the primary interface qfl.
#pragma once

#include "Engine/Core/QFLInterface.h"
#include "Shared/TalvoDlls.h"

unsigned int TalvoDllGetID();
unsigned int TalvoDllType();
const ObjectDefinitionInterface* GetObjectDefInterface();
const MessageDefinitionInterface* GetMessageInterface();
const ObjTypeInterface* GetObjTypeInterface();
const LandTypeInterface* GetLandTypeInterface();
BaseQFLInterface* GetBaseQFLInterface();
// Not called in this program: keeps the module handle in hinstDll and returns 1.
int DllMain(void* module, unsigned int reason, void* reserved);
extern void* hinstDll;

class QFLSpecificInterface : public BaseQFLInterface {
public:
    void SetSharedData(TalvoSharedData&) override {}
    QFLObject* GetObjectByID(Object* object, unsigned int classId) const override;
    void FreeObject(QFLObject* object) const override;
    int GetObjectSize(unsigned int classId) const override;
    QFLInterface* GetPrimaryQFLInterface() const override;
};

extern QFLSpecificInterface g_BaseQFLInterface;

// The published tables, generated (Game/GeneratedFiles/Registries.h).
#include "Game/GeneratedFiles/Registries.h"

// Names this library to the engine as the one compiled in; the executable calls it before the
// console program starts.
void RegisterGameLibrary();
