#include "Game/Core/Prefetcher.h"

#include <vector>

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DataUnit.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr unsigned int kPriority = 10;
// A template done in a mode is not asked for again in it for this long (game time).
constexpr float kDoneSeconds = 1.0f;

struct PrefetchDoneEntry {
    int iTemplate;
    EPrefetchMode eMode;
    float fExpiry;
};

std::vector<PrefetchDoneEntry> s_DoneList;

using ObjGen = ObjectGeneratorDef;
using Morph = MorphingModelDef;
using Melee = MeleeWeaponDef;
using Ranged = RangedWeaponDef;
using Missile = MissileDef;
using Bounce = BouncingObjectDef;
using PWP = PlayerWeaponPropertiesDef;

constexpr PrefetchParam kEnd = {0, ePrefetchEnd};

const PrefetchParam kObjectGenerator[] = {
    {ObjGen::Obj, ePrefetchTemplateListFull}, {ObjGen::Sound, ePrefetchFirstSound}, kEnd};
const PrefetchParam kMorphingModel[] = {
    {Morph::Models, ePrefetchModels}, {Morph::Sound, ePrefetchFirstSound}, kEnd};
const PrefetchParam kSoundEffect[] = {{SoundEffectDef::SoundList, ePrefetchSounds}, kEnd};
const PrefetchParam kMeleeWeapon[] = {{Melee::ActivateSound, ePrefetchSound},
                                      {Melee::DeactivateSound, ePrefetchSound},
                                      {Melee::MeleeDamageSounds, ePrefetchSounds},
                                      {Melee::TracerEffect, ePrefetchTemplateModel},
                                      {Melee::SwooshSound, ePrefetchSounds},
                                      {Melee::RightProperties, ePrefetchTemplateFull},
                                      kEnd};
const PrefetchParam kRangedWeapon[] = {{Ranged::MissileGenerator, ePrefetchTemplateFull},
                                       {Ranged::EffectGenerator, ePrefetchTemplateFull},
                                       {Ranged::FireAnim, ePrefetchAnim},
                                       {Ranged::SpentAmmoGenerator, ePrefetchTemplateFull},
                                       {Ranged::ReloadAnim, ePrefetchAnim},
                                       kEnd};
const PrefetchParam kMissile[] = {
    {Missile::ImpactSounds, ePrefetchSounds},       {Missile::LaunchSound, ePrefetchSound},
    {Missile::LoopingSound, ePrefetchSound},        {Missile::ExplosionList, ePrefetchTemplateListFull},
    {Missile::TrailEffect, ePrefetchTemplateModel}, kEnd};
// The bounce sounds, then the missile's list: the indices name the same parameters in both.
static_assert(Bounce::ImpactSounds == Missile::ImpactSounds && Bounce::LaunchSound == Missile::LaunchSound &&
              Bounce::LoopingSound == Missile::LoopingSound &&
              Bounce::ExplosionList == Missile::ExplosionList && Bounce::TrailEffect == Missile::TrailEffect);
const PrefetchParam kBouncingObject[] = {{Bounce::SoftBounceSounds, ePrefetchSounds},
                                         {Bounce::HardBounceSounds, ePrefetchSounds},
                                         {-1, ePrefetchEnd}};
const PrefetchParam kAttack[] = {{AttackDef::AttackAnim, ePrefetchAnim},
                                 {AttackDef::TransitionAnim, ePrefetchAnim},
                                 {AttackDef::AttackEffects, ePrefetchTemplateFull},
                                 kEnd};
const PrefetchParam kAttackLock[] = {{AttackDef::AttackAnim, ePrefetchAnim}, kEnd};
const PrefetchParam kHitReactBehavior[] = {{HitReactBehaviorDef::HitReactAnim, ePrefetchAnims},
                                           {HitReactBehaviorDef::LeftSectorHitReactAnim, ePrefetchAnim},
                                           {HitReactBehaviorDef::RightSectorHitReactAnim, ePrefetchAnim},
                                           {HitReactBehaviorDef::HitReactOnGroundDeath, ePrefetchAnim},
                                           kEnd};
const PrefetchParam kDeathBehavior[] = {{DeathBehaviorDef::DeathAnim, ePrefetchAnims}, kEnd};
const PrefetchParam kHitReaction[] = {{HitReactionDef::Anim, ePrefetchAnims}, kEnd};
const PrefetchParam kWeaponProperties[] = {{PWP::BlockEffectGenerator, ePrefetchTemplateFull}, kEnd};
// The single attacks are templates, followed in full as the attack lists are.
const PrefetchParam kWeaponPropertiesLock[] = {{PWP::DrawAttack, ePrefetchTemplateFull},
                                               {PWP::AttackChain, ePrefetchTemplateListFull},
                                               {PWP::TapForwardAttack, ePrefetchTemplateFull},
                                               {PWP::TapTapForwardAttack, ePrefetchTemplateFull},
                                               {PWP::ProneAttacks, ePrefetchTemplateListFull},
                                               {PWP::StowWpnAnim, ePrefetchAnim},
                                               {PWP::BlockAnim, ePrefetchAnims},
                                               {PWP::FireAnim, ePrefetchAnim},
                                               kEnd};
