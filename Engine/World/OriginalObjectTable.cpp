#include "Engine/World/OriginalObjectTable.h"

#include "Engine/Debug/ServiceTrace.h"

OriginalObjectTable levelobj;

Object* OriginalObjectTable::GetObjectByInstanceId(int) const { return nullptr; }
int OriginalObjectTable::GetIdByObject(const Object*) const { return -1; }
void OriginalObjectTable::Reset() { ServiceTrace::Record("OriginalObjectTable::Reset"); }
