// The draws that decide what an NPC or a conversation does. Each NPC and each conversation handler
// holds its own RandomStream and makes it the current one while it runs, takes a message, a hit or
// a load; every behaviour, handler, perception and damage draw takes the current stream. So an
// NPC's course depends only on its own seed and what befalls it, not on how many other objects drew
// before it.
#pragma once

#include "Engine/Core/RandomStream.h"

// A draw 0..RAND_MAX from the current decision stream. With none current (a behaviour driven on
// its own, outside any NPC) it falls back to rand() and counts the draw.
int DecisionRand();
// DecisionRand() * 2^-31, in [0, 1).
inline float DecisionUnit() { return static_cast<float>(DecisionRand()) * (1.0f / 2147483648.0f); }

// "+tracefight": a draw outside every stream prints a warning, so a scripted fight shows any
// choice that still draws from the shared sequence.
extern bool g_bTraceDecisionDraws;
// The draws taken outside every decision stream since the count was last cleared.
unsigned int DecisionDrawsOutsideAStream();
void ClearDecisionDrawsOutsideAStream();

// The seed of a placed object's stream: its instance id, mixed so that ids 1, 2, 3 start apart.
// An object made during play (no instance id) mixes its template, its link-table row and the frame
// it was made in, so that two made together still draw apart.
unsigned int DecisionSeed(int instanceId, unsigned int templateId, unsigned int linkId, int frame);

// Makes `stream` the current one for its lifetime; nested scopes give the outer one back.
class DecisionRandomScope {
public:
    explicit DecisionRandomScope(RandomStream* stream);
    ~DecisionRandomScope();
    DecisionRandomScope(const DecisionRandomScope&) = delete;
    DecisionRandomScope& operator=(const DecisionRandomScope&) = delete;

private:
    RandomStream* m_pPrevious;
};
