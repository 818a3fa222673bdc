// Actor: the animation instance of one world object whose model is a Character. The character is
// shared data; the actor holds what belongs to one object: the node controllers that say which
// animation plays on which part of the skeleton, the pose of every node this frame, the root-motion
// state, the requests that wait for data, and the animation events fired this frame.
#pragma once

#include <cmath>
#include <cstdint>

#include "Engine/Anim/Animation.h"
#include "Engine/Data/DataUnit.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Quaternion.h"
#include "Engine/Math/RotMat.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/World/ObjectLink.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/ChunkHeap.h"
#include "Shared/Dynarray.h"

class Actor;
class DataResource;
class ActorSound;
class Character;
class Frame;
class Object;
struct CharacterBoundingSphere;
struct CharacterMesh;
struct AnimFrame;

// An object riding on a node of an actor; its frame follows the node every frame.
struct AttachedObject {
    static constexpr uint32_t kUpdated = 0x1;
    static constexpr uint32_t kWaitingToShow = 0x2;
    static constexpr uint32_t kKeepScale = 0x4;

    uint32_t flags = 0;
    ObjectLink object;
    uint16_t pad = 0;
    int32_t node = 0;
    SimpleFrame animationFrame;  // in the owner's object space, axes as rows
    SimpleFrame offset;          // relative to the node
};
static_assert(sizeof(AttachedObject) == 108, "an attachment record is 108 bytes");

// The skinned positions of an actor: the buffer filled this frame, and last frame's, which the
// previous frame's transfers may still read and which is therefore not written.
class ActorSkin : public RenderedResource {
public:
    ActorSkin() = default;
    ~ActorSkin() override;
    void FreeMemory() override;

    void SetSkinSize(int n);
    VECTOR3D* GetSkin() { return m_pCurrent->Data(); }
    int GetSkinSize() const { return m_pCurrent->Count(); }
    int GetOldSkinSize() const { return m_pOld->Count(); }
    int GetEntrySize() const { return 12; }
    int GetMemoryUsage() const;
    void DeleteSkin() { m_pCurrent->Clear(); }
    void DeleteOldSkin() { m_pOld->Clear(); }
    void SwapSkins() {
        DynamicArrayND<VECTOR3D, 1>* t = m_pCurrent;
        m_pCurrent = m_pOld;
        m_pOld = t;
    }

private:
    DynamicArrayND<VECTOR3D, 1> m_Buffers[2];
    DynamicArrayND<VECTOR3D, 1>* m_pCurrent = &m_Buffers[0];
    DynamicArrayND<VECTOR3D, 1>* m_pOld = &m_Buffers[1];
};

// A request to play something on a node's channel.
struct ActorSetChannel {
    // Request flags.
    static constexpr uint32_t kApplyNow = 0x1;
    static constexpr uint32_t kSpeed = 0x2;
    static constexpr uint32_t kTime = 0x4;
    static constexpr uint32_t kLock = 0x8;
    static constexpr uint32_t kIntoLocked = 0x10;
    static constexpr uint32_t kTransitionTime = 0x40;
    static constexpr uint32_t kBlend = 0x100;
    static constexpr uint32_t kBlendFraction = 0x200;
    static constexpr uint32_t kBlendSync = 0x400;
    static constexpr uint32_t kCatchUp = 0x800;
    static constexpr uint32_t kRootSwitches = 0xFF000;
    static constexpr uint32_t kNotCollideable = 0x100000;

    uint32_t flags = 0;
    DataUnitID animation = 0;
    DataUnitID blendAnimation = 0;
    float speed;
    float time;
    float transitionTime;
    float blendFraction;
    uint32_t flagValues = 0;

    void ChangeFlag(uint32_t bits, bool on) {
        flags |= bits;
        flagValues = on ? (flagValues | bits) : (flagValues & ~bits);
    }
    void SetSpeed(float s) {
        speed = s;
        flags |= kSpeed;
    }
    void EnableBlendSync(bool on) { ChangeFlag(kBlendSync, on); }
};

// A node's evaluated frame and pose.
struct NodeRecord {
    SimpleFrame frame;  // in the owner's object space: axes as rows, origin as position
    Quaternion capturedRotation;
    VECTOR3D capturedTranslation;
    Quaternion currentRotation;
    VECTOR3D currentTranslation;
    int32_t sourceNode;
};

