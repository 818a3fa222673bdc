// ConversationCamera: what a conversation asks of the game camera: the fixed mode and back, the
// tracked object, and a swing toward a goal frame. The game camera derives from it, so that the
// conversation's files do not include the camera's, which lie above them.
#pragma once

class Frame;
class Object;

class ConversationCamera {
public:
    virtual ~ConversationCamera() = default;

    // The fixed mode pushed on the mode stack, and back to the mode before it.
    virtual void EnterConversationMode() = 0;
    virtual void LeaveConversationMode() = 0;
    virtual Object* GetConversationTrack() = 0;
    virtual void SetConversationTrack(Object* object) = 0;
    // A swing toward `goal` at `speed` per second; off leaves the camera where it is put.
    virtual void SetConversationSwing(bool on, float speed, const Frame& goal) = 0;

    // The camera behind an engine object's game object, null when it is none.
    static ConversationCamera* Get(const Object* object);
};
