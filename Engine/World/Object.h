// Object: the engine's world object, one pooled record per thing placed in a level. It carries the
// object's place, model, cached bounds, links, three flag words and its game-side half; every
// behaviour lives in the game-side QFLObject, to which the object forwards frames and messages.
#pragma once

#include <typeinfo>

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/RECT.h"
#include "Engine/Model/Model.h"
#include "Engine/Texture/MaterialTable.h"
#include "Engine/World/CallBack.h"
#include "Engine/World/GeometryBase.h"
#include "Engine/World/LinkManager.h"
#include "Engine/World/ObjectBoundsLog.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/QFLObject.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class ObjectNormals;
class Actor;
class ChildrenListNode;
class ObjectTemplate;
class ParticleSystemInterface;
class InstanceRenderData;
class Model;
class MaterialTable;
struct RenderState;
class CLODObject;
class StaticModel;
class VBMesh;
class ClothObject;
class Layer;
struct ActiveLightList;

class Object : public GeometryBase {
public:
    // First flag word.
    enum : unsigned int {
        kVisible = 1u << 0,
        kFogOff = 1u << 1,
        kRunStateMask = 0xCu,
        kDetectStateMask = 0x30u,
        kCreated = 1u << 6,
        kAttachment = 1u << 7,
        kScaled = 1u << 8,
        kCallRestoreMethod = 1u << 9,
        kForcePostMoveLayerCheck = 1u << 10,
        kFrameBufferWarp = 1u << 11,
        kRecalcLighting = 1u << 12,
        kLightingLocked = 1u << 13,
        kWireframe = 1u << 14,
        kMultiLinked = 1u << 15,
        kFreed = 1u << 16,
        kPreMoved = 1u << 18,
        kDontOccludeCamera = 1u << 19,
        kDynamic = 1u << 20,
        kWasSpawned = 1u << 21,
        kNotCollideable = 1u << 22,
        kHasChildren = 1u << 23,
        kCastShadow = 1u << 24,
        kReceiveShadow = 1u << 25,
        kHasShadow = 1u << 26,
        kShadowNeedsUpdate = 1u << 27,
        kCullModeMask = 3u << 28,
        kLODChanged = 1u << 30,
        kDestroyed = 1u << 31,
    };
    // Run and detect states.
    enum : unsigned int {
        kRunNever = 0,
        kRunVisible = 4,
        kRunAlways = 8,
        kDetectNever = 0,
        kDetectVisible = 0x10,
        kDetectAlways = 0x20,
    };
    // Second flag word.
    enum : unsigned int {
        kModelSetUp = 1u << 0,
        kModelUnique = 1u << 1,
        kRendered = 1u << 2,
        kRenderCacheFlags = 1u << 3,
        kVertexAlpha = 1u << 4,
        kTextureAlpha = 1u << 5,
        kAllAlpha = 1u << 6,
        kDetailTextures = 1u << 7,
        kDontSortAlpha = 1u << 8,
        kDistanceCullFading = 1u << 9,
        kDistanceCulled = 1u << 10,
        kSphereValid = 1u << 11,
        kSphereWorld = 1u << 12,
        kBoxValid = 1u << 13,
        kBoxWorld = 1u << 14,
        kFadingIn = 1u << 15,
        kFindClosestLights = 1u << 16,
        kNeedsClipping = 1u << 17,
        kNeverSaved = 1u << 18,
        kWillBeSaved = 1u << 19,
        kDontSaveUniqueModel = 1u << 20,
        kLodLocked = 1u << 21,
        kForceHighLod = 1u << 22,
        kHasLODs = 1u << 23,
        kTambleed = 1u << 24,
        kParentMoved = 1u << 25,
        kMovedAfterInit = 1u << 26,
        kSingleLayerLinks = 1u << 27,
        kAssociatedToLand = 1u << 28,
        kNeedReassociation = 1u << 29,
        kVisibleOnLoad = 1u << 30,
        kNeverCollideable = 1u << 31,
    };
    // Third flag word.
    enum : unsigned int {
        kZBias = 1u << 0,
        kNoAlphaShadow = 1u << 1,
    };

    static constexpr unsigned short kNoTemplate = 0xFFFF;
    static constexpr float kNeverCulled = 1e19f;

    Object();
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Object* GetObject() override { return this; }

    // Fills the record from a template row: type, parameters, bounds, model, run and detect states,
    // and, for a record fresh from the pool, the shadow flags and visibility; the frame when given.
    void MakeObject(int templateIndex, ObjectTemplate* tmpl, const SimpleFrame* frame, bool fresh);
    // Gives a freshly set-up object its game-side half; the game library's failure code, or 0.
    int Initialize(ObjInitParams* params);
    // The game-side object of the template's class through the library: -18 when it makes none,
    // else the object's own Initialize result (the object then falls back to the null one).
    int CreateQFLObject(unsigned int classId, bool initialize, ObjInitParams* params);
    int DestroyQFLObject();
    // Releases everything the object holds; the record stays.
    void Free();
    virtual void Destroy();
    void MarkAsDestroyed() { m_dwFlags |= kDestroyed; }
    virtual void Show(bool on);
    virtual void SetRunState(unsigned int state);
    virtual void SetDetectState(unsigned int state);
    virtual void AddToPostRunList();
    // Moves the object to another template of its class: the new row's parameters replace the
    // old; model, states and game-side object stay. 1, or 0 (reported) for a template of another
    // class, a missing one, or an object with instance parameters.
    virtual int SwitchTemplates(int templateIndex);
    // Copies another object's parameters into this one's (its instance values with the template
    // they override; a template block only with skipTemplate false).
    virtual void CopyParams(ParamClass other);

