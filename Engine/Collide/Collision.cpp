// The collision service itself: set-up and teardown, the pair table, the walk of two bounding
// hierarchies against each other, and the results and messages made from it.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/EngineCounters.h"
#include "Engine/Math/OBB.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/ThreadSafe.h"

#include <cstdio>

Collide g_Collide;
Collide* g_pCollide = &g_Collide;

// ---- Pair table ---------------------------------------------------------------------------------

void CollideHashBucket::Add(uintptr_t low, uintptr_t high) {
    if (m_iCount == m_iCapacity) {
        const int capacity = m_iCapacity + 4;
        auto* pairs = static_cast<Pair*>(ThreadSafeMalloc(static_cast<size_t>(capacity) * sizeof(Pair)));
        for (int i = 0; i < m_iCount; ++i) pairs[i] = m_pPairs[i];
        ThreadSafeFree(m_pPairs);
        m_pPairs = pairs;
        m_iCapacity = capacity;
    }
    m_pPairs[m_iCount++] = {low, high};
}

bool CollideHashBucket::IsPairInside(uintptr_t low, uintptr_t high) const {
    for (int i = 0; i < m_iCount; ++i)
        if (m_pPairs[i].low == low && m_pPairs[i].high == high) return true;
    return false;
}

void CollideHashBucket::Free() {
    ThreadSafeFree(m_pPairs);
    m_pPairs = nullptr;
    m_iCapacity = 0;
    m_iCount = 0;
}

namespace {

void Order(const Object* a, const Object* b, uintptr_t& low, uintptr_t& high) {
    low = reinterpret_cast<uintptr_t>(a);
    high = reinterpret_cast<uintptr_t>(b);
    if (high < low) {
        const uintptr_t t = low;
        low = high;
        high = t;
    }
}

}  // namespace

int CollideHashTable::BucketOf(const Object* a, const Object* b) {
    const uint32_t sum = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(a)) +
                         static_cast<uint32_t>(reinterpret_cast<uintptr_t>(b));
    const int32_t shifted = static_cast<int32_t>(sum) >> 2;
    return static_cast<int>((static_cast<uint32_t>(shifted) * 19u) & 31u);
}

void CollideHashTable::AddPair(const Object* a, const Object* b) {
    uintptr_t low, high;
    Order(a, b, low, high);
    m_aBuckets[BucketOf(a, b)].Add(low, high);
}

bool CollideHashTable::IsPairInside(const Object* a, const Object* b) const {
    uintptr_t low, high;
    Order(a, b, low, high);
    return m_aBuckets[BucketOf(a, b)].IsPairInside(low, high);
}

void CollideHashTable::Clear() {
    for (CollideHashBucket& bucket : m_aBuckets) bucket.Clear();
}

void CollideHashTable::Free() {
    for (CollideHashBucket& bucket : m_aBuckets) bucket.Free();
}

// ---- Service ------------------------------------------------------------------------------------

Collide::Collide() : m_aCollidedSpheresA{}, m_aCollidedSpheresB{} {}

Collide::~Collide() { FreeAll(); }

void Collide::FreeAll() {
    m_daNodeStackA.Clear();
    m_daNodeStackB.Clear();
    m_daHiddenObjects.Clear();
    ReleaseDetectorModel();
    m_Filter.Free();
    m_HashTable.Free();
}

void Collide::Init() {
    ServiceTrace::Record("Collide::Init");
    m_daNodeStackA.Clear();
    m_daNodeStackB.Clear();
    m_daNodeStackA.Add(0);
    m_daNodeStackB.Add(0);
    m_HashTable.Clear();
    m_daHiddenObjects.Clear();
    m_pDetector = nullptr;
    m_pDetectorModel = nullptr;
    m_fSweepRadius = 0.0f;
}

void Collide::Reset() {
    ServiceTrace::Record("Collide::Reset");
    FreeAll();
    m_nCollidedSpheresA = 0;
    m_nCollidedSpheresB = 0;
    m_fSweepRadius = 0.0f;
}

void Collide::ClearCollideHash() {
    ServiceTrace::Record("Collide::ClearCollideHash");
    m_HashTable.Clear();
}

Collider* Collide::AllocateCollider() { return new Collider(); }

void Collide::FreeCollider(Collider* collider) { delete collider; }

ModelWalking* Collide::AllocateModelWalk(Object* host, float walkableSlope, float slideableSlope) {
    return new ModelWalking(host, walkableSlope, slideableSlope);
}

void Collide::FreeModelWalk(ModelWalking* walker) {
    if (!walker) return;
    walker->m_HostObject.ReleaseObject();
    walker->m_WalkedObject.ReleaseObject();
    delete walker;
}

