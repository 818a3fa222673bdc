#include "Engine/World/GameMessage.h"

#include <climits>
#include <cstring>
#include <new>

#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"

MessageHandler g_Message;
MessageHandler* g_pMessage = &g_Message;

// ---- DelayedMessageEvent ----------------------------------------------------------------------------

// The copy of a message is size + 4 bytes. A copy that holds a whole header is built by copying
// the header (so its about-link takes a reference of its own) and then the bytes behind it.
static unsigned char* CopyMessage(const GameMessage* message, unsigned int size) {
    unsigned char* copy = new unsigned char[size + 4];
    std::memset(copy, 0, size + 4);
    if (!message) return copy;
    if (size >= sizeof(GameMessage)) {
        new (copy) GameMessage(*message);
        std::memcpy(copy + sizeof(GameMessage),
                    reinterpret_cast<const unsigned char*>(message) + sizeof(GameMessage),
                    size - sizeof(GameMessage));
    } else {
        std::memcpy(copy, message, size);
    }
    return copy;
}

static void FreeMessageCopy(unsigned char* copy, unsigned int size) {
    if (!copy) return;
    if (size >= sizeof(GameMessage)) reinterpret_cast<GameMessage*>(copy)->~GameMessage();
    delete[] copy;
}

DelayedMessageEvent::DelayedMessageEvent(Object* from, Object* to, const GameMessage* message,
                                         unsigned int size) {
    m_uiType = kEventType;
    m_uiDataSize = sizeof(Record);
    m_pData = new unsigned char[sizeof(Record) + 4];
    Record* record = new (m_pData) Record;
    record->receiver.SetObject(to);
    record->sender.SetObject(from);
    record->pMessage = CopyMessage(message, size);
    record->uiSize = size;
}

DelayedMessageEvent::~DelayedMessageEvent() { DestroyRecord(); }

void DelayedMessageEvent::DestroyRecord() {
    Record* record = GetRecord();
    if (!record) return;
    FreeMessageCopy(record->pMessage, record->uiSize);
    record->~Record();
    FreeData();
}

Event* DelayedMessageEvent::MoveToNew() {
    DelayedMessageEvent* stored = new DelayedMessageEvent;
    stored->TakeFieldsFrom(*this);
    return stored;
}

int DelayedMessageEvent::Process(EventQueue*) {
    Record* record = GetRecord();
    if (!record) return 0;
    Object* to = record->receiver.GetObject();
    Object* from = record->sender.GetObject();
    if (to && from)
        g_pMessage->Message(from, to, reinterpret_cast<GameMessage*>(record->pMessage), record->uiSize, 2);
    return 0;
}

bool DelayedMessageEvent::Matches(DelayedMessageEvent& other) {
    Record* a = GetRecord();
    Record* b = other.GetRecord();
    if (!a || !b) return false;
    Object* receiverA = a->receiver.GetObject();
    Object* receiverB = b->receiver.GetObject();
    Object* senderA = a->sender.GetObject();
    Object* senderB = b->sender.GetObject();
    return receiverA == receiverB && senderA == senderB && a->uiSize == b->uiSize &&
           std::memcmp(a->pMessage, b->pMessage, a->uiSize) == 0;
}

// ---- LinkWalker -------------------------------------------------------------------------------------

Object* LinkWalker::Next() {
    if (!m_pObject) return nullptr;
    LinkManager& links = m_pObject->GetLinks();
    while (m_iIndex < links.GetCount()) {
        if (Object* target = links.GetObject(m_iIndex)) {
            ++m_iIndex;
            return target;
        }
        // The dead link was removed; the next one now stands at the same index.
    }
    return nullptr;
}

// ---- MessageHandler ---------------------------------------------------------------------------------

int MessageHandler::Message(Object* from, Object* to, GameMessage* message, unsigned int size,
                            unsigned int flags) {
    if (!to) return 0;
    if (to->IsDestroyed() && !(flags & kDeliverToDestroyed)) return 0;
    if (size >= 4 && message->GetMsgValue() == 0) return 0;

    Param_Message param{from, message, size};
    if (!to->IsDestroyed()) {
        if (QFLObject* game = to->GetQFLObject()) {
            to->ResetMapScan();
            for (;;) {
                QFLMessageHandler handler = to->MapMessageToMethod(&param);
                if ((game->*handler)(&param) != 0) break;
                if (to->AtEndOfMapScan()) break;
            }
        }
    }

    if (to->HasChildren() && (flags & kRelayToChildren)) {
        // The list is looked at afresh each step: a child's handler may change it.
        for (int i = 0; to->GetChildList() && i < to->GetChildList()->GetChildren().GetCount(); ++i) {
            if (Object* child = to->GetChildList()->GetChildren().GetLink(i).GetObject())
                Message(from, child, message, size, flags);
        }
    }
    return 1;
}

