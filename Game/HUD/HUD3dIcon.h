// A HUD element that shows an item as a small 3-D model in its rectangle (inventory cells, the
// current spell, pick-up notices). It owns a hidden world object carrying the item's model; each
// draw places that object in front of the camera so that the model fills the rectangle, turns it
// to the item's axes, lights it with the icon's own light and draws it at once.
#pragma once

#include "Engine/Land/GlobalLighting.h"
#include "Engine/World/CallBack.h"
#include "Engine/World/ObjectLink.h"
#include "Game/HUD/HUDElement.h"
#include "Shared/DataTypes.h"

class Object;

class HUD3dIcon : public HUDElement, public CallBack {
public:
    using Def = Def3dIconDef;
    static constexpr int kItemObjectType = 10;
    static constexpr float kDegreesToRadians = 0.017453292f;

    explicit HUD3dIcon(int templateId);
    // A child of `parent` at (x, y) percent of its size, (w, h) percent large, aligned (ax, ay),
    // with its display object spawned at once.
    HUD3dIcon(int templateId, GUI& parent, float x, float y, float w, float h, EGUIAlignment ax,
              EGUIAlignment ay);
    ~HUD3dIcon() override;

    int GetGUIType() override { return 4; }
    bool DrawBeforeChildren() override;
    GlobalLighting* DoAmbientCallBack(Object*, const GlobalLighting&) override { return &m_light; }

    // The icon shows the template's model; false without a display object, the template or a model.
    bool SetModelIDFromTemplate(int templateIndex);
    // Spawns a fresh display object and shows the item's template on it when given; -1 without
    // the icon's template.
    int InitializeIconObject(Object* item);
    void ScaleBy(float f) { m_fInverseScale /= f; }
    int GetItemTemplate() const { return m_iItemTemplate; }
    void Prefetch() const;

    DataUnitID GetModelID() const { return m_idModel; }
    Object* GetDisplayObject() { return m_DisplayObject.GetObject(); }
    float GetInverseScale() const { return m_fInverseScale; }
    float GetRotation() const { return m_fRotation; }
    int GetFacingAxis() const { return m_iFacingAxis; }
    int GetUpAxis() const { return m_iUpAxis; }
    // The camera-space point the model's sphere centre is drawn at, and the distance d it is drawn
    // from the camera, for a sphere of radius r: the depth at which it fits the rectangle.
    VECTOR3D CameraSpaceTarget(float radius) const;
    // The display object's rotation for the axes, in the camera's space (columns facing, up, rest).
    static void AxesColumns(int facing, int up, float columns[3][3]);

    static GlobalLighting m_light;

private:
    bool SpawnDisplayObject();
    float FieldOfView() const;

    float m_fInverseScale = 1.0f;
    float m_fRotation = 0.0f;
    ObjectLink m_DisplayObject;
    int m_iFacingAxis = 0;
    int m_iUpAxis = 1;
    int m_iItemTemplate = -1;
    DataUnitID m_idModel = 0;
};
