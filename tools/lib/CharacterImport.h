// Reads a skinned glTF 2.0 file (through the importer) into a character model unit and its
// animations. The skeleton is the tree of the skin's joints under its topmost joint, node 0
// first, depth first; meshes whose node or mesh name ends in "_LOD<n>" belong to level n (none:
// level 0). A mesh named "<anything>_part_<joint>" (before any "_LOD<n>") is the part a cut at that
// joint takes off: it needs polygons at every level, each level's its own draw group, which the
// channel of the joint names. Positions are scaled into level units.
#pragma once

#include <string>
#include <vector>

#include "AnimWriter.h"
#include "ModelWriter.h"

namespace tools {

struct CharacterImportOptions {
    float scale = 1.0f;                  // level units per unit of the file
    std::vector<float> switchDistances;  // per level, level units (default 0, 10, 20, ...)
    uint32_t defaultAnimation = 0;
    uint32_t headerFlags = 0;  // the header's lighting value (bits 0-9)
    // Each node one sphere around its own vertices, linked as the nodes are, instead of spheres
    // that hold their subtrees with a leaf for each node's own vertices.
    bool ownSpheres = false;
    // Leg chains the game plants on the ground, each from its top joint down to the foot (two to
    // four joints, each the child of the one before): the foot's node value becomes the chain's
    // length, which is how the game finds them.
    std::vector<std::vector<std::string>> legs;
};

struct ImportedCharacter {
    std::vector<std::string> nodeNames;  // by node index
    CharacterDesc character;
    ModelUnitResources unit;           // header, vertices, polygons and 520
    std::vector<Vec3> positions;       // every level's vertices in bind space, level units
    std::vector<VBMeshRecord> levels;  // each level's vertex-buffer mesh, as the unit holds them
};

bool ImportCharacter(const std::string& path, const CharacterImportOptions& options, ImportedCharacter* out,
                     std::string* error);

// The named animation of a file (the first when the name is empty), keyed for the skeleton of
// `skeleton`: one track per node, rotation and translation keys merged at the same times.
bool ImportAnimation(const std::string& path, const std::string& name, const ImportedCharacter& skeleton,
                     float scale, AnimationDesc* out, std::string* error);

}  // namespace tools
