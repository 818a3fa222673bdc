// ObjectGrouper: makes a group of objects follow a base object rigidly. It records each member's
// place and axes in the base's frame on its first update, and whenever the base moves or turns
// (checked once a frame in the detect pass) puts every member back at the same place relative to it.
#pragma once

#include "Engine/Math/Frame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class ObjectGrouper : public QFLObject {
public:
    using Def = ObjectGrouperDef;
    // The creation record's parameter type whose data names the base in its first word.
    static constexpr int kGrouperParamType = 5;
    // Bit of m_Flags: the relative frames were taken from the members' current placement.
    static constexpr unsigned int kFramesComputed = 1;
    enum Mode { kPosition = 1, kOrientation = 2, kBoth = 3 };

    struct RelativeFrame {
        VECTOR3D offset;   // the member's position relative to the base, in the base's axes
        VECTOR3D axis[3];  // the member's unit axes in the base's axes
    };
    struct Member {
        RelativeFrame frame;
        ObjectLink object;
    };

    explicit ObjectGrouper(Object* object);
    ~ObjectGrouper() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    void Update();
    void RefreshPositions();
    void AddObject(Object* base, Object* member);
    void RefreshObject(Object* base, Object* member, RelativeFrame& frame);
    void RemoveObject(Object* member);
    void RemoveAllObjects();
    int NumObjects() const { return m_Members.Count(); }
    Object* GetObject(int index) { return m_Members[index].object.GetObject(); }
    Object* BaseObject() { return m_Base.GetObject(); }
    int GetMode() const { return m_iMode; }
    const RelativeFrame& GetRelativeFrame(int index) const { return m_Members[index].frame; }

private:
    int m_iMode = kBoth;
    ObjectLink m_Base;
    Frame m_BaseFrame;
    DynamicArray<Member, 1> m_Members;
};