    int Run();
    int Detect();
    int PostRun();
    virtual int Animate();
    void UpdateAnimationTimes();
    void AnimateAttachedObjects();
    int ReceiveCollision(Param_Collide* collide);
    virtual void CalculateAnimationTime(unsigned int) {}
    virtual void CalculateRunTime(unsigned int) {}
    virtual void CalculateDetectTime(unsigned int) {}

    // Messages.
    virtual void RegisterMessageMap(const MessageMap* map) { m_pMessageMap = map; }
    const MessageMap* GetMessageMap() const { return m_pMessageMap; }
    void ResetMapScan() { m_pMapScan = m_pMessageMap; }
    bool AtEndOfMapScan() const { return !m_pMapScan || m_pMapScan->IsEnd(); }
    const MessageMap* GetMapScan() const { return m_pMapScan; }
    // From the cursor on: the handler of the next entry that takes the message (cursor left just
    // past it), else the game object's ReceiveMessage with the cursor on the end entry.
    QFLMessageHandler MapMessageToMethod(Param_Message* message);
    int ReceiveMessage(Param_Message* message);

    // The game-side object; null (with an error) when it denies belonging to this object.
    QFLObject* GetQFLObject() const;
    QFLObject* GetQFLObjectUnchecked() const { return m_pQFLObject; }
    void SetQFLObject(QFLObject* object) { m_pQFLObject = object; }
    bool HasNullQFLObject() const { return m_pQFLObject->IsNull() != 0; }

    virtual void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Group operations over children and attachments.
    void SetAllNotCollideable(bool on);
    virtual void SetChildrenAndAttachmentNotCollideable(bool on);
    virtual void SetAlphaModulateForAttachedAndChild(float alpha);
    virtual void SetObjectWillNeverBeSaved(bool on);

    void DoFadeIn();
    void FadeInDone() { m_dwFlags2 &= ~kFadingIn; }
    bool DoingFadeIn() const { return (m_dwFlags2 & kFadingIn) != 0; }
    void Moved();
    bool ShouldSave() { return (m_dwFlags2 & kTambleed) != 0 || m_LinkManager.GetChanged() != 0; }

    // ---- Saved games (ObjectSave.cpp) ----
    // The object's record: 0 or the first error of a write that ends it.
    virtual int Save(DataResource* res);
    // Reads the record into an object set up from its template: 0 or the error; wasInWorld tells
    // whether it was in the world when saved.
    virtual int Load(DataResource* res, bool& wasInWorld);
    int SaveMinimal(DataResource*) { return 0; }
    int LoadMinimal(DataResource*) { return 0; }

    // Fields.
    unsigned int GetObjectType() const { return m_dwObjectType; }
    void SetObjectType(unsigned int type) { m_dwObjectType = type; }
    unsigned short GetTemplateIndex() const { return m_wTemplateIndex; }
    void SetTemplateIndex(unsigned short index) { m_wTemplateIndex = index; }
    unsigned short GetLinkID() const { return m_wLinkID; }
    void SetLinkID(unsigned short id) { m_wLinkID = id; }
    Actor* GetActor() const { return m_pActor; }
    void SetActor(Actor* actor) {
        m_pActor = actor;
        ObjectBoundsLog::Note(this);
    }
    bool IsCharacter() const { return m_pActor != nullptr; }
    ParamClass& GetParams() { return m_Params; }
    const ParamClass& GetParams() const { return m_Params; }
    int GetLayerIndex() const { return m_iLayer; }
    void SetLayerIndex(int layer) { m_iLayer = layer; }
    int GetHomeLayer() const { return m_iHomeLayer; }
    void SetHomeLayer(int layer) { m_iHomeLayer = layer; }
    unsigned int GetVisiblePassStamp() const { return m_dwVisiblePassStamp; }
    void SetVisiblePassStamp(unsigned int stamp) { m_dwVisiblePassStamp = stamp; }
    unsigned int GetPassStamp() const { return m_dwPassStamp; }
    void SetPassStamp(unsigned int stamp) { m_dwPassStamp = stamp; }
    LinkManager& GetLinkManager() { return m_LinkManager; }
    LinkManager& GetLinks() { return m_LinkManager; }
    unsigned short GetRunIndex() const { return m_wRunIndex; }
    void SetRunIndex(unsigned short index) { m_wRunIndex = index; }
    unsigned short GetDetectIndex() const { return m_wDetectIndex; }
    void SetDetectIndex(unsigned short index) { m_wDetectIndex = index; }
    ChildrenListNode* GetChildList() const { return m_pChildList; }
    void SetChildList(ChildrenListNode* list) { m_pChildList = list; }