void Collide::LockDetectorModel(Object* object) {
    m_pDetector = object;
    m_pDetectorModel = object ? object->GetModel(1) : nullptr;
}

void Collide::ReleaseDetectorModel() {
    if (m_pDetectorModel) m_pDetectorModel->Release(0);
    m_pDetectorModel = nullptr;
    m_pDetector = nullptr;
}

bool Collide::DoSpheresIntersect(const BoundingSphere& a, const BoundingSphere& b) const {
    if (a.radius == 0.0f || b.radius == 0.0f) return false;
    return a.DoesIntersect(b);
}

// ---- Object-versus-object walk ------------------------------------------------------------------

namespace {

// One object's bounding hierarchy as the walk sees it.
struct TreeSide {
    Object* object = nullptr;
    Actor* actor = nullptr;
    const Character* character = nullptr;
    const StaticModel* model = nullptr;  // with nodes
    bool spheres = true;
    int count = 0;  // nodes; 0 stands for one node
    BoundingSphere single;
    BoundingBox singleBox;
    unsigned int* cache = nullptr;  // computed flags
    BoundingSphere* cached = nullptr;
    int highest = 0;

    int Nodes() const { return count > 0 ? count : 1; }
    // A link outside the tree reads as none.
    int Checked(int v) const { return v > 0 && v < count ? v : 0; }
    int FirstChild(int n) const {
        if (count == 0) return 0;
        if (character) return Checked(character->GetBoundingSphere(n).firstChild);
        return Checked(model->GetChildren()[n].first);
    }
    int NextSibling(int n) const {
        if (count == 0) return 0;
        if (character) return Checked(character->GetBoundingSphere(n).nextSibling);
        return Checked(model->GetChildren()[n].second);
    }
    const BoundingBox* Box(int n) const { return count == 0 ? &singleBox : &model->GetBoxNodes()[n].box; }
    BoundingSphere* CachedSphere(int n) const { return cached + n; }
    // The world sphere of node n through the frame's cache; false when an actor's node that is not
    // collideable stands in the way.
    bool WorldSphere(int n, BoundingSphere& out) {
        const Frame& frame = object->GetFrame();
        if (cache[n] == 0) {
            BoundingSphere local;
            if (count == 0) {
                local = single;
            } else if (character) {
                const CharacterBoundingSphere& record = character->GetBoundingSphere(n);
                if (!actor->IsNodeCollideable(record.node)) return false;
                local = BoundingSphere(*actor->GetBoundingSpherePos(n), record.radius);
            } else {
                local = model->GetSpheres()[n];
            }
            const float inv = frame.invLength.x;
            *CachedSphere(n) =
                BoundingSphere(frame.RotateVector(local.center), inv != 0.0f ? local.radius / inv : 0.0f);
            cache[n] = 1;
            if (n > highest) highest = n;
        }
        const BoundingSphere& c = *CachedSphere(n);
        out = BoundingSphere(frame.position + c.center, c.radius);
        return true;
    }
};

// Describes an object's tree from its actor or its model; `asBox` makes it the object's one box.
void Describe(TreeSide& side, Object* object, Model* model, bool asBox) {
    side.object = object;
    side.actor = object->GetActor();
    if (asBox) {
        side.spheres = false;
        side.count = 0;
        side.singleBox = object->GetBoundingBox();
        return;
    }
    if (side.actor) {
        side.spheres = true;
        const int n = side.actor->GetNumBoundingSpheres();
        if (n > 0 && model && model->Type() == eGeometryCharacter) {
            side.character = static_cast<const Character*>(model);
            side.count =
                n < side.character->GetNumBoundingSpheres() ? n : side.character->GetNumBoundingSpheres();
        }
        if (side.count == 0) side.single = model ? model->GetBoundingSphere() : object->GetBoundingSphere();
    } else if (model && model->Type() == eGeometryStatic) {
        const auto* sm = static_cast<const StaticModel*>(model);
        side.spheres = sm->GetNodeType() != eBTreeBoxes;
        const bool nodes = sm->GetNumNodes() > 0 && sm->GetChildren() &&
                           (side.spheres ? sm->GetSpheres() != nullptr : sm->GetBoxNodes() != nullptr);
        if (nodes) {
            side.model = sm;
            side.count = sm->GetNumNodes();
        }
        if (side.spheres)
            side.single = model->GetBoundingSphere();
        else
            side.singleBox = object->GetBoundingBox();
    } else {
        side.spheres = true;
        side.single = model ? model->GetBoundingSphere() : object->GetBoundingSphere();
    }
    if (side.spheres) {
        side.cached = object->AllocateTransformedBoundingNodes(side.Nodes());
        side.cache = object->GetTransformedNodes();
        side.highest = object->GetTransformedNodeStamp();
    }
}

}  // namespace

