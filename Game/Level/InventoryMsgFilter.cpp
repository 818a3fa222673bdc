#include "Game/Level/InventoryMsgFilter.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Level/ForwardMessage.h"
#include "Game/Player/Player.h"

namespace {

constexpr struct { int mode = InventoryMsgFilter::kAnyItem; } kDefault;

}  // namespace

int InventoryMsgFilter::Initialize(const ObjInitParams*) {
    m_pEngineObject->Show(false);
    return 0;
}

bool InventoryMsgFilter::Passes() const {
    Object* self = g_pObjectManager->GetPlayerObject();
    if (!self) return false;
    // Reports a player whose game object fails its check.
    Player* player = Player::Get(self);
    if (!player) return false;
    const Inventory* inventory = player->GetInventory();
    int count = 0;
    const int* list = ParamList(Def::ItemList, &count);
    const bool all = ParamInt(Def::Mode, kDefault.mode) == kAllItems;
    int carried = 0;
    for (int i = 0; list && i < count; ++i) {
        if (list[i] == -1 || inventory->GetIndexFromTemplate(list[i]) == -1) continue;
        if (!all) return true;
        ++carried;
    }
    // An empty entry is never carried, so a list holding one never passes in this mode.
    return all && count > 0 && carried == count;
}

int InventoryMsgFilter::ReceiveMessage(Param_Message* message) {
    if (Passes()) ForwardToLinks(m_pEngineObject, message);
    return 0;
}
