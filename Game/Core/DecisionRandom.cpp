#include "Game/Core/DecisionRandom.h"

#include "Include/FileIO_PSX2.h"

namespace {
RandomStream* s_pCurrent = nullptr;
unsigned int s_uOutside = 0;
}  // namespace

bool g_bTraceDecisionDraws = false;

int DecisionRand() {
    if (s_pCurrent) return s_pCurrent->Next();
    ++s_uOutside;
    if (g_bTraceDecisionDraws) OutputDebugString("WARNING! A decision drew outside every NPC's stream\n");
    return std::rand();
}

unsigned int DecisionDrawsOutsideAStream() { return s_uOutside; }
void ClearDecisionDrawsOutsideAStream() { s_uOutside = 0; }

unsigned int DecisionSeed(int instanceId, unsigned int templateId, unsigned int linkId, int frame) {
    unsigned int z = instanceId > 0 ? static_cast<unsigned int>(instanceId)
                                    : 0x80000000u ^ (templateId * 0x01000193u) ^ (linkId << 20) ^
                                          static_cast<unsigned int>(frame);
    // The salt makes every seed of the game's: the demo level's scripted fight was set against it.
    z ^= 0x78DDE6E4u;
    z = (z ^ (z >> 16)) * 0x7FEB352Du;
    z = (z ^ (z >> 15)) * 0x846CA68Bu;
    return z ^ (z >> 16);
}

DecisionRandomScope::DecisionRandomScope(RandomStream* stream) : m_pPrevious(s_pCurrent) {
    s_pCurrent = stream;
}
DecisionRandomScope::~DecisionRandomScope() { s_pCurrent = m_pPrevious; }
