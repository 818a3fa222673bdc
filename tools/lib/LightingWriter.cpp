#include "LightingWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "DatabaseWriter.h"
#include "ModelImport.h"
#include "Shared/DataTypes.h"

namespace tools {

namespace {

constexpr float kLevelUnit = 2048.0f;

float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 Scaled(const Vec3& a, float k) { return {a[0] * k, a[1] * k, a[2] * k}; }

void Add(Vec3& c, const Vec3& colour, float k) {
    for (int i = 0; i < 3; ++i) c[static_cast<size_t>(i)] += colour[static_cast<size_t>(i)] * k;
}

uint32_t Channel(float v) {
    if (!(v > 0.0f)) v = 0.0f;
    if (v > 1.0f) v = 1.0f;
    return static_cast<uint32_t>(v * 255.0f);
}

bool ReadVec(const nlohmann::json& j, const char* key, Vec3* out, std::string* error,
             const std::string& where) {
    if (!j.contains(key)) return true;
    const nlohmann::json& v = j[key];
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) {
        *error = where + ": \"" + key + "\" is not three numbers";
        return false;
    }
    for (size_t i = 0; i < 3; ++i) (*out)[i] = v[i].get<float>();
    return true;
}

bool ReadNumber(const nlohmann::json& j, const char* key, float* out, std::string* error,
                const std::string& where) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number() || !std::isfinite(j[key].get<float>())) {
        *error = where + ": \"" + key + "\" is not a finite number";
        return false;
    }
    *out = j[key].get<float>();
    return true;
}

// The model unit's vertices and normals as the model tool writes them (resource 515).
bool UnitVertices(const ModelUnitResources& unit, std::vector<Vec3>* positions, std::vector<Vec3>* normals) {
    const std::vector<uint8_t>* b = unit.Find(kModelVerticesType);
    if (!b || b->size() < 2) return false;
    const size_t n = (*b)[0] | ((*b)[1] << 8);
    if (b->size() < 2 + n * 16) return false;
    positions->resize(n);
    normals->resize(n);
    for (size_t i = 0; i < n; ++i) {
        for (size_t k = 0; k < 3; ++k) std::memcpy(&(*positions)[i][k], b->data() + 2 + 12 * i + 4 * k, 4);
        const int8_t* nb = reinterpret_cast<const int8_t*>(b->data() + 2 + 12 * n + 4 * i);
        (*normals)[i] = {nb[0] / 127.0f, nb[1] / 127.0f, nb[2] / 127.0f};
    }
    return true;
}

}  // namespace

std::vector<uint32_t> BakeVertexColours(const BakeGlobal& global, const std::vector<BakeLight>& lights,
                                        const std::vector<Vec3>& positions,
                                        const std::vector<Vec3>& normals) {
    std::vector<uint32_t> out(positions.size(), 0);
    for (size_t i = 0; i < positions.size(); ++i) {
        const Vec3& P = positions[i];
        const Vec3 N = i < normals.size() ? normals[i] : Vec3{0, 0, 0};
        if (N[0] == 0 && N[1] == 0 && N[2] == 0) continue;
        Vec3 C = global.ambient;
        const float d = Dot(global.direction, N);
        if (d > 0) Add(C, global.colour, d);
        for (const BakeLight& l : lights) {
            if (!l.spot) {
                const Vec3 L = Sub(l.position, P);
                const float q = Dot(L, L), nl = Dot(N, L), r2 = l.radius * l.radius;
                if (!(r2 > q) || nl <= 0) continue;
                Add(C, l.colour, nl / std::sqrt(q) * std::min(0.05f * r2 / q, 2.0f));
                continue;
            }
            const float r1 = l.endRadius > l.startRadius ? l.endRadius : l.startRadius + 0.1f;
            const float dr = r1 - l.startRadius;
            const float oneR = l.length / dr, ls = l.startRadius * l.length / dr, lp = r1 * l.length / dr;
            const Vec3 apex = Sub(l.position, Scaled(l.direction, ls));
            const Vec3 V = Sub(P, apex);
            const float t = Dot(l.direction, V);
            const float len = std::sqrt(Dot(V, V));
            if (t < ls || len <= 0) continue;
            const float c = -Dot(V, N) / len;
            if (c <= 0) continue;
            const float f = c * (1.0f - t * t / (lp * lp));
            if (f <= 0) continue;
            const Vec3 S = Sub(V, Scaled(l.direction, t));
            const float g = f * (1.0f - Dot(S, S) * oneR * oneR / (t * t));
            if (g > 0) Add(C, l.colour, g);
        }
        out[i] = 0xFF000000u | (Channel(C[0]) << 16) | (Channel(C[1]) << 8) | Channel(C[2]);
    }
    return out;
}

std::vector<uint8_t> EncodeVertexLighting(const std::string& name,
                                          const std::vector<std::vector<uint32_t>>& lods) {
    ResourceBytes b;
    b.Text(name).Text("").U32(0).U32(0).Text("");
    b.U32(static_cast<uint32_t>(lods.size()));
    for (const std::vector<uint32_t>& lod : lods) {
        b.U32(static_cast<uint32_t>(lod.size()));
        for (uint32_t c : lod) b.U32(c);
    }
    return b.Bytes();
}

