#include "Game/GUI/Draw3DObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Math/Frame.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/Draw3DManager.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

// Screen points are put this far in front of the camera.
constexpr float kScreenDepth = Draw3DObject::kModelSize * 0.5f;

// Vertex i of the cube: x by bit 0, z by bit 1, y by bit 2.
constexpr uint16_t kCubeFaces[6][4] = {{2, 3, 1, 0}, {4, 6, 2, 0}, {3, 7, 5, 1},
                                       {6, 7, 3, 2}, {1, 5, 4, 0}, {5, 7, 6, 4}};
constexpr uint16_t kIcosahedronFaces[20][3] = {{0, 2, 1},  {0, 3, 2},  {0, 4, 3},  {0, 5, 4},   {0, 1, 5},
                                               {1, 2, 6},  {2, 7, 6},  {2, 3, 7},  {3, 8, 7},   {3, 4, 8},
                                               {4, 9, 8},  {4, 5, 9},  {5, 10, 9}, {5, 1, 10},  {1, 6, 10},
                                               {11, 6, 7}, {11, 7, 8}, {11, 8, 9}, {11, 9, 10}, {11, 10, 6}};

// A unique static model with room for the vertices and polygons, texture coordinates included.
Model* NewModel(int vertices, int polygons) {
    StaticModel* model = g_Modeldb.CreateUniqueStaticModel(nullptr);
    if (!model) return nullptr;
    if (model->AllocateVertices(vertices) != 0 || model->AllocatePolygons(polygons, true) != 0) {
        model->Release();
        return nullptr;
    }
    return model;
}

}  // namespace

Draw3DObject::Draw3DObject(float lifetime) : m_iID(-1), m_rTimeLeft(lifetime) {
    g_Draw3DManager.Add3DObject(this);
}

Draw3DObject::~Draw3DObject() {
    if (!m_pObject) return;
    g_pObjectManager->RemoveObjectFromWorld(m_pObject);
    if (m_pTexture) m_pTexture->Release();
    m_pObject->SetRunState(0);
    m_pObject->SetDetectState(0);
    g_pObjectManager->FreeObject(m_pObject);
}

bool Draw3DObject::Update() {
    m_rTimeLeft -= g_GameState.GetTimeStep();
    return m_rTimeLeft >= 0.0f;
}

Model* Draw3DObject::CreateCubeModel(float size) {
    Model* model = NewModel(8, 6);
    if (!model) return nullptr;
    const float h = size * 0.5f;
    VECTOR3D* v = model->GetVertices();
    for (int i = 0; i < 8; ++i) v[i] = VECTOR3D(i & 1 ? h : -h, i & 4 ? h : -h, i & 2 ? h : -h);
    POLYGON* p = model->GetPolygons();
    for (int f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) p[f].m_awVertex[k] = kCubeFaces[f][k];
        p[f].m_wFlags = POLYGON::kFourVertex;
    }
    return model;
}

Model* Draw3DObject::CreateIcosahedronModel(float size) {
    Model* model = NewModel(12, 20);
    if (!model) return nullptr;
    const float r = size * 0.5f;
    const double ringZ = 1.0 / std::sqrt(5.0), ringRadius = 2.0 / std::sqrt(5.0);
    const double step = 2.0 * M_PI / 5.0;
    VECTOR3D* v = model->GetVertices();
    v[0] = VECTOR3D(0.0f, 0.0f, r);
    for (int k = 0; k < 5; ++k) {
        const double upper = step * k, lower = upper + step / 2.0;
        v[1 + k] = VECTOR3D(static_cast<float>(ringRadius * std::cos(upper)),
                            static_cast<float>(ringRadius * std::sin(upper)), static_cast<float>(ringZ)) *
                   r;
        v[6 + k] = VECTOR3D(static_cast<float>(ringRadius * std::cos(lower)),
                            static_cast<float>(ringRadius * std::sin(lower)), static_cast<float>(-ringZ)) *
                   r;
    }
    v[11] = VECTOR3D(0.0f, 0.0f, -r);
    POLYGON* p = model->GetPolygons();
    for (int f = 0; f < 20; ++f)
        for (int k = 0; k < 3; ++k) p[f].m_awVertex[k] = kIcosahedronFaces[f][k];
    return model;
}

void Draw3DObject::CreateObject(eDraw3DShape shape, const VECTOR3D& pos, const PackedColor& colour) {
    const int tmpl = g_Templatedb.GetFirstTemplateFromUpdateFunc(LevelPropertiesDef::kClassId);
    m_pObject = g_pObjectManager->SpawnObject(nullptr, nullptr, nullptr, tmpl);
    if (!m_pObject) {
        g_pDebug->GetOutput()->Print("Unable to create Draw3D object");
        return;
    }
    Model* model = shape == eDraw3DCube ? CreateCubeModel(kModelSize) : CreateIcosahedronModel(kModelSize);
    if (model) {
        model->ComputeBoundingBox();
        model->ComputeBoundingSphere();
        m_pObject->ChangeModel(model, true);
    }
    m_pObject->SetCullDistance(0, Object::kNeverCulled);
    PaintWithColoredTexture(colour);
    m_pObject->SetRunState(0);
    m_pObject->SetDetectState(0);
    m_pObject->SetPosition(pos);
    if (model) model->Release();
}