// Kept whole: the walk of the two bounding trees is one loop over the pairs of every collision
// test, and its state (both node stacks, the place in each, the step) is moved by every branch;
// its steps split apart would each hand all of it over.
void Collide::DoObjectsCollide(Object* collidee, bool& pending, unsigned int flags) {
    pending = false;
    Object* D = m_pDetector;
    Object* C = collidee;
    if (!D || !C || D->GetModelID() == 0 || C->GetModelID() == 0) return;
    m_nCollidedSpheresA = 0;
    m_nCollidedSpheresB = 0;
    const unsigned int pass = static_cast<unsigned int>(g_GameState.GetUniqueCollisionNumber());
    if (C->GetCollisionStamp() == pass) return;
    if (!(flags & kIgnorePairTable) && m_HashTable.IsPairInside(D, C)) return;
    Model* cModel = C->GetModel(1);
    if (!cModel) return;
    pending = cModel->IsPending() || (m_pDetectorModel && m_pDetectorModel->IsPending());
    if (pending && (flags & kStopOnLoading)) {
        cModel->Release(0);
        return;
    }

    TreeSide A, B;
    Describe(A, D, m_pDetectorModel, false);
    Describe(B, C, cModel, pending);
    if (!A.spheres && !B.spheres) {
        cModel->Release(0);
        return;
    }
    C->SetCollisionStamp(pass);
    m_HashTable.AddPair(D, C);
    ++g_EngineStats.m_iObjectUpdate[3];
    if (Actor* actor = C->GetActor()) actor->SetNodesCollided(0, 0);

    auto& SA = m_daNodeStackA;
    auto& SB = m_daNodeStackB;
    if (SA.Count() == 0) SA.Add(0);
    if (SB.Count() == 0) SB.Add(0);
    int iA = 0, iB = 0;
    enum Step { kTest, kSibling, kFinish };
    Step step = kTest;
    // A malformed tree (a link back up the tree) could loop; a path never holds more nodes than
    // the tree has.
    const int maxA = A.Nodes(), maxB = B.Nodes();

    while (step != kFinish) {
        if (step == kTest) {
            const int a = SA[iA], b = SB[iB];
            BoundingSphere sa, sb;
            bool touch;
            if (!A.spheres) {
                touch =
                    B.WorldSphere(b, sb) && DoBoxSphereIntersect(sb, D->GetFrame(), A.Box(a), D->IsScaled());
            } else if (!B.spheres) {
                touch =
                    A.WorldSphere(a, sa) && DoBoxSphereIntersect(sa, C->GetFrame(), B.Box(b), C->IsScaled());
            } else {
                touch = A.WorldSphere(a, sa) && B.WorldSphere(b, sb) && sa.radius != 0.0f &&
                        sb.radius != 0.0f &&
                        (sa.center - sb.center).Mag2() <= (sa.radius + sb.radius) * (sa.radius + sb.radius);
            }
            if (!touch) {
                while (SB.Count() > iB + 1) SB.RemoveLast();
                step = kSibling;
                continue;
            }
            if (iB < SB.Count() - 1) {
                ++iB;
                continue;
            }
            if (const int child = B.FirstChild(b); child != 0 && SB.Count() < maxB) {
                SB.Add(static_cast<int16_t>(child));
                ++iB;
                continue;
            }
            if (iA < SA.Count() - 1) {
                ++iA;
                continue;
            }
            if (const int child = A.FirstChild(a); child != 0 && SA.Count() < maxA) {
                SA.Add(static_cast<int16_t>(child));
                ++iA;
                iB = 0;
                continue;
            }
            // Both leaves: record the pair.
            if (Actor* actor = C->GetActor()) {
                actor->SetNodesCollided(0, 1);
                actor->SetNodesCollided(1, b);
            }
            bool toCollidee = true;
            step = kFinish;
            if (A.spheres) {
                if (!(flags & kAllLeaves) && m_nCollidedSpheresA == 0) {
                    m_aCollidedSpheresA[0] = {a, b, sa};
                    m_nCollidedSpheresA = 1;
                } else if (m_nCollidedSpheresA < kMaxCollidedSpheres) {
                    m_aCollidedSpheresA[m_nCollidedSpheresA++] = {a, b, sa};
                    if (!B.spheres) {
                        step = kSibling;
                        toCollidee = false;
                    }
                } else if (!(flags & kMultiSphere)) {
                    toCollidee = false;
                }
            }
            if (toCollidee && B.spheres) {
                if (!(flags & kMultiSphere) && m_nCollidedSpheresB == 0) {
                    m_aCollidedSpheresB[0] = {b, a, sb};
                    m_nCollidedSpheresB = 1;
                    step = (flags & kAllLeaves) ? kSibling : kFinish;
                } else if (m_nCollidedSpheresB < kMaxCollidedSpheres) {
                    m_aCollidedSpheresB[m_nCollidedSpheresB++] = {b, a, sb};
                    step = kSibling;
                } else {
                    step = (!(flags & kAllLeaves) || m_nCollidedSpheresA == kMaxCollidedSpheres) ? kFinish
                                                                                                 : kSibling;
                }
            }
            continue;
        }
        // Sibling step.
        step = kFinish;
        for (;;) {
            if (const int next = B.NextSibling(SB[iB]); next != 0) {
                SB[iB] = static_cast<int16_t>(next);
                iA = 0;
                step = kTest;
                break;
            }
            if (iB > 0) {
                SB.RemoveLast();
                --iB;
                continue;
            }
            iA = SA.Count() - 1;
            for (;;) {
                if (const int next = A.NextSibling(SA[iA]); next != 0) {
                    SA[iA] = static_cast<int16_t>(next);
                    iB = 0;
                    step = kTest;
                    break;
                }
                if (iA > 0) {
                    SA.RemoveLast();
                    --iA;
                    continue;
                }
                break;
            }
            break;
        }
    }

    if (SA[0] != 0) {
        if (pending)
            D->Error("has multiple root bounding nodes!");
        else if (m_pDetectorModel)
            m_pDetectorModel->Error("has multiple root bounding nodes!");
    } else if (SB[0] != 0) {
        if (pending)
            C->Error("has multiple root bounding nodes!");
        else
            cModel->Error("has multiple root bounding nodes!");
    }
    while (SA.Count() > 1) SA.RemoveLast();
    while (SB.Count() > 1) SB.RemoveLast();
    SA[0] = 0;
    SB[0] = 0;
    if (A.spheres) D->SetTransformedNodeStamp(static_cast<short>(A.highest));
    if (B.spheres) C->SetTransformedNodeStamp(static_cast<short>(B.highest));
    cModel->Release(0);
}

