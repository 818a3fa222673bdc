#include "Game/Core/MaterialTemplates.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

constexpr float kDegreesToRadians = 0.017453294f;

ObjectTemplate* LevelDefaultMaterial(ParamClass* level) {
    // The level's own block keeps template ids.
    const int material = level ? level->Int(LevelPropertiesDef::DefaultMat, -1) : -1;
    if (material == -1) return nullptr;
    return g_pTemplatedb->GetTemplate(g_pTemplatedb->GetIndexFromId(static_cast<DataUnitID>(material)));
}

void FillWater(ProcWaterTx& water, ObjectTemplate* row) {
    using Def = WaterMaterialDef;
    const ParamClass& p = row->GetParams();
    water.m_fXAxisRevTime = p.Float(Def::XAxisRevTime, 7.0f);
    water.m_fXAxisAmplitude = p.Float(Def::XAxisAmplitude, 0.075f);
    water.m_iXAxisNumPeriods = p.Int(Def::XAxisNumPeriods, 1);
    water.m_fZAxisRevTime = p.Float(Def::ZAxisRevTime, 6.0f);
    water.m_fZAxisAmplitude = p.Float(Def::ZAxisAmplitude, 0.05f);
    water.m_iZAxisNumPeriods = p.Int(Def::ZAxisNumPeriods, 2);
    water.m_fAlphaCenter = p.Float(Def::AlphaCenter, 0.2f);
    water.m_fAlphaEdge = p.Float(Def::AlphaEdge, 0.9f);
    int count = 0;
    const int* bumps = p.List(Def::WaveBumps, &count);
    for (int i = 0; i < count; ++i) {
        ObjectTemplate* bump = g_pTemplatedb->GetTemplate(bumps[i]);
        if (!bump) continue;
        const ParamClass& b = bump->GetParams();
        const float angle = b.Float(WaveBumpDef::Angle, 45.0f) * kDegreesToRadians;
        WaveBump& w = water.m_daBumps[water.m_daBumps.Grow(1)];
        w.m_Waveform = static_cast<DataUnitID>(b.Int(WaveBumpDef::Waveform, 0));
        w.m_fSpeed = b.Float(WaveBumpDef::Speed, 16.0f);
        w.m_fInvStretch = 1.0f / b.Float(WaveBumpDef::PeriodStretch, 1.0f);
        w.m_fCos = std::cos(angle);
        w.m_fSin = std::sin(angle);
        w.m_fAmplitude = b.Float(WaveBumpDef::Amplitude, 0.053f);
    }
}

void FillTextureSet(ProcTxTransSet& set, ObjectTemplate* row) {
    using Def = LandscapeTextureSetDef;
    const ParamClass& p = row->GetParams();
    set.SetDefaultWeight(p.Float(Def::DefaultWeight, 1.0f));
    set.SetTiling(p.Int(Def::BaseTiling, 1));
    set.SetSplatFadeDistance(p.Float(Def::SplatFadeDistance, 1.0f) * 2048.0f);
    set.SetNoiseFadeDistance(p.Float(Def::NoiseFadeDistance, 0.0f) * 2048.0f);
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
    if (row->GetClassId() == WaterMaterialDef::kClassId)
        kind = eTexPropProcWaterTx;
    else if (row->GetClassId() == LandscapeTextureSetDef::kClassId)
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
