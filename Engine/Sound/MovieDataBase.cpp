#include "Engine/Sound/MovieDataBase.h"

#include "Engine/Debug/ServiceTrace.h"

MovieDataBase g_Moviedb;

// No movie plays yet.
void MovieDataBase::Update() { ServiceTrace::Record("MovieDataBase::Update"); }
