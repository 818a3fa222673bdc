// QFLObject: the game-side half of a world object, made by the game library from the object's
// template. Only the operations the engine core calls so far are declared.
#pragma once

class Object;
class GameMessage;

// The argument every message handler of a game object receives.
struct Param_Message {
    Object* pSender;
    GameMessage* pMessage;
    unsigned int uiSize;
};

class QFLObject {
public:
    virtual ~QFLObject() = default;
    // The default message handler: gets every message the message maps do not take.
    virtual int ReceiveMessage(Param_Message* message) { return 0; }
};

// A handler in a message map: a member of the game object, virtual or not.
using QFLMessageHandler = int (QFLObject::*)(Param_Message*);

// One entry of a class's message map. A map is an array that ends either with the end entry or
// with a chaining entry that continues in the base class's map.
struct MessageMapEntry {
    enum : int { kNumber = 0, kParameter = 1, kChain = 2, kEnd = -1 };
    int iKind;
    int iMessage;  // the number, or for kParameter the index of the designer parameter holding it
    QFLMessageHandler pfnHandler;
    const MessageMapEntry* pChain;  // kChain only

    static constexpr MessageMapEntry End() { return {kEnd, -1, nullptr, nullptr}; }
    static constexpr MessageMapEntry Chain(const MessageMapEntry* base) {
        return {kChain, -1, nullptr, base};
    }
};
