#include "Engine/Collide/CollideFilter.h"

#include "Engine/Core/EngineQFL.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

namespace {

unsigned int ClassIdOf(const Object* object) {
    const ObjectTemplate* row = g_Templatedb(object->GetTemplateIndex());
    return row ? row->GetClassId() : 0;
}

}  // namespace

void CollideFilterList::TestAll(bool on) {
    for (int i = 0; i < m_Words.Count(); ++i) {
        m_Words[i] &= ~0x01010101u;
        if (on) m_Words[i] |= 0x01010101u;
    }
}

void CollideFilterList::SetWords(int words) {
    m_Words.Clear();
    for (int i = 0; i < words; ++i) m_Words.Add(0u);
}

unsigned int CollideFilter::IndexOf(unsigned int classId) {
    return g_QFLHandler.ConvertObjectIDToAbsoluteIndex(classId);
}

uint8_t CollideFilter::Current(unsigned int classId) const {
    const unsigned int i = IndexOf(classId);
    return i < static_cast<unsigned int>(m_Current.Words()) * 4u ? m_Current.Byte(i) : 0;
}

uint8_t CollideFilter::Default(unsigned int classId) const {
    const unsigned int i = IndexOf(classId);
    return i < static_cast<unsigned int>(m_Default.Words()) * 4u ? m_Default.Byte(i) : 0;
}

void CollideFilter::Free() {
    m_Current.Free();
    m_Default.Free();
    for (int i = 0; i < m_daTypeMasks.Count(); ++i) m_daTypeMasks[i].Free();
    m_daTypeMasks.Clear();
}

void CollideFilter::Init(int numTypes) {
    m_nNumTypes = numTypes;
    Free();
    const int words = g_QFLHandler.GetTotalNumberOfObjectDefinitions() / 4 + 1;
    m_Current.SetWords(words);
    m_Default.SetWords(words);
    m_daTypeMasks.Grow(numTypes > 0 ? numTypes : 0);
    for (int t = 0; t < m_daTypeMasks.Count(); ++t) m_daTypeMasks[t].SetWords(words);
    for (int i = 0; i < g_Templatedb.Size(); ++i) {
        const ObjectTemplate* row = g_Templatedb(i);
        if (!row) continue;
        const int type = row->GetObjectType();
        const unsigned int index = IndexOf(row->GetClassId());
        // A template of a type outside the count, or a class the library does not know, would
        // write outside the masks.
        if (type < 1 || type > m_daTypeMasks.Count() || index >= static_cast<unsigned int>(words) * 4u)
            continue;
        m_daTypeMasks[type - 1].Byte(index) |= kTest;
    }
}

void CollideFilter::SaveCurrent(CollideFilterList& out) const {
    out.SetWords(m_Current.Words());
    for (int w = 0; w < m_Current.Words(); ++w) out.Word(w) = m_Current.Word(w);
}

void CollideFilter::RestoreCurrent(const CollideFilterList& kept) {
    for (int w = 0; w < m_Current.Words() && w < kept.Words(); ++w) m_Current.Word(w) = kept.Word(w);
}

void CollideFilter::RevertToDefaults() {
    for (int w = 0; w < m_Current.Words() && w < m_Default.Words(); ++w)
        m_Current.Word(w) = m_Default.Word(w);
}

void CollideFilter::ByType(CollideFilterList& list, unsigned int type, int shift, bool on) {
    if (type < 1 || type > static_cast<unsigned int>(m_daTypeMasks.Count())) return;
    const CollideFilterList& mask = m_daTypeMasks[static_cast<int>(type) - 1];
    for (int w = 0; w < list.Words() && w < mask.Words(); ++w) {
        const uint32_t m = (mask.Word(w) & 0x01010101u) << shift;
        list.Word(w) &= ~m;
        if (on) list.Word(w) |= m;
    }
}

void CollideFilter::SetTestByType(unsigned int type, bool on) { ByType(m_Current, type, 0, on); }
void CollideFilter::SetProximityByType(unsigned int type, bool on) { ByType(m_Current, type, 3, on); }
void CollideFilter::SetDefaultTestByType(unsigned int type, bool on) { ByType(m_Default, type, 0, on); }
void CollideFilter::TestAll(bool on) { m_Current.TestAll(on); }
void CollideFilter::TestAllDefault(bool on) { m_Default.TestAll(on); }

void CollideFilter::SetBit(CollideFilterList& list, unsigned int classId, uint8_t bit, bool on) {
    const unsigned int i = IndexOf(classId);
    if (i >= static_cast<unsigned int>(list.Words()) * 4u) return;
    if (on)
        list.Byte(i) |= bit;
    else
        list.Byte(i) &= static_cast<uint8_t>(~bit);
}

void CollideFilter::SetTest(unsigned int id, bool on) { SetBit(m_Current, id, kTest, on); }
void CollideFilter::SetGhost(unsigned int id, bool on) { SetBit(m_Current, id, kGhost, on); }
void CollideFilter::SetMultiSphere(unsigned int id, bool on) { SetBit(m_Current, id, kMultiSphere, on); }
void CollideFilter::SetProximity(unsigned int id, bool on) { SetBit(m_Current, id, kProximity, on); }
void CollideFilter::SetTestDefault(unsigned int id, bool on) { SetBit(m_Default, id, kTest, on); }
void CollideFilter::SetMultiSphereDefault(unsigned int id, bool on) {
    SetBit(m_Default, id, kMultiSphere, on);
}
void CollideFilter::SetGhostDefault(unsigned int id, bool on) { SetBit(m_Default, id, kGhost, on); }
void CollideFilter::SetProximityDefault(unsigned int id, bool on) { SetBit(m_Default, id, kProximity, on); }

bool CollideFilter::CheckFilter(Object* object) const {
    if (object->GetModelID() == 0) return false;
    const uint8_t flags = Current(ClassIdOf(object));
    if (!(flags & kTest)) return false;
    if (object->IsNotCollideable() || object->IsNeverCollideable()) return false;
    if (object->IsVisible()) return true;
    return (flags & kGhost) != 0;
}