void Collide::DoObjectsCollide(Object* detector, Object* collidee, bool& pending, unsigned int flags) {
    LockDetectorModel(detector);
    if (m_pDetectorModel) {
        if (!m_pDetectorModel->IsValid() && (flags & kStopOnLoading))
            pending = true;
        else
            DoObjectsCollide(collidee, pending, flags);
    }
    ReleaseDetectorModel();
}

int Collide::DoObjectsCollide(Object* detector, Object* collidee, CollideList& list, bool& pending,
                              unsigned int flags) {
    LockDetectorModel(detector);
    if (!m_pDetectorModel) {
        ReleaseDetectorModel();
        return 0;
    }
    int result = 0;
    if (!m_pDetectorModel->IsValid() && (flags & kStopOnLoading)) {
        pending = true;
    } else {
        DoObjectsCollide(collidee, pending, flags);
        if (!(pending && (flags & kStopOnLoading))) result = GenerateCollideList(detector, collidee, list);
    }
    ReleaseDetectorModel();
    return result;
}

bool Collide::DoBoxSphereIntersect(const BoundingSphere& sphere, const Frame& frame, const BoundingBox* box,
                                   bool scaled) const {
    const float r = sphere.radius;
    if (r == 0.0f) return false;
    VECTOR3D d = sphere.center - frame.position;
    VECTOR3D corner = box->corner;
    VECTOR3D edges[3] = {box->edge[0], box->edge[1], box->edge[2]};
    float R2;
    if (scaled) {
        corner = frame.RotateVector(corner);
        for (VECTOR3D& e : edges) e = frame.RotateVector(e);
        R2 = r * r;
    } else {
        d = frame.TransformVectorToFrame(d);
        R2 = r * r * frame.invLength.x * frame.invLength.x;
    }
    const VECTOR3D q = d - corner;
    for (const VECTOR3D& e : edges) {
        const float t = q.Dot(e);
        const float L = e.Dot(e);
        const float u = t - L;
        if (t * std::fabs(t) < -R2 * L || u * std::fabs(u) > R2 * L) return false;
    }
    return true;
}

