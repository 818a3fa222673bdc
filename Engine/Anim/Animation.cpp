#include "Engine/Anim/Animation.h"

#include <cstring>

#include "Engine/Data/RsrcLoader.h"
#include "Engine/Debug/Debug.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

namespace {

bool Fits(DataResource& r, uint64_t count, unsigned int each) { return count * each <= r.BytesRemaining(); }

bool ReadRaw(DataResource& r, void* to, unsigned int bytes) {
    if (bytes == 0) return true;
    unsigned int got = bytes;
    return r.ReadData(to, &got) == 0 && got == bytes;
}

float LoadFloat(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void StoreFloat(uint8_t* p, float f) { std::memcpy(p, &f, 4); }

}  // namespace

void AnimFrame::MatrixMultiply(const SimpleFrame& a, const SimpleFrame& b) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        m[i][3] = 0.0f;
    }
    for (int j = 0; j < 3; ++j)
        m[3][j] =
            a.position.x * b.m[0][j] + a.position.y * b.m[1][j] + a.position.z * b.m[2][j] + b.position[j];
    m[3][3] = 0.0f;
}

Animation::Animation(DataUnitID id)
    : DataUnit(id, true),
      m_dwFrameDataSize(0),
      m_pKeyData(nullptr),
      m_pTracks(nullptr),
      m_fLength(0.0f),
      m_dwAnimFlags(0),
      m_iNumNodes(0),
      m_fDefaultTransition(0.0f),
      m_fSpeed(1.0f),
      m_vMaxTranslation(0.0f, 0.0f, 0.0f),
      m_pEventBlock(nullptr),
      m_szName{},
      m_iFrameNodes(-1),
      m_pMalformed(nullptr) {
    if (!IsUniqueDataUnitID(id)) {
        SetPending(kNumChunks);
        SetState(eDataUnitPending);
    }
}

Animation::~Animation() {
    if (m_pKeyData) ThreadSafeFree(m_pKeyData);
    if (m_pTracks) ThreadSafeFree(m_pTracks);
    if (m_pEventBlock) ThreadSafeFree(m_pEventBlock);
}

// The heap hands out 16-byte aligned blocks; the events need no more.
void* Animation::AllocateBlock(unsigned int bytes) { return ThreadSafeMalloc(bytes); }

int Animation::Load() {
    RsrcRequest requests[kNumChunks];
    const uint32_t types[kNumChunks] = {kResHeader, kResFrames, kResTransitions, kResEvents};
    const RsrcHandler handlers[kNumChunks] = {static_cast<RsrcHandler>(&Animation::Load_Header),
                                              static_cast<RsrcHandler>(&Animation::Load_Frames),
                                              static_cast<RsrcHandler>(&Animation::Load_Transition),
                                              static_cast<RsrcHandler>(&Animation::Load_Events)};
    for (int i = 0; i < kNumChunks; ++i) {
        requests[i].m_dwResourceType = types[i];
        requests[i].m_pHandler = handlers[i];
        requests[i].SetPriority(15);
    }
    requests[1].m_dwFlags |= 0x80;
    return prsrcloader ? prsrcloader->LoadResources(this, requests, kNumChunks) : -13;
}

bool Animation::Load_Header(DataResource& r) {
    if (!r.IsValid()) {
        Invalidate();
        return false;
    }
    char name[256];
    bool named = false;
    bool ok = ReadUnitHeader(r, name, sizeof name, &named) == 0;
    if (named) {
        std::memcpy(m_szName, name, sizeof m_szName - 1);
        m_szName[sizeof m_szName - 1] = 0;
    }
    float skipped = 0.0f;
    ok = ok && r.SkipData(4) == 0 && r.Read(&m_fLength) == 0 && r.Read(&m_dwAnimFlags) == 0 &&
         r.Read(&m_iNumNodes) == 0 && r.Read(&skipped) == 0 && r.Read(&m_fDefaultTransition) == 0 &&
         r.Read(&skipped) == 0 && r.Read(&m_fSpeed) == 0 && r.Read(&skipped) == 0;
    if (!ok)
        MarkMalformed("animation header cut short");
    else if (m_iNumNodes < 1)
        MarkMalformed("animation node count out of range");
    else if (!(m_fLength > 0.0f) || m_fLength > 1.0e6f)
        MarkMalformed("animation length out of range");
    ResourceLoadCompleted();
    return true;
}

