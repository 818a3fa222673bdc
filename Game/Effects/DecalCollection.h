// DecalCollection: the decals of one decal model on one host, an object or a landscape layer,
// drawn by one engine object as instances. Made when a decal finds no collection with room, it
// follows its host, ages its decals and goes when they have all expired, when its host goes or
// changes model, or when too many collections stand far from the camera. Not saved.
#pragma once

#include <memory>

#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/CallBack.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/Effects/DecalData.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class InstanceRenderData;

class DecalCollection : public QFLObject, public CallBack {
public:
    using Def = DecalCollectionDef;

    explicit DecalCollection(Object* object);
    ~DecalCollection() override;

    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int RestoreMethod() const override { return kRestoreLeaveOut; }
    void DoRenderCallBack() override;

    // A decal of the "Decal" template on the host's polygon (or the layer) around the world point:
    // 0 while the template's decal model is not loaded, else 1 whether or not a decal fitted.
    static int AddDecal(Object* host, int polygon, VECTOR3D position, int templateIndex);
    static int AddDecal(int layer, VECTOR3D position, int templateIndex);
    // A listed collection with room for one more decal of the model on the host or layer, else a
    // new one; null when none can be made. Culls far collections on the way.
    static DecalCollection* GetAssignedCollection(Object* host, int layer, DataUnitID model);
    static void DeleteAllDecals();
    static bool Is(const Object* object);
    static DecalCollection* Get(const Object* object);

    void SetIdentity(Object* host, int layer, DataUnitID model);
    void AddDecal(const DecalData* decal);

    int NumDecals() const { return m_daDecals.Count(); }
    const DecalData& GetDecal(int i) const { return m_daDecals[i]; }
    Object* GetHost() const { return const_cast<ObjectLink&>(m_olHost).GetObject(); }
    int GetLayer() const { return m_iLayer; }
    DataUnitID GetDecalModel() const { return m_DecalModel; }
    InstanceRenderData* GetInstances() const { return m_pInstances.get(); }

    static int NumListed() { return s_daCollections.Count(); }
    static Object* GetListed(int i) { return s_daCollections[i].GetObject(); }
    static int NumCollections() { return s_cCollections; }

private:
    // The decal's world frame on the collection's host or layer; false when it lies on a polygon
    // the host's model no longer has.
    bool FrameOf(const DecalData& decal, SimpleFrame& out);
    // Sets the object's local box (and the sphere around it) as bounds of its own.
    void SetExplicitBounds(const BoundingBox& box);

    ObjectLink m_olHost;
    int m_iLayer = -1;
    DataUnitID m_HostModel = 0;
    SimpleFrame m_HostFrame;
    DataUnitID m_DecalModel = 0;
    DynamicArray<DecalData, 5> m_daDecals;
    float m_fLastDetectTime = -1.0f;
    std::unique_ptr<InstanceRenderData> m_pInstances;

    static DynamicArray<ObjectLink, 1> s_daCollections;
    static int s_cCollections;
    static int s_cDecalsPerCollection;
};