const PrefetchParam kSpell[] = {{SpellDef::ActivateSound, ePrefetchSound},
                                {SpellDef::DeactivateSound, ePrefetchSound},
                                {SpellDef::EffectGen, ePrefetchTemplateFull},
                                {SpellDef::CastingAnim, ePrefetchAnim},
                                kEnd};
// The hit reactions are a list of templates, each followed in full.
const PrefetchParam kPlayer[] = {{PlayerDef::HitReactions, ePrefetchTemplateListFull}, kEnd};
const PrefetchParam kPlayerLock[] = {
    {PlayerDef::ReadyAnim, ePrefetchAnim},       {PlayerDef::SneakAnim, ePrefetchAnim},
    {PlayerDef::WalkAnim, ePrefetchAnim},        {PlayerDef::RunAnim, ePrefetchAnim},
    {PlayerDef::DeathAnims, ePrefetchFirstAnim}, kEnd};

struct PrefetchRow {
    unsigned int classId;
    const PrefetchParam* lists[3];
};

const PrefetchRow rgPrefetchList[] = {
    {ObjGen::kClassId, {kObjectGenerator, kObjectGenerator, kObjectGenerator}},
    {Morph::kClassId, {kMorphingModel, kMorphingModel, kMorphingModel}},
    {SoundEffectDef::kClassId, {kSoundEffect, kSoundEffect, kSoundEffect}},
    {Melee::kClassId, {kMeleeWeapon, kMeleeWeapon, kMeleeWeapon}},
    {Ranged::kClassId, {kRangedWeapon, kRangedWeapon, kRangedWeapon}},
    {Missile::kClassId, {kMissile, kMissile, kMissile}},
    {Bounce::kClassId, {kBouncingObject, kBouncingObject, kBouncingObject}},
    {AttackDef::kClassId, {kAttack, kAttack, kAttackLock}},
    {HitReactBehaviorDef::kClassId, {kHitReactBehavior, kHitReactBehavior, kHitReactBehavior}},
    {DeathBehaviorDef::kClassId, {kDeathBehavior, kDeathBehavior, kDeathBehavior}},
    {HitReactionDef::kClassId, {kHitReaction, kHitReaction, kHitReaction}},
    {PWP::kClassId, {kWeaponProperties, kWeaponProperties, kWeaponPropertiesLock}},
    {SpellDef::kClassId, {kSpell, kSpell, kSpell}},
    {PlayerDef::kClassId, {kPlayer, kPlayer, kPlayerLock}},
};

// A chained list's follow-on, named by the first word of its end entry.
const PrefetchParam* NextList(const PrefetchParam& end) { return end.iParam == -1 ? kMissile : nullptr; }

ePrefetchLockFlags LockFlags(EPrefetchMode mode, bool unlock) {
    if (mode != ePrefetchLockMode) return ePrefetchLeave;
    return unlock ? ePrefetchUnlock : ePrefetchLock;
}

bool Missing(int answer) { return answer == eDataUnitInvalid; }

// A template's model through the model cache; false when it is missing or invalid.
bool TemplateModel(const ObjectTemplate* row, ePrefetchLockFlags flags) {
    const DataUnitID model = row->GetModelId();
    if (model == 0 || !g_pModeldb) return true;
    return !Missing(g_pModeldb->Prefetch(model, kPriority, flags, true));
}

DataCache* CacheOf(int kind) {
    switch (kind) {
        case ePrefetchSound:
        case ePrefetchFirstSound:
        case ePrefetchSounds:
            return g_pSounddb;
        case ePrefetchAnim:
        case ePrefetchFirstAnim:
        case ePrefetchAnims:
            return g_pAnimdb;
        case ePrefetchTexture:
            return g_pTexturedb;
        default:
            return g_pModeldb;
    }
}

}  // namespace

const PrefetchParam* Prefetcher::FindList(unsigned int classId, EPrefetchMode mode) {
    for (const PrefetchRow& row : rgPrefetchList)
        if (row.classId == classId)
            return row.lists[mode == ePrefetchLockMode ? 2 : (mode == ePrefetchOther ? 1 : 0)];
    return nullptr;
}

