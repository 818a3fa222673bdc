#include "Game/Conversation/ConversationCamera.h"

#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"

ConversationCamera* ConversationCamera::Get(const Object* object) {
    if (!object) return nullptr;
    QFLObject* q = object->GetQFLObjectUnchecked();
    return q && !q->IsNull() ? dynamic_cast<ConversationCamera*>(q) : nullptr;
}