class NodeController {
public:
    // Controller flags.
    static constexpr uint32_t kEnded = 0x1;
    static constexpr uint32_t kInTransition = 0x2;
    static constexpr uint32_t kAlwaysApplyRotations = 0x4;
    static constexpr uint32_t kNotCollideable = 0x8;
    static constexpr uint32_t kBlending = 0x10;
    static constexpr uint32_t kBlendSync = 0x20;
    static constexpr uint32_t kBlendEndsWithTransition = 0x40;
    static constexpr uint32_t kFromCapturedPose = 0x80;
    static constexpr uint32_t kWaiting = 0x100;
    static constexpr uint32_t kLocked = 0x200;

    void Set(const ActorSetChannel* request, Actor* actor);
    void UpdateTiming(Actor* actor, bool alsoPrevious, bool noAdvance, bool previous);
    void DoAnimEvents(Actor* actor, Animation* animation, float t0, float t1);
    void UpdateTransitionFactors();
    void SetTransitionTimesFromFraction();
    int ResolveAnimationPointers();
    void ReleaseAnimationPointers();
    void Compute(SimpleFrame& frame, Actor* actor);
    void ApplyChannelMatrix(SimpleFrame& frame) const;
    void ApplyFixedGlobalMatrix(SimpleFrame& frame) const;
    // One controller's saved record (ActorSave.cpp): 0 or the stream's error, -9 for a record
    // that does not fit.
    int Save(DataResource* s);
    int Load(DataResource* s);

    uint32_t m_dwFlags;
    int32_t m_iNode;
    int32_t m_iAttachedObject;
    RotMat* m_pObjectRelativeRotation;
    RotMat* m_pJointRelativeRotation;
    RotMat* m_pFixedGlobalMatrix;
    SimpleFrame* m_pGlobalMatrixDest;
    int32_t m_iFixedRotationMode;
    RotMat m_FixedRotation;
    Animation* m_pAnimation;
    Animation* m_pTransitionSource;
    Animation* m_pBlend;
    DataUnitID m_Animation;
    float m_fSpeed;
    float m_fTime;
    DataUnitID m_TransitionSource;
    float m_fTransitionTime;
    float m_fTransitionStart;
    float m_fTransitionEnd;
    float m_fTransitionSourceTime;
    float m_fTransitionSourceSpeed;
    float m_dTransFract;
    DataUnitID m_BlendAnimation;
    float m_fBlendFraction;
};

// One inverse-kinematics solve: a chain of two to four nodes easing onto a target. Saved raw.
struct SolveRecord {
    static constexpr int32_t kIdle = 0, kSolving = 1, kSolvingBack = 2;
    static constexpr int32_t kStatusSolving = 0, kStatusOutOfReach = 1, kStatusSolvingBack = 2,
                             kStatusReached = 3, kStatusReleased = 4, kStatusNone = 5;

    int32_t state;
    int32_t status;
    float startTime;
    float duration;
    int32_t nodeCount;
    int32_t relative;
    SimpleFrame target;
    VECTOR3D axes[4];  // per chain node, in the node's own frame
    float angles[4];   // already scaled by the ease
    int32_t nodes[4];  // from the end node (0) up to the chain's top node
};
static_assert(sizeof(SolveRecord) == 152, "a solve record is 152 bytes");

// The clock animation reads: the game time and the frame's time step (tests inject their own).
struct AnimClock {
    static float Now();
    static float Step();
    static void Inject(float now, float step);
    static void Restore();
};

