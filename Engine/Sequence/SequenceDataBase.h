// SequenceDataBase: the cache of scripted scenes (g_Sequencedb, data type 6) and the owner of every
// scene instance. Everything that plays, prepares, skips or stops a scene goes through it; it hands
// out instance ids (counting up from 1, never reused, kept across a save), runs the active
// instances once a frame before any object runs, and saves and restores them.
#pragma once

#include <cstdint>

#include "Engine/Data/DataCache.h"
#include "Engine/Sequence/SequenceInstance.h"
#include "Engine/Sequence/TAMBLESequence.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;

namespace detail {
// Builds the scene record pool before the cache, so that the pool outlives it.
struct SequencePoolToucher {
    SequencePoolToucher();
};
}  // namespace detail

class SequenceDataBase : private detail::SequencePoolToucher, public DataCache {
public:
    static constexpr unsigned int kDefaultMemoryLimit = 32768;

    explicit SequenceDataBase(unsigned int limit = kDefaultMemoryLimit);
    ~SequenceDataBase() override;

    int Prefetch(DataUnitID id, unsigned int priority, ePrefetchLockFlags lock, bool components) override;

    // Referenced, without waiting: a miss starts the load, so the scene may still be pending.
    virtual TAMBLESequence* GetSequenceFromId(DataUnitID id);
    virtual TAMBLESequence* CreateUniqueSequence();
    // The instance id, 0 when the scene cannot be played. Start flag 1 loops it.
    virtual unsigned int Play(DataUnitID id, unsigned int flags);
    virtual int FastForward(unsigned int id);
    virtual int Stop(unsigned int id);
    virtual void StopAll();
    virtual bool IsDone(unsigned int id) const;
    virtual bool AreSkipableSequencesPlaying() const;
    virtual void FastForwardAllSkipable(bool toTheEnd);

    void Update();
    uint32_t GetActorFlags(Object* object, DataUnitID callerId) const;
    int SaveInstances(DataResource* r);
    // 0, or -1 when a record's scene cannot be had: the rest of the stream can then not be found,
    // so the restore (and the load that asked for it) fails. What was restored before stays.
    int RestoreInstances(DataResource* r);
    int NumInstances() const { return m_Instances.Count(); }
    int GetInstanceIndexFromId(unsigned int id) const;
    SequenceInstance* GetInstance(int index) const { return m_Instances[index]; }
    unsigned int GetMemoryUsage() const;
    unsigned int GetNextInstanceID() const { return m_dwNextInstanceID; }
    // Empties the database between runs and keeps it usable.
    void Reset();

    static DataUnit* CreateDataUnit(DataUnitID id);

private:
    int FindInstanceBySequence(DataUnitID id) const;
    void RemoveInstance(int index);

    uint32_t m_dwNextInstanceID = 1;
    DynamicArrayND<SequenceInstance*, 8> m_Instances;
};

extern SequenceDataBase g_Sequencedb;
extern SequenceDataBase* g_pSequencedb;