int Prefetcher::PrefetchTemplate(int index, EPrefetchMode mode, bool unlock) {
    ObjectTemplate* row =
        index >= 0 && index < g_Templatedb.Size() ? g_Templatedb.GetTemplate(index) : nullptr;
    if (!row) return 0;
    // Locks must balance: an unlock soon after its lock would otherwise be skipped, and the data
    // stay locked for good. The done list serves the prefetch modes only.
    if (mode != ePrefetchLockMode) {
        const float now = g_GameState.GetGameTimer();
        for (int i = static_cast<int>(s_DoneList.size()) - 1; i >= 0; --i) {
            PrefetchDoneEntry& e = s_DoneList[static_cast<size_t>(i)];
            if (e.iTemplate == index && e.eMode == mode) {
                const PrefetchDoneEntry found = e;
                s_DoneList.erase(s_DoneList.begin() + i);
                s_DoneList.push_back(found);
                if (found.fExpiry > now) return 1;
                s_DoneList.back().fExpiry = now + kDoneSeconds;
                break;
            }
            if (e.fExpiry < now) s_DoneList.erase(s_DoneList.begin() + i);
        }
        if (s_DoneList.empty() || s_DoneList.back().iTemplate != index)
            s_DoneList.push_back({index, mode, now + kDoneSeconds});
    }
    if (!TemplateModel(row, ePrefetchLeave)) return 0;
    const PrefetchParam* list = FindList(row->GetClassId(), mode);
    if (!list) return 1;
    return PrefetchParamList(row, list, mode, unlock) != 0 ? 1 : 0;
}

namespace {

bool IsListKind(int kind) {
    switch (kind) {
        case ePrefetchTemplateListModels:
        case ePrefetchTemplateListFull:
        case ePrefetchFirstSound:
        case ePrefetchSounds:
        case ePrefetchFirstAnim:
        case ePrefetchAnims:
        case ePrefetchModels:
            return true;
        default:
            return false;
    }
}

// One value of an entry: false when it is missing or invalid (or of no known kind).
bool PrefetchValue(int kind, int value, EPrefetchMode mode, bool unlock, ePrefetchLockFlags flags) {
    switch (kind) {
        case ePrefetchTemplateModel:
        case ePrefetchTemplateFull:
        case ePrefetchTemplateListModels:
        case ePrefetchTemplateListFull: {
            if (value < 0) return true;
            ObjectTemplate* other = value < g_Templatedb.Size() ? g_Templatedb.GetTemplate(value) : nullptr;
            if (!other) return false;
            if (kind == ePrefetchTemplateFull || kind == ePrefetchTemplateListFull)
                return Prefetcher::PrefetchTemplate(value, mode, unlock) != 0;
            return TemplateModel(other, flags);
        }
        case ePrefetchSound:
        case ePrefetchFirstSound:
        case ePrefetchSounds:
        case ePrefetchAnim:
        case ePrefetchFirstAnim:
        case ePrefetchAnims:
        case ePrefetchTexture:
        case ePrefetchModel:
        case ePrefetchModels: {
            if (value == 0) return true;
            DataCache* cache = CacheOf(kind);
            return !cache ||
                   !Missing(cache->Prefetch(static_cast<DataUnitID>(value), kPriority, flags, false));
        }
        default:
            return false;
    }
}

}  // namespace

int Prefetcher::PrefetchParamList(ObjectTemplate* row, const PrefetchParam* list, EPrefetchMode mode,
                                  bool unlock) {
    if (!list) return 1;
    const ePrefetchLockFlags flags = LockFlags(mode, unlock);
    ParamClass& params = row->GetParams();
    const PrefetchParam* e = list;
    while (e) {
        if (e->iKind == ePrefetchEnd) {
            e = NextList(*e);
            continue;
        }
        if (const int* word = params.GetPointer(e->iParam, -1)) {
            const bool isList = IsListKind(e->iKind);
            int count = isList ? static_cast<int>(static_cast<unsigned int>(*word) >> 16) : 1;
            if ((e->iKind == ePrefetchFirstSound || e->iKind == ePrefetchFirstAnim) && count > 1) count = 1;
            for (int i = 0; i < count; ++i) {
                const int* item = isList ? params.GetPointer(e->iParam, i) : word;
                if (item && !PrefetchValue(e->iKind, *item, mode, unlock, flags)) return 0;
            }
        }
        ++e;
    }
    return 1;
}

void Prefetcher::Clear() { std::vector<PrefetchDoneEntry>().swap(s_DoneList); }

int Prefetcher::DoneListCount() { return static_cast<int>(s_DoneList.size()); }
