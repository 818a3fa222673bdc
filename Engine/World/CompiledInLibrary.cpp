// Registering the compiled-in game library: the registry (Core) holds it, and the template
// database takes its class definitions from the registered libraries from then on.
#include <cstring>

#include "Engine/Core/EngineQFL.h"
#include "Engine/World/TemplateDataBase.h"

namespace {

const ObjectDefinition* LookUpDefinition(unsigned int classId) {
    return g_QFLHandler.GetObjectDefinition(classId);
}

}  // namespace

void EngineQFLHandler::RegisterCompiledInLibrary(const QFLRegistration& r) {
    StaticEngineQFL* library = new StaticEngineQFL();
    library->SetLoaded(true);
    library->SetID(static_cast<int>(r.TalvoDllGetID()));
    library->SetName(kCompiledInName);
    const ObjectDefinitionInterface* definitions = r.GetObjectDefInterface();
    const ObjTypeInterface* types = r.GetObjTypeInterface();
    const LandTypeInterface* landTypes = r.GetLandTypeInterface();
    const MessageDefinitionInterface* messages = r.GetMessageInterface();
    library->SetTables(definitions, types, landTypes, messages);
    library->SetBaseInterface(r.GetBaseQFLInterface());
    std::strncpy(g_tszQFLFile, kCompiledInName, kQFLFileSize - 1);
    g_tszQFLFile[kQFLFileSize - 1] = 0;
    AddLibrary(library);
    TemplateDataBase::SetDefinitionLookup(&LookUpDefinition);
}
