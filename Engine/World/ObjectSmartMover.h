// ObjectSmartMover: takes an object out of the landscape while its model, and so its bounds,
// change, and puts it back at the same layer and scene-graph parent when the change is done.
#pragma once

#include "Engine/World/GeometryBase.h"

class Object;

class ObjectSmartMover {
public:
    ObjectSmartMover() = default;
    ~ObjectSmartMover() { End(); }
    ObjectSmartMover(const ObjectSmartMover&) = delete;
    ObjectSmartMover& operator=(const ObjectSmartMover&) = delete;

    void SetObject(Object* object);
    // Puts the object back when SetObject took it out; the guard is then empty.
    void End();
    // The object stays out of the world (its model was dropped).
    void Forget() { m_bPutBack = false; }
    bool WillPutBack() const { return m_bPutBack; }

private:
    Object* m_pObject = nullptr;
    int m_iLayer = -1;
    NodeIndex m_ParentNode = 0;
    bool m_bPutBack = false;
};
