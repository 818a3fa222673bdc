// StaticModel: the model of everything that is not a skinned character. On top of Model it links
// the levels of detail (each a unit of the same database), keeps this level's squared switch
// distance, and a bounding-node tree of spheres or of boxes with polygon lists.
#pragma once

#include <cstdint>

#include "Engine/Model/Model.h"

enum BTREE_TYPE : int16_t {
    eBTreeSpheres = 0,
    eBTreeBoxes = 1,
};

struct BTreeChildren {
    int16_t first;  // node indices; 0 = no child (node 0 is the root)
    int16_t second;
};

struct BTreeBoxNode {
    BoundingBox box;
    uint32_t* pPolygons;  // polygon indices; the list grows by 4
    int32_t iCapacity;
    int32_t iCount;
};

class StaticModel : public Model {
public:
    static constexpr unsigned int kBoxNodeBytes = 64;
    static constexpr unsigned int kSphereNodeBytes = 20;

    StaticModel(DataUnitID id, bool initialise);
    ~StaticModel() override;

    // Turns a model into a static model in place; every Model field stays.
    static StaticModel* Transmogrify(Model* model);

    // ---- Overrides ----
    EDataUnitState PrefetchComponents() override;
    void GetDetailedMemoryUsage(ModelMemoryUsage& usage) const override;
    int Type() const override { return eGeometryStatic; }
    int CopyFrom(Model* source) override;

    // ---- StaticModel's own virtual operations, in slot order ----
    virtual void FreeBounds();
    virtual int AllocateBoundingNodes(int n, BTREE_TYPE type);
    virtual void ComputeParentSphere(BoundingSphere* sphere, int first, int count);
    // The highest (lowest) level reachable along the links, with one reference for the caller.
    virtual Model* GetHighestLOD(EIsAsync mode);
    virtual Model* GetLowestLOD(EIsAsync mode);

    // Reads sub-resource 519; 1, or 0 when it is absent.
    int Load_StaticModel(DataResource& r);

    DataUnitID GetLowerLOD() const { return m_LowerLOD; }
    DataUnitID GetHigherLOD() const { return m_HigherLOD; }
    void SetHigherLOD(DataUnitID id) { m_HigherLOD = id; }
    void SetLowerLOD(DataUnitID id) { m_LowerLOD = id; }
    float GetSwitchDistance() const { return m_fSwitchDistance; }
    void SetSwitchDistance(float distance) { m_fSwitchDistance = distance; }
    int GetNodeType() const { return m_sNodeType; }
    int GetNumNodes() const { return m_sNumNodes; }
    const BTreeChildren* GetChildren() const { return m_pChildren; }
    const BoundingSphere* GetSpheres() const { return m_pSpheres; }
    const BTreeBoxNode* GetBoxNodes() const { return m_pBoxNodes; }
    BTreeChildren* GetChildren() { return m_pChildren; }
    BoundingSphere* GetSpheres() { return m_pSpheres; }
    BTreeBoxNode* GetBoxNodes() { return m_pBoxNodes; }

protected:
    bool CheckConsistency(const char** reason) const override;

private:
    void ClearStaticFields();
    Model* WalkLOD(EIsAsync mode, bool up);
    // Trims flat empty leaves off the end of a box tree and repairs the other flat boxes.
    void TidyBoxTree();
    void ClearChildrenBeyondCount();

    DataUnitID m_LowerLOD;
    DataUnitID m_HigherLOD;
    float m_fSwitchDistance;
    int16_t m_sNodeType;
    int16_t m_sNumNodes;
    BTreeChildren* m_pChildren;
    BoundingSphere* m_pSpheres;
    BTreeBoxNode* m_pBoxNodes;
};

static_assert(sizeof(StaticModel) <= Model::kRecordBytes, "a static model fits the model record");
