// UnbuiltBehavior: the stand-in the factory makes for a behaviour whose own class is not written
// yet. It carries the behaviour's id and name and refuses at once when started, so its parent goes
// on as if the child had failed.
#pragma once

#include "Game/Behavior/Behavior.h"

class UnbuiltBehavior : public Behavior {
public:
    UnbuiltBehavior(int id, BodyResources resources, BehaviorManager* manager, const char* name)
        : Behavior(id, resources, manager), m_pszName(name) {}
    const char* GetString() const override { return m_pszName; }

private:
    const char* m_pszName;
};