class Actor : public DataUnitEventRecipient {
public:
    // Actor flag bits.
    static constexpr uint32_t kLodDown = 0x1;
    static constexpr uint32_t kLodUp = 0x2;
    static constexpr uint32_t kSetUp = 0x8;
    static constexpr uint32_t kTranslateX = 0x10;
    static constexpr uint32_t kTranslateY = 0x20;
    static constexpr uint32_t kTranslateZ = 0x40;
    static constexpr uint32_t kTranslateAny = 0x70;
    static constexpr uint32_t kIgnoreRootOneFrame = 0x80;
    static constexpr uint32_t kStripX = 0x100;
    static constexpr uint32_t kStripY = 0x200;
    static constexpr uint32_t kStripZ = 0x400;
    static constexpr uint32_t kStripAll = 0x700;
    static constexpr uint32_t kRotateFrame = 0x800;
    static constexpr uint32_t kStripRotation = 0x1000;
    static constexpr uint32_t kDisabled = 0x2000;
    static constexpr uint32_t kSettingRoot = 0x4000;
    static constexpr uint32_t kPlayingSequence = 0x8000;
    static constexpr uint32_t kRecaptureRotation = 0x10000;
    static constexpr uint32_t kIgnoreRootTransition = 0x20000;
    static constexpr uint32_t kComputingSolve = 0x40000;
    static constexpr uint32_t kSkinned = 0x80000;
    static constexpr uint32_t kAnimated = 0x100000;
    static constexpr uint32_t kBasePose = 0x200000;
    static constexpr uint32_t kBoundingOnly = 0x400000;
    static constexpr uint32_t kNormalsUpToDate = 0x800000;
    // The hysteresis band around each squared switch distance: 1024 squared.
    static constexpr float kLODBand = 1048576.0f;

    // A request that waits for a data unit (or for the requests before it).
    class PendingSetChannel : public DataUnitEvent {
    public:
        PendingSetChannel(Actor* actor, int node, const ActorSetChannel& request, DataUnit* unit);
        DataUnit* m_pWaitingFor;
        int32_t m_iNode;
        ActorSetChannel m_Request;
        PendingSetChannel* m_pOlder;
        PendingSetChannel* m_pNewer;
        float m_fQueuedAt;
    };

    struct FiredEvent {
        AnimationEvent* event;
        DataUnitID animation;
    };

    explicit Actor(Object* object = nullptr);
    ~Actor() override;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // The pool of actor records.
    static Actor* Create(Object* object);
    static void Destroy(Actor* actor);

    // ---- Life cycle ----
    void SetObject(Object* object, Character* character);
    virtual void SetUpForCharacter(Character* character);
    // The owner's character with a reference for the caller (set up first when loaded); null
    // when the owner's model is not a character.
    Character* GetCharacter(int async) const;
    virtual void DisableAnimation(bool evaluateOnce);
    void EnableAnimation() { m_dwFlags &= ~kDisabled; }
    bool IsAnimationDisabled() const { return (m_dwFlags & kDisabled) != 0; }

    // ---- Saved games (ActorSave.cpp) ----
    // The actor's record: 0 or the first error; loading -9 for a record that does not fit this
    // actor (counts, node table, controller and attachment indices).
    int SaveActorData(DataResource* s);
    int LoadActorData(DataResource* s);

    // ---- Controllers and channels ----
    virtual NodeController* CreateOrGetNodeController(int node);
    void SetNodeControllerRecursive(const Character* character, int node, int index);
    NodeController* GetNodeController(int node) const;
    int GetNumControllers() const { return m_Controllers.Count(); }
    NodeController& GetController(int i) { return m_Controllers[i]; }
    DataUnitID GetAnimID(int node) const;
    float GetAnimTime(int node) const;
    float GetAnimSpeed(int node) const;
    DataUnitID GetBlendAnimID(int node) const;
    bool IsAnimDone(int node) const;
    void ClearTransitions();
    virtual void StopAnimating(int node);
    virtual int SetChannel(int node, ActorSetChannel* request);
    virtual void SetTransFraction(int node, float fraction);
    virtual void UnlockChannel(int node);
    void SetChannelRecursive(const Character* character, int node, const ActorSetChannel* request);
    bool IsNodeCollideable(int node) const;

    // ---- Per frame ----
    virtual bool AnimateCharacter(bool force);
    // Virtual so that the object manager's tests can trace the frame's order.
    virtual void UpdateAnimationTimes();
    void UpdateAbsoluteVelocity();
    void AddEvent(AnimationEvent* event, DataUnitID animation);
    virtual void ProcessEvents();
    // Plays the sound of a sound event through the actor's sound player (made on the first one).
    void HandleSoundEvent(DataUnitID animation, SoundEvent* event);
    ActorSound* GetSoundPlayer() const { return m_pSoundPlayer; }
    int GetNumFiredEvents() const { return m_FiredEvents.Count(); }
    const FiredEvent& GetFiredEvent(int i) const { return m_FiredEvents[i]; }

