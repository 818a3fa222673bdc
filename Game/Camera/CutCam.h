// CutCam: the game object of a cut-scene camera. Not built yet; the game camera asks it only for
// the object it looks at.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class CutCam : public QFLObject {
public:
    explicit CutCam(Object* object) : QFLObject(object) {}
    Object* GetTrackObject() { return m_olTrack.GetObject(); }

    static constexpr unsigned int kClassId = CutCameraDef::kClassId;

protected:
    ObjectLink m_olTrack;
};
