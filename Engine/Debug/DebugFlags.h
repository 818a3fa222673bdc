// DebugFlags: the developer flags, numbered run-time switches that every area reads and a few
// set, and the few calls that steer the menu that keeps them. The developer menu
// (Engine/DebugMenu/EngineDebugSettings.h) is their one keeper and defines the pointer to itself,
// so the areas below the menu reach the flags without including it.
#pragma once

enum EngineDebugFlags : int {
    DEBUGFLAG_ENGINE_DEBUG_MESSAGES = 0,
    DEBUGFLAG_MESSAGES_COLORS = 1,
    DEBUGFLAG_FONT_SIZE = 2,
    DEBUGFLAG_ENABLE_ENGINE_STATS = 3,
    DEBUGFLAG_ENABLE_OBJECT_UPDATE = 4,
    DEBUGFLAG_ENABLE_DISTANCE_CULL = 14,
    DEBUGFLAG_ENABLE_TEXTURING = 15,
    DEBUGFLAG_APPROXIMATE_POINT_LIGHTS = 21,
    DEBUGFLAG_HARDWARE_LIGHTING = 23,
    DEBUGFLAG_STATIC_MODEL_POLY_COUNT = 24,
    DEBUGFLAG_ACTOR_POLY_COUNT_ONLY = 25,
    DEBUGFLAG_DISPLAY_NUM_LIGHTS = 39,
    DEBUGFLAG_DISPLAY_BOUNDING_SPHERE = 41,
    DEBUGFLAG_DISPLAY_BOUNDING_BOX = 42,
    DEBUGFLAG_DISPLAY_LEAF_BOUNDING = 44,
    DEBUGFLAG_DISPLAY_CLOTH_SPHERES = 45,
    DEBUGFLAG_DISPLAY_VERTEX_NORMALS = 46,
    DEBUGFLAG_ENABLE_SHADOWS = 47,
    DEBUGFLAG_FOG_VALUE = 50,
    DEBUGFLAG_SYNC_DMA = 56,
    DEBUGFLAG_LOOPED_MODE_RENDERER = 57,
    DEBUGFLAG_TAKE_SCREEN_SHOT = 59,
    DEBUGFLAG_RENDER_WIREFRAME = 61,
    DEBUGFLAG_SHOW_RENDER_GROUPS = 63,
    DEBUGFLAG_TURBO_MODE = 66,
    DEBUGFLAG_DISABLE_SOUND = 67,
    DEBUGFLAG_LOG_STATS = 70,
    DEBUGFLAG_PROFILE_INFO = 85,
    DEBUGFLAG_PROFILE_DATA_LOADING = 86,
    DEBUGFLAG_OBJECT_LINKS = 89,
    DEBUGFLAG_OBJECT_LIST = 90,
    DEBUGFLAG_DISPLAY_MESSAGES = 91,
    DEBUGFLAG_VIEW_BUFFER_ADDRESS = 114,
    DEBUGFLAG_PRINT_LINES = 117,
    DEBUGFLAG_SINGLE_STEP = 118,
    DEBUGFLAG_FLY_PAUSE_MODE = 119,
    DEBUGFLAG_COLOR_VIS_GRAPH_ZONES = 123,
    DEBUGFLAG_BUILT_IN_COUNT = 130,
};

class DebugFlags {
public:
    // Flags outside the table read as 0 and are not stored.
    virtual int GetState(int flag) const = 0;
    virtual void SetState(int flag, int state) = 0;
    virtual void ToggleState(int flag) = 0;
    // The start-up switch for an entry by its label ("+devflag").
    virtual void SwitchOnByLabel(const char* label) = 0;
    // The menu, steered by the engine's input processor.
    virtual int IsMenuActive() const = 0;
    virtual void HandleInput() = 0;
    virtual void Enter() = 0;

protected:
    ~DebugFlags() = default;
};

// The developer menu (g_DebugSettings).
extern DebugFlags* g_pDebugFlags;
