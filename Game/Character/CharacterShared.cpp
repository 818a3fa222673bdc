#include "Game/Character/CharacterShared.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Collide/Collider.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/Model.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Core/MaterialTemplates.h"
#include "Game/Character/NpcShared.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr float kDefaultAimDistance = 15000.0f;

// Elements and length of a list parameter of sounds or templates; null and 0 for an empty or
// missing list.
DataUnitID* ListOf(ParamClass& params, int index, int* count) {
    return reinterpret_cast<DataUnitID*>(params.List(index, count));
}

// The footstep template a material names, null when it names none.
ObjectTemplate* FootstepsOf(ObjectTemplate* material) {
    if (!material) return nullptr;
    return material->GetParams().Template(MaterialDef::Footsteps);
}

// The material slot of a walked object whose walk names no polygon: the first slot that does no
// damage and has sounds for this step.
int FirstQuietSlot(const MaterialTable& textures, int list) {
    for (int i = 0; i < textures.Size(); ++i) {
        ObjectTemplate* material = GetClassTemplateFromTexture(textures.GetTextureId(i));
        if (!material || material->GetParams().Float(MaterialDef::DamagePerSec, 0.0f) != 0.0f) continue;
        ObjectTemplate* steps = FootstepsOf(material);
        int n = 0;
        if (steps && ListOf(steps->GetParams(), list, &n) && n > 0) return i;
    }
    return 0;
}

// The texture under the walker; 0 for none.
DataUnitID GroundTexture(Object* walker, ModelWalking* walk, int list, bool* none) {
    *none = false;
    Object* walked = walk ? walk->GetObject() : nullptr;
    if (!walked) {
        const int layer = walker->GetLayerIndex();
        return layer != -1 ? g_pLand->ElemTexture(layer, walker->GetPosition()) : DataUnitID(0);
    }
    Model* model = walked->GetModel(0);
    if (!model) {
        *none = true;
        return 0;
    }
    // An object that keeps no texture list of its own draws with its model's.
    const MaterialTable* own = walked->GetMaterialTable();
    const MaterialTable& textures = own ? *own : model->GetMaterials();
    int slot;
    const int polygon = walk->GetModelWalkingArgs()->m_iPolygon;
    if (polygon >= 0)
        slot = polygon < model->GetNumPolygons() ? model->GetPolygons()[polygon].m_wMaterial : -1;
    else
        slot = FirstQuietSlot(textures, list);
    DataUnitID texture = 0;
    if (slot < 0 || slot >= textures.Size())
        *none = true;
    else
        texture = textures.GetTextureId(slot);
    model->Release(0);
    return texture;
}

// Draws from the list without repeating the last pick while another element is there.
DataUnitID ChooseSound(DataUnitID* elements, int n, RandomizedDUList* memory) {
    if (!memory) return g_pSounddb->ChooseDataUnit(elements, n, -1, -1);
    if (memory->list != elements) {
        memory->list = elements;
        memory->last = -1;
    }
    memory->count = n;
    if (!elements || n == 0) return 0;
    const int previous = memory->last;
    int r = PresentationRand() % n;
    if (r == previous && n - 1 != 0) {
        const int r2 = PresentationRand() % (n - 1);
        r = r2 < previous ? r2 : r2 + 1;
    }
    memory->last = r;
    return g_pSounddb->ChooseDataUnit(elements, n, r, previous);
}

}  // namespace

void PlayFootStepSound(Object* walker, ModelWalking* walk, EFootStepCategory category,
                       EFootSoundStrength strength, float volume, RandomizedDUList* list) {
    if (!walker) return;
    const int k = static_cast<int>(category) * 5 + static_cast<int>(strength);
    bool none = false;
    const DataUnitID id = GroundTexture(walker, walk, k, &none);
    if (none) return;
    Texture* texture = g_pTexturedb->GetTextureFromId(id);
    if (!texture) return;
    if ((texture->GetState() & 3) == 3) {
        ObjectTemplate* material = g_pTemplatedb->GetTemplate(texture->GetClassTemplate());
        ObjectTemplate* steps = FootstepsOf(material);
        if (steps) {
            int n = 0;
            DataUnitID* elements = ListOf(steps->GetParams(), k, &n);
            const DataUnitID sound = ChooseSound(elements, n, list);
            if (sound != 0) {
                if (strength != eFootSoundNoDetect)
                    NpcShared::AddSound(walker->GetPosition(), GetTeam(walker),
                                        steps->GetParams().Int(FootstepsDef::SoundInformation, -1));
                const int voice = g_pSounddb->Play(sound, walker->GetPosition(), 0, 0.0f);
                if (voice != 0 && volume != 1.0f) {
                    float v = g_pSounddb->PSound_GetVolume(voice) * volume;
                    if (v > 1.0f) v = 1.0f;
                    g_pSounddb->PSound_SetVolume(voice, v);
                }
            }
        }
    }
    texture->Release(0);
}

int SelectHitReactionTemplate(Object* character, int listParam, float strength, int thresholdParam,
                              int specialListParam, int specialType, bool nextStronger) {
    if (!character) return -1;
    ParamClass& params = character->GetParams();
    if (specialType != -1 && specialListParam != -1) {
        int n = 0;
        DataUnitID* special = ListOf(params, specialListParam, &n);
        for (int j = 0; j < n; ++j) {
            const int index = static_cast<int>(special[j]);
            ObjectTemplate* t = g_pTemplatedb->GetTemplate(index);
            if (!t) continue;
            if (t->GetParams().Int(thresholdParam - 1, -1) == specialType) return index;
        }
    }
    int n = 0;
    DataUnitID* general = ListOf(params, listParam, &n);
    if (n <= 0) return -1;
    int s = n - 1;
    for (int j = 0; j < n; ++j) {
        ObjectTemplate* t = g_pTemplatedb->GetTemplate(static_cast<int>(general[j]));
        // An element outside the template table has no threshold and never stops the scan.
        if (t && t->GetParams().Float(thresholdParam, 0.0f) > strength) {
            s = j - 1;
            break;
        }
    }
    if (s == -1) return -1;
    if (nextStronger && s + 1 < n) ++s;
    return static_cast<int>(general[s]);
}

VECTOR3D GetAimedTargetPos(Object* origin, Object* target, Object* facing, float distance) {
    const float d = distance == -1.0f ? kDefaultAimDistance : distance;
    if (target) {
        if (DamageableQFLObject::Is(target)) return DamageableQFLObject::Get(target)->GetTargetPosition();
        return target->GetPosition();
    }
    if (!facing || !origin) return origin ? origin->GetPosition() : VECTOR3D();
    const Frame& f = facing->GetFrame();
    const VECTOR3D forward = f.GetAxis(2) * -f.invLength.z;
    VECTOR3D p = origin->GetPosition() + forward * d;
    p.y += origin->GetWorldSpaceBoundingBox().edge[1].y;
    return p;
}

int GetTeam(const Object* object) {
    if (!object) return -1;
    const ObjectTemplate* row = g_pTemplatedb->operator()(object->GetTemplateIndex());
    const bool player = row && row->GetClassId() == kPlayerClass;
    if (player || NpcShared::Is(object)) {
        const DamageableQFLObject* d = DamageableQFLObject::Get(object);
        return d ? d->GetTeamTemplate() : -1;
    }
    return -1;
}