bool Animation::Load_Frames(DataResource& r) {
    if (!r.IsValid()) {
        Invalidate();
        return false;
    }
    int32_t nodes = 0;
    uint32_t size = 0;
    bool ok = r.Read(&nodes) == 0 && nodes >= 1 && Fits(r, static_cast<uint64_t>(nodes), 24);
    if (ok) {
        m_pTracks = static_cast<NAFI*>(ThreadSafeMalloc(24u * static_cast<unsigned>(nodes)));
        ok = ReadRaw(r, m_pTracks, 24u * static_cast<unsigned>(nodes)) && r.Read(&size) == 0 &&
             Fits(r, size, 1);
        m_iFrameNodes = nodes;
    }
    if (ok && size > 0) {
        m_pKeyData = static_cast<uint8_t*>(ThreadSafeMalloc(size));
        m_dwFrameDataSize = size;
        ok = ReadRaw(r, m_pKeyData, size);
    }
    // Every track's keys lie inside the key data, on float boundaries.
    for (int n = 0; ok && n < nodes; ++n) {
        const NAFI& t = m_pTracks[n];
        const uint64_t end =
            static_cast<uint64_t>(t.keyOffset) + static_cast<uint64_t>(t.keyCount) * t.Stride();
        if ((t.keyOffset & 3u) != 0 || end > m_dwFrameDataSize) {
            MarkMalformed("animation keys beyond the key data");
            ok = true;
            break;
        }
    }
    if (!ok) MarkMalformed("animation keys cut short");
    ResourceLoadCompleted();
    return true;
}

bool Animation::Load_Transition(DataResource& r) {
    if (r.IsValid()) {
        uint16_t count = 0;
        if (r.Read(&count) != 0 || !Fits(r, count, 8)) {
            MarkMalformed("animation transitions cut short");
        } else if (count > 0) {
            const int first = m_Transitions.Grow(count);
            for (int i = 0; i < count; ++i) {
                AnimTransition& t = m_Transitions[first + i];
                uint32_t target = 0;
                r.Read(&target);
                r.Read(&t.time);
                t.target = (target & 0xFFFFu) | (static_cast<uint32_t>(GetID()) & 0xFFFF0000u);
            }
        }
    }
    ResourceLoadCompleted();
    return true;
}

bool Animation::Load_Events(DataResource& r) {
    if (r.IsValid()) {
        uint32_t events = 0, sounds = 0;
        bool ok = r.Read(&events) == 0 && Fits(r, events, cbAnimEventSizeMax);
        if (ok && events > 0) {
            m_pEventBlock = AllocateBlock(events * cbAnimEventSizeMax);
            auto* at = static_cast<uint8_t*>(m_pEventBlock);
            for (uint32_t i = 0; ok && i < events; ++i) {
                auto* e = reinterpret_cast<AnimationEvent*>(at);
                ok = r.Read(&e->type) == 0;
                // Only the two known kinds have a size; anything else cannot be stepped over.
                if (ok && e->type > AnimationEvent::kMessage) {
                    MarkMalformed("animation event of an unknown type");
                    ok = false;
                    break;
                }
                ok = ok && r.Read(&e->time) == 0 && r.Read(&e->node) == 0 && r.Read(&e->value) == 0;
                if (ok) m_Events.Add(e);
                at += rgAnimEventSize[e->type];
            }
        }
        ok = ok && r.Read(&sounds) == 0 && Fits(r, sounds, 4);
        if (ok && sounds > 0) {
            const int first = m_Sounds.Grow(static_cast<int>(sounds));
            for (uint32_t i = 0; i < sounds; ++i) {
                uint32_t id = 0;
                r.Read(&id);
                m_Sounds[first + static_cast<int>(i)] = id;
            }
        }
        if (!ok) MarkMalformed("animation events cut short");
    }
    ResourceLoadCompleted();
    return true;
}

