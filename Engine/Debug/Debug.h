// Debug: the developer debug service. It owns the console Output and the object debug output,
// queues debug primitives and keeps the developer switches registered by name.
#pragma once

#include "Engine/Debug/Output.h"

class Debug {
public:
    Debug();
    ~Debug();
    Output* GetOutput() const { return m_pOutput; }

private:
    Output* m_pOutput;
};

extern Debug g_Debug;
extern Debug* g_pDebug;