    // The block of world-space bounding nodes and how far this frame has used it.
    unsigned int* GetTransformedNodes() const { return m_pTransformedNodes; }
    int GetTransformedNodeWords() const { return m_iTransformedNodeWords; }
    void SetTransformedNodes(unsigned int* block, int words);
    short GetTransformedNodeStamp() const { return m_wTransformedNodeStamp; }
    void SetTransformedNodeStamp(short stamp) { m_wTransformedNodeStamp = stamp; }
    unsigned short GetTransformedSlot() const { return m_wTransformedSlot; }
    void SetTransformedSlot(unsigned short slot) { m_wTransformedSlot = slot; }

    unsigned int GetFlags() const { return m_dwFlags; }
    void SetFlags(unsigned int flags) { m_dwFlags |= flags; }
    unsigned int GetFlags2() const { return m_dwFlags2; }
    unsigned int GetFlags3() const { return m_dwFlags3; }
    DataUnitID GetModelID() const { return m_ModelID; }
    DataUnitID GetID() const { return m_ModelID; }
    void SetModelID(DataUnitID id) {
        m_ModelID = id;
        ObjectBoundsLog::Note(this);
    }
    bool HasModel() const { return m_ModelID != 0; }
    DataUnitID GetLightingID() const { return m_LightingID; }
    void SetLightingID(DataUnitID id) { m_LightingID = id; }
    int GetCurLOD() const { return m_iCurLOD; }
    void SetCurLOD(int lod) { m_iCurLOD = lod; }
    const BoundingBox& GetCachedBox() const { return m_Box; }
    const BoundingSphere& GetCachedSphere() const { return m_Sphere; }
    float GetCullDistance() const { return m_fCullDistance; }
    void SetCullDistance(unsigned int mode, float distance) {
        m_fCullDistance = distance;
        m_dwFlags = (m_dwFlags & ~kCullModeMask) | (mode & kCullModeMask);
    }
    unsigned int GetCullMode() const { return (m_dwFlags & kCullModeMask) >> 28; }
    bool ShouldDoDistanceCullTest() const { return (m_dwFlags & kCullModeMask) != 0; }
    bool DoesAutoDistanceCull() const { return (m_dwFlags & kCullModeMask) == (1u << 28); }
    // The last unique collision number that examined the object.
    unsigned int GetCollisionStamp() const { return m_dwCollisionStamp; }
    void SetCollisionStamp(unsigned int stamp) { m_dwCollisionStamp = stamp; }
    float GetAlphaModulate() const { return m_fAlphaModulate; }
    void SetAlphaModulate(float alpha) { m_fAlphaModulate = alpha; }
    unsigned char GetClosestLight(int slot) const { return m_byClosestLights[slot]; }
    Object** GetNextHash() { return &m_pNextHash; }
    InstanceRenderData* GetInstances() const { return m_pInstances; }
    bool IsInstanceRendered() const { return m_pInstances != nullptr; }
    void SetInstanceData(InstanceRenderData* data) { m_pInstances = data; }
    // An empty instance record (no frames, no lights, no cached chain) replaces the object's
    // own; the object is then drawn once per instance frame. An earlier record is not freed here.
    virtual void CreateInstances();
    unsigned int GetInstanceRenderMemoryUsage() const;
    // The object's own instance record is deleted (Free).
    void FreeInstances();
    const Frame& GetFrame() const { return m_Frame; }
    const VECTOR3D& GetPosition() const { return m_Frame.Translation(); }
    // Every write to the frame goes through here.
    virtual Frame& GetFrameDirty();
    void SetPosition(const VECTOR3D& position) { GetFrameDirty().SetPosition(position); }