    // ---- Inverse kinematics (ActorSolve.cpp) ----
    // The chain from its top node down (j2, j3 -1 when unused); answers the end node, 0 on failure.
    virtual int SolveTo(float duration, const SimpleFrame& target, int j0, int j1, int j2, int j3);
    virtual int SolveRelativeTo(float duration, const SimpleFrame& target, int j0, int j1, int j2, int j3);
    virtual int UpdateSolveFrame(int endNode, const SimpleFrame& target);
    virtual int GetSolveStatus(int endNode);
    virtual int SolveBack(int endNode, float unused);
    virtual int ResetSolve(int endNode);
    virtual void ResetAllSolves();
    virtual void Solve();
    virtual void UnSolve();
    bool IsComputingSolve() const { return (m_dwFlags & kComputingSolve) != 0; }
    // 0.5 - 0.5 cos(pi t) of the share t of the duration gone since start.
    static float SolveAngleFactor(float start, float duration);
    int GetNumSolves() const { return m_Solves.Count(); }
    const SolveRecord& GetSolveRecord(int i) const { return m_Solves[i]; }

    // ---- Attached objects (ActorAttach.cpp) ----
    virtual bool AttachObject(int node, Object* object, bool hideUntilPlaced, bool keepScale);
    virtual Object* DetachObject(int node);
    virtual void DetachAllObjects(bool destroy);
    virtual Object* GetAttachedObjectByNode(int node);
    AttachedObject* GetAttachedObjectClass(int node, NodeController** controller);
    Object* GetAttachedObject(int index);
    int GetNumAttachedObjects() const { return m_Attachments.Count(); }
    bool GetAttachedObjectsBelowNode(int node, DynamicArray<AttachedObject, 2>* out);
    virtual bool SetAttachedObjectOffset(int node, const SimpleFrame& offset);
    virtual void UpdateAttachedObjects();
    // The node's controller computed its frame: the attachment follows it.
    void ComputeAttachmentFrame(NodeController* controller, const SimpleFrame& nodeFrame);

    // ---- Skinning (ActorSkin.cpp) ----
    virtual VECTOR3D* GetActorSkin(bool use);
    virtual void RequestSkin();
    void ComputeSkinAndBounding();
    void ComputeSkin(const AnimFrame* matrices);
    void MarkAsSkinned();
    void DeleteSkin();
    ActorSkin* GetSkin() const { return m_pSkin; }
    bool IsSkinned() const { return m_iSkinnedIndex >= 0; }
    bool WasSkinnedThisFrame() const { return (m_dwFlags & kSkinned) != 0; }
    bool IsBasePose() const { return (m_dwFlags & kBasePose) != 0; }
    void SetAnimateBoundingOnly(bool on) { SetFlag(kBoundingOnly, on); }
    bool AnimateBoundingOnly() const { return (m_dwFlags & kBoundingOnly) != 0; }
    static void FreeUnusedSkins();
    static void FreeSkinListMemory();
    static int GetNumSkinned() { return m_daSkinned.Count(); }
    static int GetNumSkinnedThisFrame() { return m_iNumSkinnedThisFrame; }

    // ---- Bounds ----
    void UpdateWorldSphere();
    const BoundingSphere& GetAnimatedWorldSphere() const { return m_AnimatedWorldSphere; }

    // ---- Levels of detail and choppable parts (ActorGeometry.cpp) ----
    int DoLODSwitch(float distance2, Character* character);
    bool IsChangingLODs() const { return (m_dwFlags & (kLodDown | kLodUp)) != 0; }
    int GetChannelFromBoundingNode(int sphere) const;
    bool IsNodeChoppable(int sphere) const;
    bool IsPartVisible(int channel) const;
    virtual int GetChoppableChannelNodeFromSphere(int index, bool isNode);

