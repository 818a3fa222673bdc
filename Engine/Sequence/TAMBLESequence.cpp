#include "Engine/Sequence/TAMBLESequence.h"

#include <cstring>
#include <new>

#include "Engine/Data/RsrcLoader.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

const int g_aiEventDataSize[kNumEventTypes] = {48, 24, 8, 8, 8, 4, 4, 8, 28, 8, 0};
const int rgEventOrder[kNumEventTypes] = {2, 3, 5, 5, 5, 1, 5, 5, 5, 9, 5};

namespace {

// The least bytes an actor record and an event record take, so that a count can be checked
// against what the resource still holds before anything is grown for it.
constexpr unsigned int kMinActorBytes = 2 + 4 * 4;
constexpr unsigned int kMinEventBytes = 2 + 4;

bool CountFits(int count, unsigned int least, const DataResource& r) {
    return count >= 0 && static_cast<unsigned int>(count) <= r.BytesRemaining() / least;
}

int ReadU32(DataResource& r, uint32_t* v) { return r.Read(reinterpret_cast<unsigned int*>(v)); }
int ReadI32(DataResource& r, int32_t* v) { return r.Read(reinterpret_cast<int*>(v)); }
int ReadVector(DataResource& r, VECTOR3D* v) {
    int e = r.Read(&v->x);
    if (e == 0) e = r.Read(&v->y);
    if (e == 0) e = r.Read(&v->z);
    return e;
}

// Reads one event's data block field by field; the stream's first error, or 0.
int ReadEventData(DataResource& r, EventType type, void* data) {
    int e = 0;
    switch (type) {
        case eEventKeyFrame: {
            auto* k = new (data) TAMBLEKeyFrame;
            e = r.Read(&k->qOrientation.x);
            if (e == 0) e = r.Read(&k->qOrientation.y);
            if (e == 0) e = r.Read(&k->qOrientation.z);
            if (e == 0) e = r.Read(&k->qOrientation.w);
            if (e == 0) e = ReadVector(r, &k->vPosition);
            if (e == 0) e = ReadU32(r, &k->dwUnused);
            if (e == 0) e = ReadU32(r, &k->dwFlags);
            for (float& s : k->afScale)
                if (e == 0) e = r.Read(&s);
            return e;
        }
        case eEventAnimation: {
            auto* a = new (data) TAMBLEAnimEvent;
            e = ReadU32(r, &a->dwChannel);
            if (e == 0) e = r.Read(&a->animation);
            if (e == 0) e = r.Read(&a->fStart);
            if (e == 0) e = r.Read(&a->fTransition);
            if (e == 0) e = r.Read(&a->fSpeed);
            if (e == 0) e = ReadU32(r, &a->dwFlags);
            return e;
        }
        case eEventSound: {
            auto* s = new (data) TAMBLESoundEvent;
            e = r.Read(&s->sound);
            if (e == 0) e = r.Read(&s->wVolume);
            if (e == 0) e = r.Read(&s->wFlags);
            return e;
        }
        case eEventAttach: {
            auto* a = new (data) TAMBLEAttachEvent;
            e = ReadU32(r, &a->dwActorId);
            if (e == 0) e = ReadU32(r, &a->dwChannel);
            return e;
        }
        case eEventRunStop:
        case eEventShow:
            return ReadU32(r, &(new (data) TAMBLEValueEvent)->dwValue);
        case eEventMessage: {
            auto* m = new (data) TAMBLEMessageEvent;
            e = r.Read(&m->wMessage);
            if (e == 0) e = r.Read(&m->wUnused);
            if (e == 0) e = ReadU32(r, &m->dwValue);
            return e;
        }
        case eEventMusicTrack: {
            auto* m = new (data) TAMBLEMusicEvent;
            e = r.Read(&m->music);
            if (e == 0) e = ReadU32(r, &m->dwContinue);
            if (e == 0) e = r.Read(&m->fFadeIn);
            if (e == 0) e = r.Read(&m->fFadeOut);
            if (e == 0) e = r.Read(&m->fAttenuation);
            if (e == 0) e = r.Read(&m->fAttenuationTime);
            if (e == 0) e = ReadU32(r, &m->dwPlay);
            return e;
        }
        case eEventTimeScale: {
            auto* t = new (data) TAMBLETimeScaleEvent;
            e = r.Read(&t->fTimeScale);
            if (e == 0) e = ReadI32(r, &t->iFieldOfView);
            return e;
        }
        default: {  // type 2: kept as it stands
            unsigned int n = static_cast<unsigned int>(g_aiEventDataSize[type]);
            unsigned int got = n;
            e = r.ReadData(data, &got);
            return e == 0 && got != n ? -9 : e;
        }
    }
}

}  // namespace

