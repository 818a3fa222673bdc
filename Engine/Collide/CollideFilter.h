// CollideFilter: per object definition, whether its objects take part in collision queries and how
// (test, multi-sphere, ghost, proximity), as a current flag byte that queries read and a default
// byte that every sweep puts back. Definitions are addressed by class id, types counted from 1.
#pragma once

#include <cstdint>

#include "Shared/Dynarray.h"

class Object;

// One flag byte per definition, kept in 32-bit words.
class CollideFilterList {
public:
    void TestAll(bool on);
    void SetWords(int words);
    void Free() { m_Words.Clear(); }
    int Words() const { return m_Words.Count(); }
    uint8_t Byte(unsigned int i) const { return reinterpret_cast<const uint8_t*>(m_Words.begin())[i]; }
    uint8_t& Byte(unsigned int i) { return reinterpret_cast<uint8_t*>(m_Words.begin())[i]; }
    uint32_t& Word(int i) { return m_Words[i]; }
    uint32_t Word(int i) const { return m_Words[i]; }

private:
    DynamicArrayND<uint32_t, 10> m_Words;
};

class CollideFilter {
public:
    // Flag bits.
    static constexpr uint8_t kTest = 1;
    static constexpr uint8_t kMultiSphere = 2;
    static constexpr uint8_t kGhost = 4;
    static constexpr uint8_t kProximity = 8;

    CollideFilter() = default;
    CollideFilter(const CollideFilter&) = delete;
    CollideFilter& operator=(const CollideFilter&) = delete;
    virtual ~CollideFilter() { Free(); }

    virtual void Init(int numTypes);
    virtual void RevertToDefaults();
    virtual void SetTestByType(unsigned int type, bool on);
    virtual void SetProximityByType(unsigned int type, bool on);
    virtual void TestAll(bool on);
    virtual void SetDefaultTestByType(unsigned int type, bool on);
    virtual void TestAllDefault(bool on);
    virtual bool CheckFilter(Object* object) const;
    virtual void SetTest(unsigned int classId, bool on);
    virtual void SetGhost(unsigned int classId, bool on);
    virtual void SetMultiSphere(unsigned int classId, bool on);
    virtual void SetProximity(unsigned int classId, bool on);
    virtual void SetTestDefault(unsigned int classId, bool on);
    virtual void SetMultiSphereDefault(unsigned int classId, bool on);
    virtual void SetGhostDefault(unsigned int classId, bool on);
    virtual void SetProximityDefault(unsigned int classId, bool on);
    // The current flags, kept by a query that changes them and put back after it.
    void SaveCurrent(CollideFilterList& out) const;
    void RestoreCurrent(const CollideFilterList& kept);

    int GetTest(unsigned int classId) const { return Current(classId) & kTest ? 1 : 0; }
    int GetMultiSphere(unsigned int classId) const { return Current(classId) & kMultiSphere ? 1 : 0; }
    int GetGhost(unsigned int classId) const { return Current(classId) & kGhost ? 1 : 0; }
    int GetProximity(unsigned int classId) const { return Current(classId) & kProximity ? 1 : 0; }

    // The current flag byte of a definition.
    uint8_t Current(unsigned int classId) const;
    uint8_t Default(unsigned int classId) const;
    int NumTypes() const { return m_nNumTypes; }
    // Frees every array (the destructor's work; the filter stays usable).
    void Free();

private:
    static unsigned int IndexOf(unsigned int classId);
    static void SetBit(CollideFilterList& list, unsigned int classId, uint8_t bit, bool on);
    void ByType(CollideFilterList& list, unsigned int type, int shift, bool on);

    int m_nNumTypes = 0;
    CollideFilterList m_Current;
    CollideFilterList m_Default;
    DynamicArray<CollideFilterList, 10> m_daTypeMasks;
};