    // ---- Geometry queries (ActorGeometry.cpp) ----
    virtual void GetWorldFrameFromAnimationFrame(Frame& out, const SimpleFrame& frame, bool keepScale) const;
    virtual bool GetWorldFrameFromNode(int node, SimpleFrame& out) const;
    virtual bool GetWorldFrameFromBoundingNode(int sphere, SimpleFrame& out) const;
    bool GetSimpleFrameFromNode(int node, SimpleFrame& out) const;
    virtual void GetMeshPointers(POLYGON** polygons, int* numPolygons, VECTOR3D** vertices, int* numVertices,
                                 POLYGONUV** uvs, bool lowest);
    virtual void GetStaticMeshPointers(POLYGON** polygons, int* numPolygons, VECTOR3D** vertices,
                                       int* numVertices, POLYGONUV** uvs, bool lowest);
    virtual void ReleaseMeshPointers();
    const CharacterMesh* GetMesh(int mesh) const;
    virtual int GetNodeFromPoly(int poly) const;
    virtual int GetFirstVertWeightedToNode(int node, float minWeight);
    virtual bool GetFirstPolyContainingVert(int vertex, POLYGON& out);
    virtual void GetPolyListFromChannel(int node, DynamicArrayND<int, 16>* out, float minWeight);
    int GetNumBoundingSpheres() const;
    const CharacterBoundingSphere* GetBoundingSphere(int sphere) const;
    const VECTOR3D* GetBoundingSpherePos(int sphere) const;
    float GetBoundingSphereRadius(int sphere) const;
    // Collided nodes: slot 0 the count, slots 1 to 20 bounding-node indices.
    void SetNodesCollided(int slot, int value) {
        if (slot >= 0 && slot <= 20) m_aiCollidedNodes[slot] = value;
    }
    void IncrementNodesCollided(int slot) {
        if (slot >= 0 && slot <= 20) ++m_aiCollidedNodes[slot];
    }
    int GetCollidedNode(int slot) const { return m_aiCollidedNodes[slot]; }

    // ---- Node matrices ----
    void ComputeNodeMatrices(int node, const SimpleFrame& parent, int sourceNode, unsigned int pass);
    NewAnimFrame* ComputeNodeBlending(int node, const NodeController* c, const NAFI* track,
                                      NewAnimFrame* sample, unsigned int pass, bool singleKey);
    void SetGlobalMatrixDest(int node, SimpleFrame* dest);
    void SetObjectRelativeRotationMatrixSource(int node, RotMat* source);
    void SetJointRelativeRotationMatrixSource(int node, RotMat* source);
    void AlwaysApplyNodeRotations(int node, bool on);
    int GetNumNodeRecords() const { return m_NodeRecords.Count(); }
    const NodeRecord& GetNodeRecord(int node) const { return m_NodeRecords[node]; }

