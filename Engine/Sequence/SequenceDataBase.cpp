#include "Engine/Sequence/SequenceDataBase.h"

#include "Engine/Debug/ServiceTrace.h"

SequenceDataBase g_Sequencedb;

void SequenceDataBase::Update() { ServiceTrace::Record("SequenceDataBase::Update"); }
void SequenceDataBase::StopAll() { ServiceTrace::Record("SequenceDataBase::StopAll"); }
