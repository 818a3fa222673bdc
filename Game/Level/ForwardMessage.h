// A message filter's pass: the message goes on unchanged (its sender, number, about-object and
// size) to every object the filter is linked to, in link order; dead links go on the way.
#pragma once

#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"

// Returns the number of live linked objects the message went to.
inline int ForwardToLinks(Object* filter, Param_Message* message) {
    LinkWalker links;
    links.SetObject(filter);
    int sent = 0;
    while (Object* target = links.Next()) {
        g_pMessage->Message(message->from, target, message->message, message->size, 7);
        ++sent;
    }
    return sent;
}
