// What a teleporter asks of objects above the level objects' files: a screen fader's phase, so that
// it moves the hero only behind a covered screen, and an ambient sound's side, so that the sound
// the hero arrives in is the one of the destination. The fader and the ambient sound derive from
// these; the teleporter reaches them through the engine object.
#pragma once

#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"

class FaderPhase {
public:
    // 0 waiting, 1 covering, 2 covered, 3 uncovering.
    enum : int { kWaiting = 0, kCovering = 1, kCovered = 2, kUncovering = 3 };
    virtual ~FaderPhase() = default;
    virtual int GetFaderState() const = 0;
    // Seconds left in the phase, -1 while it is held.
    virtual float GetFaderTime() const = 0;

    static FaderPhase* Get(const Object* object) {
        return object ? dynamic_cast<FaderPhase*>(object->GetQFLObjectUnchecked()) : nullptr;
    }
};

class AmbientSide {
public:
    virtual ~AmbientSide() = default;
    // The hero left by teleport: the side `depth` (0 back, 1 front) is taken as if walked out.
    virtual void PretendExit(float depth) = 0;

    static AmbientSide* Get(const Object* object) {
        return object ? dynamic_cast<AmbientSide*>(object->GetQFLObjectUnchecked()) : nullptr;
    }
};