    // ---- Root motion ----
    virtual void EnableRootNodeFrameTranslationX(bool on) { RootSwitch(0x1000, on); }
    virtual void EnableRootNodeFrameTranslationY(bool on) { RootSwitch(0x2000, on); }
    virtual void EnableRootNodeFrameTranslationZ(bool on) { RootSwitch(0x4000, on); }
    virtual void EnableRootNodeFrameTranslationAll(bool on) { RootSwitch(0x7000, on); }
    virtual void StripRootNodeTranslationX(bool on) { RootSwitch(0x10000, on); }
    virtual void StripRootNodeTranslationY(bool on) { RootSwitch(0x20000, on); }
    virtual void StripRootNodeTranslationZ(bool on) { RootSwitch(0x40000, on); }
    virtual void StripRootNodeTranslationAll(bool on) { RootSwitch(0x70000, on); }
    virtual void EnableRootNodeFrameRotation(bool on) { RootSwitch(0x8000, on); }
    virtual void StripRootNodeRotation(bool on) { RootSwitch(0x80000, on); }
    void SetRootNodeTranslationAndRotation(const ActorSetChannel* request);
    void ComputeRootNodeTranslation(SimpleFrame& frame, bool previous);
    bool DoesRootNodeTranslateFrameX() const { return (m_dwFlags & kTranslateX) != 0; }
    bool DoesRootNodeTranslateFrameY() const { return (m_dwFlags & kTranslateY) != 0; }
    bool DoesRootNodeTranslateFrameZ() const { return (m_dwFlags & kTranslateZ) != 0; }
    bool DoesRootNodeTranslateFrameAny() const { return (m_dwFlags & kTranslateAny) != 0; }
    bool DoesRootNodeTranslateFrameAll() const { return (m_dwFlags & kTranslateAny) == kTranslateAny; }
    bool IsSetStripTranslationX() const { return (m_dwFlags & kStripX) != 0; }
    bool IsSetStripTranslationY() const { return (m_dwFlags & kStripY) != 0; }
    bool IsSetStripTranslationZ() const { return (m_dwFlags & kStripZ) != 0; }
    bool IsSetStripTranslationAny() const { return (m_dwFlags & kStripAll) != 0; }
    bool IsSetStripTranslationAll() const { return (m_dwFlags & kStripAll) == kStripAll; }
    bool DoesRootNodeRotateFrame() const { return (m_dwFlags & kRotateFrame) != 0; }
    bool IsSetStripRootNodeRotation() const { return (m_dwFlags & kStripRotation) != 0; }
    void IgnoreRootTranslationForOneFrame() {
        m_dwFlags |= kIgnoreRootOneFrame;
        m_dwTransitionFlags |= kIgnoreRootOneFrame;
    }
    void IgnoreRootTranslationTransition() { m_dwFlags |= kIgnoreRootTransition; }
    void SetRootNodeTranslationScaleAll(float s) {
        m_afRootScale[0] = m_afRootScale[1] = m_afRootScale[2] = s;
    }
    void SetRootNodeTranslationScaleX(float s) { m_afRootScale[0] = s; }
    void SetRootNodeTranslationScaleY(float s) { m_afRootScale[1] = s; }
    void SetRootNodeTranslationScaleZ(float s) { m_afRootScale[2] = s; }
    float GetRootNodeTranslationScaleX() const { return m_afRootScale[0]; }
    float GetRootNodeTranslationScaleY() const { return m_afRootScale[1]; }
    float GetRootNodeTranslationScaleZ() const { return m_afRootScale[2]; }
    VECTOR3D GetRootTranslation() const { return m_vRootTranslation; }
    const VECTOR3D& GetAbsVel() const { return m_vAbsVel; }
    void ResetAbsVel() { m_vAbsVel = VECTOR3D(0.0f, 0.0f, 0.0f); }
    float GetMag2AbsVelInXZPlane() const { return m_vAbsVel.x * m_vAbsVel.x + m_vAbsVel.z * m_vAbsVel.z; }
    float GetMagAbsVelInXZPlane() const { return std::sqrt(GetMag2AbsVelInXZPlane()); }
    const SimpleFrame& LastFrame() const { return m_LastFrame; }
    const SimpleFrame& LastPosition() const { return m_LastFrame; }
    void SetLastFrame(const SimpleFrame& f) { m_LastFrame = f; }

    // ---- Pending requests ----
    int QueuePendingSetChannel(int node, ActorSetChannel* request, DataUnit* unit);
    void QueueSetChannel(int node, ActorSetChannel* request);
    void DataUnit_Event(DataUnit* unit, DataUnitEvent* event);
    void ReleasePendingSetChannel(PendingSetChannel* request);
    void ReleaseAllDataUnitDependencies();
    virtual bool IsAnyAnimationPending() const;

    // ---- Other accessors ----
    Object* GetObject() const { return m_pObject; }
    int GetAnimateIndex() const { return m_iAnimateIndex; }
    void SetAnimateIndex(int index) { m_iAnimateIndex = index; }
    int GetAnimateListIndex() const { return m_iAnimateIndex; }
    void SetAnimateListIndex(int index) { m_iAnimateIndex = index; }
    uint32_t GetFlags() const { return m_dwFlags; }
    void RestoreFlags(uint32_t flags) { m_dwFlags = flags; }
    void SetFlag(uint32_t bits, bool on) { m_dwFlags = (m_dwFlags & ~bits) | (on ? bits : 0u); }
    uint32_t GetTransitionFlags() const { return m_dwTransitionFlags; }
    bool IsCharacterSetUp() const { return (m_dwFlags & kSetUp) != 0; }
    bool IsAnimated() const { return (m_dwFlags & kAnimated) != 0; }
    void SetPlayingSequence(bool on) { SetFlag(kPlayingSequence, on); }
    int GetCurLod() const { return m_iCurrentLOD; }
    int GetCurLodNumVerts() const { return m_iLODVertexCount; }
    const BoundingBox& GetBoundingBox() const { return m_AnimatedBox; }
    float GetRootTransFraction() const { return m_fRootTransFraction; }
    float GetRootBlendFraction() const { return m_fRootBlendFraction; }
    void SetRootBlendFraction(float f) { m_fRootBlendFraction = f; }
    void SetRootTransFraction(float f) { m_fRootTransFraction = f; }
    // Lowers the evaluated root node (world units, object space) without touching its travel: a
    // figure standing with its feet on uneven ground bends its knees by this much. Not saved: the
    // owner sets it each frame.
    void SetRootDrop(float drop) { m_fRootDrop = drop; }
    float GetRootDrop() const { return m_fRootDrop; }
    VECTOR3D& RootPositionBase(bool previous) { return previous ? m_vPrevPrevPos : m_vPrevPos; }
    VECTOR3D& LastMainRootPosition() { return m_vLastMainRoot; }
    VECTOR3D& LastBlendRootPosition() { return m_vLastBlendRoot; }
    int GetMemoryUsage() const;
    int Prefetch(unsigned int flags);

