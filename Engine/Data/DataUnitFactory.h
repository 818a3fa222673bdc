// The data-unit factory: makes the unit of a type and identifier in a record of the type's chunk
// heap, and takes it back. Strings are made here; the unit classes of the other areas register
// through RegisterDataUnitClass, so that this layer does not depend on them.
#pragma once

#include <cstddef>
#include <new>

#include "Engine/Data/DataUnit.h"
#include "Shared/ChunkHeap.h"
#include "Shared/DataTypes.h"

// Raw storage for one unit of class T (the unit's constructor initialises everything).
template <class T>
struct DataUnitRecord {
    alignas(T) unsigned char bytes[sizeof(T)];
};

// The chunk heap of a unit class: records of N per chunk.
template <class T, int N>
using DataUnitHeap = ChunkHeap<DataUnitRecord<T>, N>;

// How the factory makes, frees and cleans up the units of one type.
struct DataUnitClass {
    DataUnit* (*create)(DataUnitID id);
    void (*free)(DataUnit* unit);  // destroys the unit and returns its record
    bool (*cleanup)();             // frees the chunks when every record is free; true if so
};

// Installs the class of a type (model to waveform but string, which the factory makes itself);
// returns the previous one. Tests install their own.
DataUnitClass RegisterDataUnitClass(EDataType type, const DataUnitClass& unitClass);

// The usual class for a unit type T made with T(id), or T(id, true) when `initialise`, in a
// DataUnitHeap<T, N> (heap() returns it).
template <class T, int N, DataUnitHeap<T, N>& (*heap)(), bool initialise = false>
DataUnitClass MakeDataUnitClass() {
    DataUnitClass c;
    c.create = [](DataUnitID id) -> DataUnit* {
        if constexpr (initialise)
            return new (heap().Allocate()) T(id, true);
        else
            return new (heap().Allocate()) T(id);
    };
    c.free = [](DataUnit* unit) {
        unit->~DataUnit();
        heap().Free(reinterpret_cast<DataUnitRecord<T>*>(unit));
    };
    c.cleanup = []() -> bool {
        if (!heap().AllFree()) return false;
        heap().ReleaseChunks();
        return true;
    };
    return c;
}

DataUnit* Create_DataUnit(EDataType type, DataUnitID id);
void Free_DataUnit(DataUnit* unit);
void Cleanup_DataUnit_Heaps();

// Frees the chunks of every unit heap whose records are all free, lighting and waveform too, as
// the program has them before its first unit.
void Release_DataUnit_Heaps();

// Builds the heaps the factory owns before the first cache, so that they outlive every cache.
void Touch_DataUnit_Heaps();

class String;
constexpr int kStringRecordsPerChunk = 64;
DataUnitHeap<String, kStringRecordsPerChunk>& g_StringHeap();
