// RsrcLoader: how data units ask for their resources. A unit's Load hands the loader one request
// per resource; each request ends exactly once, by a call of its handler with the delivered stream
// (valid or an error stream) or, for a unit invalidated meanwhile, by no call.
#pragma once

#include <cstdint>

#include "Shared/DataTypes.h"

class DataUnit;
class DataResource;

// A resource handler of a unit class, e.g. &String::Load_String; returns true when taken in.
using RsrcHandler = bool (DataUnit::*)(DataResource&);

class RsrcRequest {
public:
    static constexpr uint32_t kOptionMask = 0xFFu;
    static constexpr int kPriorityShift = 8;
    static constexpr uint32_t kPriorityMask = 0xFu << kPriorityShift;
    static constexpr uint32_t kFreeMark = 0x80000000u;
    static constexpr unsigned int kUnitPriority = 15;  // use the unit's own priority

    RsrcRequest() { SetPriority(kUnitPriority); }

    void SetPriority(unsigned int priority) {
        m_dwFlags = (m_dwFlags & ~kPriorityMask) | ((priority & 0xF) << kPriorityShift);
    }
    unsigned int GetPriority() const { return (m_dwFlags & kPriorityMask) >> kPriorityShift; }

    uint32_t m_dwFlags = 0;
    DataUnit* m_pDataUnit = nullptr;
    uint32_t m_dwResourceType = 0;
    uint32_t m_dwSelector = 0xFFFFFFFFu;
    uint32_t m_dwMaxLatency = 0xFFFFFFFFu;
    uint32_t m_dwSourceOffset = 0;
    uint32_t m_dwByteCount = 0xFFFFFFFFu;
    uint32_t m_dwDestination = 0;
    RsrcHandler m_pHandler = nullptr;
};

class RsrcLoader {
public:
    virtual ~RsrcLoader() = default;
    virtual int Initialize() { return 0; }
    virtual int OpenFile(const char* name, int& handle, unsigned int version) = 0;
    virtual bool CloseFile(int handle) = 0;
    virtual int LoadResources(DataUnit* unit, const RsrcRequest* requests, int count) = 0;
    virtual void DebugDumpPending(DataUnitID id) {}
    // True while a request of the unit's is still out: the loader holds a reference and will touch
    // the unit when the request ends, even when the unit was invalidated meanwhile.
    virtual bool HasRequestsOf(const DataUnit* unit) { return false; }
};

// The engine's loader, made by EngineInit.
extern RsrcLoader* prsrcloader;

// The loader EngineInit makes: the console's (RsrcLoader_PS2), or what a test's maker makes (null
// restores).
using RsrcLoaderMaker = RsrcLoader* (*)();
RsrcLoader* CreateRsrcLoader();
void SetRsrcLoaderMaker(RsrcLoaderMaker maker);
