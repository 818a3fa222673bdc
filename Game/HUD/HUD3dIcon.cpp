#include "Game/HUD/HUD3dIcon.h"

#include <algorithm>
#include <cmath>

#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RenderState.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"

GlobalLighting HUD3dIcon::m_light;

namespace {

using Def = Def3dIconDef;
using ItemDefs = ItemDef;

constexpr struct {
    int ambient = 0x333333;
    int directional = 0xE5E5B2;
    float alpha = 1.0f;
    float fov = 30.0f;
    float inventoryScale = 1.0f;
    int upAxis = 1;
    int facingAxis = 0;
    float rotation = 0.0f;
} kDefault;

constexpr float kPi = 3.14159265358979f;
constexpr float kLeastScale = 0.001f;

// A template colour, 0xRRGGBB, as channels 0 to 1.
VECTOR3D Channels(int rgb) {
    const auto c = static_cast<unsigned int>(rgb);
    return {static_cast<float>((c >> 16) & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
            static_cast<float>(c & 0xFF) / 255.0f};
}

}  // namespace

HUD3dIcon::HUD3dIcon(int templateId) : HUDElement(templateId) {}

HUD3dIcon::HUD3dIcon(int templateId, GUI& parent, float x, float y, float w, float h, EGUIAlignment ax,
                     EGUIAlignment ay)
    : HUDElement(-1) {
    parent.Add(this);
    m_iTemplateId = templateId;
    HUDElement::Init(templateId, 0);
    const VECTOR2D& p = parent.GetPosition();
    const VECTOR2D& s = parent.GetSize();
    MoveTo({p.x + s.x * x * 0.01f, p.y + s.y * y * 0.01f});
    SetSize({s.x * w * 0.01f, s.y * h * 0.01f});
    SetAlignment(ax, ay);
    m_fRotation = 0.0f;
    SpawnDisplayObject();
    m_iItemTemplate = -1;
}

HUD3dIcon::~HUD3dIcon() {
    if (Object* o = m_DisplayObject.GetObject()) {
        o->GetCallBackManager().AddCallBack(nullptr, eCallBackAmbient);
        o->Destroy();
    }
    m_DisplayObject.ReleaseObject();
}

bool HUD3dIcon::SpawnDisplayObject() {
    if (!g_pObjectManager || !g_Templatedb.GetTemplate(m_iTemplateId)) return false;
    Object* o = g_pObjectManager->SpawnObject(nullptr, nullptr, nullptr, m_iTemplateId);
    if (!o) return false;
    o->Show(false);
    m_DisplayObject.SetObject(o);
    return true;
}

int HUD3dIcon::InitializeIconObject(Object* item) {
    if (!GetTemplate()) return -1;
    if (Object* old = m_DisplayObject.GetObject()) old->Destroy();
    m_DisplayObject.ReleaseObject();
    if (!SpawnDisplayObject()) return -1;
    if (item) SetModelIDFromTemplate(static_cast<int>(item->GetTemplateIndex()));
    return 0;
}

bool HUD3dIcon::SetModelIDFromTemplate(int templateIndex) {
    if (!m_DisplayObject.GetObject() && GetTemplate()) SpawnDisplayObject();
    ObjectTemplate* row = g_Templatedb.GetTemplate(templateIndex);
    if (!row || row->GetModelId() == 0) return false;
    m_idModel = row->GetModelId();
    Object* o = m_DisplayObject.GetObject();
    if (!o) return false;
    o->ChangeModel(row->GetModelId());
    if (row->GetObjectType() != kItemObjectType) {
        m_iUpAxis = 1;
        m_fInverseScale = 1.0f;
        m_iFacingAxis = 0;
        return true;
    }
    const ParamClass& p = row->GetParams();
    m_iItemTemplate = templateIndex;
    m_iUpAxis = std::clamp(p.Int(ItemDefs::InventoryUpAxis, kDefault.upAxis), 0, 2);
    m_iFacingAxis = std::clamp(p.Int(ItemDefs::InventoryFacingAxis, kDefault.facingAxis), 0, 2);
    // The same axis twice leaves the third column to the one that is left.
    if (m_iFacingAxis == m_iUpAxis) m_iFacingAxis = m_iUpAxis == 0 ? 1 : 0;
    const float scale = p.Float(ItemDefs::InventoryScale, kDefault.inventoryScale);
    m_fInverseScale = scale > kLeastScale ? 1.0f / scale : 1.0f;
    m_fRotation = p.Float(ItemDefs::RotationAng, kDefault.rotation) * kDegreesToRadians;
    return true;
}

void HUD3dIcon::Prefetch() const {
    Object* o = const_cast<ObjectLink&>(m_DisplayObject).GetObject();
    if (o && o->GetModelID() != 0) g_Modeldb.Prefetch(o->GetModelID(), 0, ePrefetchLeave, true);
}

void HUD3dIcon::AxesColumns(int facing, int up, float columns[3][3]) {
    const int rest = 3 - up - facing;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) columns[r][c] = 0.0f;
    columns[2][facing] = 1.0f;  // +Z
    columns[1][up] = 1.0f;      // +Y
    columns[0][rest] = -1.0f;   // -X
}

