#include "Game/Sky/SkyProps.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Sky/Sky.h"
#include "Shared/DataResource.h"

SkyProps g_SkyProps;

namespace {

using Def = SkyPropertiesDef;

constexpr float kDegreesToRadians = 0.017453292f;
// Past this share of a blend the new template's skies show; until 1 minus it the old ones do.
constexpr float kSkyFade = 0.05f;

Output* Console() { return g_pDebug ? g_pDebug->GetOutput() : nullptr; }

void Error(const char* text) {
    if (Output* out = Console()) out->Error("%s", text);
}

float Mix(float from, float to, float t) { return from + t * (to - from); }

// Whether a template's associated skies name the sky's template.
bool Associates(int propsTemplate, const Object* sky) {
    ObjectTemplate* row = g_Templatedb.GetTemplate(propsTemplate);
    if (!row) return false;
    int count = 0;
    const int* list = row->GetParams().List(Def::AssociatedSkies, &count);
    for (int i = 0; list && i < count; ++i)
        if (list[i] == static_cast<int>(sky->GetTemplateIndex())) return true;
    return false;
}

// A byte of the painted texture: the stored half intensity made full.
unsigned char Full(unsigned char stored) { return static_cast<unsigned char>((stored & 0x7F) << 1); }

void PutPixel(unsigned char* surface, int i, int bytesPerPixel, PackedColor c) {
    unsigned char* p = surface + i * bytesPerPixel;
    p[0] = Full(c.r);
    p[1] = Full(c.g);
    p[2] = Full(c.b);
}

}  // namespace

PackedColor SkyProps::BlendColor(PackedColor from, PackedColor to, float t) {
    const int a = static_cast<int>(t * 256.0f);
    const unsigned int f = from.GetPacked(), g = to.GetPacked();
    unsigned int out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = static_cast<int>((f >> shift) & 0xFF), y = static_cast<int>((g >> shift) & 0xFF);
        // An arithmetic shift floors toward minus infinity, as the blend asks.
        const int v = x + (((y - x) * a) >> 8);
        out |= (static_cast<unsigned int>(v) & 0xFFu) << shift;
    }
    return PackedColor(out);
}

SkyProps::CycleParams SkyProps::ReadTemplate(int templateIndex) {
    CycleParams c;
    ObjectTemplate* row = g_Templatedb.GetTemplate(templateIndex);
    if (!row) return c;
    const ParamClass& p = row->GetParams();
    c.fSunDirection = p.Float(Def::SunDirection, 0.0f);
    c.fSunAscension = p.Float(Def::SunAscension, 0.0f);
    c.fFogDist = p.Float(Def::FogDist, 30.0f);
    c.fFogRatio = p.Float(Def::FogRatio, 0.8f);
    c.pcHorizon = PackedColor(static_cast<unsigned int>(p.Int(Def::HorizonSkyColor, 0)));
    c.pcApex = PackedColor(static_cast<unsigned int>(p.Int(Def::ApexSkyColor, 0)));
    c.fFogGradient = p.Float(Def::FogGradientValue, 0.0f);
    c.fGradientStart = p.Float(Def::GradientStart, 0.15f);
    c.fGradientHeight = p.Float(Def::GradientHeight, 0.15f);
    return c;
}

void SkyProps::Initialize() {
    m_bRepaint = 0;
    m_Active = CycleParams();
    const ParamClass* level = g_GameState.GetLevelParams();
    const int index = level && level->GetBlock() ? level->Int(LevelPropertiesDef::SkyProps, -1) : -1;
    if (index == -1) {
        if (Output* out = Console())
            out->Debug("Warning, no sky properties setup in the level properties!\n");
        return;
    }
    m_iCurrentTemplate = index;
    m_Active = ReadTemplate(index);
    UpdateFogDepth();
}

void SkyProps::UpdateFogDepth() { ChangeFogDepth(m_Active.fFogDist, m_Active.fFogRatio, false); }

VECTOR3D SkyProps::GetLightDirection() const {
    const float d = m_Active.fSunDirection * kDegreesToRadians;
    const float a = m_Active.fSunAscension * kDegreesToRadians;
    return VECTOR3D(std::cos(d) * std::cos(a), std::sin(a), -std::sin(d) * std::cos(a));
}

