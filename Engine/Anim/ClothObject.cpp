#include "Engine/Anim/ClothObject.h"

#include "Engine/Debug/ServiceTrace.h"

void ClothObject::CleanupMemoryHeaps() { ServiceTrace::Record("ClothObject::CleanupMemoryHeaps"); }