    // ---- Model and levels of detail (ObjectModel.cpp) ----
    // The object's model, set up on first use; the caller owns one reference.
    virtual Model* GetModel(int async = eIsNotAsync);
    virtual Model* GetModelSource(int async);
    virtual Model* GetModelHighestLOD(int async);
    virtual Model* GetModelLowestLOD(int async);
    virtual bool IsModelCached() const;
    virtual int ChangeModel(DataUnitID id);
    virtual int ChangeModel(Model* model, bool relink);
    void SetUpForModel(Model* model);
    virtual void FreeModel(bool all, bool normals);
    // 3 when everything the object draws with is loaded, 2 while something is pending.
    virtual int Prefetch(unsigned int priority);
    virtual int PrefetchParam(EDataType type, int index);
    virtual int PrefetchParamList(EDataType type, int index);
    virtual void GetMeshPointers(POLYGON** polygons, int* numPolygons, VECTOR3D** vertices, int* numVertices,
                                 POLYGONUV** uvs, bool lowest);
    virtual void ReleaseMeshPointers();
    virtual void UpdateVertexNormals();
    virtual void ComputeCurrentBoundingBox();
    virtual int GetLightingArraySize();
    virtual void ResetModelLighting();
    bool CanFreeLighting() const { return !IsModelUnique() && !WasRendered(); }
    // Per-object normals: the object's own copies of what the model gives.
    Normal* GetVertexNormals(int count);
    // The normals the object is drawn with: its own copy (skinned, or blended with the
    // landscape) or the model's; null before the model is set up or loaded.
    Normal* GetVertexNormals();
    // Vertices that sit on the terrain take the terrain's normal in the object's own copy.
    void BlendNormalsWithLandscape();
    // The landscape elements under the world box, one element wider on every side.
    void GetLandRect(RECT& rect);
    // Sphere-map texture coordinates from the normals as the camera sees them.
    void CalculateEnvironmentMapping();
    int GetNumVertexNormals() const;
    // Lets the object's own normals go (the sweep destroys them once no frame draws with them); 1.
    int FreeNormals();
    // What the object's own normals take, 0 without.
    unsigned int GetNormalMemoryUsage() const;
    MaterialAnimTable& GetMaterialAnims() { return m_MaterialAnims; }
    bool HasCloth() const { return m_pCloth != nullptr; }
    ClothObject* GetCloth() const { return m_pCloth; }
    // Makes the cloth of a model that describes one (the object owns it).
    void InitializeCloth(Model* model);
    virtual void UpdateCloth();
    virtual void ResetCloth();
    void LockCloth(bool on);
    virtual void SetClothSelfWind(VECTOR3D direction, float strength);
    CLODObject* GetCLOD() const { return m_pCLOD; }
    void SetCLOD(CLODObject* clod) { m_pCLOD = clod; }
    bool HasLODs() const { return Bit(m_dwFlags2, kHasLODs); }

    // ---- Bounding volumes (ObjectBounds.cpp) ----
    virtual const BoundingSphere& GetBoundingSphere();
    virtual const BoundingBox& GetBoundingBox();
    virtual const BoundingBox& GetStaticBoundingBox();
    virtual const BoundingSphere& GetBoundingSphere(int node);
    virtual const BoundingBox& GetBoundingBox(int node);
    virtual VECTOR3D GetBoundingSpherePos(int node) { return GetBoundingSphere(node).center; }
    virtual float GetBoundingSphereRadius(int node) { return GetBoundingSphere(node).radius; }
    virtual float GetRadius() { return GetBoundingSphere().radius; }
    virtual void SetRadius(float radius) { m_Sphere.radius = radius; }
    void SetBoundingSphere(const BoundingSphere* sphere);
    void SetBoundingBox(const BoundingBox* box);
    void MarkBoundingAsCached() { m_dwFlags2 |= kSphereValid | kBoxValid; }
    int UpdateWorldSpaceBoundingSphere();
    int UpdateWorldSpaceBoundingBox();
    virtual const BoundingSphere& GetWorldSpaceBSphere();
    virtual const BoundingBox& GetWorldSpaceBoundingBox();
    const BoundingSphere& GetWorldSpaceBSphereFast() {
        UpdateWorldSpaceBoundingSphere();
        return m_Sphere;
    }
    const BoundingBox& GetWorldSpaceBoundingBoxFast() {
        UpdateWorldSpaceBoundingBox();
        return m_Box;
    }
    virtual const BoundingSphere& GetWorldAnimatedSphere() { return GetWorldAnimatedSphereFast(); }
    const BoundingSphere& GetWorldAnimatedSphereFast();
    VECTOR3D GetWorldSpaceCenter() { return GetWorldSpaceBSphere().center; }
    float GetWorldSpaceRadius() { return GetWorldSpaceBSphere().radius; }
    bool DoesWorldSpaceBSphereIntersect(const BoundingSphere& other);
    void TransformSphereToWorld(BoundingSphere& out, const BoundingSphere& in) const;
    void TransformSphereToObject(BoundingSphere& out, const BoundingSphere& in) const;
    void ComputeWorldSpaceOBB(BoundingBox& out);
    virtual const AlignedBoundingBox& GetABB();
    // GetABB's box without the calls while the world box of a plain object with a model and no
    // actor is current (a class of its own may give other bounds).
    const AlignedBoundingBox& GetABBFast() {
        if (!m_pActor && m_ModelID != 0 &&
            (m_dwFlags2 & (kBoxValid | kBoxWorld)) == (kBoxValid | kBoxWorld) &&
            typeid(*this) == typeid(Object))
            return m_WorldABB;
        return GetABB();
    }
    // True when GetABBFast reads m_WorldABB and the box can change only where ObjectBoundsLog
    // hears of it, so an index may keep the object where the box was. Makes the world box first
    // when only it is missing.
    bool SettleWorldABB() {
        if (m_pActor || m_pInstances || m_ModelID == 0 || typeid(*this) != typeid(Object)) return false;
        UpdateWorldSpaceBoundingBox();
        return !m_pActor && m_ModelID != 0 &&
               (m_dwFlags2 & (kBoxValid | kBoxWorld)) == (kBoxValid | kBoxWorld);
    }
    virtual BoundingBox ComputeBoundingBoxWithChildren(ChildrenListNode* children, bool* allSetUp,
                                                       DynamicArray<int, 4>* excluded);
    virtual BoundingSphere* AllocateTransformedBoundingNodes(int n);
    void FreeTransformedBoundingNodes();