bool BuildLightingDatabase(const nlohmann::json& j, const std::filesystem::path& dir, const std::string& base,
                           uint16_t databaseId, std::string* error) {
    if (!j.is_object()) {
        *error = "the description is not a JSON object";
        return false;
    }
    BakeGlobal global;
    if (j.contains("global")) {
        const nlohmann::json& g = j["global"];
        if (!ReadVec(g, "direction", &global.direction, error, "global") ||
            !ReadVec(g, "colour", &global.colour, error, "global") ||
            !ReadVec(g, "ambient", &global.ambient, error, "global"))
            return false;
        const float m = std::sqrt(Dot(global.direction, global.direction));
        if (m > 0) global.direction = Scaled(global.direction, 1.0f / m);
    }
    std::vector<BakeLight> lights;
    if (j.contains("lights")) {
        if (!j["lights"].is_array()) {
            *error = "\"lights\" is not a list";
            return false;
        }
        for (size_t i = 0; i < j["lights"].size(); ++i) {
            const nlohmann::json& e = j["lights"][i];
            const std::string where = "lights[" + std::to_string(i) + "]";
            BakeLight l;
            const std::string type = e.value("type", "");
            if (type != "point" && type != "spot") {
                *error = where + ": \"type\" is neither \"point\" nor \"spot\"";
                return false;
            }
            l.spot = type == "spot";
            if (!ReadVec(e, "colour", &l.colour, error, where) ||
                !ReadVec(e, "position", &l.position, error, where) ||
                !ReadVec(e, "direction", &l.direction, error, where) ||
                !ReadNumber(e, "radius", &l.radius, error, where) ||
                !ReadNumber(e, "length", &l.length, error, where) ||
                !ReadNumber(e, "start_radius", &l.startRadius, error, where) ||
                !ReadNumber(e, "end_radius", &l.endRadius, error, where))
                return false;
            const float m = std::sqrt(Dot(l.direction, l.direction));
            if (l.spot && (m <= 0 || l.length <= 0)) {
                *error = where + ": a spot light needs a direction and a length above 0";
                return false;
            }
            if (m > 0) l.direction = Scaled(l.direction, 1.0f / m);
            lights.push_back(l);
        }
    }
    if (!j.contains("units") || !j["units"].is_array() || j["units"].empty()) {
        *error = "\"units\" is not a list of placed models";
        return false;
    }
    DatabaseWriter db(base, static_cast<DatabaseID>(databaseId));
    for (size_t i = 0; i < j["units"].size(); ++i) {
        const nlohmann::json& u = j["units"][i];
        const std::string where = "units[" + std::to_string(i) + "]";
        if (!u.contains("unit") || !u["unit"].is_number_integer() || u["unit"].get<int64_t>() < 1 ||
            u["unit"].get<int64_t>() > 0xFFFF) {
            *error = where + ": \"unit\" is not a number from 1 to 65535";
            return false;
        }
        Vec3 at{0, 0, 0};
        float scale = 1.0f;
        if (!ReadVec(u, "position", &at, error, where) || !ReadNumber(u, "scale", &scale, error, where))
            return false;
        if (!u.contains("lods") || !u["lods"].is_array() || u["lods"].empty()) {
            *error = where + ": \"lods\" is not a list of meshes";
            return false;
        }
        std::vector<std::vector<uint32_t>> lods;
        for (const nlohmann::json& lod : u["lods"]) {
            ModelImportOptions import;
            if (!lod.contains("mesh") || !lod["mesh"].is_string()) {
                *error = where + ": a level without \"mesh\"";
                return false;
            }
            if (!ReadNumber(lod, "scale", &import.scale, error, where)) return false;
            SourceMesh mesh;
            ModelUnitResources model;
            if (!ImportMesh((dir / lod["mesh"].get<std::string>()).string(), import, &mesh, error) ||
                !BuildStaticModel(mesh, StaticModelOptions{}, &model, error))
                return false;
            std::vector<Vec3> positions, normals;
            if (!UnitVertices(model, &positions, &normals)) {
                *error = where + ": the model has no vertices";
                return false;
            }
            for (Vec3& p : positions)
                p = {at[0] + p[0] * kLevelUnit * scale, at[1] + p[1] * kLevelUnit * scale,
                     at[2] + p[2] * kLevelUnit * scale};
            lods.push_back(BakeVertexColours(global, lights, positions, normals));
        }
        const uint16_t unit = static_cast<uint16_t>(u["unit"].get<int64_t>());
        if (!db.AddResource(
                eDataTypeLighting, unit, kVertexLightingType,
                EncodeVertexLighting(u.value("name", "lighting " + std::to_string(unit)), lods))) {
            *error = where + ": unit " + std::to_string(unit) + " given twice";
            return false;
        }
    }
    return db.Write(error);
}

}  // namespace tools