void SkyProps::SetActiveParams(const CycleParams* from, int targetTemplate, float t, int previousTemplate) {
    if (targetTemplate == -1) {
        Error("Missing Sky template!");
        return;
    }
    // `from` may be the active parameters themselves.
    const CycleParams start = *from;
    const CycleParams target = ReadTemplate(targetTemplate);
    m_Active.fSunDirection = Mix(start.fSunDirection, target.fSunDirection, t);
    m_Active.fSunAscension = Mix(start.fSunAscension, target.fSunAscension, t);
    m_Active.fFogDist = Mix(start.fFogDist, target.fFogDist, t);
    m_Active.fFogRatio = Mix(start.fFogRatio, target.fFogRatio, t);
    m_Active.fFogGradient = Mix(start.fFogGradient, target.fFogGradient, t);
    m_Active.fGradientStart = Mix(start.fGradientStart, target.fGradientStart, t);
    m_Active.fGradientHeight = Mix(start.fGradientHeight, target.fGradientHeight, t);
    m_Active.pcHorizon = BlendColor(start.pcHorizon, target.pcHorizon, t);
    m_Active.pcApex = BlendColor(start.pcApex, target.pcApex, t);
    ChangeFogDepth(m_Active.fFogDist, m_Active.fFogRatio, false);

    for (int i = 0; i < m_Skies.Count();) {
        Object* object = m_Skies[i].GetObject();
        Sky* sky = object ? Sky::Of(object) : nullptr;
        if (!sky) {
            m_Skies.Remove(i);
            continue;
        }
        const bool on =
            sky->IsProcedural() || (t > kSkyFade && Associates(targetTemplate, object)) ||
            (t < 1.0f - kSkyFade && previousTemplate != -1 && Associates(previousTemplate, object));
        sky->SetRender(on);
        ++i;
    }
}

void SkyProps::ProcessSkyProps(bool drawSkyObjects) {
    if (!g_GameState.GetLevelParams()) return;
    const VECTOR3D sun = GetLightDirection();
    if (m_bRepaint) {
        m_bRepaint = 0;
        PaintSkyAndFog(sun);
    }
    if (drawSkyObjects) RenderSkyObjects(sun);
}

int SkyProps::PaintSkyAndFog(const VECTOR3D&) {
    if (!g_pObjectManager || !g_pObjectManager->GetCameraObject()) return 0;
    g_GameState.SetFogColor(BlendColor(m_Active.pcHorizon, m_Active.pcApex, m_Active.fFogGradient));
    if (m_Skies.Count() == 0) return 0;
    Object* object = m_Skies[0].GetObject();
    Sky* sky = object ? Sky::Of(object) : nullptr;
    if (!sky || !sky->IsProcedural() || sky->InitializeModel() != 3) return 0;

    Model* model = object->GetModel(eIsNotAsync);
    Texture* texture = model ? model->GetMaterials().GetTexture(0) : nullptr;
    auto release = [&] {
        if (texture) texture->Release();
        if (model) model->Release();
    };
    // Both runs must lie inside the surface, at three bytes a pixel or more: a smaller or
    // shallower texture would be written past its end.
    const int bytes = texture ? texture->BitsPerPixel() / 8 : 0;
    const int second = texture ? (texture->Width() / 2) * texture->Height() : 0;
    const long long last = static_cast<long long>(std::max(second, 0) + kGradientPixels - 1);
    if (!texture || !texture->IsValid() || !texture->IsUnique() || bytes < 3 ||
        last * bytes + 3 > static_cast<long long>(texture->Size())) {
        Error("Invalid or Non-unique sky texture cannot be written to.");
        release();
        return 0;
    }
    unsigned char* surface = nullptr;
    if (!texture->SoftwareLock(&surface, 2) || !surface) {
        Error("Cannot lock sky texture for writing!");
        release();
        return 0;
    }
    const PackedColor horizon = m_Active.pcHorizon, apex = m_Active.pcApex;
    const int start = static_cast<int>(m_Active.fGradientStart * kGradientPixels + 0.5f);
    const int end = static_cast<int>(m_Active.fGradientHeight * kGradientPixels + static_cast<float>(start));
    for (int i = 0; i < kGradientPixels; ++i) {
        PackedColor c = horizon;
        if (horizon != apex) {
            if (i >= end)
                c = apex;
            else if (i >= start)
                c = BlendColor(horizon, apex,
                               static_cast<float>(i - start) / static_cast<float>(end - start));
        }
        PutPixel(surface, i, bytes, c);
    }
    for (int i = 0; i < kGradientPixels; ++i) PutPixel(surface, second + i, bytes, horizon);
    texture->SoftwareUnlock();
    release();
    return 1;
}

void SkyProps::RenderSkyObjects(const VECTOR3D& sun) {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (!camera) return;
    const SimpleFrame previous = g_pEngineInterface->SetCameraFrame(camera->GetFrame());
    for (int i = 0; i < m_Skies.Count(); ++i) {
        Object* object = m_Skies[i].GetObject();
        Sky* sky = object ? Sky::Of(object) : nullptr;
        if (sky && sky->ShouldRender()) RenderSky(object, 0, sun);
    }
    g_pEngineInterface->SetCameraFrame(previous);
}