    // ---- Placement (ObjectPlacement.cpp) ----
    void SetFrame(const Frame& frame) { GetFrameDirty() = frame; }
    void ApplyTranslationAndRotationToFrame(const VECTOR3D& t, const SimpleFrame* r);
    virtual void ScaleAboutCenter(const VECTOR3D& s);
    void ScaleAboutCenter(float f) { ScaleAboutCenter(VECTOR3D(f, f, f)); }
    virtual void OrientToUpVector(const VECTOR3D& up, float rate);
    void OrientToUpVectorKeepLevel(const VECTOR3D& up, float rate);
    virtual void OrientToLand(float rate);
    void OrientToLandKeepLevel(float rate);
    virtual bool IsOnLandPos(int ex, int ez);

    ParticleSystemInterface* GetParticleSystem() const { return m_pParticleSystem; }
    // The world pass asks these of the object's particle system, when it has one.
    void MarkParticleSystemInVisSet();
    bool HasParticlesToDraw() const;
    void SetParticleSystem(ParticleSystemInterface* system) { m_pParticleSystem = system; }
    // Replace the object's particle system with a new one, which the object owns.
    virtual ParticleSystemInterface* CreateParticleSystem();
    virtual ParticleSystemInterface* CreateParticleSystemSimple();
    void DestroyParticleSystem();
    // ---- Visibility, distance cull and levels of detail (ObjectVisibility.cpp) ----
    // Whether the object is drawn this frame; prepares it (clip flag, shadow, level of detail).
    // clearIfOutside clears the rendered flag when the object lies outside the view.
    virtual bool ShouldRender(bool clearIfOutside);
    // The distance test of a sphere; depth receives the view depth of its far side when the
    // object's model is set up and the sphere is not culled.
    bool IsDistanceCulled(const BoundingSphere& sphere, float* depth = nullptr);
    // Not cached, or culled by the last ShouldRender.
    virtual bool IsDistanceCulled() const;
    int PreRenderAdaptLOD(Model* model, const BoundingSphere& sphere);
    // One step along a static model's chain of levels of detail.
    int DoLODSwitch(StaticModel* current, float distance2);
    // One frame of the fade-in: one second of game time from invisible to opaque.
    void FadeIn();
    // The distance fade (1 opaque to 0) of the outer quarter of the view.
    float ComputeNULLLodAlpha(float distance);
    bool NeedsClipping() const { return Bit(m_dwFlags2, kNeedsClipping); }
    bool WasDistanceCulled() const { return Bit(m_dwFlags2, kDistanceCulled); }

    // ---- Drawing (ObjectRender.cpp, ObjectCoreRender.cpp, ObjectSpecialRender.cpp) ----
    // Works out the render-cache bits of the second flag word from the model's textures; they
    // stay invalid while the model or a texture is loading.
    void ComputeRenderCacheFlags();
    // The table the object's textures are looked up in (its model's), or null.
    const MaterialTable* GetMaterialTable();
    // Draws the object (ShouldRender has answered true this frame). The model is
    // g_pCurrentModel when a batch set it. 0, or -5 when its lighting cannot be produced. A
    // collection target takes the object's frame and lights instead of drawing it.
    virtual int Render(bool acrossWater, RenderState& state, InstanceRenderData* collect);
    // Draws the object on demand for game code; holdAlphas keeps its translucent polygons for
    // the sorted pass. 0.
    virtual int RenderFromQFL(RenderState& state, bool holdAlphas);
    // Translucent as the render pass sees it (never in wireframe).
    bool IsTranslucentForRender();
    // The main-processor road (models without vertex-buffer meshes, continuous-LOD objects).
    void DoCoreRender(VBMesh* mesh, Model* model, ActiveLightList& lights, int vertexCount, bool clip,
                      bool acrossWater, bool clod, RenderState& state);
    // The model's vertices into the core renderer's scratch array (count -1: all of them).
    void TransformVertices(const SimpleFrame& objectView, bool clip, bool unused, int first, int count);
    // Culls, clips, textures and draws or holds polygons of the transformed vertices.
    void RenderPolys(Model* model, int first, int count, bool clip, RenderState& state,
                     const int* list = nullptr, POLYGONUV* uvs = nullptr);
    // A vertex-buffer mesh's translucent groups, on the main processor, sorted inside the object
    // when it is drawn alone.
    void RenderVBAlpha(VBMesh* mesh, Model* model, const SimpleFrame& objectView, int vertexCount, bool clip,
                       bool acrossWater, RenderState& state);
    // qsort order of polygon indices: farthest (smallest sum of reciprocal depths) first.
    static int PolygonIndexDepthCompare(const void* a, const void* b);
    // The continuous-LOD polygons in use.
    void CLODRender();
    // Draws a screen-warp object over the copy of the finished picture. 0.
    int RenderSpecial(RenderState& state);
    void RenderLeafBounding(PackedColor colour);
    // The developer overlays drawn after the object (bounds, light counts, normals).
    void RenderDebugOverlays(const ActiveLightList& lights, bool coreLit);
    void SetFadingIn() { m_dwFlags2 |= kFadingIn; }
    // The next object of the frame's render chain (null outside one).
    Object* GetRenderChainNext() const { return m_pRenderChainNext; }
    void SetRenderChainNext(Object* next) { m_pRenderChainNext = next; }
    // The lighting mode copied from the model: 0 no per-object lighting values.
    unsigned int GetLightingMode() const { return m_dwLightingFlags; }
    void SetLightingMode(unsigned int mode) { m_dwLightingFlags = mode; }