bool Collide::DoBoxBoxIntersect(const BoundingBox* a, const BoundingBox* b, const Frame& frameA,
                                const Frame& frameB) {
    const OBB oa(frameA.TransformPoint(a->corner), frameA.RotateVector(a->edge[0]),
                 frameA.RotateVector(a->edge[1]), frameA.RotateVector(a->edge[2]));
    const OBB ob(frameB.TransformPoint(b->corner), frameB.RotateVector(b->edge[0]),
                 frameB.RotateVector(b->edge[1]), frameB.RotateVector(b->edge[2]));
    return OBBOverlap(oa, ob) == 15;
}

// ---- Results and messages -----------------------------------------------------------------------

int Collide::GenerateCollideList(Object const* detector, Object* collidee, CollideList& list) {
    if (m_nCollidedSpheresA == 0) return 0;
    CollideListData& data = list[list.Add(CollideListData())];
    data.m_nKind = CollideListData::kTouched;
    data.m_pOther = collidee;
    Actor* actor = detector->GetActor();
    for (int i = 0; i < m_nCollidedSpheresA; ++i) {
        data.m_daDetectorSpheres.Add(m_aCollidedSpheresA[i]);
        if (actor) {
            actor->SetNodesCollided(i + 1, m_aCollidedSpheresA[i].m_nOwnNode);
            actor->IncrementNodesCollided(0);
        }
    }
    for (int i = 0; i < m_nCollidedSpheresB; ++i) data.m_daCollideeSpheres.Add(m_aCollidedSpheresB[i]);
    return 1;
}

// "Display Messages" for collisions: the receiver gets a line from the sender and, beside it,
// "sender > receiver" with what the result says. Collision messages come every frame the two
// touch, so both last one frame: a timed line would pile up a copy a frame.
static void ShowCollisionMessage(const Param_Collide* message, Object* sender, Object* receiver) {
    if (!g_pDebugFlags->GetState(DEBUGFLAG_DISPLAY_MESSAGES)) return;
    const VECTOR3D from = sender->GetWorldSpaceCenter();
    const VECTOR3D to = receiver->GetWorldSpaceCenter();
    PackedColor colours[2];
    colours[0].Set(255, 255, 0, 255);
    colours[1].Set(0, 255, 0, 255);
    VECTOR3D ends[2] = {from, to};
    g_pDebug->AddDebugLine(ends, colours);
    ObjectDebugOutput* text = g_pDebug->GetObjectDebugOutput();
    if (!text) return;
    const CollideListData* data = message->m_pCollideListData;
    const int kind = data ? data->m_nKind : 0;
    const char* what = kind == (CollideListData::kTouched | CollideListData::kProximity) ? "touch, near"
                       : kind & CollideListData::kTouched                                ? "touch"
                       : kind & CollideListData::kProximity                              ? "near"
                                                                                         : "collide";
    const char* a = g_Templatedb.ObjectName(sender->GetTemplateIndex());
    const char* b = g_Templatedb.ObjectName(receiver->GetTemplateIndex());
    char line[ObjectDebugOutput::kMaxQueuedText + 1];
    std::snprintf(line, sizeof line, "%s > %s: %s", a ? a : "NULL", b ? b : "NULL", what);
    PackedColor white;
    white.Set(255, 255, 255, 255);
    text->AddPositionalText(line, to, white);
}

int Collide::SendCollision(Param_Collide* message, Object* detector, Object* collidee) {
    SendSingleCollisionToCollidee(message, detector, collidee);
    SendSingleCollisionToDetector(message, detector, collidee);
    return 1;
}

int Collide::SendSingleCollisionToCollidee(Param_Collide* message, Object* detector, Object* collidee) {
    if (!collidee) return 1;
    message->m_pOther = detector;
    message->m_nOtherType = static_cast<int>(detector->GetObjectType());
    if (CollideListData* data = message->m_pCollideListData) {
        message->m_pMySpheres = &data->m_daCollideeSpheres;
        message->m_pOtherSpheres = &data->m_daDetectorSpheres;
    }
    if (!collidee->IsDestroyed()) {
        ShowCollisionMessage(message, detector, collidee);  // as sent: the receiver may change it
        collidee->ReceiveCollision(message);
    }
    return 1;
}

int Collide::SendSingleCollisionToDetector(Param_Collide* message, Object* detector, Object* collidee) {
    if (!collidee) return 1;
    message->m_pOther = collidee;
    message->m_nOtherType = static_cast<int>(collidee->GetObjectType());
    if (CollideListData* data = message->m_pCollideListData) {
        message->m_pMySpheres = &data->m_daDetectorSpheres;
        message->m_pOtherSpheres = &data->m_daCollideeSpheres;
    }
    if (!detector->IsDestroyed()) {
        ShowCollisionMessage(message, collidee, detector);  // as sent: the receiver may change it
        detector->ReceiveCollision(message);
    }
    return 1;
}
