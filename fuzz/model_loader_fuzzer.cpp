// Reads the bytes as a model data file (a resource container, as modeltool writes it) and hands
// each unit's eight sub-resources to the model loader's handlers in the order the loader asks for
// them, an absent one as an error stream, as the loader does; the last one validates the unit.
// A unit that loads is then measured and lit: the handlers and the validation must refuse
// whatever indexes outside the unit or cannot be drawn, without reading outside the data.
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <vector>

#include "ConsoleTurn.h"
#include "Engine/Anim/Character.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Model/Model.h"
#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"
#include "Shared/DataResource.h"

template class RsrcFileBase<FuzzFile>;

namespace {

constexpr DatabaseID kDb = 0x12;

using Handler = bool (Model::*)(DataResource&);
struct SubResource {
    uint32_t type;
    Handler read;
};
// The loader's request table, in its order.
const SubResource kSubResources[Model::kNumSubResources] = {
    {Model::kResHeader, &Model::Load_Header},
    {Model::kResVertices, &Model::Load_Vertices},
    {Model::kResPolygons, &Model::Load_Polygons},
    {Model::kResCLOD, &Model::Load_CLOD},
    {Model::kResVertexBuffers, &Model::Load_VertexBuffers},
    {Model::kResCloth, &Model::Load_Cloth},
    {Model::kResStaticModel, &Model::Load_StaticModelResource},
    {Model::kResCharacter, &Model::Load_CharacterResource},
};

bool IsModelType(int type) {
    for (const SubResource& s : kSubResources)
        if (static_cast<uint32_t>(type) == s.type) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // models, their arrays and meshes live on the console heap
    // The header names the model after its database, which must be known.
    dbman.AddDatabaseFile("cdrom0:\\MODELS")->SetID(kDb);
    Character::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput::Data() = data;
    FuzzInput::Size() = size;
    fuzz::ConsoleTurn turn;
    std::map<int, std::map<int, std::vector<uint8_t>>> units;  // unit -> type -> bytes
    {
        RsrcFileBase<FuzzFile> c("fuzz");
        if (c.Open() != 0) return 0;
        for (int i = 0; i < c.NumResources() && i < 256; ++i) {
            const int type = c.ResourceType(i);
            if (!IsModelType(type)) continue;
            if (c.OpenResourceByIndex(static_cast<unsigned int>(i)) != 0) continue;
            const int bytes = c.ResourceSize(i);
            if (bytes < 0 || bytes > (1 << 20)) {
                c.CloseResource();
                continue;
            }
            std::vector<uint8_t> b(static_cast<size_t>(bytes));
            unsigned int n = static_cast<unsigned int>(bytes);
            if (bytes == 0 || c.ReadData(b.data(), &n) == 0) units[c.ResourceId(i) & 0xFFFF][type] = b;
            c.CloseResource();
        }
        c.Close();
    }
    for (auto& [unit, chunks] : units) {
        // Every class of the family lives in a record of this size and changes class in place.
        alignas(16) static unsigned char record[Model::kRecordBytes];
        const DataUnitID id = (static_cast<uint32_t>(kDb) << 16) | static_cast<uint32_t>(unit);
        Model* m = new (record) Model(id, true);
        m->SetPending(Model::kNumSubResources);
        for (const SubResource& s : kSubResources) {
            auto it = chunks.find(static_cast<int>(s.type));
            if (it == chunks.end()) {
                DataResource r(static_cast<ERROR_CODE>(-5));
                (m->*s.read)(r);
            } else {
                // The bytes outlive the unit, as the loader's buffer would.
                DataResource r(eDataResourceRead, static_cast<int>(s.type), it->second.data(),
                               static_cast<unsigned int>(it->second.size()), false);
                (m->*s.read)(r);
            }
        }
        if (m->IsValid()) {
            m->ComputeBoundingBox();
            m->ComputeBoundingSphere();
            m->SetConservativeRenderFlags();
            m->UpdateVertexNormals();
            ModelMemoryUsage usage{};
            m->GetDetailedMemoryUsage(usage);
        }
        m->~Model();
    }
    return 0;
}
