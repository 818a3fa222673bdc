#include "SequenceWriter.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "DatabaseWriter.h"
#include "ToolSupport.h"

namespace tools {

namespace {

using nlohmann::json;

constexpr size_t kMaxName = 31;
constexpr double kPi = 3.14159265358979323846;

// A reader of one JSON object's fields: each getter checks the value and records the first
// fault with the field's path; unknown keys are refused at the end.
class Fields {
public:
    Fields(const json& j, std::string where, std::string* error)
        : m_j(j), m_where(std::move(where)), m_error(error) {
        if (!j.is_object()) Fail(m_where, "is not an object");
    }
    bool Ok() const { return m_ok; }
    const std::string& Where() const { return m_where; }

    bool Has(const char* key) {
        m_known.insert(key);
        return m_ok && m_j.contains(key);
    }
    double Number(const char* key, double fallback, double low, double high, bool whole) {
        if (!Has(key)) return fallback;
        const json& v = m_j[key];
        if (!v.is_number() || !std::isfinite(v.get<double>()))
            return Fail(key, "is not a finite number"), fallback;
        const double d = v.get<double>();
        if (whole && d != std::floor(d)) return Fail(key, "is not a whole number"), fallback;
        if (d < low || d > high)
            return Fail(key, "is out of range (" + Text(low) + " to " + Text(high) + ")"), fallback;
        return d;
    }
    uint32_t U32(const char* key, uint32_t fallback) {
        return static_cast<uint32_t>(Number(key, fallback, 0, 4294967295.0, true));
    }
    float Float(const char* key, float fallback) {
        return static_cast<float>(Number(key, fallback, -3.4e38, 3.4e38, false));
    }
    bool Bool(const char* key, bool fallback) {
        if (!Has(key)) return fallback;
        if (!m_j[key].is_boolean()) return Fail(key, "is not true or false"), fallback;
        return m_j[key].get<bool>();
    }
    std::string String(const char* key, size_t maxLength) {
        if (!Has(key)) return {};
        if (!m_j[key].is_string()) return Fail(key, "is not a string"), std::string();
        std::string s = m_j[key].get<std::string>();
        if (s.size() > maxLength) Fail(key, "is longer than " + std::to_string(maxLength) + " characters");
        return s;
    }
    std::vector<double> Numbers(const char* key, size_t count) {
        if (!Has(key)) return {};
        const json& v = m_j[key];
        bool good = v.is_array() && v.size() == count;
        for (size_t i = 0; good && i < count; ++i)
            good = v[i].is_number() && std::isfinite(v[i].get<double>());
        if (!good)
            return Fail(key, "is not " + std::to_string(count) + " finite numbers"), std::vector<double>();
        std::vector<double> out;
        for (const json& e : v) out.push_back(e.get<double>());
        return out;
    }
    const json* Array(const char* key) {
        if (!Has(key)) return nullptr;
        if (!m_j[key].is_array()) return Fail(key, "is not a list"), nullptr;
        return &m_j[key];
    }
    void Require(const char* key) {
        if (m_ok && !m_j.contains(key)) Fail(key, "is missing");
    }
    // Refuses keys no getter asked for.
    bool Finish() {
        if (m_ok)
            for (auto it = m_j.begin(); it != m_j.end(); ++it)
                if (!m_known.count(it.key())) return Fail(it.key(), "is not a known key"), false;
        return m_ok;
    }
    void Fail(const std::string& key, const std::string& what) {
        if (!m_ok) return;
        m_ok = false;
        *m_error = (key == m_where ? m_where : m_where + "." + key) + ": " + what;
    }

private:
    static std::string Text(double d) {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%.17g", d);
        return buf;
    }

