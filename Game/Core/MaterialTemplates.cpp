#include "Game/Core/MaterialTemplates.h"

#include <cmath>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"

namespace {

// "Default Material Properties" of "Level Properties".
constexpr int kDefaultMatParam = 91;

constexpr unsigned int kWaterMaterialClass = 0x10003;
constexpr unsigned int kLandscapeTextureSetClass = 0x10004;

// "Water Material" parameters by position.
enum : int {
    kXAxisAmplitude = 23,
    kXAxisRevTime = 24,
    kXAxisNumPeriods = 25,
    kZAxisAmplitude = 26,
    kZAxisRevTime = 27,
    kZAxisNumPeriods = 28,
    kAlphaCenter = 29,
    kAlphaEdge = 30,
    kWaveBumps = 31,
};
// "Wave Bump" parameters.
enum : int { kBumpWaveform = 0, kBumpAngle = 1, kBumpSpeed = 2, kBumpPeriodStretch = 3, kBumpAmplitude = 4 };
// "Landscape Texture Set" parameters.
enum : int { kBaseTiling = 23, kDefaultWeight = 25, kSplatFadeDistance = 26, kNoiseFadeDistance = 27 };

constexpr float kDegreesToRadians = 0.017453294f;

template <class T>
T Param(ObjectTemplate* row, int index, T fallback) {
    const int* v = row->GetParams().GetPointer(index, -1);
    T out = fallback;
    if (v) std::memcpy(&out, v, sizeof out);
    return out;
}

ObjectTemplate* LevelDefaultMaterial(ParamClass* level) {
    const int* value = level ? level->GetPointer(kDefaultMatParam, -1) : nullptr;
    // The level's own block keeps template ids.
    if (!value || *value == -1) return nullptr;
    return g_pTemplatedb->GetTemplate(g_pTemplatedb->GetIndexFromId(static_cast<DataUnitID>(*value)));
}

void FillWater(ProcWaterTx& water, ObjectTemplate* row) {
    water.m_fXAxisRevTime = Param(row, kXAxisRevTime, 7.0f);
    water.m_fXAxisAmplitude = Param(row, kXAxisAmplitude, 0.075f);
    water.m_iXAxisNumPeriods = Param(row, kXAxisNumPeriods, 1);
    water.m_fZAxisRevTime = Param(row, kZAxisRevTime, 6.0f);
    water.m_fZAxisAmplitude = Param(row, kZAxisAmplitude, 0.05f);
    water.m_iZAxisNumPeriods = Param(row, kZAxisNumPeriods, 2);
    water.m_fAlphaCenter = Param(row, kAlphaCenter, 0.2f);
    water.m_fAlphaEdge = Param(row, kAlphaEdge, 0.9f);
    TemplateParameters* block = row->GetParams().GetBlock();
    const int count = block ? block->ListSize(kWaveBumps) : 0;
    for (int i = 0; i < count; ++i) {
        const int* entry = row->GetParams().GetPointer(kWaveBumps, i);
        ObjectTemplate* bump = entry ? g_pTemplatedb->GetTemplate(*entry) : nullptr;
        if (!bump) continue;
        const float angle = Param(bump, kBumpAngle, 45.0f) * kDegreesToRadians;
        WaveBump& b = water.m_daBumps[water.m_daBumps.Grow(1)];
        b.m_Waveform = static_cast<DataUnitID>(Param(bump, kBumpWaveform, 0));
        b.m_fSpeed = Param(bump, kBumpSpeed, 16.0f);
        b.m_fInvStretch = 1.0f / Param(bump, kBumpPeriodStretch, 1.0f);
        b.m_fCos = std::cos(angle);
        b.m_fSin = std::sin(angle);
        b.m_fAmplitude = Param(bump, kBumpAmplitude, 0.053f);
    }
}

void FillTextureSet(ProcTxTransSet& set, ObjectTemplate* row) {
    set.SetDefaultWeight(Param(row, kDefaultWeight, 1.0f));
    set.SetTiling(Param(row, kBaseTiling, 1));
    set.SetSplatFadeDistance(Param(row, kSplatFadeDistance, 1.0f) * 2048.0f);
    set.SetNoiseFadeDistance(Param(row, kNoiseFadeDistance, 0.0f) * 2048.0f);
}

}  // namespace

ObjectTemplate* GetClassTemplateFromTexture(DataUnitID id) {
    Texture* texture = g_pTexturedb ? g_pTexturedb->GetTextureFromId(id) : nullptr;
    if (texture) {
        const int index = texture->IsValid() ? texture->GetClassTemplate() : -1;
        texture->Release(0);
        if (ObjectTemplate* row = g_pTemplatedb->GetTemplate(index)) return row;
    }
    return LevelDefaultMaterial(g_pGameState ? g_pGameState->GetLevelParams() : nullptr);
}

void AttachTextureProperty(Texture* texture) {
    ParamClass* level = g_pGameState ? g_pGameState->GetLevelParams() : nullptr;
    if (!texture || !level || !level->GetBlock()) return;
    const int m = texture->GetClassTemplate();
    ObjectTemplate* row = m == -1 ? LevelDefaultMaterial(level) : g_pTemplatedb->GetTemplate(m);
    if (!row) return;
    const int key = static_cast<int>(row->GetTemplateId());
    ETextureProperty kind;
    if (row->GetClassId() == kWaterMaterialClass)
        kind = eTexPropProcWaterTx;
    else if (row->GetClassId() == kLandscapeTextureSetClass)
        kind = eTexPropProcTxTransSet;
    else
        return;
    TextureProperty* property = g_pTexturedb->GetTextureProperty(key, kind);
    if (!property) {
        property = g_pTexturedb->CreateTextureProperty(key, kind);
        if (!property) return;
        if (kind == eTexPropProcWaterTx)
            FillWater(*static_cast<ProcWaterTx*>(property), row);
        else
            FillTextureSet(*static_cast<ProcTxTransSet*>(property), row);
    }
    texture->SetPropertyClass(property);
}