    // ---- Lighting (ObjectLighting.cpp) ----
    // Fills the list (emptied by the caller) with the lights the object is drawn with; allLights
    // asks for every light even where static lighting is precomputed. 0.
    virtual int GetLayerLights(ActiveLightList& list, bool allLights);
    // Recomputes the object's colours when asked to: 0 when it has a lighting array afterwards
    // (or needs none), -5 when it has none.
    virtual int CalculateLightingIfNeeded(ActiveLightList& list);
    // A unique lighting array of n colours (n < 1: as many as the object needs); 0, or -1 when no
    // unit could be made.
    virtual int AllocateLighting(int n);
    // The colours of the object's own unique lighting unit, or null.
    virtual PackedColor* GetUniqueLighting() const;
    // Dims the global light (entry 0) of a moving object standing in the landscape's baked shade.
    void ModulateDirectionalLight(ActiveLightList& list, Layer* layer);
    void CalculateLighting(ActiveLightList& list);
    // Gives back a unique lighting unit (a shared precomputed one stays).
    void FreeLighting();
    int GetLightLayer() const { return m_iLightLayer; }
    void SetLightLayer(int layer) { m_iLightLayer = layer; }
    CallBackManager& GetCallBackManager() { return m_CallBacks; }

    // First flag word.
    bool IsVisible() const { return Bit(m_dwFlags, kVisible); }
    void SetFogFlag(bool fog) { SetBit(m_dwFlags, kFogOff, !fog); }
    bool IsFogOff() const { return Bit(m_dwFlags, kFogOff); }
    unsigned int RunState() const { return m_dwFlags & kRunStateMask; }
    bool DoesRun() const { return RunState() != 0; }
    unsigned int DetectState() const { return m_dwFlags & kDetectStateMask; }
    bool DoesDetect() const { return DetectState() != 0; }
    bool IsCreated() const { return Bit(m_dwFlags, kCreated); }
    void SetCreated(bool on) { SetBit(m_dwFlags, kCreated, on); }
    bool IsAttachment() const { return Bit(m_dwFlags, kAttachment); }
    void SetIsAttachment(bool on) { SetBit(m_dwFlags, kAttachment, on); }
    bool IsScaled() const { return Bit(m_dwFlags, kScaled); }
    void SetScaledFlag(bool on) { SetBit(m_dwFlags, kScaled, on); }
    bool UseRestoreMethod() const { return Bit(m_dwFlags, kCallRestoreMethod); }
    void SetCallRestoreMethod(bool on) { SetBit(m_dwFlags, kCallRestoreMethod, on); }
    bool IsForcePostMoveLayerCheck() const { return Bit(m_dwFlags, kForcePostMoveLayerCheck); }
    void SetForcePostMoveLayerCheck(bool on) { SetBit(m_dwFlags, kForcePostMoveLayerCheck, on); }
    bool IsFrameBufferWarp() const { return Bit(m_dwFlags, kFrameBufferWarp); }
    void SetFrameBufferWarp(bool on) { SetBit(m_dwFlags, kFrameBufferWarp, on); }
    bool ShouldRecalcLighting() const { return Bit(m_dwFlags, kRecalcLighting); }
    void RecalculateLighting() { m_dwFlags |= kRecalcLighting; }
    void SetRecalcLighting(bool on) { SetBit(m_dwFlags, kRecalcLighting, on); }
    void SetShouldRecalcLights() {
        m_dwFlags |= kRecalcLighting;
        m_dwFlags2 |= kFindClosestLights;
    }
    bool IsLightingLocked() const { return Bit(m_dwFlags, kLightingLocked); }
    void LockLighting(bool on) { SetBit(m_dwFlags, kLightingLocked, on); }
    void SetRenderWireframe(bool on) { SetBit(m_dwFlags, kWireframe, on); }
    bool IsMultiLinked() const { return Bit(m_dwFlags, kMultiLinked); }
    void SetMultiLinked(bool on) { SetBit(m_dwFlags, kMultiLinked, on); }
    bool WasFreed() const { return Bit(m_dwFlags, kFreed); }
    void SetFreedFlag(bool on) { SetBit(m_dwFlags, kFreed, on); }
    bool HasBeenPreMoved() const { return Bit(m_dwFlags, kPreMoved); }
    void SetPreMoved(bool on) { SetBit(m_dwFlags, kPreMoved, on); }
    bool DontOccludeCamera() const { return Bit(m_dwFlags, kDontOccludeCamera); }
    void SetDontOccludeCamera(bool on) { SetBit(m_dwFlags, kDontOccludeCamera, on); }
    bool IsDynamic() const { return Bit(m_dwFlags, kDynamic); }
    void SetIsDynamic(bool on) { SetBit(m_dwFlags, kDynamic, on); }
    bool WasSpawned() const { return Bit(m_dwFlags, kWasSpawned); }
    void SetWasSpawned(bool on) { SetBit(m_dwFlags, kWasSpawned, on); }
    bool IsNotCollideable() const { return Bit(m_dwFlags, kNotCollideable); }
    void SetNotCollideable(bool on) { SetBit(m_dwFlags, kNotCollideable, on); }
    bool HasChildren() const { return Bit(m_dwFlags, kHasChildren); }
    void SetHasChildren(bool on) { SetBit(m_dwFlags, kHasChildren, on); }
    bool ShouldCastShadow() const { return Bit(m_dwFlags, kCastShadow); }
    void CastShadow(bool on) { SetBit(m_dwFlags, kCastShadow, on); }
    bool ShouldReceiveShadow() const { return Bit(m_dwFlags, kReceiveShadow); }
    void ReceiveShadow(bool on) { SetBit(m_dwFlags, kReceiveShadow, on); }
    bool DoesHaveShadow() const { return Bit(m_dwFlags, kHasShadow); }
    void SetHasShadow(bool on) { SetBit(m_dwFlags, kHasShadow, on); }
    bool ShadowNeedsUpdating() const { return Bit(m_dwFlags, kShadowNeedsUpdate); }
    void SetShadowHasBeenUpdated() { m_dwFlags &= ~kShadowNeedsUpdate; }
    bool HasLODChanged() const { return Bit(m_dwFlags, kLODChanged); }
    void SetLODChanged(bool on) { SetBit(m_dwFlags, kLODChanged, on); }
    bool IsDestroyed() const { return Bit(m_dwFlags, kDestroyed); }

