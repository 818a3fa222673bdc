#include "Game/Player/TheVelkrin.h"

#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Math/RECT.h"
#include "Engine/Model/Model.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RenderState.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Player/Player.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    float fadeInTime = 2.0f;
    float fadeOutTime = 2.0f;
    float fadeToAlpha = 0.2f;
    float bgAlpha = 0.8f;
    float purityDecreaseRate = 1.0f;
} kDefault;

// The morph time a set-time message carries in its fifth word.
struct SetTimeMsg : GameMessage {
    SetTimeMsg(float t) : GameMessage(TheVelkrin::kMsgSetMorphTime, nullptr), time(t) {}
    int32_t zero = 0;
    float time;
};
static_assert(sizeof(SetTimeMsg) == 20);

Player* Wearer(Object* owner) { return Player::Get(owner); }

}  // namespace

TheVelkrin::TheVelkrin(Object* object) : Item(object) {}

TheVelkrin::~TheVelkrin() = default;

TheVelkrin* TheVelkrin::Get(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == kClassId ? static_cast<TheVelkrin*>(object->GetQFLObject()) : nullptr;
}

int TheVelkrin::ProcessEquipped(Object* owner) {
    SetState(eItemPickedUp);
    m_pEngineObject->SetNeverCollideable(true);
    SetOwner(owner);
    Activate();
    return 0;
}

int TheVelkrin::ProcessStowed(Object*) {
    Deactivate();
    SetOwner(nullptr);
    m_pEngineObject->Destroy();
    return 0;
}

// An eye missing from the level is left out and the others are still pulled in: the ring is never
// half worn.
int TheVelkrin::Activate() {
    Object* owner = GetOwner();
    Player* wearer = Wearer(owner);
    if (!owner) return -13;
    m_pEngineObject->Show(false);
    if (wearer)
        wearer->StartInvisibility(-1.0f, ParamFloat(Def::FadeInTime, kDefault.fadeInTime),
                                  ParamFloat(Def::FadeOutTime, kDefault.fadeOutTime),
                                  ParamFloat(Def::FadeToAlpha, kDefault.fadeToAlpha));
    const int sound = ParamInt(Def::WornSound, 0);
    m_iWornSound = 0;
    if (sound != 0 && sound != -1 && g_pSounddb) {
        m_iWornSound = g_pSounddb->Play(static_cast<DataUnitID>(sound), owner, 0, 0.0f);
        if (m_iWornSound != 0) g_pSounddb->PSound_SetVolume(m_iWornSound, 0.0f);
    }
    int result = 0;
    const ParamClass* level = g_GameState.GetLevelParams();
    int count = 0;
    const int* eyes = level ? level->List(LevelPropertiesDef::EyeOfVerroth, &count) : nullptr;
    const float rate = ParamFloat(Def::PurityDecreaseRate, kDefault.purityDecreaseRate);
    const float purity = wearer ? wearer->GetCurPurity() : 0.0f;
    // No drain (a rate of 0 or less) leaves the morph as long as it can be.
    const float morphTime = rate > 0.0f ? purity / rate : 3.4e38f;
    for (int i = 0; i < count; ++i) {
        Object* eye = g_pLevelObj ? g_pLevelObj->GetObjectByInstanceId(eyes[i]) : nullptr;
        if (!eye) {
            result = -9;
            continue;
        }
        eye->SetRunState(Object::kRunAlways);
        SetTimeMsg time(morphTime);
        g_Message.Message(m_pEngineObject, eye, &time, sizeof time, 16);
        const int on = eye->GetParams().Int(MorphingModelDef::MsgOn, 0);
        GameMessage turnOn(static_cast<unsigned int>(on), nullptr);
        g_Message.Message(m_pEngineObject, eye, &turnOn, sizeof turnOn, 16);
        eye->Show(false);
        g_pObjectManager->RemoveObjectFromWorld(eye);
        m_daEyeObjects.Add(ObjectLink(eye));
    }
    const int base = Item::Activate();
    return result != 0 ? result : base;
}

int TheVelkrin::Deactivate() {
    Object* owner = GetOwner();
    if (!owner) return -13;
    if (Player* wearer = Wearer(owner)) wearer->StopInvisibility();
    if (m_iWornSound != 0 && g_pSounddb) g_pSounddb->PSound_Stop(m_iWornSound, 0.5f);
    m_iWornSound = 0;
    for (ObjectLink& link : m_daEyeObjects) {
        Object* eye = link.GetObject();
        if (!eye) continue;
        eye->Show(false);
        GameMessage reset(kMsgReset, nullptr);
        g_Message.Message(m_pEngineObject, eye, &reset, sizeof reset, 16);
        const int off = eye->GetParams().Int(MorphingModelDef::MsgOff, 0);
        GameMessage turnOff(static_cast<unsigned int>(off), nullptr);
        g_Message.Message(m_pEngineObject, eye, &turnOff, sizeof turnOff, 16);
        eye->SetRunState(Object::kRunNever);
        link.ReleaseObject();
    }
    m_daEyeObjects.Clear();
    return Item::Deactivate();
}

