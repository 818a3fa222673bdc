// OriginalObjectTable: the level's instance table (levelobj), the objects the level file created
// by their instance identifiers. It holds nothing until levels are loaded; the level's release
// empties it here.
#pragma once

class Object;

class OriginalObjectTable {
public:
    virtual ~OriginalObjectTable() = default;
    // The object of an instance id; null for ids below 1 and ids the table does not hold.
    virtual Object* GetObjectByInstanceId(int id) const;
    // The object's instance identifier, negative when it has none.
    virtual int GetIdByObject(const Object* object) const;
    // Empties the table between levels and keeps it usable (its destructor, in place).
    virtual void Reset();
};

extern OriginalObjectTable levelobj;
