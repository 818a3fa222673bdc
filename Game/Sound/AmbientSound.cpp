#include "Game/Sound/AmbientSound.h"

#include <cmath>

#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Core/QFLGlobals.h"
#include "Shared/DataResource.h"

int32_t AmbientSound::iNumSlots = 4;
SoundSlot AmbientSound::Slot[4];
ObjectLink AmbientSound::m_olCurrent;

namespace {

constexpr float kHalfSide = 1024.0f;

// The library's sine table at half a degree a step; the cosine is 180 steps on.
float Level(float depth, bool back) {
    const int index = (static_cast<int>(depth * 1.5707964f * 114.59157f + 0.5f) + (back ? 180 : 0)) % 720;
    return g_Trig[index];
}

}  // namespace

// ---- The slots ----

void SoundSlot::Initialize() {
    for (int c = 0; c < 2; ++c) {
        sound[c] = 0;
        handle[c] = 0;
        level[c] = 0.0f;
    }
}

void SoundSlot::Stop(int channel) {
    if (handle[channel] != 0) g_pSounddb->PSound_Stop(handle[channel], 0.0f);
    handle[channel] = 0;
    sound[channel] = 0;
}

void SoundSlot::PlaySound(int channel, DataUnitID id, float l) {
    level[channel] = l;
    if (id != 0 && id != sound[channel]) {
        handle[channel] = g_pSounddb->Play(id, VECTOR3D(), 3, 0.0f);
        sound[channel] = handle[channel] != 0 ? id : DataUnitID();
    }
    if (handle[channel] != 0) g_pSounddb->PSound_SetAttenuation(handle[channel], 1.0f - l);
}

void SoundSlot::Play(DataUnitID id) {
    if (sound[0] == sound[1] && sound[0] != 0) Stop(1);
    if (sound[0] != 0 && sound[0] != id) Stop(0);
    int channel = 0;
    if (sound[1] == id && id != 0)
        channel = 1;
    else
        Stop(1);
    PlaySound(channel, id, 1.0f);
}

void SoundSlot::Play(DataUnitID id1, float level1, DataUnitID id2, float level2) {
    int channel1 = -1, channel2 = -1;
    for (int c = 0; c < 2; ++c) {
        if (sound[c] != 0 && sound[c] == id1 && channel1 < 0)
            channel1 = c;
        else if (sound[c] != 0 && sound[c] == id2 && channel2 < 0)
            channel2 = c;
        else
            Stop(c);
    }
    bool occupied[2] = {sound[0] != 0 || channel1 == 0 || channel2 == 0,
                        sound[1] != 0 || channel1 == 1 || channel2 == 1};
    for (int* channel : {&channel1, &channel2}) {
        if (*channel >= 0) continue;
        *channel = occupied[0] ? 1 : 0;
        occupied[*channel] = true;
    }
    PlaySound(channel1, id1, level1);
    PlaySound(channel2, id2, level2);
}

// ---- The box ----

static_assert(AmbientSoundDef::FrontSoundSlot3 == AmbientSoundDef::FrontSoundSlot0 + 3 &&
                  AmbientSoundDef::BackSoundSlot3 == AmbientSoundDef::BackSoundSlot0 + 3,
              "the slots are read by their first index");

AmbientSound::AmbientSound(Object* object) : QFLObject(object), m_bUsed{}, m_Front{}, m_Back{} {
    if (object) object->Show(false);
    for (int i = 0; i < 4; ++i) {
        m_Front[i] = DataUnitID(static_cast<uint32_t>(ParamInt(Def::FrontSoundSlot0 + i, 0)));
        m_Back[i] = DataUnitID(static_cast<uint32_t>(ParamInt(Def::BackSoundSlot0 + i, 0)));
        m_bUsed[i] = m_Front[i] != 0 || m_Back[i] != 0;
        // A sound of 1 means silence: the slot takes part, nothing is started in it.
        if (m_Front[i] == 1) m_Front[i] = 0;
        if (m_Back[i] == 1) m_Back[i] = 0;
    }
    // The pre-test: the sphere around the box (half its diagonal at its largest axis scale).
    float scale = 1.0f;
    if (object)
        for (int i = 0; i < 3; ++i) {
            const VECTOR3D axis = object->GetFrame().GetAxis(i);
            scale = std::fmax(scale, std::sqrt(axis.Dot(axis)));
        }
    const float r = kHalfSide * 1.7320508f * scale;
    m_fPreTest2 = r * r;
}

AmbientSound::~AmbientSound() {
    if (m_olCurrent.GetObject() == m_pEngineObject) m_olCurrent.ReleaseObject();
}

int AmbientSound::Initialize(const ObjInitParams* params) { return AddObjectToWorld(params); }

void AmbientSound::InitializeSlots() {
    for (SoundSlot& s : Slot) s.Initialize();
}

bool AmbientSound::Inside(const VECTOR3D& player) const {
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D d = player - f.Translation();
    if (d.Dot(d) > m_fPreTest2) return false;
    const VECTOR3D p = f.TransformVectorToFrame(d);
    return std::fabs(p.x) <= kHalfSide && std::fabs(p.y) <= kHalfSide && std::fabs(p.z) <= kHalfSide;
}

float AmbientSound::Depth() const {
    Object* player = g_pObjectManager->GetPlayerObject();
    if (!player) return 1.0f;
    const Frame& f = m_pEngineObject->GetFrame();
    const VECTOR3D p = f.TransformVectorToFrame(player->GetPosition() - f.Translation());
    const float depth = 0.5f - p.z / 2048.0f;
    return depth < 0.0f ? 0.0f : (depth > 1.0f ? 1.0f : depth);
}

int AmbientSound::Run() {
    Object* current = m_olCurrent.GetObject();
    if (current && current != m_pEngineObject) return 0;
    Object* player = g_pObjectManager->GetPlayerObject();
    if (player && Inside(player->GetPosition())) {
        m_olCurrent.SetObject(m_pEngineObject);
        const float depth = Depth();
        const float front = Level(depth, false), back = Level(depth, true);
        for (int i = 0; i < iNumSlots && i < 4; ++i) {
            if (!m_bUsed[i]) continue;
            if (m_Front[i] == m_Back[i])
                Slot[i].Play(m_Front[i]);
            else
                Slot[i].Play(m_Front[i], front, m_Back[i], back);
        }
    } else if (current == m_pEngineObject) {
        FinishFade(Depth());
        m_olCurrent.ReleaseObject();
    }
    return 0;
}

void AmbientSound::FinishFade(float depth) {
    const bool front = depth > 0.5f;
    for (int i = 0; i < 4; ++i)
        if (m_bUsed[i] && m_Front[i] != m_Back[i]) Slot[i].Play(front ? m_Front[i] : m_Back[i]);
    g_pMessage->SendParameterMessage(m_pEngineObject, front ? Def::FrontExitMessage : Def::BackExitMessage,
                                     nullptr);
}

int AmbientSound::Save(DataResource* r) {
    r->Write(iNumSlots);
    for (int i = 0; i < iNumSlots && i < 4; ++i) r->WriteData(&Slot[i], sizeof(SoundSlot));
    return 0;
}

int AmbientSound::Load(DataResource* r) {
    m_olCurrent.ReleaseObject();
    int n = 0;
    r->Read(&n);
    iNumSlots = n < 0 ? 0 : (n > 4 ? 4 : n);
    for (int i = 0; i < iNumSlots; ++i) {
        unsigned int size = sizeof(SoundSlot);
        r->ReadData(&Slot[i], &size);
    }
    return 0;
}
