#include "Game/Effects/PartCap.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"

namespace {

Object* Spawn(Object* cap, const SimpleFrame& frame, int effect) {
    if (effect == -1 || !g_pObjectManager) return nullptr;
    ObjInitParams params;
    params.SetParent(cap);
    params.SetSpawner(cap);
    SimpleFrame at = frame;
    Object* spawned = g_pObjectManager->SpawnObject(cap, &at, &params, effect);
    params.ReleaseParent();
    params.ReleaseSpawner();
    return spawned;
}

// The leaves of the sphere tree below `top`, and `top` itself when it has no children. Only the
// lost limb's subtree is walked (not the siblings of `top`), and an index outside the spheres or
// seen already ends its branch.
template <class Visit>
void WalkLeaves(const Character* character, int top, Visit visit) {
    const int count = character->GetNumBoundingSpheres();
    if (top < 0 || top >= count) return;
    DynamicArray<uint8_t, 4> seen;
    seen.SetSize(count);
    for (int i = 0; i < count; ++i) seen[i] = 0;
    DynamicArray<int, 4> stack;
    stack.Add(top);
    seen[top] = 1;
    auto valid = [&](int v) { return v > 0 && v < count && !seen[v]; };
    while (stack.Count() > 0) {
        const int n = stack.Last();
        stack.RemoveLast();
        const int child = character->GetBoundingSphere(n).firstChild;
        // Siblings of the top itself are other limbs.
        const int sibling = n == top ? 0 : character->GetBoundingSphere(n).nextSibling;
        if (valid(sibling)) {
            seen[sibling] = 1;
            stack.Add(sibling);
        }
        if (valid(child)) {
            seen[child] = 1;
            stack.Add(child);
        } else {
            visit(n);
        }
    }
}

}  // namespace

PartCap::~PartCap() { m_olBloodGenerator.ReleaseObject(); }

int PartCap::Initialize(const ObjInitParams* params) {
    Object* host = nullptr;
    int sphere = -1;
    if (params && params->iParamType == kCapParamType) {
        host = const_cast<ObjectLink&>(params->parent).GetObject();
        if (params->pTypeData)
            sphere = static_cast<int>(*static_cast<const unsigned int*>(params->pTypeData));
    }
    // The cap joins its host's layer: out of the world it would never be drawn, and the effects
    // it spawns (which take its layer) could not join the world either.
    AddObjectToWorld(params);
    const SimpleFrame frame = m_pEngineObject->GetFrame();
    Spawn(m_pEngineObject, frame, ParamInt(Def::GibGenerator, -1));
    const int gore = ParamInt(Def::BsphereGens, -1);
    Actor* actor = host ? host->GetActor() : nullptr;
    if (gore == -1 || sphere < 0 || !actor) return 0;
    Character* character = actor->GetCharacter(0);
    if (!character) return 0;
    if (character->IsValid()) {
        WalkLeaves(character, sphere, [&](int leaf) {
            SimpleFrame at;
            if (actor->GetWorldFrameFromBoundingNode(leaf, at)) Spawn(m_pEngineObject, at, gore);
        });
    }
    character->Release(0);
    return 0;
}

int PartCap::Run() {
    Actor* actor = m_pEngineObject->GetActor();
    const int blood = ParamInt(Def::BloodGen, -1);
    if (blood != -1 && !m_olBloodGenerator.GetObject() && actor) {
        if (Character* character = actor->GetCharacter(0)) {
            if (character->IsValid() && character->GetNumChannels() > 1) {
                const int node = character->GetNodeFromChannel(1);
                m_iBloodNode = node > 0 ? node : -1;
                SimpleFrame frame = m_pEngineObject->GetFrame();
                if (m_iBloodNode != -1) actor->GetWorldFrameFromNode(m_iBloodNode, frame);
                if (Object* g = Spawn(m_pEngineObject, frame, blood)) {
                    m_olBloodGenerator.SetObject(g);
                    // The generator's follower joins the node once object generators are built.
                    if (m_iBloodNode != -1 && !actor->AttachObject(m_iBloodNode, g, false, false))
                        m_bReattach = 1;
                }
            }
            character->Release(0);
        }
    }
    Object* generator = m_olBloodGenerator.GetObject();
    if (actor && m_iBloodNode != -1 && generator) {
        if (actor->GetAttachedObject(0) != generator) m_bReattach = 1;
        if (m_bReattach && actor->AttachObject(m_iBloodNode, generator, false, false)) m_bReattach = 0;
    }
    return 0;
}
