#include "Game/Flow/QFLRegistration.h"

#include "Engine/Core/EngineQFL.h"
#include "Engine/World/QFLObject.h"
#include "Game/Flow/GameQFLInterface.h"
#include "Game/GeneratedFiles/ObjectFactory.h"

QFLSpecificInterface g_BaseQFLInterface;

unsigned int TalvoDllGetID() { return 1; }
unsigned int TalvoDllType() { return 0x80000103; }
const ObjectDefinitionInterface* GetObjectDefInterface() { return &g_ObjectDefinitionInterface; }
const MessageDefinitionInterface* GetMessageInterface() { return &g_MessageDefinitionInterface; }
const ObjTypeInterface* GetObjTypeInterface() { return &g_ObjTypeInterface; }
const LandTypeInterface* GetLandTypeInterface() { return &g_LandTypeInterface; }
BaseQFLInterface* GetBaseQFLInterface() { return &g_BaseQFLInterface; }

void* hinstDll = nullptr;

int DllMain(void* module, unsigned int, void*) {
    hinstDll = module;
    return 1;
}

QFLObject* QFLSpecificInterface::GetObjectByID(Object* object, unsigned int classId) const {
    return gofObjectFactory.CreateObject(object, classId);
}

// The engine never hands back the shared null object; it asks IsNull first.
void QFLSpecificInterface::FreeObject(QFLObject* object) const { delete object; }

int QFLSpecificInterface::GetObjectSize(unsigned int classId) const {
    return gofObjectFactory.GetObjectSize(classId);
}

QFLInterface* QFLSpecificInterface::GetPrimaryQFLInterface() const { return &qfl; }

void RegisterGameLibrary() {
    static const QFLRegistration registration = {&TalvoDllGetID,       &GetObjectDefInterface,
                                                 &GetObjTypeInterface, &GetLandTypeInterface,
                                                 &GetMessageInterface, &GetBaseQFLInterface};
    SetCompiledInQFL(&registration);
}
