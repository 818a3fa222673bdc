// SkyProps: the level's sky state, one for the game: the active sun, fog and sky-colour parameters,
// the "Sky Properties" template they came from and the sky objects in drawing order. The background
// pass repaints the procedural sky and the fog from it and draws the skies behind the world.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;

class SkyProps {
public:
    // The blendable parameters, saved as these 36 raw bytes.
    struct CycleParams {
        float fSunDirection = 0.0f;  // degrees
        float fSunAscension = 0.0f;  // degrees
        float fFogDist = 0.0f;       // level units
        float fFogRatio = 0.0f;      // where the fog starts, a fraction of its distance
        float fFogGradient = 0.0f;   // 0 horizon to 1 apex colour for the fog
        PackedColor pcHorizon;
        PackedColor pcApex;
        float fGradientStart = 0.0f;  // fractions of the gradient's 448 pixels
        float fGradientHeight = 0.0f;
    };
    static_assert(sizeof(CycleParams) == 36, "the record holds nine 32-bit values");

    // The painted gradient's length in pixels (the screen height).
    static constexpr int kGradientPixels = 448;

    SkyProps() = default;
    ~SkyProps() { Destroy(); }
    SkyProps(const SkyProps&) = delete;
    SkyProps& operator=(const SkyProps&) = delete;

    // Level start: the level's sky template becomes the active parameters.
    void Initialize();
    // Once a frame: a requested repaint of sky and fog, then the skies that are on.
    void ProcessSkyProps(bool drawSkyObjects);
    // The active parameters blended from `from` toward the target template by t; the skies of the
    // target (after 5 percent) and of the previous template (until 95 percent) are on.
    void SetActiveParams(const CycleParams* from, int targetTemplate, float t, int previousTemplate);
    // The fog colour, then the procedural sky's texture: 1 when the texture was painted.
    int PaintSkyAndFog(const VECTOR3D& sun);
    void RenderSkyObjects(const VECTOR3D& sun);
    void RenderSky(Object* sky, unsigned int flags, const VECTOR3D& sun);
    VECTOR3D GetLightDirection() const;
    void UpdateFogDepth();

    // The sky list; dead links count until a walk drops them.
    void AddSky(Object* sky);
    void InsertSky(Object* sky, int i);
    void DeleteSky(Object* sky);
    void DeleteSky(int i);
    Object* GetSky(int i);
    int GetSkyCount() const { return m_Skies.Count(); }
    void Destroy() { m_Skies.Clear(); }

    int Save(DataResource* res);
    int Load(DataResource* res);

    CycleParams& GetActiveParams() { return m_Active; }
    int GetCurrentTemplate() const { return m_iCurrentTemplate; }
    void SetCurrentTemplate(int index) { m_iCurrentTemplate = index; }
    void SetRepaint(bool on) { m_bRepaint = on ? 1 : 0; }
    bool NeedsRepaint() const { return m_bRepaint != 0; }

    // Each byte of the stored words moves from `from` toward `to` by t in 256ths.
    static PackedColor BlendColor(PackedColor from, PackedColor to, float t);
    // The parameters of a "Sky Properties" template.
    static CycleParams ReadTemplate(int templateIndex);

private:
    CycleParams m_Active;
    int m_iCurrentTemplate = -1;
    int m_bRepaint = 0;
    DynamicArray<ObjectLink, 4> m_Skies;
};

extern SkyProps g_SkyProps;
