// Follower: carries other objects along with a parent object (or one bone of it) for a while: a
// missile stuck in a target, the objects a generator spawns. Each frame it takes its frame from the
// parent and hands it and its transparency to what it carries; it fades at the end of its life.
#pragma once

#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

class Follower;

// What carries its spawns on a follower of its own (the object generator): code below the
// spawner's folder reaches that follower through this.
class FollowerHolder {
public:
    virtual Follower* GetFollower() = 0;

protected:
    ~FollowerHolder() = default;
};

class Follower : public QFLObject {
public:
    using Def = FollowerObjectDef;

    // The follower carrying the object, when its game object holds one.
    static Follower* HeldBy(Object* object);

    explicit Follower(Object* object);
    ~Follower() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;

    void AddFollowerObj(Object* object);
    // 0, or -9 when the object is not carried; the last entry takes the freed place.
    int DetachFollowerObj(Object* object, bool destroy);
    // -1 when the parent has no actor or the node is -1; the node is kept all the same.
    int SetAttachNode(int node);
    void SetParentObj(Object* parent);
    Object* GetParentObj() { return m_olParent.GetObject(); }
    int GetAttachNode() const { return m_iAttachNode; }
    float GetLifetime() const { return m_fLifetime; }
    void SetOffset(const SimpleFrame& offset) { m_Offset = offset; }
    const SimpleFrame& GetOffset() const { return m_Offset; }
    int GetNumFollowers() const { return m_Followers.Count(); }

private:
    // The follower's frame relative to the parent's: inverse(parent) x own.
    void OffsetFromParent();

    float m_fLifetime = 0.0f;
    float m_fFadeLeft = -1.0f;
    int m_iAttachNode = -1;
    SimpleFrame m_Offset;
    ObjectLink m_olParent;
    DynamicArray<ObjectLink, 2> m_Followers;
};
