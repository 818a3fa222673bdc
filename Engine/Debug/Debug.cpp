#include "Engine/Debug/Debug.h"

#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/Debug/ServiceTrace.h"

Debug::MenuCalls Debug::s_MenuCalls;

// Made before, and so destroyed after, every service of default priority: the caches emptied at
// program end still report through its output.
__attribute__((init_priority(102))) Debug g_Debug;
Debug* g_pDebug = &g_Debug;

namespace {
constexpr float kSimplePolyLineWidth = 300.0f;
}

Debug::Debug()
    : m_pObjectDebugOutput(nullptr),
      m_pDebugSettings(nullptr),
      m_pPrimitives(new DebugPrimitiveList),
      m_pOutput(new Output) {}

Debug::~Debug() {
    delete m_pPrimitives;
    m_pPrimitives = nullptr;
    delete m_pOutput;
    m_pOutput = nullptr;
    m_Switches.Clear();
}

void Debug::CleanUp() {
    ServiceTrace::Record("Debug::CleanUp");
    delete m_pObjectDebugOutput;
    m_pObjectDebugOutput = nullptr;
}

void Debug::Reset() {
    delete m_pPrimitives;
    m_pPrimitives = new DebugPrimitiveList;
    m_pOutput->Reset();
}

void Debug::AddDebugSphere(const VECTOR3D& centre, float radius, PackedColor colour) {
    m_pPrimitives->Add(new DebugSphere(centre, radius, colour));
}

void Debug::AddDebugBox(const VECTOR3D& corner, VECTOR3D* edges, PackedColor colour) {
    m_pPrimitives->Add(new DebugBox(corner, edges, colour));
}

void Debug::AddDebugPolyLine(const DebugPointArray& points, const DebugColorArray& colours, float width) {
    m_pPrimitives->AddDebugPolyLine(points, colours, width);
}

void Debug::AddSimpleDebugPolyLine(const VECTOR3D& a, const VECTOR3D& b, PackedColor colour) {
    DebugPointArray points;
    points.Add(a);
    points.Add(b);
    DebugColorArray colours;
    colours.Add(colour);
    colours.Add(colour);
    m_pPrimitives->AddDebugPolyLine(points, colours, kSimplePolyLineWidth);
}

void Debug::AddDebugPolygon(const DebugPointArray& points, PackedColor colour) {
    m_pPrimitives->Add(new DebugPolygon(points, colour));
    DebugPolygon::sm_ptxWhite = DebugPolygon::GetWhiteTexture();
}

void Debug::AddDebugLine(VECTOR3D* ends, PackedColor* colours) {
    m_pPrimitives->Add(new DebugLine(ends, colours));
}

void Debug::AddDebugLine(const VECTOR3D& a, const VECTOR3D& b, float seconds, const PackedColor& colourA,
                         const PackedColor& colourB) {
    VECTOR3D ends[2] = {a, b};
    PackedColor colours[2] = {colourA, colourB};
    AddDebugLineTimed(ends, colours, seconds);
}

void Debug::AddDebugLineTimed(VECTOR3D* ends, PackedColor* colours, float seconds) {
    m_pPrimitives->Add(new DebugLineTimed(ends, colours, seconds));
}

void Debug::AddDebugShowLU(int layerId, int x, int z, const DebugColorArray& colours) {
    m_pPrimitives->Add(new DebugShowLU(layerId, x, z, colours));
}

void Debug::HandleDynamicCheatCode(int index) {
    if (index < 0 || index >= m_Switches.Count()) return;
    m_Switches[index] = m_Switches[index] == 0 ? 1 : 0;
}

int Debug::GetDynamicCheatCode(int index) {
    if (index < 0 || index >= m_Switches.Count()) return 0;
    return m_Switches[index];
}

int Debug::RegisterCheatCode(const char* name) {
    m_Switches.Add(0);
    // Before start-up has handed over the menu, the switch's own index stands in for the entry's.
    if (m_pDebugSettings == nullptr || !s_MenuCalls.addSwitch) return m_Switches.Count() - 1;
    return s_MenuCalls.addSwitch(m_pDebugSettings, name);
}
