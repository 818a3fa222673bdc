#include "LandscapeWriter.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <map>

#include "RsrcContainer.h"
#include "ToolSupport.h"

namespace tools {

using nlohmann::json;

namespace {

constexpr uint32_t kMaxElems = 1024;

// ---- PNG ----

struct PngRead {
    const uint8_t* data;
    size_t size;
    size_t pos;
    std::string message;
    jmp_buf jump;
};

void PngReadBytes(png_structp png, png_bytep out, png_size_t n) {
    PngRead* r = static_cast<PngRead*>(png_get_io_ptr(png));
    if (r->pos + n > r->size) png_error(png, "the file ends inside the image");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

void PngFail(png_structp png, png_const_charp message) {
    PngRead* r = static_cast<PngRead*>(png_get_error_ptr(png));
    r->message = message;
    longjmp(r->jump, 1);
}

void PngWarn(png_structp, png_const_charp) {}

// The work that may longjmp out: nothing with a destructor lives in this frame.
bool DecodeGray(PngRead* r, bool indices, uint32_t* w, uint32_t* h, uint16_t* out, size_t outCount,
                int* depthOut) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r, &PngFail, &PngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    png_bytep row = nullptr;
    if (setjmp(r->jump)) {
        png_free(png, row);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, r, &PngReadBytes);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (!out) {
        *w = width;
        *h = height;
        *depthOut = depth;
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    if (indices ? (type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_PALETTE) || depth > 8
                : type != PNG_COLOR_TYPE_GRAY && type != PNG_COLOR_TYPE_GRAY_ALPHA) {
        r->message =
            indices ? "an index image must be 8-bit gray or palette" : "a height map must be grayscale";
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    if (depth < 8) png_set_packing(png);
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(png);
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    row = static_cast<png_bytep>(png_malloc(png, rowBytes));
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        for (uint32_t x = 0; x < width && static_cast<size_t>(y) * width + x < outCount; ++x) {
            uint16_t v;
            if (depth == 16)
                v = static_cast<uint16_t>((row[2 * x] << 8) | row[2 * x + 1]);
            else if (indices)
                v = row[x];
            else
                v = static_cast<uint16_t>(row[x] * 257);
            out[static_cast<size_t>(y) * width + x] = v;
        }
    }
    png_free(png, row);
    row = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- little-endian output ----

struct Out {
    std::vector<uint8_t>& b;
    void U8(uint8_t v) { b.push_back(v); }
    void U16(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    void Bytes(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); }
};

// ---- one layer, as the description gives it ----

struct LayerDesc {
    std::string name;
    uint32_t id = 0;
    uint32_t type = 0;
    int32_t x = 0, z = 0;
    uint32_t w = 0, h = 0;
    float base = 0.0f;
    std::vector<float> heights;  // world heights per vertex
    bool flat = false;
    std::vector<uint16_t> elemFlags;
    std::vector<int32_t> elemTextures;
    uint16_t vertexFlags = 0;
    bool uniformFlags = false;
    bool uniformNormal = false;
    bool outdoor = false;
    bool altBlend = false;
    float azimuth = 2.3561945f, elevation = 0.6108652f;
    uint32_t light = 0x909090, ambient = 0x707070, word = 0;
    std::vector<uint32_t> visibleIds;
    bool visibleAll = true;
    uint32_t lightingId = 0;
    uint32_t splatBase = 0;
    int32_t splatSize = 0;
    int32_t texels[4] = {0, 0, 0, 0};
    bool splatHints = true;
};

struct Context {
    const std::filesystem::path& base;
    std::string& error;
    std::string where;
    bool Fail(const std::string& what) {
        error = where + ": " + what;
        return false;
    }
};

bool GetNumber(const json& j, const char* key, double* v, Context& c) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) return c.Fail(std::string("\"") + key + "\" must be a number");
    *v = j[key].get<double>();
    return true;
}

bool GetColour(const json& j, const char* key, uint32_t* v, Context& c) {
    if (!j.contains(key)) return true;
    const json& a = j[key];
    if (!a.is_array() || a.size() != 3)
        return c.Fail(std::string("\"") + key + "\" must be [red, green, blue]");
    uint32_t rgb = 0;
    for (int i = 0; i < 3; ++i) {
        if (!a[i].is_number_integer() || a[i].get<int64_t>() < 0 || a[i].get<int64_t>() > 255)
            return c.Fail(std::string("\"") + key + "\" channels are 0 to 255");
        rgb = (rgb << 8) | static_cast<uint32_t>(a[i].get<int64_t>());
    }
    *v = rgb;
    return true;
}

bool GetPair(const json& j, const char* key, int64_t lo, int64_t hi, int64_t* a, int64_t* b, Context& c) {
    if (!j.contains(key)) return c.Fail(std::string("\"") + key + "\" is missing");
    const json& v = j[key];
    if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
        return c.Fail(std::string("\"") + key + "\" must be two whole numbers");
    *a = v[0].get<int64_t>();
    *b = v[1].get<int64_t>();
    if (*a < lo || *a > hi || *b < lo || *b > hi)
        return c.Fail(std::string("\"") + key + "\" must lie from " + std::to_string(lo) + " to " +
                      std::to_string(hi));
    return true;
}

// The nearest storable height (2-unit steps around the base).
uint16_t StoreHeight(float world, float base) {
    const int v = static_cast<int>(std::lround((static_cast<double>(world) - base + 65536.0) / 2.0));
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

// Name, id, kind, the element rectangle and the base height.
bool ParseLayerPlace(const json& j, LayerDesc* L, Context& c) {
    if (!j.is_object()) return c.Fail("a layer must be an object");
    L->name = j.value("name", std::string());
    double id = 0;
    if (!GetNumber(j, "id", &id, c)) return false;
    if (id < 0 || id > 4294967295.0) return c.Fail("\"id\" must be 0 to 4294967295");
    L->id = static_cast<uint32_t>(id);
    const std::string kind = j.value("kind", std::string("floor"));
    if (kind == "floor")
        L->type = 0;
    else if (kind == "ceiling")
        L->type = 1;
    else if (kind == "water")
        L->type = 2;
    else
        return c.Fail("\"kind\" must be floor, ceiling or water, not \"" + kind + "\"");
    int64_t x, z, w, h;
    if (!GetPair(j, "origin", 0, kMaxElems - 1, &x, &z, c) || !GetPair(j, "size", 1, kMaxElems, &w, &h, c))
        return false;
    if (x + w > kMaxElems || z + h > kMaxElems) return c.Fail("the layer reaches past the 1024-element grid");
    L->x = static_cast<int32_t>(x);
    L->z = static_cast<int32_t>(z);
    L->w = static_cast<uint32_t>(w);
    L->h = static_cast<uint32_t>(h);
    double base = 0;
    if (!GetNumber(j, "base", &base, c)) return false;
    L->base = static_cast<float>(base);
    return true;
}

// The vertex heights: a height map or one flat height.
bool ParseLayerHeights(const json& j, LayerDesc* L, Context& c) {
    const size_t verts = static_cast<size_t>(L->w + 1) * (L->h + 1);
    double base = 0;  // as written, not as the float the layer keeps
    GetNumber(j, "base", &base, c);
    // A 16-bit height map of (w+1) x (h+1) samples, or one flat height.
    if (j.contains("heightmap")) {
        if (!j["heightmap"].is_string()) return c.Fail("\"heightmap\" must be a file name");
        double scale = 4096, offset = 0;
        if (!GetNumber(j, "heightScale", &scale, c) || !GetNumber(j, "heightOffset", &offset, c))
            return false;
        GrayImage img;
        std::string e;
        if (!ReadGrayPng(c.base / j["heightmap"].get<std::string>(), false, &img, &e)) return c.Fail(e);
        if (img.width != L->w + 1 || img.height != L->h + 1)
            return c.Fail("the height map is " + std::to_string(img.width) + " x " +
                          std::to_string(img.height) + ", a layer of " + std::to_string(L->w) + " x " +
                          std::to_string(L->h) + " elements needs one sample per vertex (" +
                          std::to_string(L->w + 1) + " x " + std::to_string(L->h + 1) + ")");
        L->heights.resize(verts);
        for (size_t i = 0; i < verts; ++i)
            L->heights[i] = static_cast<float>(base + offset + scale * img.samples[i] / 65535.0);
    } else {
        double flat = base;
        if (!GetNumber(j, "flatHeight", &flat, c)) return false;
        L->heights.assign(verts, static_cast<float>(flat));
        L->flat = true;
    }
    // Heights must be storable: 2-unit steps from 65536 below to 65534 above the base.
    for (float v : L->heights)
        if (v - L->base < -65536.0f || v - L->base > 65534.0f)
            return c.Fail("a height lies more than 65534 units from the layer's base height");
    return true;
}

// The element textures: an index image or one texture for all.
bool ParseLayerTextures(const json& j, LayerDesc* L, Context& c) {
    const size_t elems = static_cast<size_t>(L->w) * L->h;
    // An 8-bit index image with a palette of texture ids, or one id.
    L->elemTextures.assign(elems, -1);
    L->elemFlags.assign(elems, 0);
    std::vector<uint16_t> index;
    if (j.contains("textures")) {
        const json& t = j["textures"];
        if (!t.is_object() || !t.contains("image") || !t["image"].is_string() || !t.contains("ids") ||
            !t["ids"].is_array())
            return c.Fail("\"textures\" must be {\"image\": file, \"ids\": [texture ids]}");
        GrayImage img;
        std::string e;
        if (!ReadGrayPng(c.base / t["image"].get<std::string>(), true, &img, &e)) return c.Fail(e);
        if (img.width != L->w || img.height != L->h)
            return c.Fail("the texture index image must be " + std::to_string(L->w) + " x " +
                          std::to_string(L->h) + " (one pixel per element)");
        const json& ids = t["ids"];
        const int64_t hole = t.value("holeIndex", static_cast<int64_t>(-1));
        for (size_t i = 0; i < elems; ++i) {
            const uint16_t v = img.samples[i];
            if (static_cast<int64_t>(v) == hole) {
                L->elemFlags[i] |= 0xC0;
                continue;
            }
            if (v >= ids.size() || !ids[v].is_number_integer())
                return c.Fail("index " + std::to_string(v) + " of the texture image has no texture id");
            L->elemTextures[i] = static_cast<int32_t>(ids[v].get<int64_t>());
        }
    } else if (j.contains("texture")) {
        if (!j["texture"].is_number_integer()) return c.Fail("\"texture\" must be a texture id");
        L->elemTextures.assign(elems, static_cast<int32_t>(j["texture"].get<int64_t>()));
    }
    return true;
}

// Rectangles of elements left out.
bool ParseLayerHoles(const json& j, LayerDesc* L, Context& c) {
    if (j.contains("holes")) {
        if (!j["holes"].is_array()) return c.Fail("\"holes\" must be a list of [x0, z0, x1, z1] rectangles");
        for (const json& r : j["holes"]) {
            if (!r.is_array() || r.size() != 4)
                return c.Fail("a hole is [x0, z0, x1, z1] (elements, end exclusive)");
            int64_t v[4];
            for (int k = 0; k < 4; ++k) {
                if (!r[k].is_number_integer()) return c.Fail("a hole's corners are whole numbers");
                v[k] = r[k].get<int64_t>();
            }
            if (v[0] < 0 || v[1] < 0 || v[2] > L->w || v[3] > L->h || v[0] >= v[2] || v[1] >= v[3])
                return c.Fail("a hole must lie inside the layer");
            for (int64_t zz = v[1]; zz < v[3]; ++zz)
                for (int64_t xx = v[0]; xx < v[2]; ++xx) L->elemFlags[zz * L->w + xx] |= 0xC0;
        }
    }
    return true;
}

// Which diagonal cuts each element.
bool ParseLayerDiagonals(const json& j, LayerDesc* L, Context& c) {
    // "auto" cuts each element along its flatter diagonal.
    const std::string diagonal = j.value("diagonal", std::string("auto"));
    for (uint32_t ez = 0; ez < L->h; ++ez)
        for (uint32_t ex = 0; ex < L->w; ++ex) {
            bool set;
            if (diagonal == "none")
                set = false;
            else if (diagonal == "all")
                set = true;
            else if (diagonal == "alternate")
                set = ((ex + ez) & 1) != 0;
            else if (diagonal == "auto") {
                auto H = [&](uint32_t vx, uint32_t vz) { return L->heights[vx + vz * (L->w + 1)]; };
                set = std::fabs(H(ex, ez) - H(ex + 1, ez + 1)) < std::fabs(H(ex + 1, ez) - H(ex, ez + 1));
            } else {
                return c.Fail("\"diagonal\" must be auto, none, all or alternate");
            }
            if (set) L->elemFlags[ez * L->w + ex] |= 1;
        }
    return true;
}

// The vertex flags, the uniform flags and the blend group.
bool ParseLayerFlags(const json& j, LayerDesc* L, Context& c) {
    double vflags = 0;
    if (!GetNumber(j, "vertexFlags", &vflags, c)) return false;
    if (vflags < 0 || vflags > 0xFFF) return c.Fail("\"vertexFlags\" must be 0 to 4095");
    L->vertexFlags = static_cast<uint16_t>(vflags);
    L->uniformFlags = j.value("uniformFlags", false);
    L->uniformNormal = j.value("uniformNormal", false);
    L->outdoor = j.value("outdoor", false);
    const int64_t group = j.value("blendGroup", static_cast<int64_t>(0));
    if (group != 0 && group != 1) return c.Fail("\"blendGroup\" must be 0 or 1");
    L->altBlend = group == 1;
    return true;
}

// The layer's light.
bool ParseLayerLighting(const json& j, LayerDesc* L, Context& c) {
    if (j.contains("lighting")) {
        const json& l = j["lighting"];
        if (!l.is_object()) return c.Fail("\"lighting\" must be an object");
        double az = 135, el = 35, word = 0;
        if (!GetNumber(l, "azimuth", &az, c) || !GetNumber(l, "elevation", &el, c) ||
            !GetNumber(l, "word", &word, c) || !GetColour(l, "colour", &L->light, c) ||
            !GetColour(l, "ambient", &L->ambient, c))
            return false;
        L->azimuth = static_cast<float>(az * 3.14159265358979 / 180.0);
        L->elevation = static_cast<float>(el * 3.14159265358979 / 180.0);
        L->word = static_cast<uint32_t>(word);
    }
    return true;
}

// The layers seen from this one, and its lighting unit.
bool ParseLayerVisibility(const json& j, LayerDesc* L, Context& c) {
    if (j.contains("visible")) {
        const json& v = j["visible"];
        if (v.is_string() && v.get<std::string>() == "all") {
            L->visibleAll = true;
        } else if (v.is_array()) {
            L->visibleAll = false;
            for (const json& e : v) {
                if (!e.is_number_integer() || e.get<int64_t>() < 0)
                    return c.Fail("\"visible\" lists layer ids");
                L->visibleIds.push_back(static_cast<uint32_t>(e.get<int64_t>()));
            }
        } else {
            return c.Fail("\"visible\" must be \"all\" or a list of layer ids");
        }
    }
    double lightingId = 0;
    if (!GetNumber(j, "lightingId", &lightingId, c)) return false;
    L->lightingId = static_cast<uint32_t>(lightingId);
    return true;
}

// The splat textures.
bool ParseLayerSplat(const json& j, LayerDesc* L, Context& c) {
    if (j.contains("splat")) {
        const json& s = j["splat"];
        if (!s.is_object() || !s.contains("base") || !s["base"].is_number_integer())
            return c.Fail("\"splat\" must be an object with a \"base\" texture id");
        L->splatBase = static_cast<uint32_t>(s["base"].get<int64_t>());
        L->splatSize = static_cast<int32_t>(s.value("size", static_cast<int64_t>(256)));
        if (s.contains("texels")) {
            const json& t = s["texels"];
            if (!t.is_array() || t.size() != 4) return c.Fail("\"texels\" is [left, right, top, bottom]");
            for (int k = 0; k < 4; ++k) L->texels[k] = static_cast<int32_t>(t[k].get<int64_t>());
        }
        L->splatHints = s.value("hints", true);
    }
    return true;
}

bool ParseLayer(const json& j, LayerDesc* L, Context& c) {
    return ParseLayerPlace(j, L, c) && ParseLayerHeights(j, L, c) && ParseLayerTextures(j, L, c) &&
           ParseLayerHoles(j, L, c) && ParseLayerDiagonals(j, L, c) && ParseLayerFlags(j, L, c) &&
           ParseLayerLighting(j, L, c) && ParseLayerVisibility(j, L, c) && ParseLayerSplat(j, L, c);
}

// Vertex (x, z)'s quadrant bits: which of the four elements around it lie in the layer.
uint32_t Quadrants(const LayerDesc& L, uint32_t x, uint32_t z) {
    uint32_t q = 0;
    if (x > 0 && z > 0) q |= 1;
    if (x < L.w && z > 0) q |= 2;
    if (x > 0 && z < L.h) q |= 4;
    if (x < L.w && z < L.h) q |= 8;
    return q;
}

void WriteNormals(const LayerDesc& L, Out& o) {
    if (L.uniformNormal) {
        o.U8(0);
        o.U8(127);
        o.U8(0);
        o.U8(127);
        return;
    }
    const uint32_t W = L.w + 1;
    std::vector<double> sum(static_cast<size_t>(W) * (L.h + 1) * 3, 0.0);
    auto P = [&](uint32_t x, uint32_t z) {
        return std::array<double, 3>{x * 2048.0, L.heights[x + z * W], z * 2048.0};
    };
    auto sub = [](std::array<double, 3> a, std::array<double, 3> b) {
        return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    };
    auto cross = [](std::array<double, 3> a, std::array<double, 3> b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                                     a[0] * b[1] - a[1] * b[0]};
    };
    for (uint32_t z = 0; z < L.h; ++z)
        for (uint32_t x = 0; x < L.w; ++x) {
            const bool set = L.elemFlags[z * L.w + x] & 1;
            const uint32_t ia = set ? x + z * W : x + 1 + z * W,
                           ib = set ? x + 1 + z * W : x + 1 + (z + 1) * W;
            const uint32_t ic = set ? x + (z + 1) * W : x + z * W,
                           id = set ? x + 1 + (z + 1) * W : x + (z + 1) * W;
            auto at = [&](uint32_t i) { return P(i % W, i / W); };
            auto n1 = cross(sub(at(id), at(ia)), sub(at(ib), at(ia)));
            auto n2 = cross(sub(at(ia), at(id)), sub(at(ic), at(id)));
            if (L.type == 1)
                for (int k = 0; k < 3; ++k) n1[k] = -n1[k], n2[k] = -n2[k];
            for (int k = 0; k < 3; ++k) {
                sum[ia * 3 + k] += n1[k] + n2[k];
                sum[id * 3 + k] += n1[k] + n2[k];
                sum[ib * 3 + k] += n1[k];
                sum[ic * 3 + k] += n2[k];
            }
        }
    for (size_t v = 0; v < sum.size() / 3; ++v) {
        const double m = std::sqrt(sum[v * 3] * sum[v * 3] + sum[v * 3 + 1] * sum[v * 3 + 1] +
                                   sum[v * 3 + 2] * sum[v * 3 + 2]);
        for (int k = 0; k < 3; ++k)
            o.U8(static_cast<uint8_t>(
                static_cast<int8_t>(m > 0 ? static_cast<int>(sum[v * 3 + k] / m * 127.0) : 0)));
        o.U8(127);
    }
}

// Splat hints over the layer's own elements: rectangles of at most 12 x 12, the textures used in
// or next to each (in order of first use over the whole landscape), one coverage plane each.
void WriteSplatHints(const LayerDesc& L, const std::vector<int32_t>& order, Out& o) {
    if (!L.splatHints) {
        o.I32(0);
        return;
    }
    uint32_t nx = 1, nz = 1, cw, ch;
    for (;;) {
        cw = (L.w + nx - 1) / nx;
        ch = (L.h + nz - 1) / nz;
        if (std::max(cw, ch) < 13 && (cw + 1) * (ch + 1) < 226) break;
        if (ch + 2 < cw)
            ++nx;
        else
            ++nz;
    }
    o.I32(static_cast<int32_t>(nx * nz));
    auto empty = [&](int x, int z) {
        const uint16_t f = L.elemFlags[z * L.w + x];
        return (f & 0x50) && (f & 0xA0);
    };
    auto tex = [&](int x, int z) -> int32_t {
        if (x < 0 || z < 0 || x >= static_cast<int>(L.w) || z >= static_cast<int>(L.h) || empty(x, z))
            return -1;
        return L.elemTextures[z * L.w + x];
    };
    for (uint32_t i = 0; i < nx; ++i)
        for (uint32_t j = 0; j < nz; ++j) {
            const int l = static_cast<int>(i * cw), t = static_cast<int>(j * ch);
            const int r = static_cast<int>(i + 1 == nx ? L.w : (i + 1) * cw);
            const int b = static_cast<int>(j + 1 == nz ? L.h : (j + 1) * ch);
            std::vector<int32_t> ids;
            for (int z = t; z < b; ++z)
                for (int x = l; x < r; ++x)
                    for (int dz = -1; dz <= 1; ++dz)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int32_t id = tex(x + dx, z + dz);
                            if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end())
                                ids.push_back(id);
                        }
            std::sort(ids.begin(), ids.end(), [&](int32_t a, int32_t c) {
                return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), c);
            });
            if (ids.size() > 10) ids.resize(10);
            o.I32(l);
            o.I32(r);
            o.I32(t);
            o.I32(b);
            o.I32(static_cast<int32_t>(ids.size()));
            for (int32_t id : ids) o.U32(static_cast<uint32_t>(id));
            const int pw = r - l + 1, ph = b - t + 1;
            o.I32(pw);
            o.I32(ph);
            o.I32(static_cast<int32_t>(ids.size()));
            for (int32_t id : ids) {
                std::vector<uint8_t> plane(static_cast<size_t>(pw * ph), 0);
                for (int z = t; z < b; ++z)
                    for (int x = l; x < r; ++x) {
                        if (empty(x, z)) continue;
                        bool mark = false;
                        for (int dz = -1; dz <= 1; ++dz)
                            for (int dx = -1; dx <= 1; ++dx)
                                if (tex(x + dx, z + dz) == id) mark = true;
                        if (mark) plane[(z - t) * pw + (x - l)] |= 0x10;
                    }
                for (int z = t; z <= b; ++z)
                    for (int x = l; x <= r; ++x) {
                        int count = (tex(x - 1, z - 1) == id) + (tex(x, z - 1) == id) +
                                    (tex(x - 1, z) == id) + (tex(x, z) == id);
                        if (L.uniformFlags) count = 0;  // uniform flags carry no quadrant bits
                        plane[(z - t) * pw + (x - l)] |= static_cast<uint8_t>(count);
                    }
                o.Bytes(plane);
            }
        }
}

}  // namespace

