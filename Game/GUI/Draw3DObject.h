// Debug shapes: coloured cubes, icosahedra, rods and boxes put into the world for a few seconds,
// each a world object with a model made on the spot and a one-colour texture. The manager owns
// every shape from its construction on and deletes it once its time has run out.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR2D.h"
#include "Engine/Math/VECTOR3D.h"

class Model;
class Object;
class Texture;

enum eDraw3DShape : int {
    eDraw3DCube = 0,
    eDraw3DIcosahedron = 1,
};

class Draw3DObject {
public:
    // The models are made one level unit across and scaled by the frame.
    static constexpr float kModelSize = 2048.0f;
    static constexpr float kModelScale = 1.0f / kModelSize;

    explicit Draw3DObject(float lifetime);
    ~Draw3DObject();
    Draw3DObject(const Draw3DObject&) = delete;
    Draw3DObject& operator=(const Draw3DObject&) = delete;

    // Lines between screen points, drawn half a level unit in front of the camera.
    static void Draw2DLine(const VECTOR2D& a, const VECTOR2D& b, float lifetime, const PackedColor& colour,
                           float width);
    static void Draw2DCircle(const VECTOR2D& centre, float radius, float lifetime, const PackedColor& colour,
                             float width);

    static Model* CreateCubeModel(float size);
    static Model* CreateIcosahedronModel(float size);

    // Counts the lifetime down by the game's step; false once it is below 0.
    bool Update();

    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    float GetTimeLeft() const { return m_rTimeLeft; }
    Object* GetObject() const { return m_pObject; }
    Texture* GetTexture() const { return m_pTexture; }

protected:
    void CreateObject(eDraw3DShape shape, const VECTOR3D& pos, const PackedColor& colour);
    void PaintWithColoredTexture(const PackedColor& colour);
    // Scales the object's frame by `scale` × 1/2048 and puts the object into the world.
    void Place(const VECTOR3D& scale);

private:
    int m_iID;
    float m_rTimeLeft;
    Object* m_pObject = nullptr;
    Texture* m_pTexture = nullptr;
};

// A cube of side `size` centred at `pos`.
class Draw3DPoint : public Draw3DObject {
public:
    Draw3DPoint(const VECTOR3D& pos, float lifetime, const PackedColor& colour, float size);
};

// An icosahedron of radius `size` / 2 centred at `pos`.
class Draw3DIcosahedron : public Draw3DObject {
public:
    Draw3DIcosahedron(const VECTOR3D& pos, float lifetime, const PackedColor& colour, float size);
};

// A square rod of side `width` from `from` to `to`, never shorter than it is wide.
class Draw3DLine : public Draw3DObject {
public:
    Draw3DLine(const VECTOR3D& from, const VECTOR3D& to, float lifetime, const PackedColor& colour,
               float width);
};

// The box with that corner and those three edges; the edges are taken as they are.
class Draw3DBox : public Draw3DObject {
public:
    Draw3DBox(const VECTOR3D& corner, const VECTOR3D& edgeA, const VECTOR3D& edgeB, const VECTOR3D& edgeC,
              float lifetime, const PackedColor& colour);
};