    // Second flag word.
    bool IsModelSetUp() const { return Bit(m_dwFlags2, kModelSetUp); }
    bool IsModelUnique() const { return Bit(m_dwFlags2, kModelUnique); }
    bool WasRendered() const { return Bit(m_dwFlags2, kRendered); }
    void SetRendered(bool on) { SetBit(m_dwFlags2, kRendered, on); }
    bool HasRenderCacheFlags() const { return Bit(m_dwFlags2, kRenderCacheFlags); }
    void RecomputeRenderFlags() { m_dwFlags2 &= ~kRenderCacheFlags; }
    bool HasVertexAlpha() const { return Bit(m_dwFlags2, kVertexAlpha); }
    void SetHasAlpha(bool on) { SetBit(m_dwFlags2, kVertexAlpha, on); }
    bool HasTextureAlpha() const { return Bit(m_dwFlags2, kTextureAlpha); }
    bool HasAnyAlpha() const { return (m_dwFlags2 & (kVertexAlpha | kTextureAlpha)) != 0; }
    bool IsAllAlpha() const { return Bit(m_dwFlags2, kAllAlpha); }
    void SetIsAllAlpha(bool on) { SetBit(m_dwFlags2, kAllAlpha, on); }
    bool HasAnyDetailTextures() const { return Bit(m_dwFlags2, kDetailTextures); }
    bool GetForceDontSortAlpha() const { return Bit(m_dwFlags2, kDontSortAlpha); }
    virtual void SetForceDontSortAlpha(bool on) { SetBit(m_dwFlags2, kDontSortAlpha, on); }
    bool IsDistanceCullFading() const { return Bit(m_dwFlags2, kDistanceCullFading); }
    bool FindClosestLights() const { return Bit(m_dwFlags2, kFindClosestLights); }
    bool WillNeverBeSaved() const { return Bit(m_dwFlags2, kNeverSaved); }
    bool WillBeSaved() const { return Bit(m_dwFlags2, kWillBeSaved); }
    void SetObjectWillBeSaved(bool on) { SetBit(m_dwFlags2, kWillBeSaved, on); }
    bool ShouldntSaveUniqueModel() const { return Bit(m_dwFlags2, kDontSaveUniqueModel); }
    void DontSaveUniqueModel(bool on) { SetBit(m_dwFlags2, kDontSaveUniqueModel, on); }
    bool IsLodLocked() const { return Bit(m_dwFlags2, kLodLocked); }
    void LockLod(bool on) { SetBit(m_dwFlags2, kLodLocked, on); }
    bool IsForceHighLod() const { return Bit(m_dwFlags2, kForceHighLod); }
    void ForceHighLod(bool on) { SetBit(m_dwFlags2, kForceHighLod, on); }
    bool HasBeenTambleed() const { return Bit(m_dwFlags2, kTambleed); }
    void SetHasBeenTambleed(bool on) { SetBit(m_dwFlags2, kTambleed, on); }
    bool ParentHasMoved() const { return Bit(m_dwFlags2, kParentMoved); }
    void SetParentMoved(bool on) { SetBit(m_dwFlags2, kParentMoved, on); }
    bool HasMovedAfterInitialization() const { return Bit(m_dwFlags2, kMovedAfterInit); }
    void SetMovedAfterInitialization(bool on) { SetBit(m_dwFlags2, kMovedAfterInit, on); }
    bool IsSingleLayerLinksOnly() const { return Bit(m_dwFlags2, kSingleLayerLinks); }
    void SetSingleLayerLinksOnly(bool on) { SetBit(m_dwFlags2, kSingleLayerLinks, on); }
    bool IsAssociatedToLandscape() const { return Bit(m_dwFlags2, kAssociatedToLand); }
    void SetIsAssociatedToLandscape(bool on) { SetBit(m_dwFlags2, kAssociatedToLand, on); }
    bool NeedReassociation() const { return Bit(m_dwFlags2, kNeedReassociation); }
    void SetNeedReassociation(bool on) { SetBit(m_dwFlags2, kNeedReassociation, on); }
    bool IsVisibleOnLoad() const { return Bit(m_dwFlags2, kVisibleOnLoad); }
    void SetVisibleOnLoad(bool on) { SetBit(m_dwFlags2, kVisibleOnLoad, on); }
    bool IsNeverCollideable() const { return Bit(m_dwFlags2, kNeverCollideable); }
    void SetNeverCollideable(bool on) { SetBit(m_dwFlags2, kNeverCollideable, on); }

