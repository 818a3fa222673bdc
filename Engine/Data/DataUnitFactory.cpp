#include "Engine/Data/DataUnitFactory.h"

#include "Engine/Data/StringDataUnit.h"
#include "Engine/Debug/ServiceTrace.h"

namespace {

DataUnitClass s_aClasses[kNumDataTypes] = {};

}  // namespace

DataUnitHeap<String, kStringRecordsPerChunk>& g_StringHeap() {
    static DataUnitHeap<String, kStringRecordsPerChunk> heap;
    return heap;
}

void Touch_DataUnit_Heaps() { g_StringHeap(); }

DataUnitClass RegisterDataUnitClass(EDataType type, const DataUnitClass& unitClass) {
    if (!IsValidDataType(type) || type == eDataTypeString) return DataUnitClass{};
    DataUnitClass previous = s_aClasses[type];
    s_aClasses[type] = unitClass;
    return previous;
}

DataUnit* Create_DataUnit(EDataType type, DataUnitID id) {
    switch (type) {
        case eDataTypeGroup:
        case eDataTypeTemplate:
            return nullptr;
        case eDataTypeString:
            return new (g_StringHeap().Allocate()) String(id);
        default:
            if (!IsValidDataType(type) || !s_aClasses[type].create) return nullptr;
            return s_aClasses[type].create(id);
    }
}

void Free_DataUnit(DataUnit* unit) {
    if (!unit) return;
    EDataType type = unit->GetType();
    if (type == eDataTypeString) {
        unit->~DataUnit();
        g_StringHeap().Free(reinterpret_cast<DataUnitRecord<String>*>(unit));
        return;
    }
    if (type == eDataTypeGroup || type == eDataTypeTemplate || !IsValidDataType(type)) return;
    if (s_aClasses[type].free) s_aClasses[type].free(unit);
}

void Cleanup_DataUnit_Heaps() {
    ServiceTrace::Record("Cleanup_DataUnit_Heaps");
    // Lighting and waveform heaps keep their chunks until the program ends.
    static const EDataType kOrder[] = {eDataTypeAnimation, eDataTypeModel, eDataTypeSequence,
                                       eDataTypeString,    eDataTypeVideo, eDataTypeSound};
    for (EDataType type : kOrder) {
        if (type == eDataTypeString) {
            if (g_StringHeap().AllFree()) g_StringHeap().ReleaseChunks();
        } else if (s_aClasses[type].cleanup) {
            s_aClasses[type].cleanup();
        }
    }
}

void Release_DataUnit_Heaps() {
    if (g_StringHeap().AllFree()) g_StringHeap().FreeAll();
    for (const DataUnitClass& unitClass : s_aClasses)
        if (unitClass.cleanup) unitClass.cleanup();
}
