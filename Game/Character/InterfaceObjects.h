// What the hero's interaction states ask of the level objects they use, which lie above the
// player's files: the switch's activation request and the pushable block's grip questions. The
// level objects derive from these; the player reaches them through the engine object.
#pragma once

#include <cstdint>

#include "Engine/World/GameMessage.h"

class Frame;
class Object;
class SimpleFrame;

// The player's activation request (0x2011): the switch sets `activated` to 1 when it accepted it.
struct SwitchActivateMsg : GameMessage {
    uint32_t activated = 0;
};
static_assert(sizeof(SwitchActivateMsg) == 16, "the request is a message header and one word");

class PushableBlock {
public:
    virtual ~PushableBlock() = default;
    // Whether a character at this frame, at most `angleDegrees` off one of the block's axes and
    // facing it, may grip it.
    virtual bool CanIPushFromHere(const SimpleFrame& character, float angleDegrees) const = 0;
    // Moves the frame to the grip point `distance` out from the face nearest it, turned to the
    // block; its height is left.
    virtual void WhereShouldIGo(Frame& character, float distance) const = 0;
    virtual bool IsAttached() const = 0;

    // The block behind an engine object's game object, null when it is none.
    static PushableBlock* Get(const Object* object);
};

class ClimbableLadder {
public:
    virtual ~ClimbableLadder() = default;
    // The ladder's mount and dismount messages to its links, when the hero starts and stops
    // climbing.
    virtual void SendMountMessage() const = 0;
    virtual void SendDismountMessage() const = 0;

    static ClimbableLadder* Get(const Object* object);
};
