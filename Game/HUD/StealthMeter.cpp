#include "Game/HUD/StealthMeter.h"

#include "Engine/Math/VECTOR3D.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/DataResource.h"

StealthMeter* g_pHUDStealthMeter = nullptr;

namespace {
using Def = StealthMeter::Def;

// Each state's texture and sound parameter; -1 for none.
struct StealthParams {
    int texture, sound;
};
constexpr StealthParams kStealthParamTable[3] = {
    {Def::NotDetectedTexture, -1},
    {Def::HeardTexture, Def::BeenHeardSound},
    {Def::SeenTexture, Def::BeenSeenSound},
};
}  // namespace

StealthMeter::StealthMeter(int templateId) : HUDTexture(templateId) {}

StealthMeter::~StealthMeter() {
    if (g_pHUDStealthMeter == this) g_pHUDStealthMeter = nullptr;
}

void StealthMeter::SetState(EStealthMeterState state) {
    if (state == m_eState) return;
    m_eState = state;
    const StealthParams& p = kStealthParamTable[state];
    if (p.sound != -1) {
        const DataUnitID sound = static_cast<DataUnitID>(ParamInt(p.sound, 0));
        if (sound != 0 && g_pSounddb) g_pSounddb->Play(sound, VECTOR3D(0.0f, 0.0f, 0.0f), 2, 0.0f);
    }
    if (p.texture != -1) m_Texture = static_cast<DataUnitID>(ParamInt(p.texture, 0));
    SetTimeout(state == eStealthNotDetected ? ParamFloat(Def::Timeout, 5.0f) : -1.0f);
    Show();
}

void StealthMeter::Save(DataResource* res) const { res->Write(m_eState); }

bool StealthMeter::Load(DataResource* res) {
    int state = -1;
    if (res->Read(&state) != 0) return false;
    // A saved value outside the three states would index past the table.
    if (state < eStealthNotDetected || state > eStealthSeen) return false;
    SetState(static_cast<EStealthMeterState>(state));
    return true;
}
