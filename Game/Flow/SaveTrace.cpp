#include "Game/Flow/SaveTrace.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Camera/GameCamera.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Items/Item.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/Player.h"
#include "Include/FileIO_PSX2.h"

namespace {

std::string Unit(int templateIndex) {
    if (templateIndex < 0 || templateIndex >= g_Templatedb.Size()) return "-";
    const uint32_t id = static_cast<uint32_t>(g_Templatedb.GetIDFromTemplate(templateIndex));
    return std::to_string(id >> 16) + ":" + std::to_string(id & 0xFFFFu);
}

// An object as another run names it: its template and, when the level placed it, its instance.
std::string Key(Object* object) {
    if (!object) return "none";
    std::string key = Unit(object->GetTemplateIndex());
    const int instance = g_pLevelObj ? g_pLevelObj->GetIdByObject(object) : -1;
    if (instance > 0) key += "@" + std::to_string(instance);
    return key;
}

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

void Add(std::string& line, const char* format, double a, double b, double c) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    line += text;
}

std::string Line(Object* object) {
    // How the save keeps it first: 0 a full record, 1 and 3 made again from the level, 2 made
    // again by its owner or not at all.
    std::string line = Key(object) + " restore " +
                       std::to_string(g_EngineLoadSave.GetActualSaveGameRestoreMethod(object, nullptr));
    const Frame& frame = object->GetFrame();
    Add(line, " at %.1f %.1f %.1f", frame.position.x, frame.position.y, frame.position.z);
    for (int row = 0; row < 3; ++row)
        Add(line, " %.3f %.3f %.3f", frame.m[row][0], frame.m[row][1], frame.m[row][2]);
    line += " layer " + std::to_string(object->GetLayerIndex());
    if (Object* parent = g_pObjectManager->FindChildsParent(object)) line += " child of " + Key(parent);
    LinkManager& links = object->GetLinkManager();
    line += " links";
    for (int i = 0; i < links.GetCount(); ++i)
        if (Object* linked = links.GetLink(i).GetObjectConst()) line += " " + Key(linked);
    QFLObject* game = object->GetQFLObjectUnchecked();
    if (const auto* damageable = dynamic_cast<DamageableQFLObject*>(game))
        line += " health " + Number(damageable->GetHealth()) + " of " + Number(damageable->GetHealthMax());
    if (Player* player = dynamic_cast<Player*>(game)) {
        line += " items";
        Inventory& inventory = *player->GetInventory();
        for (int i = 0; i < inventory.GetTemplateCount(); ++i) {
            int tmpl = -1, quantity = 0;
            inventory.GetItemInfo(i, tmpl, quantity);
            line += " " + Unit(tmpl) + "x" + std::to_string(quantity);
        }
        line += " spell " + Unit(player->GetSpellTemplate()) + " weapon " + Key(player->GetEquippedWeapon()) +
                " scabbard " + Key(player->GetScabbard()) + " states " + std::to_string(player->GetStates());
        line += " mana " + Number(player->GetMana());
    } else if (Npc* npc = dynamic_cast<Npc*>(game)) {
        // The root behaviour: a load starts the behaviours under it afresh (a walk finds its
        // path again, an animation plays again).
        char tree[160];
        npc->GetBehaviorManager().GetTreeString(tree, sizeof tree);
        std::string root(tree);
        root = root.substr(0, root.find_first_of("/]"));
        line += " behaviour " + root + " team " + Unit(npc->GetTeamTemplate());
    } else if (Item* item = dynamic_cast<Item*>(game)) {
        line +=
            " item " + std::to_string(static_cast<int>(item->GetState())) + " owner " + Key(item->GetOwner());
    } else if (auto* camera = dynamic_cast<GameCamera*>(game)) {
        line += " camera mode " + std::to_string(static_cast<int>(camera->GetCameraMode()));
    }
    return line;
}

}  // namespace

void TraceWorldState(const char* event) {
    int cursor = 0;
    while (Object* object = g_pObjectManager->GetNextObjectInLevel(cursor)) {
        if (object->IsDestroyed()) continue;
        OutputDebugString(("world " + std::string(event) + " " + Line(object) + "\n").c_str());
    }
    OutputDebugString(("world " + std::string(event) + " player " + Key(g_pObjectManager->GetPlayerObject()) +
                       " camera " + Key(g_pObjectManager->GetCameraObject()) + "\n")
                          .c_str());
}
