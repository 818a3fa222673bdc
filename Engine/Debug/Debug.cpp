#include "Engine/Debug/Debug.h"

Debug g_Debug;
Debug* g_pDebug = &g_Debug;

Debug::Debug() : m_pOutput(new Output) {}
Debug::~Debug() { delete m_pOutput; }
