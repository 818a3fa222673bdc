#include "Game/Conversation/ConversationMember.h"

#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"

ConversationMember* ConversationMember::Get(const Object* object) {
    if (!object) return nullptr;
    QFLObject* q = object->GetQFLObjectUnchecked();
    return q && !q->IsNull() ? dynamic_cast<ConversationMember*>(q) : nullptr;
}
