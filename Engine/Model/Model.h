// Model: the data unit of the model cache, the shared geometry world objects draw, light, shadow
// and collide with: vertices, polygons with optional UVs, packed normals, the material table,
// bounds, vertex-buffer meshes per level of detail, and optional CLOD and cloth descriptions.
// Read from up to eight sub-resources that may arrive in any order; the header (or the static
// sub-resource) turns the record in place into a StaticModel or a character. A unique copy shares
// what it does not change with its source; ownership bits say which arrays it replaced.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Model/VBMesh.h"
#include "Engine/Texture/MaterialTable.h"

class DataResource;
class Model;

enum EGeometryType : int {
    eGeometryPlain = -1,
    eGeometryStatic = 0,
    eGeometryCharacter = 1,
};

// How a level-of-detail walk treats a level still loading.
enum EIsAsync : int {
    eIsNotAsync = 0,  // wait for it
    eIsAsync = 1,     // take what is there
};

// The fields of a Model, carried across a change of class in place.
struct ModelCarry;

class Model : public DataUnit {
public:
    // Model flag bits.
    static constexpr uint32_t kVerticesUnique = 0x1;
    static constexpr uint32_t kPolygonsUnique = 0x2;
    static constexpr uint32_t kBoundsUnique = 0x4;
    static constexpr uint32_t kNormalsUnique = 0x8;
    static constexpr uint32_t kOwnershipMask = 0xFF;
    static constexpr uint32_t kTextureWrapped = 0x8000;
    static constexpr uint32_t kNoAutoNullLOD = 0x10000;
    static constexpr uint32_t kManualNullLOD = 0x20000;
    static constexpr uint32_t kRenderFlagsComputed = 0x40000;
    static constexpr uint32_t kHas2Sided = 0x80000;
    static constexpr uint32_t kHas4Vertex = 0x100000;

    static constexpr int kNumSubResources = 8;
    static constexpr unsigned int kRequestPriority = 15;
    static constexpr int kNameSize = 64;
    static constexpr float kLevelUnit = 2048.0f;
    // Sub-resource types.
    static constexpr uint32_t kResHeader = 512;
    static constexpr uint32_t kResVertices = 515;
    static constexpr uint32_t kResPolygons = 516;
    static constexpr uint32_t kResStaticModel = 519;
    static constexpr uint32_t kResCharacter = 520;
    static constexpr uint32_t kResCLOD = 528;
    static constexpr uint32_t kResVertexBuffers = 529;
    static constexpr uint32_t kResCloth = 532;

    // Every unit of the model family lives in a record this large, so that it can change class
    // in place; the character class must fit it too.
    static constexpr size_t kRecordBytes = 512;

    Model(DataUnitID id, bool initialise);
    ~Model() override;