    // The character under evaluation (valid only inside AnimateCharacter).
    static Character* m_spCharacter;

private:
    // Tests give a bare actor a channel of their own to play on.
    friend struct ActorTestAccess;
    void RootSwitch(uint32_t bit, bool on);
    void StopTransitionsAndBlends(bool blends);
    void SizeNodeRecords(int count);
    // Applies a movement (and optionally a rotation) to the owner's frame.
    void MoveOwner(const VECTOR3D& translation, const float (*rotation)[3]);
    void CopyCurrentPoseToCaptured(int node);
    void PushPending(PendingSetChannel* p);
    void UnlinkPending(PendingSetChannel* p);
    int LODVertexCount(const Character* character, int lod) const;
    SolveRecord* FindSolve(int endNode);
    void SolveChain(SolveRecord& s, float w);
    void SetChainFixedRotation(const SolveRecord& s, int mode, float share);

    int32_t m_iAnimateIndex;
    uint32_t m_dwFlags;
    uint32_t m_dwTransitionFlags;
    int32_t m_iCurrentLOD;
    int32_t m_aiCollidedNodes[21];
    VECTOR3D m_vRootTranslation;
    VECTOR3D m_vPrevRootTranslation;
    VECTOR3D m_vPrevPos;
    VECTOR3D m_vRootRest;  // the root node's place in the character's rest pose
    VECTOR3D m_vPrevPrevPos;
    VECTOR3D m_vLastMainRoot;
    VECTOR3D m_vLastBlendRoot;
    float m_fRootTransFraction;
    float m_fRootBlendFraction;
    float m_fRootDrop = 0.0f;
    int32_t m_iSubtreeOnly = -1;  // a solve re-evaluates this node's subtree, not its later siblings
    float m_afRootScale[3];
    SimpleFrame m_RootRotationRef;
    SimpleFrame m_ObjectRotationRef;
    VECTOR3D m_vAbsVel;
    Object* m_pObject;
    DynamicArrayND<int16_t, 4> m_NodeTable;
    DynamicArrayND<NodeController, 4> m_Controllers;
    DynamicArrayND<NodeRecord, 1> m_NodeRecords;
    int32_t m_iLODVertexCount;
    DynamicArrayND<VECTOR3D, 1> m_SphereCentres;
    BoundingBox m_AnimatedBox;
    SimpleFrame m_LastFrame;
    PendingSetChannel* m_pPending;
    DynamicArrayND<FiredEvent, 1> m_FiredEvents;
    ActorSound* m_pSoundPlayer = nullptr;
    DynamicArray<AttachedObject, 4> m_Attachments;
    ActorSkin* m_pSkin;
    int32_t m_iSkinnedIndex;
    BoundingSphere m_AnimatedWorldSphere;
    int32_t m_iMeshRefs;  // GetMeshPointers calls not yet released
    DynamicArrayND<SolveRecord, 2> m_Solves;

    static DynamicArrayND<Actor*, 64> m_daSkinned;
    static int m_iNumSkinnedThisFrame;
};

// Adds one for the sphere and every sphere below it and after it among its siblings.
int CalculateTotalBoundingNodes(const CharacterBoundingSphere* spheres, int index, int& count);

// Guards the chains of waiting requests; g_csActorReleaseAll is always taken before it.
extern TLFastCriticalSection g_csActorPendingSetChannel;
extern TLFastCriticalSection g_csActorReleaseAll;
extern TLFastCriticalSection g_csCharacterSetUp;

struct ActorRecord {
    alignas(16) unsigned char bytes[sizeof(Actor)];
};
ChunkHeap<ActorRecord, 64>& g_ActorHeap();
