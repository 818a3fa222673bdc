// HitReactionParams: the absorbing rule of the upper-body hit reaction an NPC is playing, so that a
// lighter blow landing during it does not restart it. The full-body reaction behaviour applies the
// same rule to the reactions that would replace it.
#pragma once

// Which new reaction may cut a running one short (the templates' "Interrupt" choice).
enum EHitReactInterruptModes : int {
    eHitReactNever = 0,
    eHitReactGreater = 1,
    eHitReactEqualOrGreater = 2,
    eHitReactAlways = 3,
};

struct HitReactionParams {
    int active = 0;
    float threshold = 0.0f;
    int mode = eHitReactNever;

    // The running reaction of that threshold and mode absorbs a new one of that strength.
    static bool ShouldIntercept(float threshold, EHitReactInterruptModes mode, float strength) {
        switch (mode) {
            case eHitReactNever:
                return true;
            case eHitReactGreater:
                return strength <= threshold;
            case eHitReactEqualOrGreater:
                return strength < threshold;
            default:
                return false;
        }
    }
    bool ShouldIntercept(float strength) const {
        return active != 0 &&
               ShouldIntercept(threshold, static_cast<EHitReactInterruptModes>(mode), strength);
    }
};