    // Third flag word.
    bool IsZBiasSet() const { return Bit(m_dwFlags3, kZBias); }
    void SetZBias(bool on) { SetBit(m_dwFlags3, kZBias, on); }
    bool NoAlphaShadow() const { return Bit(m_dwFlags3, kNoAlphaShadow); }
    void DisableAlphaShadow(bool on) { SetBit(m_dwFlags3, kNoAlphaShadow, on); }
    bool NoDeadReckon() const { return false; }
    void SetNoDeadReckon(bool) {}

private:
    static bool Bit(unsigned int word, unsigned int bit) { return (word & bit) != 0; }
    static void SetBit(unsigned int& word, unsigned int bit, bool on) {
        if (on)
            word |= bit;
        else
            word &= ~bit;
    }

    unsigned int m_dwObjectType;
    unsigned short m_wTemplateIndex;
    unsigned short m_wLinkID;  // link-table row + 1, 0 = none
    Actor* m_pActor;
    // The aligned box around m_Box, made whenever m_Box turns world-space, and the collision
    // stamp: ray queries read both for every object they pass, so they share a line with the
    // actor pointer.
    AlignedBoundingBox m_WorldABB;
    unsigned int m_dwCollisionStamp = 0;  // the last collision query that examined the object
    // GetABB's answer when it is not m_WorldABB: the actor's box, or a box made from another
    // world box. Each object keeps its own, so two boxes read together stay two boxes.
    AlignedBoundingBox m_ABB;
    ParamClass m_Params;
    ParticleSystemInterface* m_pParticleSystem;
    Object* m_pRenderChainNext = nullptr;
    unsigned int m_dwLightingFlags;
    int m_iLayer;
    int m_iHomeLayer;
    unsigned int m_dwVisiblePassStamp;
    unsigned int m_dwPassStamp;
    LinkManager m_LinkManager;
    unsigned short m_wRunIndex;
    unsigned short m_wDetectIndex;
    ChildrenListNode* m_pChildList;
    unsigned int* m_pTransformedNodes;
    int m_iTransformedNodeWords;   // size of that block, so the end-of-frame clear stays inside it
    bool m_bOwnsTransformedNodes;  // the block came from AllocateTransformedBoundingNodes
    short m_wTransformedNodeStamp;
    unsigned short m_wTransformedSlot;
    CLODObject* m_pCLOD;
    ClothObject* m_pCloth;
    MaterialAnimTable m_MaterialAnims;
    ObjectNormals* m_pNormals;
    int m_iMeshRefs;  // GetMeshPointers calls not yet released
    Model* m_pMeshModel;
    unsigned int m_dwFlags;
    DataUnitID m_ModelID;
    unsigned int m_dwFlags2;  // beside the first word and the model: ray queries read all three
    DataUnitID m_LightingID;
    int m_iCurLOD;
    BoundingBox m_Box;
    BoundingSphere m_Sphere;
    float m_fCullDistance;
    QFLObject* m_pQFLObject;
    unsigned int m_dwFlags3;
    InstanceRenderData* m_pInstances;
    float m_fAlphaModulate;
    unsigned char m_byClosestLights[8];
    int m_iLightLayer;  // the layer lights are taken from instead of the object's own; -1 none
    CallBackManager m_CallBacks;
    Object* m_pNextHash;
    Frame m_Frame;
    const MessageMap* m_pMessageMap;
    const MessageMap* m_pMapScan;
};