void SkyProps::RenderSky(Object* object, unsigned int, const VECTOR3D& sun) {
    Sky* sky = Sky::Of(object);
    if (!sky) return;
    RenderState state(RS_BLEND);
    state.m_dwStates &= ~(RS_FOG | RS_ZCHECK | RS_ZWRITE);
    if (sky->IsProcedural()) {
        state.m_dwStates |= RS_TEXTUREFILTER;
        state.m_eTextureFilter = eFilterNearest;
    }
    bool hold = false;
    if (object->GetParams().Int(SkySunDef::Follow, Sky::kFollowParallax) == Sky::kHoldPosition) {
        state.m_dwStates |= RS_FOG | RS_ZCHECK | RS_ZWRITE;
        hold = true;
    }
    sky->Update(sun);
    object->RenderFromQFL(state, hold);
}

void SkyProps::AddSky(Object* sky) { m_Skies.Add(ObjectLink(sky)); }

void SkyProps::InsertSky(Object* sky, int i) {
    if (i < 0) i = 0;
    if (i > m_Skies.Count()) i = m_Skies.Count();
    m_Skies.Grow(1);
    for (int k = m_Skies.Count() - 1; k > i; --k) m_Skies[k] = std::move(m_Skies[k - 1]);
    m_Skies[i] = sky;
}

void SkyProps::DeleteSky(Object* sky) {
    for (int i = 0; i < m_Skies.Count(); ++i)
        if (m_Skies[i].GetObjectConst() == sky && m_Skies[i].GetLinkValue() != 0) {
            m_Skies.Remove(i);
            return;
        }
}

void SkyProps::DeleteSky(int i) { m_Skies.Remove(i); }

Object* SkyProps::GetSky(int i) {
    if (i < 0 || i >= m_Skies.Count()) return nullptr;
    return m_Skies[i].GetObject();
}

int SkyProps::Save(DataResource* res) {
    const unsigned int words[9] = {
        0, 0, 0, 0, 0, m_Active.pcHorizon.GetPacked(), m_Active.pcApex.GetPacked(), 0, 0,
    };
    const float floats[9] = {m_Active.fSunDirection,
                             m_Active.fSunAscension,
                             m_Active.fFogDist,
                             m_Active.fFogRatio,
                             m_Active.fFogGradient,
                             0.0f,
                             0.0f,
                             m_Active.fGradientStart,
                             m_Active.fGradientHeight};
    for (int i = 0; i < 9; ++i) {
        const int r = (i == 5 || i == 6) ? res->Write(static_cast<int>(words[i])) : res->Write(floats[i]);
        if (r != 0) return r;
    }
    if (int r = res->Write(static_cast<int>(m_Skies.Count())); r != 0) return r;
    for (ObjectLink& link : m_Skies)
        if (int r = link.Save(res); r != 0) return r;
    return 0;
}

int SkyProps::Load(DataResource* res) {
    CycleParams c;
    int horizon = 0, apex = 0, count = 0;
    if (res->Read(&c.fSunDirection) != 0 || res->Read(&c.fSunAscension) != 0 || res->Read(&c.fFogDist) != 0 ||
        res->Read(&c.fFogRatio) != 0 || res->Read(&c.fFogGradient) != 0 || res->Read(&horizon) != 0 ||
        res->Read(&apex) != 0 || res->Read(&c.fGradientStart) != 0 || res->Read(&c.fGradientHeight) != 0 ||
        res->Read(&count) != 0 || count < 0)
        return -9;
    c.pcHorizon = PackedColor(static_cast<unsigned int>(horizon));
    c.pcApex = PackedColor(static_cast<unsigned int>(apex));
    // A record cut short changes nothing.
    DynamicArray<ObjectLink, 4> skies;
    for (int i = 0; i < count; ++i) {
        const int at = skies.Grow(1);
        if (skies[at].Load(res) != 0) return -9;
    }
    m_Active = c;
    // Restored skies do not register again; the list holds what the record names.
    m_Skies.Clear();
    for (ObjectLink& link : skies) m_Skies.Add(link);
    // The template is not in the record: the level's own stands until a loaded switcher that
    // was blending names its target, rather than an index left from another level.
    const ParamClass* level = g_GameState.GetLevelParams();
    m_iCurrentTemplate = level && level->GetBlock() ? level->Int(LevelPropertiesDef::SkyProps, -1) : -1;
    m_bRepaint = 1;
    // Without sky properties the level's start left the fog alone, and so does its load: the
    // record's fog distance is then the unset 0, which would end the view (and every sound
    // placed in the world) at the camera.
    if (m_iCurrentTemplate != -1) UpdateFogDepth();
    return 0;
}