int TheVelkrin::Run() {
    Object* owner = GetOwner();
    if (!owner) return Item::Run();
    Player* wearer = Wearer(owner);
    if (m_iWornSound != 0 && wearer && g_pSounddb) {
        const float maximum = wearer->GetMaxPurity();
        const float volume = maximum > 0.0f ? 1.0f - wearer->GetCurPurity() / maximum : 1.0f;
        g_pSounddb->PSound_SetVolume(m_iWornSound, volume);
    }
    return 0;
}

unsigned int TheVelkrin::WashAlpha(float alpha) {
    unsigned int a = static_cast<unsigned int>(alpha * 255.0f) / 2u;
    if (a == 127u) a = 128u;
    return a;
}

// The value under the root falls below 0 at wide views; there the eye stands at the camera.
float TheVelkrin::EyeDistance(float h, float aspect, float fovDegrees) {
    const float s = aspect * std::sin(fovDegrees * 0.5f * 0.017453292f);
    const float q = s != 0.0f ? h / s : 0.0f;
    const float under = q * q - h * h;
    return 0.5f * std::sqrt(under > 0.0f ? under : 0.0f);
}

int TheVelkrin::RenderFullScreenEffects() {
    if (!GetOwner()) return 0;
    const int bg = ParamInt(Def::BGTexture, 0);
    if (bg != 0 && bg != -1 && g_pTexturedb && g_pDisplay) {
        Texture* texture = g_pTexturedb->GetTextureFromId(static_cast<DataUnitID>(bg));
        if (texture && texture->GetState() == eDataUnitValid) {
            const unsigned int rgb = static_cast<unsigned int>(ParamInt(Def::BGColor, 0));
            PackedColor c;
            c.Set(static_cast<uint8_t>((rgb >> 16) & 0xFF), static_cast<uint8_t>((rgb >> 8) & 0xFF),
                  static_cast<uint8_t>(rgb & 0xFF),
                  static_cast<uint8_t>(WashAlpha(ParamFloat(Def::BGAlpha, kDefault.bgAlpha))));
            const PackedColor corners[4] = {c, c, c, c};
            uint64_t* tex0 = texture->GetRegisterTex0();
            *tex0 = (*tex0 & ~(3ull << 35)) | (2ull << 35);
            if (!texture->Render(0, 0, 0, 0, g_pDisplay->GetWidth(), g_pDisplay->GetHeight(), nullptr, 0,
                                 corners, 1.0f, -1.0f))
                m_pEngineObject->Error("Cannot Render Texture!!!");
        }
        if (texture) texture->Release(0);
    }
    for (ObjectLink& link : m_daEyeObjects) {
        Object* eye = link.GetObject();
        if (!eye) return -9;
        const float h = 0.5f * eye->GetWorldSpaceBoundingBox().edge[1].Mag();
        const float d =
            g_pDisplay ? EyeDistance(h, g_pDisplay->GetAspectRatio(), g_pDisplay->GetFieldOfViewDegrees())
                       : 0.0f;
        Object* camera = g_pObjectManager->GetCameraObject();
        if (!camera) return -9;
        const Frame& cf = camera->GetFrame();
        Frame& ef = eye->GetFrameDirty();
        ef = cf;
        ef.position = cf.position - cf.GetAxis(2) * (cf.invLength.z * d);
        Model* model = eye->GetModel(1);
        if (!model || model->GetState() != eDataUnitValid) {
            if (model) model->Release(0);
            return 0;
        }
        RenderState state(RS_BLEND);
        state.Set(static_cast<ERenderStates>(0x200000), false);
        state.Set(static_cast<ERenderStates>(0x400000), false);
        eye->Show(true);
        eye->RenderFromQFL(state, false);
        eye->SetParentMoved(true);
        eye->SetMovedAfterInitialization(true);
        eye->Show(false);
        model->Release(0);
    }
    return 0;
}

// The handle of a playing sound names another voice after a load: none is kept, and the sound
// starts again when the ring is worn.
int TheVelkrin::Save(DataResource* r) {
    r->Write(0);
    r->Write(m_daEyeObjects.Count());
    for (ObjectLink& link : m_daEyeObjects) link.Save(r);
    return Item::Save(r);
}

int TheVelkrin::Load(DataResource* r) {
    int sound = 0, count = 0;
    r->Read(&sound);
    r->Read(&count);
    m_iWornSound = 0;
    m_daEyeObjects.Clear();
    for (int i = 0; i < count && r->IsValid() && r->BytesRemaining() >= 4; ++i) {
        ObjectLink link;
        link.Load(r);
        m_daEyeObjects.Add(link);
    }
    const int result = Item::Load(r);
    if (GetOwner() && ParamInt(Def::WornSound, 0) != 0 && ParamInt(Def::WornSound, 0) != -1 && g_pSounddb) {
        m_iWornSound =
            g_pSounddb->Play(static_cast<DataUnitID>(ParamInt(Def::WornSound, 0)), GetOwner(), 0, 0.0f);
        if (m_iWornSound != 0) g_pSounddb->PSound_SetVolume(m_iWornSound, 0.0f);
    }
    return result;
}
