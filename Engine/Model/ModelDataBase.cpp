#include "Engine/Model/ModelDataBase.h"

#include "Engine/Data/DataUnitFactory.h"
#include "Engine/Debug/Debug.h"

namespace {

DataUnitClass ModelClass() {
    DataUnitClass c;
    c.create = [](DataUnitID id) -> DataUnit* { return new (g_ModelHeap().Allocate()) Model(id, true); };
    c.free = [](DataUnit* unit) {
        unit->~DataUnit();
        g_ModelHeap().Free(reinterpret_cast<ModelRecord*>(unit));
    };
    c.cleanup = []() -> bool {
        if (!g_ModelHeap().AllFree()) return false;
        g_ModelHeap().ReleaseChunks();
        return true;
    };
    return c;
}

int KB(uint32_t bytes) { return ModelDataBase::KiloBytes(bytes); }

}  // namespace

ChunkHeap<ModelRecord, kModelRecordsPerChunk>& g_ModelHeap() {
    static ChunkHeap<ModelRecord, kModelRecordsPerChunk> heap;
    return heap;
}

detail::ModelPoolToucher::ModelPoolToucher() {
    g_ModelHeap();
    VBMeshLODs::sm_VBMeshLODsHeap();
}

ModelDataBase g_Modeldb(ModelDataBase::kDefaultMemoryLimit);
ModelDataBase* g_pModeldb = &g_Modeldb;

ModelDataBase::ModelDataBase(unsigned int memoryLimit) : DataCache(memoryLimit, eDataTypeModel) {
    RegisterDataUnitClass(eDataTypeModel, ModelClass());
}

ModelDataBase::~ModelDataBase() { FlushAll(true, 0); }

Model* ModelDataBase::GetModelFromId(DataUnitID id) {
    if (UnitNumberOf(id) == 0) return nullptr;
    DataUnitRetrievalInfo info{id, eDataTypeModel, 1, 0};
    return static_cast<Model*>(GetByID(info));
}

StaticModel* ModelDataBase::CreateUniqueStaticModel(Model* source) {
    auto* unit = static_cast<Model*>(CreateUniqueDataUnit(eDataTypeModel));
    if (!unit) return nullptr;
    StaticModel* model = StaticModel::Transmogrify(unit);
    if (source) model->CopyFrom(source);
    model->DataUnit::Validate();
    return model;
}

Model* ModelDataBase::CreateUniqueCharacter(Model* source) {
    auto* unit = static_cast<Model*>(CreateUniqueDataUnit(eDataTypeModel));
    if (!unit) return nullptr;
    Model* model = unit->Transmogrify(eGeometryCharacter);
    if (model->Type() != eGeometryCharacter) {
        // No character class is installed: nothing to hand out; the caller keeps the shared model.
        model->Invalidate();
        model->Release();
        return nullptr;
    }
    if (source) model->CopyFrom(source);
    model->DataUnit::Validate();
    return model;
}

unsigned int ModelDataBase::GetMemoryUsage() const {
    ModelMemoryUsage statics, uniqueStatics, characters;
    int numStatic = 0, numUniqueStatic = 0, numCharacter = 0, numUniqueCharacter = 0;
    int index = 0;
    while (DataUnit* unit = GetNextHashBucket(index)) {
        for (; unit; unit = unit->GetNextHash()) {
            if (!unit->IsValid()) continue;
            auto* model = static_cast<Model*>(unit);
            if (model->Type() == eGeometryStatic) {
                if (model->IsUnique()) {
                    model->GetDetailedMemoryUsage(uniqueStatics);
                    ++numUniqueStatic;
                } else {
                    model->GetDetailedMemoryUsage(statics);
                    ++numStatic;
                }
            } else {
                model->GetDetailedMemoryUsage(characters);
                ++(model->IsUnique() ? numUniqueCharacter : numCharacter);
            }
        }
    }
    Output* out = g_Debug.GetOutput();
    out->Debug("Model Totals:\n  %d(%d) static(unique), %d(%d) characters(unique)", numStatic,
               numUniqueStatic, numCharacter, numUniqueCharacter);
    struct Line {
        const char* format;
        uint32_t ModelMemoryUsage::*counter;
    };
    static const Line kLines[] = {
        {"  Basic:    % 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwBasic},
        {"  Character:% 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwCharacter},
        {"  Vertices: % 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwVertices},
        {"  Polygons: % 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwPolygons},
        {"  UV Coords:% 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwUVCoords},
        {"  VBuffers: % 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwVertexBuffers},
        {"  Bounding: % 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwBounding},
        {"  Normals:  % 5d(%d)\t % 5d", &ModelMemoryUsage::m_dwNormals},
    };
    for (const Line& line : kLines)
        out->Debug(line.format, KB(statics.*line.counter), KB(uniqueStatics.*line.counter),
                   KB(characters.*line.counter));
    out->Debug("  Other:    % 5d(N/A)\t % 5d", KB(statics.m_dwOther + statics.m_dwOther2),
               KB(characters.m_dwOther + characters.m_dwOther2));
    return statics.Total() + uniqueStatics.Total() + characters.Total();
}
