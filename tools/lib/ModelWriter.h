// Writers of model units: the sub-resources the engine reads (header 512, vertices 515, polygons
// 516, static model 519, CLOD 528, vertex buffers 529, cloth 532), and a builder that turns a plain
// triangle-and-quad mesh into a static model with vertex buffers, strips and a box tree.
// Positions and lengths are given in level units (the engine multiplies them by 2048).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

constexpr uint16_t kModelHeaderType = 512;
constexpr uint16_t kModelVerticesType = 515;
constexpr uint16_t kModelPolygonsType = 516;
constexpr uint16_t kModelStaticType = 519;
constexpr uint16_t kModelCharacterType = 520;
constexpr uint16_t kModelCLODType = 528;
constexpr uint16_t kModelVertexBuffersType = 529;
constexpr uint16_t kModelClothType = 532;

using Vec3 = std::array<float, 3>;
using Box12 = std::array<float, 12>;  // corner, then three edges

struct ModelHeaderRecord {
    std::string name;
    uint32_t flags = 0;  // bits 0-9 the lighting value; 0x8000 wrap; 0x10000 no auto null LOD; 0x20000 manual
    int32_t kind = 0;    // bit 0: 0 static model, 1 character
    float nullLODDistance = 0.0f;
    std::vector<uint32_t> materials;  // texture identifiers
};

struct ModelPolygonRecord {
    uint16_t flags = 0;  // 0x2 two-sided, 0x4 four vertices
    uint16_t count = 3;  // vertices stored
    uint16_t material = 0;
    std::array<uint16_t, 4> v{};
    std::array<float, 4> u{}, t{};
};

struct VBGroupRecord {
    int32_t material = -1;
    std::vector<std::pair<uint8_t, uint8_t>> refs;  // vertex buffer, first local index
    uint32_t value = 0;
    std::vector<uint8_t> strip;  // local numbers from 1; 0 ends a strip
    std::vector<float> uvs;      // a pair per strip entry
};

struct VBAlphaRecord {
    int32_t material = -1;
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::vector<int32_t> polygons;
};

struct VBMeshRecord {
    std::vector<std::pair<int32_t, int32_t>> buffers;  // first vertex, count
    std::vector<VBGroupRecord> groups;
    std::vector<VBAlphaRecord> alphas;
};

struct BoxNodeRecord {
    Box12 box{};
    std::vector<uint16_t> polygons;
};

struct StaticModelRecord {
    uint16_t lower = 0, higher = 0;
    float switchDistance = 0.0f;  // world units, as the file holds it
    std::array<float, 4> sphere{};
    Box12 box{};
    uint16_t nodeType = 1;
    std::vector<std::pair<int16_t, int16_t>> children;  // one pair per node
    std::vector<std::array<float, 4>> spheres;          // type 0
    std::vector<BoxNodeRecord> boxes;                   // type 1
};

struct CLODRecordDesc {
    uint32_t a = 0, b = 0, c = 0;
    float d = 0.0f;
    std::vector<uint32_t> entries1, entries2;
};

struct CLODResourceDesc {
    float value = 0.0f;
    std::vector<uint16_t> list;
    std::vector<CLODRecordDesc> records;
    int totalOverride = -1;  // writes this entry total instead of the true one (for tests)
};

struct ClothConstraintRecord {
    int32_t first = 0, second = 0;
    float restLength = 0.0f;
    uint16_t endFlags = 0;
};

struct ClothResourceDesc {
    std::array<float, 9> storedParams{};  // in stored order: p4 p5 p6 p1 p2 p3 p8 p9 p7
    std::array<int32_t, 3> values{};
    std::vector<ClothConstraintRecord> constraints;
    std::vector<std::array<int32_t, 15>> particles;
    std::vector<int32_t> indices;
};

std::vector<uint8_t> EncodeModelHeader(const ModelHeaderRecord& h);
// Normals are four bytes each (x, y, z times 127, and 127); missing ones are written zero.
std::vector<uint8_t> EncodeModelVertices(const std::vector<Vec3>& positions,
                                         const std::vector<std::array<int8_t, 4>>& normals);
// uvCount < 0 writes one UV record per polygon; 0 writes none.
std::vector<uint8_t> EncodeModelPolygons(const std::vector<ModelPolygonRecord>& polygons, int uvCount = -1);
std::vector<uint8_t> EncodeModelVertexBuffers(const std::vector<VBMeshRecord>& levels);
std::vector<uint8_t> EncodeStaticModel(const StaticModelRecord& s);
std::vector<uint8_t> EncodeModelCLOD(const CLODResourceDesc& c);
std::vector<uint8_t> EncodeModelCloth(const ClothResourceDesc& c);

// ---- Building a static model from a mesh ----

struct SourceFace {
    int count = 3;  // 3 or 4 corners
    std::array<uint32_t, 4> v{};
    std::array<float, 4> u{}, t{};  // texture coordinates per corner
    uint32_t material = 0;          // index into SourceMesh::materials
    bool twoSided = false;
};

struct SourceMesh {
    std::string name;
    std::vector<Vec3> positions;  // level units
    std::vector<Vec3> normals;    // unit vectors per position; may be empty
    std::vector<SourceFace> faces;
    std::vector<uint32_t> materials;  // texture identifier of each material; 0 = untextured
    // Per material: blended (its faces become alpha groups, drawn after the opaque ones, sorted
    // and on the main processor). Missing entries are opaque.
    std::vector<bool> translucent;
};

struct StaticModelOptions {
    uint32_t headerFlags = 0;
    uint16_t lower = 0, higher = 0;  // unit numbers of the neighbouring levels of detail
    float switchDistance = 0.0f;     // level units (written in world units)
    int maxLeafPolygons = 8;
    int maxBufferVertices = 200;  // distinct vertices of one vertex buffer, 225 at most
    // Without vertex buffers the model is drawn on the main processor, translucent faces included.
    bool vertexBuffers = true;
    // A sphere tree instead of the box tree: the root, then its leaves {x, y, z, radius}.
    std::vector<std::array<float, 4>> spheres;
    // The bounding sphere {x, y, z, radius} in place of the one about the vertices (radius 0: that
    // one). Levels of detail of one object give the same one, since an object's sphere must not
    // change when its model switches; refused unless it holds every vertex.
    std::array<float, 4> sphere{};
    // A cloth (a banner, a cape): its vertices kept one for one in the mesh's order, so that each
    // simulated point moves one vertex, and a cloth sub-resource of the default springs; the
    // vertices at clothPinHeight or above (level units) are pinned, and the leaves of the sphere
    // tree (the root alone when it has no leaves) are its collision spheres. Needs vertexBuffers off.
    bool cloth = false;
    float clothPinHeight = 0.0f;
};

struct ModelUnitResources {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> resources;  // (sub-resource type, bytes)
    // The bounding sphere {x, y, z, radius} the model was written with (level units).
    std::array<float, 4> sphere{};
    const std::vector<uint8_t>* Find(uint16_t type) const;
    std::vector<uint8_t>* Find(uint16_t type);
};

// A static model: vertices regrouped so that each vertex buffer is one contiguous range, one
// polygon group per (material, buffer) with a strip per polygon, one alpha group per translucent
// material (its vertices one range, in no vertex buffer), and a box tree whose leaves hold at most
// maxLeafPolygons polygons. False with a message when the mesh cannot be written, or when a
// translucent material has no texture (an alpha group takes its alpha from its texture).
bool BuildStaticModel(const SourceMesh& mesh, const StaticModelOptions& options, ModelUnitResources* out,
                      std::string* error);

}  // namespace tools