void Draw3DObject::PaintWithColoredTexture(const PackedColor& colour) {
    Model* model = m_pObject->GetModel();
    if (!model) return;
    m_pTexture = g_Texturedb.CreateUniqueTexture(16, 16, 16, 0, nullptr);
    if (m_pTexture) {
        m_pTexture->FillColor(colour, 0, 0, m_pTexture->Width(), m_pTexture->Height(), true);
        model->AllocateMaterials(1);
        model->GetMaterials().SetTexture(0, m_pTexture->GetID());
        POLYGON* p = model->GetPolygons();
        POLYGONUV* uv = model->GetPolygonUVs();
        for (int i = 0; i < model->GetNumPolygons(); ++i) {
            p[i].m_wMaterial = 0;
            uv[i] = POLYGONUV{{0.0f, 1.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
        }
    }
    model->Release();
}

void Draw3DObject::Place(const VECTOR3D& scale) {
    if (!m_pObject) return;
    const VECTOR3D s = scale * kModelScale;
    m_pObject->GetFrameDirty().Scale(s.x, s.y, s.z);
    g_pObjectManager->AddObjectToWorld(m_pObject, -1, 0);
}

Draw3DPoint::Draw3DPoint(const VECTOR3D& pos, float lifetime, const PackedColor& colour, float size)
    : Draw3DObject(lifetime) {
    CreateObject(eDraw3DCube, pos, colour);
    Place(VECTOR3D(size, size, size));
}

Draw3DIcosahedron::Draw3DIcosahedron(const VECTOR3D& pos, float lifetime, const PackedColor& colour,
                                     float size)
    : Draw3DObject(lifetime) {
    CreateObject(eDraw3DIcosahedron, pos, colour);
    Place(VECTOR3D(size, size, size));
}

Draw3DLine::Draw3DLine(const VECTOR3D& from, const VECTOR3D& to, float lifetime, const PackedColor& colour,
                       float width)
    : Draw3DObject(lifetime) {
    CreateObject(eDraw3DCube, from, colour);
    if (Object* o = GetObject()) {
        const VECTOR3D along = to - from;
        Frame& frame = o->GetFrameDirty();
        frame.SetPosition(from + along / 2.0f);
        // Identical ends have no direction to face; the cube stays unrotated.
        if (along.Mag2() >= FLT_MIN) frame.FacePosition(from, 1, 2, true, false, false);
    }
    Place(VECTOR3D(width, std::max((to - from).Mag(), width), width));
}

Draw3DBox::Draw3DBox(const VECTOR3D& corner, const VECTOR3D& edgeA, const VECTOR3D& edgeB,
                     const VECTOR3D& edgeC, float lifetime, const PackedColor& colour)
    : Draw3DObject(lifetime) {
    CreateObject(eDraw3DCube, corner + (edgeA + edgeB + edgeC) / 2.0f, colour);
    const VECTOR3D edges[3] = {edgeA, edgeB, edgeC};
    const VECTOR3D lengths(edgeA.Mag(), edgeB.Mag(), edgeC.Mag());
    if (Object* o = GetObject()) {
        Frame& frame = o->GetFrameDirty();
        // A zero edge keeps the cube's own axis, flattened to nothing by the scale.
        for (int i = 0; i < 3; ++i)
            if (lengths[i] > 0.0f) frame.SetAxis(i, edges[i] / lengths[i]);
        frame = static_cast<const SimpleFrame&>(frame);
    }
    Place(lengths);
}

void Draw3DObject::Draw2DLine(const VECTOR2D& a, const VECTOR2D& b, float lifetime, const PackedColor& colour,
                              float width) {
    Object* camera = g_pObjectManager->GetCameraObject();
    if (!camera || !g_pDisplay) return;
    auto toWorld = [camera](const VECTOR2D& p) {
        VECTOR3D ray;
        g_pDisplay->ScreenPointToWorldRay(p, &ray);
        const SimpleFrame& frame = camera->GetFrame();
        return frame.position - frame.RotateVector(ray) * kScreenDepth;
    };
    new Draw3DLine(toWorld(a), toWorld(b), lifetime, colour, width);
}

void Draw3DObject::Draw2DCircle(const VECTOR2D& centre, float radius, float lifetime,
                                const PackedColor& colour, float width) {
    constexpr int kSegments = 16;
    const VECTOR2D first = centre + VECTOR2D(0.0f, radius);
    VECTOR2D previous = first;
    for (int i = 1; i <= kSegments; ++i) {
        const double angle = 2.0 * M_PI * i / kSegments;
        // The outline closes on its first point exactly.
        const VECTOR2D next = i == kSegments ? first
                                             : centre + VECTOR2D(static_cast<float>(std::sin(angle)),
                                                                 static_cast<float>(std::cos(angle))) *
                                                            radius;
        Draw2DLine(previous, next, lifetime, colour, width);
        previous = next;
    }
}