    // ---- DataUnit ----
    EDataType GetType() const override { return eDataTypeModel; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;
    void Validate() override;
    EDataUnitState PrefetchComponents() override;
    void ReleaseSourceReferences() override;

    // ---- Model's own virtual operations, in slot order ----
    virtual void GetDetailedMemoryUsage(ModelMemoryUsage& usage) const;
    virtual int Type() const { return eGeometryPlain; }
    virtual int AllocateVertices(int n);
    virtual int AllocatePolygons(int n, bool uvs);
    virtual int NeedPolygonUVs(bool need);
    virtual int AllocateMaterials(int n);
    virtual int CopyMaterials(const MaterialTable& other);
    virtual int AllocateNormals();
    virtual void UpdateVertexNormals();
    virtual int CopyFrom(Model* source);
    virtual void SetBoundingSphere(BoundingSphere* sphere);
    virtual void ComputeBoundingSphere();
    virtual void ComputeBoundingBox();
    virtual void SetConservativeRenderFlags();
    virtual void Error(const char* message);
    virtual int LoadAdditionalResources() { return -13; }

    // ---- Reading the sub-resources (the loader's handlers) ----
    bool Load_Header(DataResource& r);
    bool Load_Vertices(DataResource& r);
    bool Load_Polygons(DataResource& r);
    bool Load_CLOD(DataResource& r);
    bool Load_VertexBuffers(DataResource& r);
    bool Load_Cloth(DataResource& r);
    // The handlers of 519 and 520: they change the class first, then read as that class.
    bool Load_StaticModelResource(DataResource& r);
    bool Load_CharacterResource(DataResource& r);

    // Turns a plain model into the class of `type` in place; other models stay as they are.
    Model* Transmogrify(EGeometryType type);

    // The seam of the animation code: how a plain model becomes a character and how the character
    // sub-resource is read. Without them a character unit stays a plain model.
    using CharacterTransmogrifier = Model* (*)(Model* model);
    using CharacterReader = bool (*)(Model* model, DataResource& r);
    static void SetCharacterClass(CharacterTransmogrifier transmogrify, CharacterReader read);
    static CharacterReader GetCharacterReader();

    // ---- Accessors ----
    const char* GetName() const { return m_szName; }
    DataUnitID GetSourceModelID() const { return m_pSourceModel ? m_pSourceModel->GetID() : GetID(); }
    Model* GetSourceModel() const { return m_pSourceModel; }
    int GetNumVertices() const { return m_iNumVertices; }
    int GetNumPolygons() const { return m_iNumPolygons; }
    void SetNumVertices(int n) { m_iNumVertices = n; }
    void SetNumPolygons(int n) { m_iNumPolygons = n; }
    int GetMaxVertices() const { return m_iMaxVertices; }
    int GetMaxPolygons() const { return m_iMaxPolygons; }
    VECTOR3D* GetVertices() const { return m_pVertices; }
    POLYGON* GetPolygons() const { return m_pPolygons; }
    POLYGONUV* GetPolygonUVs() const { return m_pPolygonUVs; }
    POLYGONUV* GetAlternativeUVs() const { return m_pAltUVs; }
    int GetNumUVs() const { return m_iNumUVs; }
    Normal* GetNormals() const { return m_pNormals; }
    Normal* GetVertexNormals();
    MaterialTable& GetMaterials() { return m_Materials; }
    const MaterialTable& GetMaterials() const { return m_Materials; }
    uint32_t GetHeaderValue() const { return m_dwHeaderValue; }
    uint32_t GetModelFlags() const { return m_dwModelFlags; }
    CLODModel* GetCLOD() const { return m_pCLOD; }
    ClothModel* GetCloth() const { return m_pCloth; }
    VBMeshLODs* GetVBMeshLODs() const { return m_pVBMeshLODs; }
    bool AreVerticesUnique() const { return (m_dwModelFlags & kVerticesUnique) != 0; }
    bool ArePolygonsUnique() const { return (m_dwModelFlags & kPolygonsUnique) != 0; }
    bool AreBoundsUnique() const { return (m_dwModelFlags & kBoundsUnique) != 0; }
    bool AreNormalsUnique() const { return (m_dwModelFlags & kNormalsUnique) != 0; }
    bool IsTextureWrapped() const { return (m_dwModelFlags & kTextureWrapped) != 0; }
    void MarkTextureWrapped(bool on) { SetFlag(kTextureWrapped, on); }
    bool AutoNullLOD() const { return (m_dwModelFlags & kNoAutoNullLOD) == 0; }
    bool ManualNullLOD() const { return (m_dwModelFlags & kManualNullLOD) != 0; }
    float ManualNullLODDistance() const { return m_fManualNullLODDistance; }
    void SetManualNullLODDistance(float d) { m_fManualNullLODDistance = d; }
    const BoundingBox& GetBoundingBox() const { return m_BBox; }
    void SetBoundingBox(const BoundingBox& box) { m_BBox = box; }
    const BoundingSphere& GetBoundingSphere() const { return m_BSphere; }
    bool HasPolygonUVs() const { return m_pPolygonUVs != nullptr; }
    bool HasVBMesh() const { return m_pVBMeshLODs != nullptr; }
    bool IsSprite() const { return static_cast<unsigned int>(m_iNumPolygons) < 4u; }
    VBMesh* GetVBMesh(int lod) const { return m_pVBMeshLODs->Get(lod); }
    void ReleaseVBMesh(const VBMesh*) const {}
    bool Has2Sided();
    bool Has4Vertex();
    void AllocatePolygonUVs(int n);

    // The normals of n vertices from the given polygons, into this model's normal array.
    void UpdateVertexNormals(unsigned int n, const VECTOR3D* vertices, unsigned int polygonCount,
                             const POLYGON* polygons);

    // The record of a model becoming another class: the fields are taken out, the new class is
    // built in the same record, and the fields go back.
    void TakeCarry(ModelCarry& carry);
    void PutCarry(ModelCarry& carry);

protected:
    void ComputeRenderFlags();
    void SetFlag(uint32_t bit, bool on) {
        m_dwModelFlags = on ? (m_dwModelFlags | bit) : (m_dwModelFlags & ~bit);
    }
    // An array may be freed when the model is not a unique copy or owns it.
    bool Owns(uint32_t bit) const { return !IsUnique() || (m_dwModelFlags & bit) != 0; }
    void ReportMemory(unsigned int before);
    void MarkMalformed(const char* reason);
    // Whether everything read indexes inside the model; the reason when not (checked at the end
    // of the load, as the sub-resources come in any order).
    virtual bool CheckConsistency(const char** reason) const;

    void FreeCLOD();
    void FreeCloth();
    void FreeVBMeshLODs();

    int32_t m_iNumVertices;
    int32_t m_iNumPolygons;
    VECTOR3D* m_pVertices;
    POLYGON* m_pPolygons;
    int32_t m_iNumUVs;
    POLYGONUV* m_pPolygonUVs;
    POLYGONUV* m_pAltUVs;
    MaterialTable m_Materials;
    uint32_t m_dwHeaderValue;
    CLODModel* m_pCLOD;
    ClothModel* m_pCloth;
    uint32_t m_dwModelFlags;
    float m_fManualNullLODDistance;
    BoundingBox m_BBox;
    BoundingSphere m_BSphere;
    int32_t m_iMaxVertices;
    int32_t m_iMaxPolygons;
    Normal* m_pNormals;
    VBMeshLODs* m_pVBMeshLODs;
    Model* m_pSourceModel;
    char m_szName[kNameSize];
    const char* m_pMalformed;  // why the data read cannot be used; null while it can

    friend struct ModelCarry;
};

struct ModelCarry {
    int32_t numVertices, numPolygons;
    VECTOR3D* vertices;
    POLYGON* polygons;
    int32_t numUVs;
    POLYGONUV* polygonUVs;
    POLYGONUV* altUVs;
    MaterialTable materials;
    uint32_t headerValue;
    CLODModel* clod;
    ClothModel* cloth;
    uint32_t modelFlags;
    float manualNullLODDistance;
    BoundingBox box;
    BoundingSphere sphere;
    int32_t maxVertices, maxPolygons;
    Normal* normals;
    VBMeshLODs* vbMeshLODs;
    Model* sourceModel;
    char name[Model::kNameSize];
    const char* malformed;
};

// The model cache, for the memory reports of model operations.
class DataCache;
DataCache* ModelCache();
