// ModelDataBase: the cache of model units. Looks models up by identifier, makes unique static
// models and characters (the copies objects change), and prints the model memory report. Every
// model operation that changes a model's memory reports it here.
#pragma once

#include "Engine/Data/DataCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/StaticModel.h"
#include "Shared/ChunkHeap.h"

// One record of the model family: room for the largest class, so that a unit can change class in
// place.
struct ModelRecord {
    alignas(16) unsigned char bytes[Model::kRecordBytes];
};
constexpr int kModelRecordsPerChunk = 64;
ChunkHeap<ModelRecord, kModelRecordsPerChunk>& g_ModelHeap();

namespace detail {
// Builds the model record heap and the mesh-record pool before the cache, so that they outlive it.
struct ModelPoolToucher {
    ModelPoolToucher();
};
}  // namespace detail

class ModelDataBase : private detail::ModelPoolToucher, public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 0x500000;

    explicit ModelDataBase(unsigned int memoryLimit);
    ~ModelDataBase() override;

    virtual Model* GetModelFromId(DataUnitID id);
    virtual StaticModel* CreateUniqueStaticModel(Model* source);
    virtual Model* CreateUniqueCharacter(Model* source);

    // Prints the report to the development host; returns the bytes of every valid model.
    unsigned int GetMemoryUsage() const;
    // The report's figures: kilobytes rounded to nearest.
    static int KiloBytes(uint32_t bytes) { return static_cast<int>((bytes + 512u) >> 10); }
};

extern ModelDataBase g_Modeldb;
extern ModelDataBase* g_pModeldb;