    const json& m_j;
    std::string m_where;
    std::string* m_error;
    bool m_ok = true;
    std::set<std::string> m_known;
};

void PutString(std::vector<uint8_t>& out, const std::string& s) {
    PutU16(out, static_cast<uint16_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

struct TypeName {
    const char* name;
    uint16_t type;
};
constexpr TypeName kTypes[] = {{"key", 0},       {"animation", 1}, {"sound", 3},   {"attach", 4},
                               {"run", 5},       {"show", 6},      {"message", 7}, {"music", 8},
                               {"timescale", 9}, {"chapter", 10}};

// The event's data block, as many bytes as its type has.
void EncodeEventData(Fields& f, uint16_t type, const std::set<uint32_t>& actorIds,
                     std::vector<uint8_t>& out) {
    switch (type) {
        case 0: {
            const std::vector<double> p = f.Numbers("position", 3);
            std::vector<double> q = f.Numbers("orientation", 4);
            if (f.Has("yaw")) {
                if (!q.empty()) f.Fail("yaw", "is given with \"orientation\"");
                const double half = f.Number("yaw", 0, -1e6, 1e6, false) * kPi / 360.0;
                q = {0.0, std::sin(half), 0.0, std::cos(half)};
            }
            if (q.empty()) q = {0, 0, 0, 1};
            const float scale = static_cast<float>(f.Number("scale", 1.0, 1e-6, 1e6, false));
            uint32_t flags = 0;
            if (f.Has("interpolate")) {
                const std::string how = f.String("interpolate", 16);
                if (how == "linear")
                    flags |= 0x10;
                else if (how == "spline")
                    flags |= 0x20;
                else if (how != "none")
                    f.Fail("interpolate", "is not \"none\", \"linear\" or \"spline\"");
            }
            const std::pair<const char*, uint32_t> bits[] = {
                {"ease_out", 0x40},          {"ease_in", 0x80},     {"keep_position", 0x100},
                {"keep_orientation", 0x200}, {"keep_scale", 0x400}, {"position_not_eased", 0x800}};
            for (const auto& [key, bit] : bits)
                if (f.Bool(key, false)) flags |= bit;
            for (double c : q) PutF32(out, static_cast<float>(c));
            for (int i = 0; i < 3; ++i)
                PutF32(out, p.empty() ? 0.0f : static_cast<float>(p[static_cast<size_t>(i)]));
            PutU32(out, 0);
            PutU32(out, flags);
            for (int i = 0; i < 3; ++i) PutF32(out, scale);
            return;
        }
        case 1:
            f.Require("animation");
            PutU32(out, f.U32("channel", 0));
            PutU32(out, f.U32("animation", 0));
            PutF32(out, f.Float("start", 0));
            PutF32(out, static_cast<float>(f.Number("transition", 0, 0, 1e6, false)));
            PutF32(out, f.Has("speed") ? f.Float("speed", 1) : 3.4028235e38f);
            PutU32(out, f.U32("flags", 0));
            return;
        case 3: {
            f.Require("sound");
            PutU32(out, f.U32("sound", 0));
            PutU16(out,
                   static_cast<uint16_t>(std::lround(f.Number("volume", 1.0, 0, 6.5535, false) * 10000.0)));
            uint16_t flags = 0;
            if (f.Bool("flat", false)) flags |= 0x10;
            if (f.Bool("notify", false)) flags |= 0x20;
            PutU16(out, flags);
            return;
        }
        case 4: {
            const uint32_t id = f.U32("actor", 0);
            if (id != 0 && !actorIds.count(id)) f.Fail("actor", "names no actor of the scene");
            PutU32(out, id);
            PutU32(out, f.U32("channel", 0));
            return;
        }
        case 5:
            f.Require("release");
            PutU32(out, f.Bool("release", false) ? 1 : 0);
            return;
        case 6:
            PutU32(out, f.Bool("visible", true) ? 1 : 0);
            return;
        case 7:
            f.Require("message");
            PutU16(out, static_cast<uint16_t>(f.Number("message", 1, 1, 65535, true)));
            PutU16(out, 0);
            PutU32(out, f.U32("value", 0));
            return;
        case 8:
            f.Require("music");
            PutU32(out, f.U32("music", 0));
            PutU32(out, f.Bool("continue", false) ? 1 : 0);
            PutF32(out, static_cast<float>(f.Number("fade_in", 0, 0, 1e6, false)));
            PutF32(out, static_cast<float>(f.Number("fade_out", 0, 0, 1e6, false)));
            PutF32(out, static_cast<float>(f.Number("attenuation", 1, 0, 1, false)));
            PutF32(out, static_cast<float>(f.Number("attenuation_time", 0, 0, 1e6, false)));
            PutU32(out, f.Bool("play", true) ? 1 : 0);
            return;
        case 9:
            PutF32(out, static_cast<float>(f.Number("scale", 1, 0, 1e6, false)));
            PutU32(out, static_cast<uint32_t>(static_cast<int32_t>(f.Number("fov", 0, 0, 179, true))));
            return;
        default:
            return;
    }
}

}  // namespace

bool EncodeScene(const json& scene, const std::string& where, EncodedScene* out, std::string* error) {
    Fields f(scene, where, error);
    f.String("comment", SIZE_MAX);
    f.Require("unit");
    out->unit = static_cast<uint16_t>(f.Number("unit", 1, 1, 65535, true));
    const std::string name = f.String("name", kMaxName);
    uint32_t flags = f.U32("flags", 0);
    if (f.Bool("looped", false)) flags |= 0x1;
    if (f.Bool("flush_on_stop", false)) flags |= 0x2;
    if (f.Bool("skippable", false)) flags |= 0x40;
    const json* actors = f.Array("actors");
    if (!f.Finish()) return false;

    std::vector<uint8_t>& b = out->bytes;
    b.clear();
    PutString(b, name);
    PutString(b, "");
    for (int i = 0; i < 8; ++i) b.push_back(0);
    PutString(b, "");
    PutU32(b, flags);
    PutU32(b, 0);
    PutU32(b, actors ? static_cast<uint32_t>(actors->size()) : 0u);
    if (!actors) return true;

    // Actor ids first, so that an attach may name an actor given after it.
    std::set<uint32_t> ids;
    for (size_t a = 0; a < actors->size(); ++a) {
        const json& actor = (*actors)[a];
        if (actor.is_object() && actor.contains("id") && actor["id"].is_number_unsigned())
            ids.insert(actor["id"].get<uint32_t>());
    }
    std::set<uint32_t> seen;
    for (size_t a = 0; a < actors->size(); ++a) {
        Fields af((*actors)[a], where + ".actors[" + std::to_string(a) + "]", error);
        af.Require("id");
        af.Require("instance");
        const std::string actorName = af.String("name", kMaxName);
        const uint32_t id = af.U32("id", 0);
        const int32_t instance = static_cast<int32_t>(af.Number("instance", 1, 1, 2147483647.0, true));
        const uint32_t actorFlags = af.U32("flags", 0);
        const json* events = af.Array("events");
        if (!af.Finish()) return false;
        if (!seen.insert(id).second) {
            af.Fail("id", "is given to another actor of the scene");
            return false;
        }
        PutString(b, actorName);
        PutU32(b, id);
        PutU32(b, static_cast<uint32_t>(instance));
        PutU32(b, actorFlags);
        PutU32(b, events ? static_cast<uint32_t>(events->size()) : 0u);
        if (!events) continue;
        for (size_t e = 0; e < events->size(); ++e) {
            Fields ef((*events)[e], af.Where() + ".events[" + std::to_string(e) + "]", error);
            ef.Require("type");
            ef.Require("time");
            const std::string typeName = ef.String("type", 16);
            const float time = static_cast<float>(ef.Number("time", 0, 0, 1e7, false));
            int type = -1;
            for (const TypeName& t : kTypes)
                if (typeName == t.name) type = t.type;
            if (ef.Ok() && type < 0) ef.Fail("type", "is not a known event type");
            if (!ef.Ok()) return false;
            PutU16(b, static_cast<uint16_t>(type));
            PutF32(b, time);
            EncodeEventData(ef, static_cast<uint16_t>(type), ids, b);
            if (!ef.Finish()) return false;
        }
    }
    return true;
}

bool EncodeScenes(const json& description, std::vector<EncodedScene>* scenes, std::string* error) {
    Fields f(description, "description", error);
    f.String("comment", SIZE_MAX);  // for the reader of the description
    f.Require("scenes");
    const json* list = f.Array("scenes");
    if (!f.Finish()) return false;
    std::map<uint16_t, size_t> units;
    scenes->clear();
    for (size_t i = 0; i < list->size(); ++i) {
        const std::string where = "scenes[" + std::to_string(i) + "]";
        EncodedScene scene;
        if (!EncodeScene((*list)[i], where, &scene, error)) return false;
        const auto [it, fresh] = units.emplace(scene.unit, i);
        if (!fresh) {
            *error = where + ".unit: " + std::to_string(scene.unit) + " is also the unit of scenes[" +
                     std::to_string(it->second) + "]";
            return false;
        }
        scenes->push_back(std::move(scene));
    }
    return true;
}

bool BuildSceneDatabase(const json& description, const std::string& base, uint16_t databaseId,
                        std::string* error) {
    std::vector<EncodedScene> scenes;
    if (!EncodeScenes(description, &scenes, error)) return false;
    DatabaseWriter db(base, databaseId);
    for (EncodedScene& s : scenes)
        db.AddResource(eDataTypeSequence, s.unit, kSceneResourceType, std::move(s.bytes));
    return db.Write(error);
}

}  // namespace tools
