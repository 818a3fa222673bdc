// GeometryBase: the base of everything the scene graph holds (objects and landscape layers). Its one
// word keeps the node that holds the geometry in its low 16 bits (0 = none).
#pragma once

class Object;
class Layer;
class AlignedBoundingBox;

using NodeIndex = unsigned short;

class GeometryBase {
public:
    GeometryBase() : m_NodeIndex(0) {}
    virtual ~GeometryBase() = default;

    NodeIndex GetNodeIndex() const { return static_cast<NodeIndex>(m_NodeIndex & 0xFFFF); }
    void SetNodeIndex(unsigned int index) { m_NodeIndex = index; }

    virtual Object* GetObject() { return nullptr; }
    virtual Layer* GetLayer() { return nullptr; }
    // The nearest zone node above the geometry's node, 0 when none.
    virtual int GetParentZone() const;
    // The parent of the geometry's node in the scene graph, 0 without a node.
    virtual NodeIndex GetParentNode() const;

protected:
    unsigned int m_NodeIndex;
};
