// The least game objects the factory makes for classes whose game code is not built yet: a plain
// game object that keeps its class name, and the placed behaviour's parameter holder. A class that
// gets its own code names its header in Source/definitions.txt and replaces its stand-in there.
#pragma once

#include "Engine/World/QFLObject.h"

class StandInObject : public QFLObject {
public:
    StandInObject(Object* object, const char* className) : QFLObject(object), m_pszClassName(className) {}
    const char* ClassName() const { return m_pszClassName; }

private:
    const char* m_pszClassName;
};

// The game object of a placed behaviour: it carries the behaviour's parameters for the NPC that
// takes it on.
class BehaviorInstance : public QFLObject {
public:
    explicit BehaviorInstance(Object* object) : QFLObject(object) {}
};