DataUnitHeap<TAMBLESequence, kSequencesPerChunk>& g_SequenceHeap() {
    static DataUnitHeap<TAMBLESequence, kSequencesPerChunk> heap;
    return heap;
}

// ---- EventDataAllocator -------------------------------------------------------------------------

void* EventDataAllocator::Take(uint32_t size) {
    const uint32_t taken = (size + 15u) & ~15u;
    int index = -1;
    if (size <= kBlockSize) {
        for (int i = 0; i < m_Blocks.Count(); ++i)
            if (m_Blocks[i].dwFree >= size) {
                index = i;
                break;
            }
    }
    if (index < 0) {
        EventDataBlock block;
        block.dwSize = size > kBlockSize ? size : kBlockSize;
        block.pBase = static_cast<uint8_t*>(ThreadSafeMalloc(block.dwSize));
        block.dwFree = block.dwSize;
        index = m_Blocks.Add(block);
    }
    EventDataBlock& b = m_Blocks[index];
    uint8_t* p = b.pBase + (b.dwSize - b.dwFree);
    // The free count never goes below 0: a last piece smaller than 16 bytes still takes its all.
    b.dwFree = taken > b.dwFree ? 0 : b.dwFree - taken;
    return p;
}

void EventDataAllocator::FreeAll() {
    for (EventDataBlock& b : m_Blocks) ThreadSafeFree(b.pBase);
    m_Blocks.Clear();
}

unsigned int EventDataAllocator::GetMemoryUsage() const {
    unsigned int bytes = static_cast<unsigned int>(m_Blocks.Capacity()) * sizeof(EventDataBlock);
    for (const EventDataBlock& b : m_Blocks) bytes += b.dwSize;
    return bytes;
}

EventToken::EventToken(EventType type, EventDataAllocator& allocator) : eType(type) {
    const int size = static_cast<unsigned int>(type) < kNumEventTypes ? g_aiEventDataSize[type] : 0;
    pData = size > 0 ? allocator.Take(static_cast<uint32_t>(size)) : nullptr;
}

// ---- TAMBLEActor --------------------------------------------------------------------------------

void TAMBLEActor::Initialize() {
    m_iInstanceID = 0;
    m_Object.ReleaseObject();
    m_Events.Clear();
    m_szName[0] = 0;
    m_dwFlags &= ~kReleased;
}

// ---- TAMBLESequence -----------------------------------------------------------------------------

TAMBLESequence::TAMBLESequence(DataUnitID id) : DataUnit(id, true) {
    if (!IsUnique()) SetPending(1);
}

TAMBLESequence::~TAMBLESequence() { Empty(); }

void TAMBLESequence::Empty() {
    m_EventData.FreeAll();
    m_Actors.Clear();
    m_fTotalTime = 0.0f;
}

unsigned int TAMBLESequence::GetMemoryUsage() const {
    unsigned int bytes =
        sizeof(TAMBLESequence) + static_cast<unsigned int>(m_Actors.Capacity()) * sizeof(TAMBLEActor);
    for (const TAMBLEActor& a : m_Actors)
        bytes += static_cast<unsigned int>(a.m_Events.Capacity()) * sizeof(EventToken);
    return bytes + m_EventData.GetMemoryUsage();
}

