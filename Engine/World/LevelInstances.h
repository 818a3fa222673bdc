// The level's object instances: the instance resource's records read into their objects.
#pragma once

#include "Shared/Dynarray.h"

class DataResource;
class Object;
class RsrcFile;

// A level object that a saved game rebuilds from the level file instead of holding its record.
struct ObjectInst {
    int iInstanceId = -1;  // its id in the level's instance table, -1 none
    Object* pObject = nullptr;
    int iMinimal = 0;  // 1 when it also asked for a minimal record
};

// Reads one object-data record into the object (with none, into a scratch object that is thrown
// away). True when the instance is to be made: neither its never-created bit nor the bit of the
// current difficulty level is set. A record that does not fit the stream, or whose parameter
// overrides do not fit the object's definition, sets *error to -9 (when given) and returns false.
bool ReadObjectData(DataResource& stream, Object* object, int count, int* error = nullptr);

// One keep flag per entry of the instance array being restored: whether the level file wants the
// instance made (ReadUnsavedObjectInstances fills it, MakeUnsavedObjects reads it).
extern DynamicArrayND<int, 8> dafKeepObject;

// Restoring a saved game: reads the level's instance resource into the objects of the instances
// the save holds no record for (matched by instance id; the file's other records are skipped) and
// records for each whether it is to be made. Nothing happens without the resource.
void ReadUnsavedObjectInstances(RsrcFile* file, DynamicArrayND<ObjectInst, 128>* instances);
// Makes the kept instances' objects from their templates and frames; every other entry's object is
// freed and its pointer cleared, as is the pointer of one whose creation failed.
void MakeUnsavedObjects(DynamicArrayND<ObjectInst, 128>* instances);
