#include "Game/GUI/Interface.h"

#include "Engine/Core/FileManager.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Data/StringDatabase.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIAlertbox.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "ConsoleSdk/Kernel.h"

namespace {
using Def = UserInterfacePropertiesDef;
const char* const kInterfaceDatabases[] = {"/Common/Interface/Interface", "/Music/Music"};

// A database that would not load stays out of the list, so that the next level's loading does not
// fail on it.
void DropUnloaded(const char* name) {
    int index = -1;
    if (Database* database = g_pDBManager->FindByFileName(name, &index))
        if (!database->IsLoaded()) g_pDBManager->Remove(index);
}
}  // namespace

int Interface::s_iUITemplate = -1;
bool Interface::s_bDatabasesAdded = false;
Texture* Interface::s_pWhiteTexture = nullptr;

bool Interface::EnsureInterfaceLoaded() {
    if (!s_bDatabasesAdded) {
        s_bDatabasesAdded = true;
        for (const char* name : kInterfaceDatabases) {
            char path[256];
            g_FileManager.MakeFullPathname(name, path, sizeof path);
            g_pDBManager->AddDatabaseFile(path);
        }
        if (g_pDBManager->LoadDatabases() != 0) {
            for (const char* name : kInterfaceDatabases) {
                char path[256];
                g_FileManager.MakeFullPathname(name, path, sizeof path);
                DropUnloaded(path);
            }
        }
    }
    const int found = g_Templatedb.GetFirstTemplateFromUpdateFunc(Def::kClassId);
    if (found < 0) {
        g_Debug.GetOutput()->Error("No Interface Class Found!");
        return false;
    }
    g_Templatedb.ResolveTemplate(found, nullptr);
    s_iUITemplate = found;
    return true;
}

ObjectTemplate* Interface::GetUITemplate() {
    // Looked for once since the last reset: a disc without the interface is not searched again at
    // every fill of every frame.
    if (s_iUITemplate == -1 && !s_bDatabasesAdded) EnsureInterfaceLoaded();
    return s_iUITemplate == -1 ? nullptr : g_Templatedb.GetTemplate(s_iUITemplate);
}

void Interface::ResetUITemplateIndex() {
    s_iUITemplate = -1;
    s_bDatabasesAdded = false;
}

bool Interface::GetTextFromParam(int uiParam, char* buffer) {
    ObjectTemplate* ui = GetUITemplate();
    if (!ui) return false;
    const DataUnitID id = static_cast<DataUnitID>(ui->GetParams().Int(uiParam, 0));
    return g_Stringdb.GetStringFromId(id, buffer, false, 256);
}

Texture* Interface::GetWhiteTexture() {
    if (s_pWhiteTexture) {
        s_pWhiteTexture->AddReference();
        return s_pWhiteTexture;
    }
    ObjectTemplate* ui = GetUITemplate();
    if (!ui) return nullptr;
    const DataUnitID id = static_cast<DataUnitID>(ui->GetParams().Int(Def::WhiteTexture, 0));
    if (id == 0) return nullptr;
    Texture* texture = g_Texturedb.GetTextureFromId(id);
    if (!texture) return nullptr;
    // The loader thread finishes the texture while the main thread waits.
    while (texture->IsPending()) sdk::KernelYield();
    if (!texture->IsValid()) {
        texture->Release(0);
        return nullptr;
    }
    texture->AddReference();
    s_pWhiteTexture = texture;
    return texture;
}

void Interface::UnlockWhiteTexture() {
    if (!s_pWhiteTexture) return;
    s_pWhiteTexture->Release(0);
    s_pWhiteTexture = nullptr;
}

namespace {
template <class Text>
GUI_Alertbox* OpenAlertBox(Text text, GUICallback* owner, EALERTBOXTYPE type) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    if (!ui || !g_pGUIManager) return nullptr;
    const int row = ui->GetParams().Int(type == eAlertBoxOK ? Def::OKBox : Def::YesNoBox, -1);
    auto* box = new GUI_Alertbox(row, text);
    // A box without buttons would pause the game for good.
    if (box->GetNumButtons() == 0) {
        delete box;
        return nullptr;
    }
    box->SetEndCallback(owner);
    g_pGUIManager->Add(box);
    return box;
}
}  // namespace

GUI_Alertbox* Interface::AlertBox(const char* text, GUICallback* owner, EALERTBOXTYPE type) {
    return OpenAlertBox(text, owner, type);
}

GUI_Alertbox* Interface::AlertBox(DataUnitID textId, GUICallback* owner, EALERTBOXTYPE type) {
    return OpenAlertBox(textId, owner, type);
}