// "Display Messages": a line from sender to receiver for 15 seconds and the receiver's name.
static void ShowMessage(Object* sender, Object* target) {
    PackedColor colours[2];
    colours[0].Set(255, 255, 0, 255);
    colours[1].Set(0, 255, 0, 255);
    VECTOR3D ends[2] = {sender->GetPosition(), target->GetPosition()};
    g_Debug.AddDebugLineTimed(ends, colours, 15.0f);
    if (ObjectDebugOutput* text = g_Debug.GetObjectDebugOutput()) {
        const char* name = g_Templatedb.ObjectName(target->GetTemplateIndex());
        PackedColor white;
        white.Set(255, 255, 255, 255);
        text->AddPositionalText(name ? name : "NULL", target->GetPosition(), white);
    }
}

int MessageHandler::SendEx(Object* sender, GameMessage* message, unsigned int size, unsigned int flags) {
    if (!sender || sender->GetLinks().GetCount() == 0) return 0;
    if (size >= 4 && message->GetMsgValue() == 0) return 0;

    LinkWalker walker;
    walker.SetObject(sender);
    while (Object* target = walker.Next()) {
        Message(sender, target, message, size, flags);
        if (g_pDebugFlags->GetState(DEBUGFLAG_DISPLAY_MESSAGES)) ShowMessage(sender, target);
    }
    return 1;
}

int MessageHandler::SendMessage(Object* sender, int number, Object* about) {
    GameMessage message(static_cast<unsigned int>(number), about);
    return SendEx(sender, &message, sizeof(GameMessage), 1);
}

int MessageHandler::SendMessage(Object* from, Object* to, int number, Object* about) {
    GameMessage message(static_cast<unsigned int>(number), about);
    return Message(from, to, &message, sizeof(GameMessage), 7);
}

// The message number held in a designer parameter of the object; 0 (no message) when the object
// has no such parameter.
static int ParameterMessageNumber(Object* object, int index) {
    const int* value = object ? object->GetParams().GetPointer(index, -1) : nullptr;
    return value ? *value : 0;
}

int MessageHandler::SendParameterMessage(Object* sender, int index, Object* about) {
    return SendMessage(sender, ParameterMessageNumber(sender, index), about);
}

int MessageHandler::SendParameterMessage(Object* from, Object* to, int index, Object* about) {
    return SendMessage(from, to, ParameterMessageNumber(from, index), about);
}

int MessageHandler::ControlQFLMessage(Object* from, Object* to, void* data, unsigned int size) {
    return Message(from, to, static_cast<GameMessage*>(data), size, 7);
}

void MessageHandler::DelayedMessage(Object* from, Object* to, GameMessage* message, unsigned int size,
                                    float seconds) {
    DelayedMessageEvent event(from, to, message, size);
    // Truncated to whole milliseconds. A negative or out-of-range delay has no unsigned value:
    // it is due at once, or at the longest interval there is.
    float ms = seconds * 1000.0f;
    unsigned int interval = 0;
    if (ms >= 4294967296.0f)
        interval = UINT_MAX;
    else if (ms > 0.0f)
        interval = static_cast<unsigned int>(ms);
    g_eqTimedEvents.QueueEvent(event, interval);
}

int MessageHandler::GetDelayedMessageEventID(DelayedMessageEvent& key) {
    for (int i = 0; i < g_eqTimedEvents.Size(); ++i) {
        Event* event = g_eqTimedEvents[i];
        if (event->EventType() != DelayedMessageEvent::kEventType || event->IsMarkedForDeletion()) continue;
        // Another kind of event may carry type 2; only delayed messages have a record to compare.
        auto* delayed = dynamic_cast<DelayedMessageEvent*>(event);
        if (delayed && delayed->Matches(key)) return i;
    }
    return -1;
}

void MessageHandler::DeleteDelayedMessages(DelayedMessageEvent& key) {
    for (int i = GetDelayedMessageEventID(key); i >= 0; i = GetDelayedMessageEventID(key))
        g_eqTimedEvents.MarkForDeletion(i);
}

void MessageHandler::DeleteDelayedMessages(Object* from, Object* to, GameMessage* message,
                                           unsigned int size) {
    DelayedMessageEvent key(from, to, message, size);
    DeleteDelayedMessages(key);
}

void MessageHandler::PauseDelayedMessages() {
    for (int i = 0; i < g_eqTimedEvents.Size(); ++i)
        if (g_eqTimedEvents[i]->EventType() == DelayedMessageEvent::kEventType) g_eqTimedEvents[i]->Pause();
}

void MessageHandler::UnPauseDelayedMessages() {
    for (int i = 0; i < g_eqTimedEvents.Size(); ++i)
        if (g_eqTimedEvents[i]->EventType() == DelayedMessageEvent::kEventType) g_eqTimedEvents[i]->UnPause();
}
