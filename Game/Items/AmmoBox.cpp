#include "Game/Items/AmmoBox.h"

#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Items/ItemPicker.h"

namespace {

// What the box does where its template lacks a parameter.
constexpr struct {
    int content = -1;
    int count = 1;
} kDefault;

}  // namespace

bool AmmoBox::Is(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == Def::kClassId;
}

AmmoBox* AmmoBox::Get(const Object* object) {
    return Is(object) ? dynamic_cast<AmmoBox*>(object->GetQFLObject()) : nullptr;
}

bool AmmoBox::CanBePickedUp(Object* picker) const {
    if (!Item::CanBePickedUp(picker)) return false;
    const int content = ParamInt(Def::Content, kDefault.content);
    ObjectTemplate* row = content >= 0 ? g_Templatedb(content) : nullptr;
    if (!row || row->GetObjectType() != static_cast<int>(kItemType)) return true;
    const int maximum = row->GetParams().Int(ItemDef::MaxCount, 0);
    if (maximum < 1) return true;
    const ItemPicker* player = ItemPicker::GetPlayer();
    return !player || maximum > player->GetItemQuantity(content);
}

int AmmoBox::AddToInventory(Object* picker) {
    const int content = ParamInt(Def::Content, kDefault.content);
    if (content == -1) return 0;
    ObjectTemplate* row = g_Templatedb(content);
    if (row && row->GetObjectType() == static_cast<int>(kItemType) &&
        row->GetClassId() != MissileItemDef::kClassId) {
        ItemInitParams record(0);
        record.SetParent(m_pEngineObject);
        const SimpleFrame frame = m_pEngineObject->GetFrame();
        Object* spawned = g_pObjectManager->SpawnObject(m_pEngineObject, &frame, &record, content);
        int result = -1;
        if (Item* item = Item::Get(spawned))
            for (int i = 0; i < ParamInt(Def::Count, kDefault.count); ++i)
                result = item->AddToInventory(picker);
        if (spawned) spawned->Destroy();
        record.ReleaseParent();
        return result;
    }
    ItemPicker* player = ItemPicker::Get(picker);
    return player ? player->AddTemplateToInventory(content, ParamInt(Def::Count, kDefault.count)) : -1;
}
