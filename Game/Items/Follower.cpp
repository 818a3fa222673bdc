#include "Game/Items/Follower.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"

namespace {

// What the follower does where its template lacks a parameter.
constexpr struct {
    float lifetime = 1.0f;
    float fadetime = 0.0f;
} kDefault;

}  // namespace

Follower::Follower(Object* object) : QFLObject(object) {}

Follower::~Follower() {
    for (int i = m_Followers.Count() - 1; i >= 0; --i)
        if (Object* o = m_Followers[i].GetObject()) o->Destroy();
    m_Followers.Clear();
    m_olParent.ReleaseObject();
}

void Follower::OffsetFromParent() {
    Object* parent = m_olParent.GetObject();
    if (!parent) return;
    SimpleFrame inverse;
    inverse.SetInverse(parent->GetFrame());
    m_Offset.SetMultiple(inverse, m_pEngineObject->GetFrame());
}

int Follower::Initialize(const ObjInitParams* params) {
    m_olParent.SetObject(params ? params->parent.GetObjectConst() : nullptr);
    m_fLifetime = ParamFloat(Def::Lifetime, kDefault.lifetime);
    m_fFadeLeft = -1.0f;
    m_iAttachNode = -1;
    OffsetFromParent();
    AddObjectToWorld(params);
    return 0;
}

void Follower::SetParentObj(Object* parent) {
    m_olParent.SetObject(parent);
    // A parent given after the spawn needs its offset as much as one given at it.
    OffsetFromParent();
}

Follower* Follower::HeldBy(Object* object) {
    auto* holder = object ? dynamic_cast<FollowerHolder*>(object->GetQFLObject()) : nullptr;
    return holder ? holder->GetFollower() : nullptr;
}

int Follower::SetAttachNode(int node) {
    m_iAttachNode = node;
    Object* parent = m_olParent.GetObject();
    Actor* actor = parent ? parent->GetActor() : nullptr;
    if (!actor || node == -1) return -1;
    SimpleFrame bone, inverse;
    actor->GetWorldFrameFromNode(node, bone);
    inverse.SetInverse(bone);
    m_Offset.SetMultiple(inverse, m_pEngineObject->GetFrame());
    return 0;
}

void Follower::AddFollowerObj(Object* object) { m_Followers.Add(ObjectLink(object)); }

int Follower::DetachFollowerObj(Object* object, bool destroy) {
    for (int i = m_Followers.Count() - 1; i >= 0; --i) {
        if (m_Followers[i].GetObject() != object) continue;
        m_Followers[i].ReleaseObject();
        m_Followers.RemoveSwapLast(i);
        if (destroy && object) object->Destroy();
        return 0;
    }
    return -9;
}

int Follower::Run() {
    const float step = g_GameState.GetTimeStep();
    const float fadetime = ParamFloat(Def::Fadetime, kDefault.fadetime);
    if (m_fFadeLeft > 0.0f) {
        m_fFadeLeft -= step;
        if (m_fFadeLeft <= 0.0f) {
            m_pEngineObject->Destroy();
            return 0;
        }
        m_pEngineObject->SetAlphaModulate(m_fFadeLeft / fadetime);
    } else if (m_fLifetime > 0.0f) {
        m_fLifetime -= step;
        if (m_fLifetime <= 0.0f) {
            m_fFadeLeft = fadetime;
            if (fadetime == 0.0f) {
                m_pEngineObject->Destroy();
                return 0;
            }
        }
    }

    if (Object* parent = m_olParent.GetObject()) {
        Actor* actor = parent->GetActor();
        SimpleFrame reference = parent->GetFrame();
        bool follow = true;
        if (actor && m_iAttachNode != -1) {
            // Before the parent's first animated frame its bones are nowhere yet.
            follow = actor->IsAnimated() && actor->GetWorldFrameFromNode(m_iAttachNode, reference);
        }
        if (follow) {
            g_pLand->PreMove(m_pEngineObject);
            m_pEngineObject->GetFrameDirty().SetMultiple(reference, m_Offset);
            g_pLand->PostMove(m_pEngineObject);
        }
    }

    const float alpha = m_pEngineObject->GetAlphaModulate();
    for (int i = m_Followers.Count() - 1; i >= 0; --i) {
        Object* o = m_Followers[i].GetObject();
        if (!o) {
            m_Followers.RemoveSwapLast(i);
            continue;
        }
        o->SetAlphaModulate(alpha);
        g_pLand->PreMove(o);
        o->GetFrameDirty() = m_pEngineObject->GetFrame();
        g_pLand->PostMove(o);
    }
    return 0;
}
