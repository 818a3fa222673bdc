// Reads a mesh file of the common formats (glTF 2.0, OBJ and the others the importer knows) into
// the plain mesh the model writer builds from. Node transforms are applied; polygons of more than
// four corners are split into fans; positions are scaled into level units. Only the materials the
// faces use are kept, and a blended one is marked translucent.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "ModelWriter.h"

namespace tools {

struct ModelImportOptions {
    float scale = 1.0f;                        // level units per unit of the file
    std::map<std::string, uint32_t> textures;  // material name -> texture identifier
};

// Mesh files beyond this size are refused before the importer reads them.
constexpr uint64_t kMaxMeshFileBytes = uint64_t(1) << 30;

// False with "PATH: reason" for a file that is not a regular one, a scale that is not a finite
// number above 0, a texture for a material the file lacks, and a position, normal or texture
// coordinate that is not finite or beyond the engine's limits (Engine/Model/ModelTypes.h).
bool ImportMesh(const std::string& path, const ModelImportOptions& options, SourceMesh* mesh,
                std::string* error);

}  // namespace tools