bool ReadGrayPng(const std::filesystem::path& path, bool indices, GrayImage* image, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadHostFile(path.string(), &bytes, error, 64u << 20)) return false;
    PngRead r{bytes.data(), bytes.size(), 0, {}, {}};
    uint32_t w = 0, h = 0;
    int depth = 0;
    if (!DecodeGray(&r, indices, &w, &h, nullptr, 0, &depth)) {
        *error = path.string() + ": " + (r.message.empty() ? "not a PNG image" : r.message);
        return false;
    }
    if (w == 0 || h == 0 || w > 4096 || h > 4096) {
        *error = path.string() + ": an image of " + std::to_string(w) + " x " + std::to_string(h) +
                 " is too large";
        return false;
    }
    image->width = w;
    image->height = h;
    image->samples.assign(static_cast<size_t>(w) * h, 0);
    r.pos = 0;
    if (!DecodeGray(&r, indices, &w, &h, image->samples.data(), image->samples.size(), &depth)) {
        *error = path.string() + ": " + (r.message.empty() ? "not a PNG image" : r.message);
        return false;
    }
    return true;
}

bool WriteGrayPng(const std::filesystem::path& path, const GrayImage& image, int bitDepth,
                  std::string* error) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = image.width;
    img.height = image.height;
    std::vector<uint8_t> pixels;
    if (bitDepth == 16) {
        img.format = PNG_FORMAT_LINEAR_Y;
        std::vector<uint16_t> v(image.samples);
        pixels.resize(v.size() * 2);
        std::memcpy(pixels.data(), v.data(), pixels.size());
    } else {
        img.format = PNG_FORMAT_GRAY;
        for (uint16_t s : image.samples) pixels.push_back(static_cast<uint8_t>(s));
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(img, size, 0, pixels.data(), 0, nullptr)) {
        *error = path.string() + ": " + img.message;
        return false;
    }
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr)) {
        *error = path.string() + ": " + img.message;
        return false;
    }
    out.resize(size);
    return WriteHostFileReplacing(path.string(), out.data(), out.size(), error);
}

