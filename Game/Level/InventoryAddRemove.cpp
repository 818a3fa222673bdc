#include "Game/Level/InventoryAddRemove.h"

#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Items/Item.h"
#include "Game/Player/Player.h"

namespace {

constexpr struct { int addOrRemove = InventoryAddRemove::kAdd; } kDefault;

}  // namespace

void InventoryAddRemove::PerformAction(Object*) {
    Object* self = g_pObjectManager->GetPlayerObject();
    Player* player = Player::Get(self);
    if (!player) return;
    Object* weapon = player->GetEquippedWeapon();
    const int inHand = weapon ? static_cast<int>(weapon->GetTemplateIndex()) : -1;
    const bool add = ParamInt(Def::AddOrRemove, kDefault.addOrRemove) == kAdd;
    int n = 0;
    const int* list = ParamList(Def::ItemList, &n);
    for (int i = 0; i < n; ++i) {
        if (list[i] == -1) continue;
        if (add) {
            if (Item* item = Item::Get(g_pObjectManager->SpawnObject(self, nullptr, nullptr, list[i])))
                item->ProcessPickedUp(self);
        } else {
            player->GetInventory()->Remove(list[i], 1);
            if (list[i] == inHand) player->StowWeapon();
        }
    }
}
