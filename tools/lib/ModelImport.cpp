#include "ModelImport.h"

#include <assimp/GltfMaterial.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "Engine/Model/ModelTypes.h"
#include "JsonText.h"
#include "ToolSupport.h"

namespace tools {

bool ImportMesh(const std::string& path, const ModelImportOptions& options, SourceMesh* mesh,
                std::string* error) {
    if (!std::isfinite(options.scale) || options.scale <= 0.0f) {
        if (error) *error = path + ": the scale must be a finite number above 0";
        return false;
    }
    // The importer opens the file itself: a device, a pipe or a folder never reaches it.
    if (!CheckInputFile(path, kMaxMeshFileBytes, error)) return false;
    Assimp::Importer importer;
    const aiScene* scene =
        importer.ReadFile(path, aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices |
                                    aiProcess_ValidateDataStructure);
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        if (error) {
            // The importer only says it found no reader for a cut or broken file.
            const std::string why = WhyGltfIsUnreadable(path);
            *error = why.empty() ? path + ": " + importer.GetErrorString() : why;
        }
        return false;
    }
    mesh->name = std::filesystem::path(path).stem().string();
    mesh->positions.clear();
    mesh->normals.clear();
    mesh->faces.clear();
    mesh->materials.clear();
    mesh->translucent.clear();
    std::vector<bool> twoSided;
    std::set<std::string> named;
    for (unsigned int m = 0; m < scene->mNumMaterials; ++m) {
        aiString name;
        scene->mMaterials[m]->Get(AI_MATKEY_NAME, name);
        named.insert(name.C_Str());
        auto it = options.textures.find(name.C_Str());
        mesh->materials.push_back(it != options.textures.end() ? it->second : 0u);
        int sided = 0;
        scene->mMaterials[m]->Get(AI_MATKEY_TWOSIDED, sided);
        twoSided.push_back(sided != 0);
        // Blended: a glTF material whose alpha mode is BLEND (in its other modes the base colour's
        // alpha is not a blend), or one of another format with an opacity below 1 (an OBJ dissolve).
        aiString mode;
        float opacity = 1.0f;
        aiColor4D base(1.0f, 1.0f, 1.0f, 1.0f);
        scene->mMaterials[m]->Get(AI_MATKEY_OPACITY, opacity);
        scene->mMaterials[m]->Get(AI_MATKEY_BASE_COLOR, base);
        mesh->translucent.push_back(scene->mMaterials[m]->Get(AI_MATKEY_GLTF_ALPHAMODE, mode) == AI_SUCCESS
                                        ? std::string(mode.C_Str()) == "BLEND"
                                        : opacity < 1.0f || base.a < 1.0f);
    }
    for (const auto& [name, texture] : options.textures)
        if (!named.count(name)) {
            if (error) *error = path + ": no material '" + name + "' to give a texture";
            return false;
        }
    if (mesh->materials.empty()) {
        mesh->materials.push_back(0);
        mesh->translucent.push_back(false);
        twoSided.push_back(false);
    }
    bool allNormals = true;
    for (unsigned int mi = 0; mi < scene->mNumMeshes; ++mi) {
        const aiMesh* am = scene->mMeshes[mi];
        if (!(am->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON))) continue;
        const auto base = static_cast<uint32_t>(mesh->positions.size());
        allNormals = allNormals && am->HasNormals();
        for (unsigned int v = 0; v < am->mNumVertices; ++v) {
            const aiVector3D& p = am->mVertices[v];
            const Vec3 scaled{p.x * options.scale, p.y * options.scale, p.z * options.scale};
            // What the engine's loader would refuse is not written.
            for (float c : scaled)
                if (!WithinModelLimit(c, kMaxModelCoordinate)) {
                    if (error)
                        *error = path + ": vertex " + std::to_string(v) +
                                 " is not a finite position within 1,000,000 level units";
                    return false;
                }
            mesh->positions.push_back(scaled);
            if (am->HasNormals()) {
                aiVector3D n = am->mNormals[v];
                if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) {
                    if (error)
                        *error = path + ": vertex " + std::to_string(v) + " has a normal that is not finite";
                    return false;
                }
                n.Normalize();
                mesh->normals.push_back({n.x, n.y, n.z});
            }
        }
        const uint32_t material = am->mMaterialIndex < mesh->materials.size() ? am->mMaterialIndex : 0;
        bool finiteUVs = true;
        for (unsigned int f = 0; f < am->mNumFaces; ++f) {
            const aiFace& face = am->mFaces[f];
            if (face.mNumIndices < 3) continue;
            auto corner = [&](SourceFace& out, int slot, unsigned int index) {
                const auto s = static_cast<size_t>(slot);
                out.v[s] = base + index;
                if (am->HasTextureCoords(0)) {
                    out.u[s] = am->mTextureCoords[0][index].x;
                    out.t[s] = am->mTextureCoords[0][index].y;
                    if (!WithinModelLimit(out.u[s], kMaxTextureCoordinate) ||
                        !WithinModelLimit(out.t[s], kMaxTextureCoordinate))
                        finiteUVs = false;
                }
            };
            if (face.mNumIndices <= 4) {
                SourceFace out;
                out.count = static_cast<int>(face.mNumIndices);
                for (unsigned int c = 0; c < face.mNumIndices; ++c)
                    corner(out, static_cast<int>(c), face.mIndices[c]);
                out.material = material;
                out.twoSided = twoSided[material];
                mesh->faces.push_back(out);
                continue;
            }
            for (unsigned int c = 1; c + 1 < face.mNumIndices; ++c) {
                SourceFace out;
                corner(out, 0, face.mIndices[0]);
                corner(out, 1, face.mIndices[c]);
                corner(out, 2, face.mIndices[c + 1]);
                out.material = material;
                out.twoSided = twoSided[material];
                mesh->faces.push_back(out);
            }
        }
        if (!finiteUVs) {
            if (error) *error = path + ": a texture coordinate is not finite or beyond 65,536";
            return false;
        }
    }
    if (!allNormals) mesh->normals.clear();
    if (mesh->faces.empty()) {
        if (error) *error = path + ": no polygons";
        return false;
    }
    // Only the materials the faces use go into the model's table, in the order of their first use:
    // the world pass draws a model only once every material of its table has its texture, so an
    // unused untextured material of the file (or the importer's default) would hide the model.
    std::map<uint32_t, uint32_t> used;
    std::vector<uint32_t> materials;
    std::vector<bool> translucent;
    for (SourceFace& f : mesh->faces) {
        auto [it, added] = used.emplace(f.material, static_cast<uint32_t>(materials.size()));
        if (added) {
            materials.push_back(mesh->materials[f.material]);
            translucent.push_back(mesh->translucent[f.material]);
        }
        f.material = it->second;
    }
    mesh->materials = std::move(materials);
    mesh->translucent = std::move(translucent);
    return true;
}

}  // namespace tools
