// Debug: the developer debug service. It owns the console Output and the object debug output,
// queues debug primitives and keeps the developer switches registered by name.
#pragma once

#include "Engine/Debug/DebugPrimitive.h"
#include "Engine/Debug/Output.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/Dynarray.h"

class EngineDebugSettings;
class ObjectDebugOutput;

class Debug {
public:
    Debug();
    ~Debug();  // not virtual: the service is one static object
    Debug(const Debug&) = delete;
    Debug& operator=(const Debug&) = delete;

    virtual void AddDebugSphere(const VECTOR3D& centre, float radius, PackedColor colour);
    // edges points to three edge vectors.
    virtual void AddDebugBox(const VECTOR3D& corner, VECTOR3D* edges, PackedColor colour);
    virtual void AddDebugPolyLine(const DebugPointArray& points, const DebugColorArray& colours, float width);
    // Always one wide segment, 300 world units wide.
    virtual void AddSimpleDebugPolyLine(const VECTOR3D& a, const VECTOR3D& b, PackedColor colour);
    virtual void AddDebugPolygon(const DebugPointArray& points, PackedColor colour);
    virtual void AddDebugLine(VECTOR3D* ends, PackedColor* colours);
    // Always a timed line that stays for seconds of game time.
    virtual void AddDebugLine(const VECTOR3D& a, const VECTOR3D& b, float seconds, const PackedColor& colourA,
                              const PackedColor& colourB);
    virtual void AddDebugLineTimed(VECTOR3D* ends, PackedColor* colours, float seconds);
    virtual void AddDebugShowLU(int layerId, int x, int z, const DebugColorArray& colours);
    virtual void HandleDynamicCheatCode(int index);
    virtual int GetDynamicCheatCode(int index);
    virtual int RegisterCheatCode(const char* name);

    // Deletes the object debug output; engine shutdown calls it.
    void CleanUp();
    // No primitives queued and the console output as at program start.
    void Reset();

    Output* GetOutput() const { return m_pOutput; }
    ObjectDebugOutput* GetObjectDebugOutput() const { return m_pObjectDebugOutput; }
    // Engine start-up hands over the object debug output it created; the service deletes it.
    void SetObjectDebugOutput(ObjectDebugOutput* output) { m_pObjectDebugOutput = output; }
    EngineDebugSettings* GetDebugSettings() const { return m_pDebugSettings; }

    // What the service and the console ask of the developer menu, which reaches every area and so
    // is not included here: the menu hands these in itself.
    struct MenuCalls {
        int (*addSwitch)(EngineDebugSettings* menu, const char* name) = nullptr;  // the entry's index
        bool (*statsConsoleShown)(const EngineDebugSettings* menu) = nullptr;
    };
    static void SetMenuCalls(const MenuCalls& calls) { s_MenuCalls = calls; }
    static const MenuCalls& GetMenuCalls() { return s_MenuCalls; }
    void SetDebugSettings(EngineDebugSettings* settings) { m_pDebugSettings = settings; }
    DebugPrimitiveList* GetPrimitiveList() const { return m_pPrimitives; }
    int NumCheatCodes() const { return m_Switches.Count(); }

private:
    ObjectDebugOutput* m_pObjectDebugOutput;
    static MenuCalls s_MenuCalls;
    EngineDebugSettings* m_pDebugSettings;
    DebugPrimitiveList* m_pPrimitives;
    Output* m_pOutput;
    DynamicArray<int, 0> m_Switches;
};

extern Debug g_Debug;
extern Debug* g_pDebug;
