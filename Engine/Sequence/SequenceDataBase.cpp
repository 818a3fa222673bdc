#include "Engine/Sequence/SequenceDataBase.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

detail::SequencePoolToucher::SequencePoolToucher() { g_SequenceHeap(); }

SequenceDataBase g_Sequencedb;
SequenceDataBase* g_pSequencedb = &g_Sequencedb;

SequenceDataBase::SequenceDataBase(unsigned int limit) : DataCache(limit, eDataTypeSequence) {
    RegisterDataUnitClass(eDataTypeSequence,
                          MakeDataUnitClass<TAMBLESequence, kSequencesPerChunk, &g_SequenceHeap>());
}

SequenceDataBase::~SequenceDataBase() {
    StopAll();
    FlushAll(true, 0);
}

DataUnit* SequenceDataBase::CreateDataUnit(DataUnitID id) { return Create_DataUnit(eDataTypeSequence, id); }

TAMBLESequence* SequenceDataBase::GetSequenceFromId(DataUnitID id) {
    DataUnitRetrievalInfo info{id, eDataTypeSequence, 1, 0};
    return static_cast<TAMBLESequence*>(GetByID(info));
}

TAMBLESequence* SequenceDataBase::CreateUniqueSequence() {
    DataUnit* unit = CreateUniqueDataUnit(eDataTypeSequence);
    if (unit) unit->Validate();
    return static_cast<TAMBLESequence*>(unit);
}

int SequenceDataBase::FindInstanceBySequence(DataUnitID id) const {
    for (int i = 0; i < m_Instances.Count(); ++i)
        if (m_Instances[i]->GetSequence() && m_Instances[i]->GetSequenceID() == id) return i;
    return -1;
}

int SequenceDataBase::GetInstanceIndexFromId(unsigned int id) const {
    for (int i = 0; i < m_Instances.Count(); ++i)
        if (m_Instances[i]->GetID() == id) return i;
    return -1;
}

unsigned int SequenceDataBase::Play(DataUnitID id, unsigned int flags) {
    ServiceTrace::Record("SequenceDataBase::Play");
    TAMBLESequence* scene = GetSequenceFromId(id);
    if (!scene) return 0;
    if (scene->IsInvalid()) {
        scene->Release();
        return 0;
    }
    SequenceInstance* instance;
    const int found = FindInstanceBySequence(id);
    if (found >= 0) {
        instance = m_Instances[found];
        instance->SetFlags(flags);
    } else {
        instance = new SequenceInstance(m_dwNextInstanceID++, scene, flags);
        m_Instances.Add(instance);
    }
    instance->Play();
    scene->Release();
    return instance->GetID();
}

int SequenceDataBase::Prefetch(DataUnitID id, unsigned int priority, ePrefetchLockFlags lock,
                               bool components) {
    const int result = DataCache::Prefetch(id, priority, lock, components);
    if (result == 1) return 1;
    int found = FindInstanceBySequence(id);
    if (found < 0) {
        TAMBLESequence* scene = GetSequenceFromId(id);
        if (!scene || scene->IsInvalid()) {
            if (scene) scene->Release();
            return 1;
        }
        found = m_Instances.Add(new SequenceInstance(m_dwNextInstanceID++, scene, 0));
        scene->Release();
    }
    m_Instances[found]->Prefetch();
    return result;
}

int SequenceDataBase::FastForward(unsigned int id) {
    const int index = GetInstanceIndexFromId(id);
    if (index < 0) return 0;
    m_Instances[index]->FastForward(true, false);
    return 1;
}

void SequenceDataBase::FastForwardAllSkipable(bool toTheEnd) {
    for (SequenceInstance* instance : m_Instances)
        if (!instance->IsPrefetching() && instance->IsSkipable()) instance->FastForward(true, toTheEnd);
}

bool SequenceDataBase::AreSkipableSequencesPlaying() const {
    for (const SequenceInstance* instance : m_Instances)
        if (!instance->IsPrefetching() && instance->IsSkipable()) return true;
    return false;
}

void SequenceDataBase::RemoveInstance(int index) {
    SequenceInstance* instance = m_Instances[index];
    m_Instances.RemoveSwapLast(index);
    delete instance;
}

int SequenceDataBase::Stop(unsigned int id) {
    const int index = GetInstanceIndexFromId(id);
    if (index < 0) return 0;
    RemoveInstance(index);
    return 1;
}

void SequenceDataBase::StopAll() {
    ServiceTrace::Record("SequenceDataBase::StopAll");
    // Deleting an instance may stop sounds and send messages; nothing it does makes instances.
    while (!m_Instances.IsEmpty()) RemoveInstance(m_Instances.Count() - 1);
    m_Instances.Clear();
}

bool SequenceDataBase::IsDone(unsigned int id) const { return GetInstanceIndexFromId(id) < 0; }

void SequenceDataBase::Update() {
    ServiceTrace::Record("SequenceDataBase::Update");
    int i = 0;
    while (i < m_Instances.Count()) {
        SequenceInstance* instance = m_Instances[i];
        bool remove = instance->GetSequence() && instance->IsInvalid();
        if (!remove && instance->IsActive()) {
            const int result = instance->Update();
            if (result != 2) {
                instance->UpdateKeyframeInterpolation();
                instance->UpdateTimeScaleInterpolation();
            }
            remove = result == 0;
        }
        if (remove)
            RemoveInstance(i);  // the last one moved here is looked at next
        else
            ++i;
    }
}

uint32_t SequenceDataBase::GetActorFlags(Object* object, DataUnitID callerId) const {
    if (!object || !object->GetActor()) return 0;
    for (const SequenceInstance* instance : m_Instances) {
        if (instance->GetID() == static_cast<uint32_t>(callerId) || !instance->IsValid() ||
            !instance->IsPlaying())
            continue;
        TAMBLESequence* scene = instance->GetSequence();
        for (int a = 0; a < scene->GetNumActors() && a < instance->NumActorStates(); ++a)
            if (scene->GetActorByIndex(a)->GetObject() == object)
                return instance->GetActorState(a).dwSavedActorFlags;
    }
    return 0;
}

int SequenceDataBase::SaveInstances(DataResource* r) {
    r->Write(m_Instances.Count());
    for (SequenceInstance* instance : m_Instances) instance->Save(r);
    return 0;
}

int SequenceDataBase::RestoreInstances(DataResource* r) {
    int count = 0;
    if (r->Read(&count) != 0 || count < 0) return -1;
    for (int i = 0; i < count; ++i) {
        auto* instance = new SequenceInstance(0, nullptr, 0);
        if (!instance->Load(r)) {
            delete instance;
            return -1;
        }
        m_Instances.Add(instance);
        if (instance->GetID() >= m_dwNextInstanceID) m_dwNextInstanceID = instance->GetID() + 1;
    }
    return 0;
}

unsigned int SequenceDataBase::GetMemoryUsage() const {
    unsigned int bytes = static_cast<unsigned int>(DataCache::GetMemoryUsage()) +
                         static_cast<unsigned int>(m_Instances.Capacity()) * sizeof(SequenceInstance*);
    for (const SequenceInstance* instance : m_Instances) bytes += instance->GetArrayMemory();
    return bytes;
}

void SequenceDataBase::Reset() {
    StopAll();
    FlushAll(true, 0);
    m_dwNextInstanceID = 1;
}