float HUD3dIcon::FieldOfView() const {
    const float fov = ParamFloat(Def::ModelFOV, kDefault.fov);
    // A field of view of 0 or a half-turn or more has no focal length: the default stands in.
    return fov > 0.0f && fov < 180.0f ? fov : kDefault.fov;
}

VECTOR3D HUD3dIcon::CameraSpaceTarget(float radius) const {
    const float fov = FieldOfView();
    // A display not yet given its projection answers an aspect of 0: its pixels stand in.
    float a = g_pDisplay ? g_pDisplay->GetAspectRatio() : 0.0f;
    if (!(a > 0.0f)) a = DisplayHeight() > 0.0f ? DisplayWidth() / DisplayHeight() : 1.0f;
    const float hw = DisplayWidth() * 0.5f, hh = DisplayHeight() * 0.5f;
    const float fx = hw / std::tan(fov * kPi / 180.0f * 0.5f);
    const float fy = hh / std::tan(fov * kPi / 180.0f * a * 0.5f);
    const float s = 2.0f * m_fInverseScale * radius;
    const float w = std::max(m_vSize.x, 1.0f), h = std::max(m_vSize.y, 1.0f);
    const float d = std::max(s * fx / w, s * fy / h);
    return {(m_vPosition.x + m_vSize.x * 0.5f - hw) * d / fx,
            -(m_vPosition.y + m_vSize.y * 0.5f - hh) * d / fy, -d};
}

bool HUD3dIcon::DrawBeforeChildren() {
    if (!GetTemplate()) return false;
    Object* o = m_DisplayObject.GetObject();
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (!o || !camera || !camera->GetQFLObject() || !g_pDisplay) return true;
    Model* model = o->GetModel(eIsAsync);
    if (!model) return true;
    if (model->GetState() != eDataUnitValid) {
        model->Release(0);
        return true;
    }
    const Frame saved = camera->GetFrame();
    const float fovSaved = g_pDisplay->GetFieldOfViewDegrees();
    g_pDisplay->SetFieldOfViewDegrees(FieldOfView());

    const BoundingSphere& sphere = model->GetBoundingSphere();
    const VECTOR3D local = CameraSpaceTarget(sphere.radius);
    const VECTOR3D target = saved.position + saved.RotateVector(local);

    Frame& frame = o->GetFrameDirty();
    float columns[3][3];
    AxesColumns(m_iFacingAxis, m_iUpAxis, columns);
    SimpleFrame axes;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) axes.m[r][c] = columns[r][c];
    axes.LeftMultiply(saved);
    axes.Rotate(m_fRotation, m_iFacingAxis);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) frame.m[r][c] = axes.m[r][c];
    frame.position = target;
    o->SetAlphaModulate(m_fAlpha * ParamFloat(Def::AlphaVal, kDefault.alpha));
    // The model's sphere centre, not its origin, sits on the target.
    const VECTOR3D centre = frame.RotateVector(sphere.center) + frame.position;
    frame.position = frame.position + (target - centre);

    m_light.m_vDirection = saved.RotateVector(VECTOR3D(-1.0f, 1.0f, 1.0f).Normalized());
    m_light.m_vColor = Channels(ParamInt(Def::DirColor, kDefault.directional));
    m_light.m_vAmbient = Channels(ParamInt(Def::AmbientColor, kDefault.ambient));
    o->GetCallBackManager().AddCallBack(this, eCallBackAmbient);

    RenderState state(RS_BLEND);
    RECT rect{static_cast<int>(m_vPosition.x), static_cast<int>(m_vPosition.y),
              static_cast<int>(m_vPosition.x + m_vSize.x), static_cast<int>(m_vPosition.y + m_vSize.y)};
    g_pDisplay->ClearBuffer(rect, false, nullptr);
    o->Show(true);
    o->RenderFromQFL(state, false);
    o->SetParentMoved(true);
    o->SetMovedAfterInitialization(true);
    o->Show(false);

    g_pDisplay->SetFieldOfViewDegrees(fovSaved);
    camera->GetFrameDirty() = saved;
    model->Release(0);
    return true;
}
