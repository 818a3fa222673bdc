#include "Game/Core/QFLRegistration.h"

#include "Engine/Core/EngineQFL.h"
#include "Engine/World/QFLObject.h"
#include "Game/Core/GameQFLInterface.h"

QFLSpecificInterface g_BaseQFLInterface;

unsigned int TalvoDllGetID() { return 1; }
unsigned int TalvoDllType() { return 0x80000103; }
const ObjectDefinitionInterface* GetObjectDefInterface() { return &g_ObjectDefinitionInterface; }
const MessageDefinitionInterface* GetMessageInterface() { return &g_MessageDefinitionInterface; }
const ObjTypeInterface* GetObjTypeInterface() { return &g_ObjTypeInterface; }
const LandTypeInterface* GetLandTypeInterface() { return &g_LandTypeInterface; }
BaseQFLInterface* GetBaseQFLInterface() { return &g_BaseQFLInterface; }

// The object factory comes with the generated registries; until then no class makes an object.
QFLObject* QFLSpecificInterface::GetObjectByID(Object*, unsigned int) const { return nullptr; }

void QFLSpecificInterface::FreeObject(QFLObject* object) const { delete object; }

int QFLSpecificInterface::GetObjectSize(unsigned int) const { return 0; }

QFLInterface* QFLSpecificInterface::GetPrimaryQFLInterface() const { return &qfl; }

void RegisterGameLibrary() {
    static const QFLRegistration registration = {&TalvoDllGetID,       &GetObjectDefInterface,
                                                 &GetObjTypeInterface, &GetLandTypeInterface,
                                                 &GetMessageInterface, &GetBaseQFLInterface};
    SetCompiledInQFL(&registration);
}
