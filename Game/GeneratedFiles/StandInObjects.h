// The least game object the factory makes for classes whose game code is not built yet: a plain
// game object that keeps its class name. A class that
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
