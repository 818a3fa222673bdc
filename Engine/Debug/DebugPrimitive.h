// Debug primitives: shapes queued during a frame and drawn over the world in its world pass. Each
// primitive keeps its own copies of the points and colours it was given. Their drawing reaches the
// renderer, the landscape and the textures, and lies with the developer tools
// (DebugMenu/DebugPrimitiveDraw.cpp); the queue is the debug service's.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/Dynarray.h"

class Texture;

using DebugPointArray = DynamicArrayND<VECTOR3D, 0>;
using DebugColorArray = DynamicArrayND<PackedColor, 0>;

class DebugPrimitive {
public:
    virtual void Render() const = 0;
    virtual ~DebugPrimitive() = default;
    // True when the primitive is done after this drawing; most live for one drawing.
    virtual bool ShouldDelete() { return true; }
};

class DebugSphere : public DebugPrimitive {
public:
    DebugSphere(const VECTOR3D& centre, float radius, PackedColor colour)
        : m_vCentre(centre), m_rRadius(radius), m_Color(colour) {}
    void Render() const override;

    VECTOR3D m_vCentre;
    float m_rRadius;
    PackedColor m_Color;
};

class DebugBox : public DebugPrimitive {
public:
    DebugBox(const VECTOR3D& corner, const VECTOR3D* edges, PackedColor colour);
    void Render() const override;

    VECTOR3D m_vCorner;
    VECTOR3D m_avEdges[3];
    PackedColor m_Color;
};

class DebugLine : public DebugPrimitive {
public:
    DebugLine(const VECTOR3D* ends, const PackedColor* colours);
    void Render() const override;

    VECTOR3D m_avEnds[2];
    PackedColor m_aColors[2];
};

// Stays until the game time steps of the frames since it was queued add up to its time.
class DebugLineTimed : public DebugLine {
public:
    DebugLineTimed(const VECTOR3D* ends, const PackedColor* colours, float seconds)
        : DebugLine(ends, colours), m_rTimeLeft(seconds) {}
    bool ShouldDelete() override;

    float m_rTimeLeft;
};

class DebugPolyLine : public DebugPrimitive {
public:
    // A colour list shorter than the points is padded with zero colours, so the drawing never
    // reads past it.
    DebugPolyLine(const DebugPointArray& points, const DebugColorArray& colours);
    void Render() const override;

    DebugPointArray m_Points;
    DebugColorArray m_Colors;
};

class DebugPolygon : public DebugPrimitive {
public:
    DebugPolygon(const DebugPointArray& points, PackedColor colour) : m_Points(points), m_Color(colour) {}
    void Render() const override;

    // The shared plain white texture debug polygons are filled with.
    static Texture* GetWhiteTexture();
    static Texture* sm_ptxWhite;

    DebugPointArray m_Points;
    PackedColor m_Color;
};

// Outline of one landscape element (x, z) of a layer.
class DebugShowLU : public DebugPrimitive {
public:
    DebugShowLU(int layerId, int x, int z, const DebugColorArray& colours)
        : m_iLayerId(layerId), m_iX(x), m_iZ(z), m_Colors(colours) {}
    void Render() const override;

    int m_iLayerId;
    int m_iX;
    int m_iZ;
    DebugColorArray m_Colors;
};

// The queued primitives in the order of queueing.
class DebugPrimitiveList {
public:
    DebugPrimitiveList() = default;
    ~DebugPrimitiveList();
    DebugPrimitiveList(const DebugPrimitiveList&) = delete;
    DebugPrimitiveList& operator=(const DebugPrimitiveList&) = delete;

    void Add(DebugPrimitive* primitive) { m_Primitives.Add(primitive); }
    // Width above 0: one wide segment per pair of neighbouring points; else one thin poly-line.
    void AddDebugPolyLine(const DebugPointArray& points, const DebugColorArray& colours, float width);
    // Four filled polygons around the segment, half the width out on either side.
    void AddDebugWideSegment(const VECTOR3D& from, const VECTOR3D& to, PackedColor colour, float width);

    // The world pass: draws every primitive in order, then frees those that are done. Freeing
    // moves the last entry into the hole, so the order of the survivors may change.
    void RenderAll() const;
    void DeleteFinished();

    int Count() const { return m_Primitives.Count(); }
    DebugPrimitive* Get(int index) const { return m_Primitives[index]; }
    // Frees every primitive and the list's storage.
    void Clear();

private:
    DynamicArray<DebugPrimitive*, 0> m_Primitives;
};

// The game time step of this frame, in seconds. Reads the game state unless a test has put its
// own clock in place.
float GetDebugTimeStep();
void SetDebugTimeStepSource(float (*source)());
