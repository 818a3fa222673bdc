#include "Game/Nav/TrafficLightManager.h"

TrafficLightManager g_PathfindingManager;

void TrafficLightManager::Reset() {
    m_dwFlags = 0;
    m_iNextId = 0;
    m_daClients.Clear();
    m_daTurns.Clear();
}

TrafficLightManager::Entry* TrafficLightManager::GetTrafficLightEntryFromID(int id) {
    for (Entry& e : m_daClients)
        if (e.id == id) return &e;
    return nullptr;
}

void TrafficLightManager::Register(int& id, int weight) {
    if (id >= 0 && GetTrafficLightEntryFromID(id)) return;
    Entry e{};
    // A weight below 1 would still take a turn and push the last clients' turns off the round's
    // end: it counts as 1.
    e.weight = weight < 1 ? 1 : weight;
    if (id < 0) id = m_iNextId++;
    e.id = id;
    m_daClients.Add(e);
    m_dwFlags |= kRebuild;
}

void TrafficLightManager::Touch(int id) {
    if (Entry* e = GetTrafficLightEntryFromID(id)) e->touched = 1;
}

bool TrafficLightManager::CanIUpdateNow(int id) const {
    return m_daTurns.Count() != 0 && m_iCursor >= 0 && m_iCursor < m_daTurns.Count() &&
           m_daTurns[m_iCursor] == id;
}

void TrafficLightManager::Update() {
    if (m_dwFlags & kRebuild) {
        RegenerateUpdateList();
        return;
    }
    CleanEntries();
    if (++m_iCursor >= m_daTurns.Count()) m_iCursor = 0;
}

void TrafficLightManager::CleanEntries() {
    for (int i = 0; i < m_daClients.Count();) {
        if (!m_daClients[i].touched) {
            m_daClients.Remove(i);
            RegenerateUpdateList();
            continue;
        }
        m_daClients[i].touched = 0;
        ++i;
    }
}

void TrafficLightManager::RegenerateUpdateList() {
    m_daTurns.Empty();
    if (m_daClients.Count() == 0) return;
    int total = 0;
    for (Entry& e : m_daClients) {
        total += e.weight;
        e.remaining = e.weight;
    }
    m_daTurns.ReserveFor(total);
    for (Entry& e : m_daClients)
        while (e.remaining-- > 0) m_daTurns.Add(e.id);
    m_dwFlags &= ~kRebuild;
    m_iCursor = 0;
}