void Animation::Validate() {
    if (!m_pMalformed && m_iFrameNodes != m_iNumNodes)
        m_pMalformed = "animation node counts differ between header and keys";
    for (int i = 0; !m_pMalformed && i < m_Events.Count(); ++i)
        if (m_Events[i]->node < 0 || m_Events[i]->node >= m_iNumNodes)
            m_pMalformed = "animation event node beyond the nodes";
    if (m_pMalformed) {
        g_Debug.GetOutput()->Error("Animation [%s ID %#08x] %s", m_szName, static_cast<unsigned int>(GetID()),
                                   m_pMalformed);
        Invalidate();
        return;
    }
    const float s = kLevelUnit;
    const NAFI& root = m_pTracks[0];
    if (root.keyCount >= 2 && root.IsTranslated()) {
        NewAnimFrame last, prev;
        GetKey(root, root.keyCount - 1, last);
        GetKey(root, root.keyCount - 2, prev);
        const float dt = last.time - prev.time;
        const float f = dt != 0.0f ? (m_fLength - last.time) / dt : 0.0f;
        m_vMaxTranslation = (last.translation + (last.translation - prev.translation) * f) * s;
    }
    for (int n = 0; n < m_iNumNodes; ++n) {
        NAFI& t = m_pTracks[n];
        if (t.IsTranslated())
            for (uint32_t k = 0; k < t.keyCount; ++k) {
                uint8_t* p = m_pKeyData + t.keyOffset + k * 32u + 20u;
                for (int i = 0; i < 3; ++i) StoreFloat(p + 4 * i, LoadFloat(p + 4 * i) * s);
            }
        t.constant *= s;
    }
    DataUnit::Validate();
}

void Animation::GetKey(const NAFI& track, unsigned int k, NewAnimFrame& out) const {
    const uint8_t* p = m_pKeyData + track.keyOffset + k * track.Stride();
    std::memcpy(&out.time, p, 4);
    std::memcpy(&out.rotation, p + 4, 16);
    if (track.IsTranslated())
        std::memcpy(&out.translation, p + 20, 12);
    else
        out.translation = track.constant;
}

float Animation::GetTransitionTime(unsigned int leaving) const {
    for (int i = 0; i < m_Transitions.Count(); ++i)
        if (static_cast<uint32_t>(m_Transitions[i].target) == leaving) return m_Transitions[i].time;
    return m_fDefaultTransition;
}

bool Animation::HasAnimationMessage(unsigned int message) const {
    for (int i = 0; i < m_Events.Count(); ++i)
        if (m_Events[i]->type == AnimationEvent::kMessage && m_Events[i]->value == message) return true;
    return false;
}

float Animation::GetAnimationMessageTime(unsigned int message) const {
    for (int i = 0; i < m_Events.Count(); ++i)
        if (m_Events[i]->type == AnimationEvent::kMessage && m_Events[i]->value == message)
            return m_Events[i]->time;
    return 0.0f;
}

unsigned int Animation::GetMemoryUsage() const {
    unsigned int bytes = sizeof(Animation);
    if (m_pTracks) bytes += 24u * static_cast<unsigned>(m_iFrameNodes > 0 ? m_iFrameNodes : 0);
    if (m_pKeyData) bytes += m_dwFrameDataSize;
    bytes += 8u * static_cast<unsigned>(m_Transitions.Capacity()) +
             16u * static_cast<unsigned>(m_Events.Count()) + 4u * static_cast<unsigned>(m_Sounds.Capacity());
    return bytes;
}