int TAMBLESequence::Load() {
    RsrcRequest request;
    request.m_dwResourceType = kResourceType;
    request.SetPriority(RsrcRequest::kUnitPriority);
    request.m_pHandler = static_cast<RsrcHandler>(&TAMBLESequence::Load_Sequence);
    return prsrcloader ? prsrcloader->LoadResources(this, &request, 1) : -13;
}

bool TAMBLESequence::Load_Sequence(DataResource& r) {
    if (!r.IsValid()) {
        Invalidate();
        return false;
    }
    int count = 0;
    int e = ReadUnitHeader(r, m_szName, sizeof(m_szName));
    if (e == 0) e = ReadU32(r, &m_dwFlags);
    if (m_dwFlags & kLooped) m_dwFlags &= ~(kFlushOnStop | kSkipable);
    m_dwFlags &= ~kResolved;
    if (e == 0) e = r.SkipData(4);
    if (e == 0) e = r.Read(&count);
    // A count the resource cannot hold, an event type without a size or a record cut short makes
    // the whole unit unusable; nothing is grown for a count before it has been checked.
    if (e == 0 && !CountFits(count, kMinActorBytes, r)) e = -9;
    if (e == 0) {
        const int first = m_Actors.Grow(count);
        m_fTotalTime = 0.0f;
        for (int i = 0; i < count && e == 0; ++i) {
            TAMBLEActor& actor = m_Actors[first + i];
            actor.Initialize();
            int events = 0;
            e = r.Read(actor.m_szName, sizeof(actor.m_szName));
            if (e == 0) e = ReadU32(r, &actor.m_dwID);
            if (e == 0) e = ReadI32(r, &actor.m_iInstanceID);
            if (e == 0) e = ReadU32(r, &actor.m_dwFlags);
            if (e == 0) e = r.Read(&events);
            if (e == 0 && !CountFits(events, kMinEventBytes, r)) e = -9;
            if (e != 0) break;
            const int at = actor.m_Events.Grow(events);
            for (int k = 0; k < events && e == 0; ++k) {
                unsigned short type = 0;
                float time = 0.0f;
                e = r.Read(&type);
                if (e == 0) e = r.Read(&time);
                if (e == 0 && type >= kNumEventTypes) e = -9;
                if (e != 0) break;
                if (time > m_fTotalTime) m_fTotalTime = time;
                EventToken& token = actor.m_Events[at + k];
                token = EventToken(static_cast<EventType>(type), m_EventData);
                token.fTime = time;
                if (token.pData) e = ReadEventData(r, token.eType, token.pData);
            }
        }
    }
    if (e != 0) {
        Empty();
        Invalidate();
        return false;
    }
    ResourceLoadCompleted();
    return true;
}

void TAMBLESequence::ResolveReferences() {
    if (IsResolved()) return;
    for (TAMBLEActor& actor : m_Actors) {
        Object* object = g_pLevelObj ? g_pLevelObj->GetObjectByInstanceId(actor.m_iInstanceID) : nullptr;
        if (object) actor.m_Object.SetObject(object);
    }
    m_dwFlags |= kResolved;
}

int TAMBLESequence::AddActor() {
    const int index = m_Actors.Grow(1);
    TAMBLEActor& actor = m_Actors[index];
    actor.Initialize();
    actor.m_dwID = index == 0 ? 0u : m_Actors[index - 1].m_dwID + 1;
    return static_cast<int>(actor.m_dwID);
}

TAMBLEActor* TAMBLESequence::GetActorById(unsigned int id) {
    for (TAMBLEActor& actor : m_Actors)
        if (actor.m_dwID == id) return &actor;
    return nullptr;
}
