// AttachmentManager: the table of what hangs on a non-player character's channels (the nodes of
// its skeleton): its weapons, other attachments and the objects designers list for it. It spawns
// and attaches them through the character's actor, remembers which object hangs where, and turns
// the character's requests into calls on the right kind of object: arm a blade or a stream, fire
// a ranged weapon and show its dummy projectile, start a generator, detach, drop or destroy.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;
class ObjectTemplate;

class AttachmentManager {
public:
    struct Entry {
        ObjectLink object;
        int channel = -1;
    };

    explicit AttachmentManager(Object* owner);
    ~AttachmentManager();
    AttachmentManager(const AttachmentManager&) = delete;
    AttachmentManager& operator=(const AttachmentManager&) = delete;

    int SetUp();
    void AddObjects(int channelListParameter, int templateListParameter);
    void AddObject(int channel, int templateIndex);
    int AttachObject(int channel, Object* object);
    Object* GetAttachedObjectByNode(int channel);
    Object* DetachObject(int channel);
    void RemoveObject(const Object* object);
    void Arm(int channel, const ObjectTemplate* attack);
    void Disarm(int channel, const ObjectTemplate* attack);
    void DisarmAll();
    void DrawAmmo(int weaponChannel, int handChannel);
    void KillDrawnAmmo(int weaponChannel, int handChannel);
    int Fire(int channel, Object* target, VECTOR3D* aimPoint, float coneScale);
    void Activate(int channel);
    Object* DropObject(int channel);
    void DestroyObject(int channel);
    void DestroyAll();
    void DropAll();

    // The entries, so that a loaded game still drops or destroys what the character carries.
    int Save(DataResource* r);
    int Load(Object* owner, DataResource* r);

    int Count() const { return m_daEntries.Count(); }
    Object* GetObject(int i) { return m_daEntries[i].object.GetObject(); }
    int GetChannel(int i) const { return m_daEntries[i].channel; }
    bool IsSetUp() const { return m_bSetUp != 0; }

private:
    ObjectLink m_olOwner;
    DynamicArray<Entry, 12> m_daEntries;
    int m_bSetUp = 0;
};
