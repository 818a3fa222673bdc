// Reads a mesh file of the common formats (glTF 2.0, OBJ and the others the importer knows) into
// the plain mesh the model writer builds from. Node transforms are applied; polygons of more than
// four corners are split into fans; positions are scaled into level units.
#pragma once

#include <map>
#include <string>

#include "ModelWriter.h"

namespace tools {

struct ModelImportOptions {
    float scale = 1.0f;                        // level units per unit of the file
    std::map<std::string, uint32_t> textures;  // material name -> texture identifier
};

bool ImportMesh(const std::string& path, const ModelImportOptions& options, SourceMesh* mesh,
                std::string* error);

}  // namespace tools