bool BuildLandscapeResource(const json& landscape, const std::filesystem::path& baseDir,
                            std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    Context c{baseDir, error, "landscape"};
    if (!landscape.is_object() || !landscape.contains("layers") || !landscape["layers"].is_array())
        return c.Fail("the landscape must be an object with a \"layers\" list");
    const json& layers = landscape["layers"];
    if (layers.size() > 0xFFFF) return c.Fail("more than 65535 layers");
    std::vector<LayerDesc> L(layers.size());
    std::map<uint32_t, size_t> byId;
    for (size_t i = 0; i < layers.size(); ++i) {
        c.where = "landscape layer " + std::to_string(i);
        if (layers[i].is_object() && layers[i].contains("name") && layers[i]["name"].is_string())
            c.where += " (" + layers[i]["name"].get<std::string>() + ")";
        if (!ParseLayer(layers[i], &L[i], c)) return false;
        if (!layers[i].contains("id")) L[i].id = static_cast<uint32_t>(i + 1);
        if (byId.count(L[i].id)) return c.Fail("id " + std::to_string(L[i].id) + " is used twice");
        byId[L[i].id] = i;
    }
    // Texture ids in order of first use, as the engine numbers them.
    std::vector<int32_t> order;
    for (const LayerDesc& d : L)
        for (int32_t id : d.elemTextures)
            if (id >= 0 && std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    const bool compress = landscape.value("compress", true);

    Out o{out};
    o.U32(static_cast<uint32_t>(L.size()));
    for (size_t i = 0; i < L.size(); ++i) {
        const LayerDesc& d = L[i];
        c.where = "landscape layer " + std::to_string(i);
        o.U32(d.id);
        o.U32(d.w);
        o.U32(d.h);
        o.U32(d.type);
        o.I32(d.x);
        o.I32(d.z);
        o.F32(d.base);
        const std::string name = d.name.substr(0, 0xFFFF);
        o.U16(static_cast<uint32_t>(name.size()));
        for (char ch : name) o.U8(static_cast<uint8_t>(ch));
        uint32_t flags = 0;
        if (d.altBlend) flags |= 0x2;
        if (d.uniformNormal) flags |= 0x4;
        if (d.outdoor) flags |= 0x8;
        if (d.flat) flags |= 0x10;
        o.U32(flags);
        o.F32(d.azimuth);
        o.F32(d.elevation);
        o.U32(d.light);
        o.U32(d.ambient);
        o.U32(d.word);
        std::vector<uint32_t> vis;
        if (d.visibleAll) {
            for (size_t k = 0; k < L.size(); ++k) vis.push_back(static_cast<uint32_t>(k));
        } else {
            for (uint32_t id : d.visibleIds) {
                auto it = byId.find(id);
                if (it == byId.end())
                    return c.Fail("\"visible\" names layer id " + std::to_string(id) +
                                  ", which is not there");
                vis.push_back(static_cast<uint32_t>(it->second));
            }
            std::sort(vis.begin(), vis.end());  // the searches walk the set in stacking order
            vis.erase(std::unique(vis.begin(), vis.end()), vis.end());
        }
        o.U32(static_cast<uint32_t>(vis.size()));
        for (uint32_t v : vis) o.U32(v);
        o.U32(d.splatBase);
        if (d.splatBase != 0) {
            o.I32(d.splatSize);
            for (int k = 0; k < 4; ++k) o.I32(d.texels[k]);
            WriteSplatHints(d, order, o);
        }
        WriteNormals(d, o);
        o.U32(d.lightingId);
    }
    o.I32(compress ? 1 : 0);
    for (const LayerDesc& d : L) {
        std::vector<uint8_t> raw;
        Out r{raw};
        for (uint32_t z = 0; z <= d.h; ++z)
            for (uint32_t x = 0; x <= d.w; ++x) {
                uint32_t word = d.vertexFlags;
                if (!d.uniformFlags) word |= Quadrants(d, x, z) << 16;
                r.U32(word);
                r.U16(d.flat ? StoreHeight(d.heights[0], d.base)
                             : StoreHeight(d.heights[x + z * (d.w + 1)], d.base));
            }
        for (uint32_t z = 0; z < d.h; ++z)
            for (uint32_t x = 0; x < d.w; ++x) {
                uint16_t f = d.elemFlags[z * d.w + x];
                // Neighbour bits: the element in that direction belongs to this layer.
                static const int kDir[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                               {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
                for (int k = 0; k < 8; ++k) {
                    const int nx = static_cast<int>(x) + kDir[k][0], nz = static_cast<int>(z) + kDir[k][1];
                    if (nx >= 0 && nz >= 0 && nx < static_cast<int>(d.w) && nz < static_cast<int>(d.h))
                        f = static_cast<uint16_t>(f | (1u << (8 + k)));
                }
                r.U16(f);
                r.I32(d.elemTextures[z * d.w + x]);
                for (int k = 0; k < 16; ++k) r.U8(0);
            }
        const std::vector<uint8_t> block = compress ? Deflate(raw, 9) : raw;
        o.U32(static_cast<uint32_t>(block.size()));
        o.Bytes(block);
    }
    if (out.size() > 0x7FFFFFFFu) return c.Fail("the landscape resource is larger than 2 GB");
    return true;
}

}  // namespace tools
