// Object messages: numbered messages from one world object to another, delivered at once, along
// the sender's designer links, on to a receiver's children, or after a delay through the timed
// events. Delivery finds the handler in the receiver's message maps.
#pragma once

#include "Engine/Core/EventQueue.h"
#include "Engine/World/ObjectLink.h"

class Object;

// {number (0 = no message); a word senders set to 0; the object the message is about}. Larger
// messages extend it with further words and travel with their total size.
class GameMessage {
public:
    GameMessage() = default;
    GameMessage(unsigned int number, Object* about) : m_uiMsg(number) { m_About.SetObject(about); }
    GameMessage(const GameMessage& other) = default;
    GameMessage& operator=(const GameMessage& other) = default;
    ~GameMessage() = default;  // the about-link releases itself

    unsigned int GetMsgValue() const { return m_uiMsg; }
    void SetMsgValue(unsigned int number) { m_uiMsg = number; }
    unsigned int GetWord() const { return m_uiWord; }
    void SetWord(unsigned int word) { m_uiWord = word; }
    void SetAboutObject(Object* about) { m_About.SetObject(about); }
    Object* GetAboutObject() { return m_About.GetObject(); }
    const ObjectLink& GetAboutLink() const { return m_About; }

private:
    unsigned int m_uiMsg = 0;
    unsigned int m_uiWord = 0;
    ObjectLink m_About;
    // Kept 0 so that equal messages compare equal byte for byte.
    [[maybe_unused]] unsigned short m_usUnused = 0;
};

static_assert(sizeof(GameMessage) == 12, "a message's header is 12 bytes");

// A delayed message waiting in g_eqTimedEvents (event type 2). Its data block holds the receiver
// and sender links, the message copy and its size; the record and the copy live in place in their
// blocks and are never copied byte for byte.
class DelayedMessageEvent : public Event {
public:
    static constexpr unsigned int kEventType = 2;

    struct Record {
        ObjectLink receiver;
        ObjectLink sender;
        unsigned char* pMessage;  // size + 4 bytes
        unsigned int uiSize;
    };

    DelayedMessageEvent() = default;
    DelayedMessageEvent(Object* from, Object* to, const GameMessage* message, unsigned int size);
    ~DelayedMessageEvent() override;

    int Process(EventQueue* queue) override;
    Event* MoveToNew() override;

    Record* GetRecord() const { return reinterpret_cast<Record*>(m_pData); }
    // Same receiver and sender (dead links cleared on both sides), same size, same bytes.
    bool Matches(DelayedMessageEvent& other);

private:
    void DestroyRecord();
};

// Walks an object's designer links: each step yields the next linked object that still exists,
// releasing and removing dead links on the way (the sender's links-changed mark is then set).
class LinkWalker {
public:
    void SetObject(Object* object) {
        m_pObject = object;
        m_iIndex = 0;
    }
    Object* Next();

private:
    Object* m_pObject = nullptr;
    int m_iIndex = 0;
};

class MessageHandler {
public:
    // Delivery flags: 8 deliver to a receiver marked destroyed (only its children then get it);
    // 16 relay to the receiver's children when it passes messages on. 1, 2 and 4 ride along.
    enum : unsigned int { kDeliverToDestroyed = 8, kRelayToChildren = 16 };

    MessageHandler() = default;
    virtual ~MessageHandler() = default;

    virtual int SendParameterMessage(Object* sender, int index, Object* about);
    virtual int SendParameterMessage(Object* from, Object* to, int index, Object* about);
    virtual int SendMessage(Object* sender, int number, Object* about);
    virtual int SendMessage(Object* from, Object* to, int number, Object* about);
    virtual int SendEx(Object* sender, GameMessage* message, unsigned int size, unsigned int flags);
    virtual int Message(Object* from, Object* to, GameMessage* message, unsigned int size,
                        unsigned int flags);
    virtual int ControlQFLMessage(Object* from, Object* to, void* data, unsigned int size);
    virtual void DelayedMessage(Object* from, Object* to, GameMessage* message, unsigned int size,
                                float seconds);
    virtual void DeleteDelayedMessages(DelayedMessageEvent& key);
    virtual void DeleteDelayedMessages(Object* from, Object* to, GameMessage* message, unsigned int size);
    virtual void PauseDelayedMessages();
    virtual void UnPauseDelayedMessages();

    int GetDelayedMessageEventID(DelayedMessageEvent& key);
};

extern MessageHandler g_Message;
extern MessageHandler* g_pMessage;
