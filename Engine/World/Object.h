// Object: the engine's world object. So far only what object links, messages and the game state
// need: the flag word, the game object, the position, the designer parameters, the designer links
// and children, the message maps and the object's row in the link table.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/LinkManager.h"
#include "Engine/World/QFLObject.h"

class InstanceParameters;

class Object {
public:
    // Bits of the first flag word.
    enum : unsigned int {
        kFlagPassMessagesOn = 1u << 23,
        kFlagDestroyed = 1u << 31,
    };

    Object() = default;
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    bool IsDestroyed() const { return (m_dwFlags & kFlagDestroyed) != 0; }
    void MarkAsDestroyed() { m_dwFlags |= kFlagDestroyed; }
    bool PassesMessagesOn() const { return (m_dwFlags & kFlagPassMessagesOn) != 0; }
    void SetPassMessagesOn(bool on) {
        if (on)
            m_dwFlags |= kFlagPassMessagesOn;
        else
            m_dwFlags &= ~kFlagPassMessagesOn;
    }

    QFLObject* GetQFLObject() const { return m_pQFLObject; }
    void SetQFLObject(QFLObject* object) { m_pQFLObject = object; }
    const VECTOR3D& GetPosition() const { return m_vPosition; }
    void SetPosition(const VECTOR3D& position) { m_vPosition = position; }
    InstanceParameters* GetInstanceParameters() const { return m_pInstanceParams; }
    void SetInstanceParameters(InstanceParameters* params) { m_pInstanceParams = params; }

    LinkManager& GetLinks() { return m_Links; }
    LinkManager* GetChildren() { return m_pChildren; }
    void AddChild(Object* child);

    // Message maps: the head of the game class's map and the cursor of the current delivery.
    void SetMessageMaps(const MessageMapEntry* head) { m_pMessageMaps = m_pMessageMapCursor = head; }
    void ResetMessageMapCursor() { m_pMessageMapCursor = m_pMessageMaps; }
    const MessageMapEntry* GetMessageMapCursor() const { return m_pMessageMapCursor; }
    // From the cursor on, the handler of the next entry that takes the message's number (cursor
    // left just past it); when none is left, the cursor rests on the end entry and the game
    // object's ReceiveMessage is the answer. Without maps that default comes at once.
    QFLMessageHandler MapMessageToMethod(Param_Message* message);

    int GetObjectID() const { return m_iObjectID; }
    void SetObjectID(int id) { m_iObjectID = id; }

private:
    unsigned int m_dwFlags = 0;
    QFLObject* m_pQFLObject = nullptr;
    VECTOR3D m_vPosition;
    InstanceParameters* m_pInstanceParams = nullptr;
    LinkManager* m_pChildren = nullptr;
    LinkManager m_Links;
    const MessageMapEntry* m_pMessageMaps = nullptr;
    const MessageMapEntry* m_pMessageMapCursor = nullptr;
    int m_iObjectID = -1;  // row in the link table
};
