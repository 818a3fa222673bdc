#include "Game/Scenery/StaticScenery.h"

#include <cstdlib>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Shared/DataResource.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Engine/Core/RandomStream.h"

namespace {

constexpr unsigned int kNpcClass = NPCDef::kClassId;
constexpr unsigned int kPushableClass = PushableDef::kClassId;
constexpr unsigned int kPlayerClass = PlayerDef::kClassId;
constexpr unsigned int kMissileClass = MissileDef::kClassId;
constexpr unsigned int kBouncingObjectClass = BouncingObjectDef::kClassId;
constexpr unsigned int kLightningClass = LightningDef::kClassId;
constexpr unsigned int kItemType = 10;

unsigned int ClassOf(const Object* object) {
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

// What the objects do where their templates lack a parameter.
constexpr struct {
    int singleLandLink = 0;
    int isCollideable = 1;
    int collides = 1;  // each of the invisible blocker's kinds
    int enabled = 1;
    int playMode = AnimatingStatic::eRandom;
    float disableDistance = 20.0f;
    float speed = 1.0f;
    float speedFluctuationPerc = 10.0f;
    float fadeTime = 3.0f;
} kDefault;

// A uniform value in [a, b] from the presentation stream.
float RandomNumber(float a, float b) {
    return static_cast<float>(PresentationRand()) * (1.0f / 2147483648.0f) * (b - a) + a;
}

// The burn reply: straight back to the sender, about nothing.
int BurnReply(Object* self, Param_Message* message) {
    if (!message || !message->from) return 0;
    GameMessage reply(StaticObject::kMsgBurnReply, nullptr);
    return g_Message.Message(self, message->from, &reply, sizeof reply, 2);
}

}  // namespace

// ---- StaticObject ----------------------------------------------------------------------------------

const MessageMap StaticObject::s_msgmap[] = {
    MessageMap::Fixed(kMsgBurn, &StaticObject::ReceiveBurnMsg),
    MessageMap::End(),
};

StaticObject::StaticObject(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int StaticObject::Initialize(const ObjInitParams* params) {
    Object* o = m_pEngineObject;
    if (ParamInt(Def::SingleLandLink, kDefault.singleLandLink) == 1) o->SetSingleLayerLinksOnly(true);
    AddObjectToWorld(params);
    if (ParamInt(Def::IsCollideable, kDefault.isCollideable) == 0) o->SetNotCollideable(true);
    return 0;
}

int StaticObject::ReceiveBurnMsg(Param_Message* message) { return BurnReply(m_pEngineObject, message); }

// ---- InvisibleStatic -------------------------------------------------------------------------------

InvisibleStatic::InvisibleStatic(Object* object) : QFLObject(object) {
    if (object) object->Show(false);
}

int InvisibleStatic::Initialize(const ObjInitParams* params) {
    AddObjectToWorld(params);
    return 0;
}

bool InvisibleStatic::Is(Object* object) { return object && ClassOf(object) == kClassId; }

InvisibleStatic* InvisibleStatic::Get(Object* object) {
    if (!Is(object)) return nullptr;
    return static_cast<InvisibleStatic*>(object->GetQFLObject());
}

bool InvisibleStatic::DoesCollideWith(Object* other) const {
    const unsigned int cls = ClassOf(other);
    if (cls == kNpcClass) return ParamInt(Def::NpcCollide, kDefault.collides) != 0;
    if (other->GetObjectType() == kItemType) return ParamInt(Def::ItemCollide, kDefault.collides) != 0;
    if (cls == kPushableClass) return ParamInt(Def::PushableCollide, kDefault.collides) != 0;
    if (cls == kPlayerClass) return ParamInt(Def::PlayerCollide, kDefault.collides) != 0;
    if (cls == kMissileClass || cls == kBouncingObjectClass || cls == kLightningClass)
        return ParamInt(Def::MissileCollide, kDefault.collides) != 0;
    return true;
}

// ---- AnimatingStatic -------------------------------------------------------------------------------

const MessageMap AnimatingStatic::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgEnable, &AnimatingStatic::HandleMessageEnable),
    MessageMap::Parameter(Def::MsgDisable, &AnimatingStatic::HandleMessageDisable),
    MessageMap::Fixed(StaticObject::kMsgBurn, &AnimatingStatic::HandleBurnMsg),
    MessageMap::End(),
};

