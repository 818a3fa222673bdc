#include "Engine/Core/EngineQFL.h"

#include <cstring>

#include "Engine/Core/FileManager.h"

char g_tszQFLFile[kQFLFileSize];
EngineQFLHandler g_QFLHandler;

namespace {
const QFLRegistration* s_pCompiledIn = nullptr;
}  // namespace

void SetCompiledInQFL(const QFLRegistration* registration) { s_pCompiledIn = registration; }

const QFLRegistration* GetCompiledInQFL() { return s_pCompiledIn; }

// ---- EngineQFL -------------------------------------------------------------------------------

EngineQFL::~EngineQFL() { m_pBaseInterface = nullptr; }

StaticEngineQFL::~StaticEngineQFL() { m_pBaseInterface = nullptr; }

QFLObject* EngineQFL::GetObjectByID(Object* object, unsigned int objectId) {
    EnsureLoaded();
    if (!m_pBaseInterface) return nullptr;
    QFLObject* gameObject = m_pBaseInterface->GetObjectByID(object, objectId);
    if (gameObject) ++m_iNumObjects;
    return gameObject;
}

void EngineQFL::FreeObject(QFLObject* gameObject) {
    if (m_pBaseInterface) m_pBaseInterface->FreeObject(gameObject);
    if (m_iNumObjects > 0) --m_iNumObjects;
}

int EngineQFL::GetObjectSize(unsigned int objectId) {
    return m_pBaseInterface ? m_pBaseInterface->GetObjectSize(objectId) : 0;
}

QFLInterface* EngineQFL::GetPrimaryInterface() {
    EnsureLoaded();
    return m_pBaseInterface ? m_pBaseInterface->GetPrimaryQFLInterface() : nullptr;
}

// ---- EngineQFLHandler ------------------------------------------------------------------------

TalvoFunctionLibrary* EngineQFLHandler::CreateNewQFL() { return new EngineQFL(); }

QFLObject* EngineQFLHandler::GetObjectByID(Object* object, unsigned int objectId) {
    auto* library = static_cast<EngineQFL*>(GetQFLByIndex(GetQFLIndexFromID(objectId)));
    return library ? library->GetObjectByID(object, objectId) : nullptr;
}

void EngineQFLHandler::FreeObject(unsigned int objectId, QFLObject* gameObject) {
    auto* library = static_cast<EngineQFL*>(GetQFLByID(objectId));
    if (library) library->FreeObject(gameObject);
}

int EngineQFLHandler::GetObjectSize(unsigned int objectId) {
    auto* library = static_cast<EngineQFL*>(GetQFLByID(objectId));
    return library ? library->GetObjectSize(objectId) : 0;
}

// ---- OpenGameQFL -----------------------------------------------------------------------------

int OpenGameQFL(const char* name) {
    char file[kQFLFileSize];
    if (!name || !*name) return -4;  // no file selector on the console: nothing was picked
    std::strncpy(file, name, kQFLFileSize - 1);
    file[kQFLFileSize - 1] = 0;
    // GetFilePos gives the start of the file name; the separator stands just before it.
    int position = g_FileManager.GetFilePos(file);
    if (position != 0) {
        char directory[kQFLFileSize];
        std::memcpy(directory, file, static_cast<size_t>(position - 1));
        directory[position - 1] = 0;
        g_FileManager.SetCurrentDirectory(directory);
    }
    EnableWaitCursor_PS();
    RedrawWindow_PS();
    int result = g_QFLHandler.Load(file);
    if (result != 0) return result;
    for (int i = 0; i < g_QFLHandler.NumQFLs(); ++i) {
        TalvoFunctionLibrary* library = g_QFLHandler.GetQFLByIndex(i);
        if (library->ID() == TalvoFunctionLibrary::kPrimaryID) {
            pQFL = static_cast<EngineQFL*>(library)->GetPrimaryInterface();
            break;
        }
    }
    return 0;
}
