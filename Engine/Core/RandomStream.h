// RandomStream: a seeded sequence of draws in the C library's range (0..RAND_MAX), held by whoever
// must keep its own course when something else draws. Its whole state is one word, so a record
// can save it and a load takes the sequence up where the save left it.
#pragma once

#include <cstdlib>

class RandomStream {
public:
    explicit RandomStream(unsigned int seed = 1) : m_uState(seed) {}

    void Seed(unsigned int seed) { m_uState = seed; }
    unsigned int State() const { return m_uState; }

    // The next draw, 0..RAND_MAX, as rand() gives it.
    int Next() {
        // A counter through a mixing function: every state leads on, and neighbouring seeds give
        // unrelated sequences, so seeds taken from instance ids do not march in step.
        m_uState += 0x9E3779B9u;
        unsigned int z = m_uState;
        z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
        z = (z ^ (z >> 13)) * 0xC2B2AE35u;
        z ^= z >> 16;
        return static_cast<int>(z & static_cast<unsigned int>(RAND_MAX));
    }

private:
    static_assert(RAND_MAX == 0x7FFFFFFF, "draws are scaled by 2^-31 throughout");
    unsigned int m_uState;
};

// The draws of what decides nothing about play: effects, sounds, scenery, the camera's shake, the
// engine's own texture and cloth jitter. Kept apart from rand() so that a new effect or sound
// does not move the hero's or the level's choices. The game starts it with the clock, as it does
// rand().
RandomStream& PresentationRandom();
inline int PresentationRand() { return PresentationRandom().Next(); }