AnimatingStatic::AnimatingStatic(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int AnimatingStatic::AnimCount() const {
    int count = 0;
    ParamList(Def::AnimList, &count);
    return count;
}

void AnimatingStatic::PrepareVariables() {
    const float fluct = ParamFloat(Def::SpeedFluctuationPerc, kDefault.speedFluctuationPerc) / 100.0f;
    m_fTargetSpeed = ParamFloat(Def::Speed, kDefault.speed) + RandomNumber(-fluct, fluct);
    if (Actor* actor = m_pEngineObject->GetActor()) {
        ActorSetChannel speed;
        speed.flags = ActorSetChannel::kSpeed;
        speed.speed = m_fTargetSpeed;
        actor->SetChannel(0, &speed);
    }
    const float d = ParamFloat(Def::DisableDistance, kDefault.disableDistance) * 2048.0f;
    m_fDisableDistance2 = d * d;
    m_fRampRate = m_fTargetSpeed / ParamFloat(Def::FadeTime, kDefault.fadeTime);
}

int AnimatingStatic::ChooseNextIndex(int count) {
    if (count <= 0) return -1;
    switch (ParamInt(Def::PlayMode, kDefault.playMode)) {
        case eRandomNoRepeat: {
            int k = PresentationRand() % count;
            if (k == m_iLastRandom && count != 1) {
                k = PresentationRand() % (count - 1);
                if (k >= m_iLastRandom) ++k;
            }
            m_iLastRandom = k;
            return k;
        }
        case eSequential:
            m_iSequential = m_iSequential + 1 >= count ? 0 : m_iSequential + 1;
            return m_iSequential;
        default:
            return PresentationRand() % count;
    }
}

bool AnimatingStatic::PlayNextAnimation() {
    if (AnimCount() <= 0) {
        m_pEngineObject->Error("Animation list is empty!");
        return false;
    }
    int count = 0;
    const int* list = ParamList(Def::AnimList, &count);
    const int k = ChooseNextIndex(count);
    const DataUnitID anim(k >= 0 ? static_cast<uint32_t>(list[k]) : 0u);
    if (anim == 0) return true;
    Actor* actor = m_pEngineObject->GetActor();
    ActorSetChannel request;
    request.animation = anim;
    request.flags = ActorSetChannel::kSpeed;
    request.speed = actor ? actor->GetAnimSpeed(0) : m_fTargetSpeed;
    if (!actor || actor->SetChannel(0, &request) < 0) {
        m_pEngineObject->Error("has invalid animation!  Disabling...\n");
        m_bEnabled = 0;
        return false;
    }
    return true;
}

int AnimatingStatic::Initialize(const ObjInitParams* params) {
    // The actor comes with the character: a placed object's model may not have been fetched yet.
    if (!m_pEngineObject->GetActor() && m_pEngineObject->GetModelID() != 0) {
        if (Model* m = m_pEngineObject->GetModel(eIsNotAsync)) m->Release(0);
    }
    if (!m_pEngineObject->GetActor()) {
        m_pEngineObject->Error("must have a character");
        return -9;
    }
    PrepareVariables();
    // Scenery turns whole: its root's turn turns the object, so that what stands on it (a walker)
    // or follows it (its children) turns with it. The picture is the same either way.
    m_pEngineObject->GetActor()->EnableRootNodeFrameRotation(true);
    m_bEnabled = ParamInt(Def::Enabled, kDefault.enabled) > 0 ? 1 : 0;
    if (!PlayNextAnimation()) return -6;
    AddObjectToWorld(params);
    return 0;
}

int AnimatingStatic::Run() {
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor) return 0;
    Character* c = actor->GetCharacter(eIsAsync);
    if (!c) return 0;
    const bool loaded = c->IsValid();
    if (loaded && !actor->IsCharacterSetUp()) actor->SetUpForCharacter(c);
    c->Release(0);
    if (!loaded) return 0;
    if (actor->IsAnimDone(0)) {
        PlayNextAnimation();
        if (!m_bEnabled) actor->DisableAnimation(true);
    }
    RunSlowDown();
    return 0;
}

void AnimatingStatic::RunSlowDown() {
    if (!m_bEnabled) return;
    Actor* actor = m_pEngineObject->GetActor();
    if (m_iSlowDown == eSteady) {
        Object* camera = g_pObjectManager->GetCameraObject();
        if (!camera) return;
        const float d2 = (camera->GetPosition() - m_pEngineObject->GetWorldSpaceBSphere().center).Mag2();
        if (d2 < m_fDisableDistance2) {
            if (actor->IsAnimationDisabled()) {
                m_iSlowDown = eSpeedingUp;
                actor->EnableAnimation();
            }
        } else if (!actor->IsAnimationDisabled()) {
            m_iSlowDown = eSlowingDown;
        }
        return;
    }
    const float speed =
        actor->GetAnimSpeed(0) + static_cast<float>(m_iSlowDown) * m_fRampRate * g_GameState.GetTimeStep();
    if (speed <= 0.0f) {
        actor->DisableAnimation(true);
        m_iSlowDown = eSteady;
    } else if (speed < m_fTargetSpeed) {
        ActorSetChannel request;
        request.flags = ActorSetChannel::kSpeed;
        request.speed = speed;
        actor->SetChannel(0, &request);
    } else {
        m_iSlowDown = eSteady;
    }
}

int AnimatingStatic::HandleMessageEnable(Param_Message*) {
    if (Actor* actor = m_pEngineObject->GetActor()) actor->EnableAnimation();
    m_bEnabled = 1;
    return 0;
}

int AnimatingStatic::HandleMessageDisable(Param_Message*) {
    m_bEnabled = 0;
    return 0;
}

int AnimatingStatic::HandleBurnMsg(Param_Message* message) { return BurnReply(m_pEngineObject, message); }

int AnimatingStatic::Load(DataResource* resource) {
    PrepareVariables();
    return resource->Read(&m_bEnabled);
}

int AnimatingStatic::Save(DataResource* resource) { return resource->Write(m_bEnabled); }

int AnimatingStatic::RestoreMethod() const {
    return m_bEnabled == (ParamInt(Def::Enabled, kDefault.enabled) > 0 ? 1 : 0) ? kRestoreAsLevel
                                                                                : kRestoreFull;
}
