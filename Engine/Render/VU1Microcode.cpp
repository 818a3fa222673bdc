// The mesh renderer's VU1 microcode, run as C++ routines (formulas: docs/vu1-microcode.md).
//
// The routines keep their own registers (the view matrix and screen constants taken by the
// renderer set-up routine, fade constants, the uniform colour, and each vertex's projected
// values) between calls, as the program's registers would be kept on the chip.
#include "Engine/Render/VU1Microcode.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "ConsoleSdk/ByteOrder.h"
#include "ConsoleSdk/Vu/Vu1.h"

namespace vu1 {
namespace {

using sdk::vu1::RoutineEntry;
using sdk::vu1::Vu;

constexpr int kMaxKickVertices = (kOutBufferQuadwords - 1) / 4;  // 31

// Clip outcode bits.
constexpr uint8_t kClipNear = 1, kClipRight = 2, kClipLeft = 4, kClipTop = 8, kClipBottom = 16;
constexpr float kNearW = 32.0f;

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
};

Vec4 Load(Vu& vu, int qw) { return {vu.F(qw, 0), vu.F(qw, 1), vu.F(qw, 2), vu.F(qw, 3)}; }
Vec4 LoadInt(Vu& vu, int qw) {
    return {float(vu.S(qw, 0)), float(vu.S(qw, 1)), float(vu.S(qw, 2)), float(vu.S(qw, 3))};
}
void Store(Vu& vu, int qw, const Vec4& v) {
    vu.SetF(qw, 0, v.x);
    vu.SetF(qw, 1, v.y);
    vu.SetF(qw, 2, v.z);
    vu.SetF(qw, 3, v.w);
}
float Dot3(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The vertex loops read and write the areas through raw words once the range is known to lie in
// data memory: a checked accessor per word cost more than the arithmetic.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));
inline F4 LoadF4(const uint32_t* q) {
    F4 v;
    std::memcpy(&v, q, 16);
    return v;
}
inline F4 LoadI4(const uint32_t* q) {
    I4 v;
    std::memcpy(&v, q, 16);
    return __builtin_convertvector(v, F4);
}
inline void StoreF4(uint32_t* q, F4 v) { std::memcpy(q, &v, 16); }
inline float Word(const uint32_t* q, int c) {
    float f;
    std::memcpy(&f, q + c, 4);
    return f;
}
inline void SetWord(uint32_t* q, int c, float f) { std::memcpy(q + c, &f, 4); }
// Quadwords [qw, qw + n) when they lie in data memory, else null (the checked loop then runs and
// records the fault).
inline uint32_t* Raw(Vu& vu, int qw, int n) { return vu.InRange(qw, n) ? vu.Span(qw, n) : nullptr; }

// One vertex ready for the GS, before projection: view position, texture coordinates, colour, fog.
struct OutVertex {
    float vx = 0, vy = 0, vz = 0, vw = 0;
    float s = 0, t = 0;
    float r = 0, g = 0, b = 0, a = 0;
    uint8_t clip = 0;
};

struct Registers {
    Vec4 view[4];
    Vec4 fog, centre, radius;  // addresses 4, 5, 6 at set-up
    float guardX = 1, guardY = 1;
    Vec4 fade, fadeCentre;
    Vec4 uniform;
    // The vertex buffer being worked on and the strip block being drawn.
    int base = kPositions, count = 0;
    uint32_t state = 0;
    uint32_t p1 = 0, p2 = 0, p3 = 0;
    int indexArea = 741, uvArea = kNormals;
    bool clipStrips = false;
    // Per-dispatch flags.
    bool coloursAreFloat = false;
    bool normalsAreFloat = false;
    bool texgenFromNormals = false;
    bool specular = false;
    float specularLevel[kAreaEntries] = {};
    Vec4 specColour;
    OutVertex out[kInstSlots];
    // A strip in progress: it carries across the blocks of one group.
    OutVertex strip[kMaxKickVertices];
    int stripCount = 0;
    int buffer = 0;
};

Registers g_regs;

// ---- Projection and output ----------------------------------------------------------------------

uint32_t Depth(float v) {
    double d = v;
    if (!(d >= 0.0)) return 0;
    if (d > 4294967295.0) return 0xFFFFFFFFu;
    return uint32_t(d);
}

uint8_t Outcode(float vx, float vy, float vw) {
    uint8_t c = 0;
    if (vw < kNearW) c |= kClipNear;
    if (vx > g_regs.guardX * vw) c |= kClipRight;
    if (vx < -g_regs.guardX * vw) c |= kClipLeft;
    if (vy > g_regs.guardY * vw) c |= kClipTop;
    if (vy < -g_regs.guardY * vw) c |= kClipBottom;
    return c;
}

// Clamped to [0, hi] and truncated, lane by lane: MAXPS gives its second operand for a NaN, so
// NaN and -0 come out 0.
inline __m128i ClampTruncate(__m128 v, float hi) {
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(hi)));
}

// The set-up routine's projection constants as one kick's vertices use them.
struct Projection {
    __m128 scale;   // radius x, y and 16 radius z: times the view position, before the division
    __m128 centre;  // centre x, y
    float fogCentre, fogScale;
};

Projection CurrentProjection() {
    const Registers& r = g_regs;
    return {_mm_setr_ps(r.radius.x, r.radius.y, 16.0f * r.radius.z, 0.0f),
            _mm_setr_ps(r.centre.x, r.centre.y, 0, 0), r.centre.w, r.fog.w};
}

// Writes the four PACKED quadwords (ST, RGBAQ, FOG, XYZ2) of one vertex. The lanes do the scalar
// formulas' operations in their order, so the words are the same.
void WriteVertex(uint32_t* q, const OutVertex& v, const Projection& p) {
    static_assert(offsetof(OutVertex, a) == offsetof(OutVertex, r) + 12);
    static_assert(offsetof(OutVertex, vw) == offsetof(OutVertex, vx) + 12);
    const float inv = v.vw != 0.0f ? 1.0f / v.vw : 0.0f;
    const __m128 inv4 = _mm_set1_ps(inv);
    // s / w, t / w, then Q (1 / w) and 0.
    const __m128 st = _mm_mul_ps(_mm_setr_ps(v.s, v.t, 0, 0), inv4);
    _mm_storeu_ps(reinterpret_cast<float*>(q), _mm_movelh_ps(st, _mm_set_ss(inv)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 4), ClampTruncate(_mm_loadu_ps(&v.r), 255.0f));
    // Fog: centre w - w * fog w, clamped to [0, 255] and truncated (a NaN gives 0).
    const float fog = p.fogCentre - v.vw * p.fogScale;
    const int f =
        _mm_cvttss_si32(_mm_min_ss(_mm_max_ss(_mm_set_ss(fog), _mm_setzero_ps()), _mm_set_ss(255.0f)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 8), _mm_setr_epi32(0, 0, 0, f << 4));
    // x and y: centre + radius * v * inv at 12.4, clamped; depth as 12.4 fixed point like x and y, so
    // that the buffer holds the units the main processor's primitives, the sprites and the depth
    // read-back use (2^31 at view depth 1).
    const __m128 t = _mm_mul_ps(_mm_mul_ps(p.scale, _mm_loadu_ps(&v.vx)), inv4);
    const __m128i xy = ClampTruncate(_mm_mul_ps(_mm_add_ps(p.centre, t), _mm_set1_ps(16.0f)), 65535.0f);
    const uint32_t z = Depth(_mm_cvtss_f32(_mm_movehl_ps(t, t)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 12), _mm_unpacklo_epi64(xy, _mm_cvtsi32_si128(int(z))));
}

// Sends n vertices under the GIF tag at `tagAddress` from the next output buffer.
void Kick(Vu& vu, int tagAddress, const OutVertex* v, int n) {
    int at = kOutBuffer[g_regs.buffer];
    g_regs.buffer ^= 1;
    uint32_t* q = vu.Span(at, 1 + 4 * n);
    const uint32_t* tag = vu.Span(tagAddress, 1);
    if (!q || !tag) return;
    std::memcpy(q, tag, 16);
    q[0] = (q[0] & ~0x7FFFu) | 0x8000u | uint32_t(n);
    const Projection p = CurrentProjection();
    for (int i = 0; i < n; ++i) WriteVertex(q + 4 + 16 * i, v[i], p);
    vu.Kick(at);
}

OutVertex Lerp(const OutVertex& a, const OutVertex& b, float t) {
    OutVertex o;
    o.vx = a.vx + (b.vx - a.vx) * t;
    o.vy = a.vy + (b.vy - a.vy) * t;
    o.vz = a.vz + (b.vz - a.vz) * t;
    o.vw = a.vw + (b.vw - a.vw) * t;
    o.s = a.s + (b.s - a.s) * t;
    o.t = a.t + (b.t - a.t) * t;
    o.r = a.r + (b.r - a.r) * t;
    o.g = a.g + (b.g - a.g) * t;
    o.b = a.b + (b.b - a.b) * t;
    o.a = a.a + (b.a - a.a) * t;
    return o;
}

// Signed distance to one clip plane (inside when >= 0).
float PlaneDistance(const OutVertex& v, int plane) {
    switch (plane) {
        case 0:
            return v.vw - kNearW;
        case 1:
            return g_regs.guardX * v.vw - v.vx;
        case 2:
            return g_regs.guardX * v.vw + v.vx;
        case 3:
            return g_regs.guardY * v.vw - v.vy;
        default:
            return g_regs.guardY * v.vw + v.vy;
    }
}

// Cuts a triangle against near, right, left, top and bottom, and sends what is left as a fan.
void ClipTriangle(Vu& vu, const OutVertex& a, const OutVertex& b, const OutVertex& c) {
    if (a.clip & b.clip & c.clip) return;
    OutVertex buf[2][16];
    int n = 3;
    buf[0][0] = a, buf[0][1] = b, buf[0][2] = c;
    int cur = 0;
    for (int plane = 0; plane < 5 && n >= 3; ++plane) {
        const OutVertex* in = buf[cur];
        OutVertex* out = buf[cur ^ 1];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const OutVertex& p = in[i];
            const OutVertex& q = in[(i + 1) % n];
            float dp = PlaneDistance(p, plane), dq = PlaneDistance(q, plane);
            if (dp >= 0) out[m++] = p;
            if ((dp >= 0) != (dq >= 0) && m < 16) out[m++] = Lerp(p, q, dp / (dp - dq));
        }
        n = m;
        cur ^= 1;
    }
    if (n >= 3) Kick(vu, kGifFan, buf[cur], n);
}

// Sends the strip gathered so far; `keep` leaves its last two vertices to continue it.
void FlushStrip(Vu& vu, bool keep) {
    Registers& r = g_regs;
    int n = r.stripCount;
    if (n >= 3) {
        bool cut = false;
        if (r.clipStrips)
            for (int i = 0; i < n; ++i) cut = cut || r.strip[i].clip != 0;
        if (!cut) {
            Kick(vu, kGifStrip, r.strip, n);
        } else {
            for (int i = 2; i < n; ++i) {
                const OutVertex& a = r.strip[i - 2];
                const OutVertex& b = r.strip[i - 1];
                const OutVertex& c = r.strip[i];
                if ((a.clip | b.clip | c.clip) == 0)
                    Kick(vu, kGifFan, r.strip + i - 2, 3);
                else
                    ClipTriangle(vu, a, b, c);
            }
        }
    }
    if (keep && n >= 2) {
        r.strip[0] = r.strip[n - 2];
        r.strip[1] = r.strip[n - 1];
        r.stripCount = 2;
    } else if (!keep) {
        r.stripCount = 0;
    }
}

void AddStripVertex(Vu& vu, const OutVertex& v) {
    Registers& r = g_regs;
    if (r.stripCount == kMaxKickVertices) FlushStrip(vu, true);
    r.strip[r.stripCount++] = v;
}

// ---- Routines started by MSCAL -------------------------------------------------------------------

void RendererInit(Vu& vu) {
    Registers& r = g_regs;
    for (int i = 0; i < 4; ++i) r.view[i] = Load(vu, i);
    r.fog = Load(vu, 4);
    r.centre = Load(vu, 5);
    r.radius = Load(vu, 6);
    // The guard band: the part of the 4,096-unit drawing space around the window centre.
    float rx = std::fabs(r.radius.x), ry = std::fabs(r.radius.y);
    r.guardX = rx > 0 ? (2048.0f - std::fabs(r.centre.x - 2048.0f)) / rx : 1.0f;
    r.guardY = ry > 0 ? (2048.0f - std::fabs(r.centre.y - 2048.0f)) / ry : 1.0f;
    r.stripCount = 0;
}

void DoAlphaFade(Vu& vu) {
    g_regs.fade = Load(vu, 7);
    g_regs.fadeCentre = Load(vu, 8);
}

void DoUniformLighting(Vu& vu) { g_regs.uniform = LoadInt(vu, kAmbient); }

// Vertex routines: the buffer is g_regs.base .. base + count, the list entry's p1-p3 are set.
bool BufferOk(Vu& vu) {
    Registers& r = g_regs;
    if (r.base < kPositions || r.count < 0 || r.base + r.count > kColours) {
        vu.Fault("vertex buffer outside the vertex areas");
        return false;
    }
    return true;
}

void IntToFloat(Vu& vu) {
    Registers& r = g_regs;
    // Area by area: the areas do not overlap, so the order of the entries does not matter.
    for (uint32_t a = kAreaEntries; a <= r.p1; a += kAreaEntries) {
        if (uint32_t* q = Raw(vu, r.base + int(a), r.count)) {
            for (int i = 0; i < r.count; ++i) StoreF4(q + 4 * i, LoadI4(q + 4 * i));
            continue;
        }
        for (int i = r.base; i < r.base + r.count; ++i) Store(vu, i + int(a), LoadInt(vu, i + int(a)));
    }
    r.coloursAreFloat = r.p1 >= uint32_t(kAreaEntries);
    r.normalsAreFloat = r.p1 >= uint32_t(2 * kAreaEntries);
}

// A vertex's normal, whether or not the conversion routine has run in this pass.
Vec4 NormalOf(Vu& vu, int i) {
    int q = i + 2 * kAreaEntries;
    return g_regs.normalsAreFloat ? Load(vu, q) : LoadInt(vu, q);
}

void WriteAmbient(Vu& vu) {
    Registers& r = g_regs;
    Vec4 amb = LoadInt(vu, kAmbient);
    if (uint32_t* q = Raw(vu, r.base + int(r.p1), r.count)) {
        const F4 a = {amb.x, amb.y, amb.z, amb.w};
        for (int i = 0; i < r.count; ++i) StoreF4(q + 4 * i, a);
    } else {
        for (int i = r.base; i < r.base + r.count; ++i) Store(vu, i + int(r.p1), amb);
    }
    r.coloursAreFloat = true;
}

void ConvertPrecomputedLighting(Vu& vu) {
    Registers& r = g_regs;
    float alpha = float(vu.S(kAmbient, 3));
    for (int i = r.base; i < r.base + r.count; ++i) {
        int c = i + int(r.p1);
        vu.SetF(c, 3, vu.F(c, 3) * alpha / 128.0f);
    }
    r.coloursAreFloat = true;
}

void ClampLighting(Vu& vu) {
    Registers& r = g_regs;
    if (uint32_t* q = Raw(vu, r.base + int(r.p1), r.count)) {
        // Clamp's tests lane by lane (a NaN stays as it is).
        const F4 lo = {0, 0, 0, 0}, hi = {255, 255, 255, 255};
        for (int i = 0; i < r.count; ++i) {
            const F4 v = LoadF4(q + 4 * i);
            StoreF4(q + 4 * i, v < lo ? lo : (v > hi ? hi : v));
        }
        return;
    }
    for (int i = r.base; i < r.base + r.count; ++i) {
        int c = i + int(r.p1);
        Vec4 v = Load(vu, c);
        Store(vu, c, {Clamp(v.x, 0, 255), Clamp(v.y, 0, 255), Clamp(v.z, 0, 255), Clamp(v.w, 0, 255)});
    }
}

void AddLight(Vu& vu, int colourQw, const Vec4& light, float intensity) {
    if (intensity <= 0) return;
    vu.SetF(colourQw, 0, vu.F(colourQw, 0) + light.x * intensity);
    vu.SetF(colourQw, 1, vu.F(colourQw, 1) + light.y * intensity);
    vu.SetF(colourQw, 2, vu.F(colourQw, 2) + light.z * intensity);
}

// The light routines light as the main processor's object lighting does, so that a mesh lit on
// either side comes out the same: directions point towards the light, normals are bytes of length
// up to 127, light colours are in the GS's unit of 128.
void CalcDirectionalLights(Vu& vu) {
    Registers& r = g_regs;
    uint32_t* colours = Raw(vu, r.base + kAreaEntries, r.count);
    const uint32_t* normals = Raw(vu, r.base + 2 * kAreaEntries, r.count);
    for (uint32_t l = 0; l < r.p2; ++l) {
        Vec4 dir = Load(vu, int(r.p1 + 2 * l));
        Vec4 colour = Load(vu, int(r.p1 + 2 * l + 1));
        if (colours && normals) {
            for (int i = 0; i < r.count; ++i) {
                const F4 n = r.normalsAreFloat ? LoadF4(normals + 4 * i) : LoadI4(normals + 4 * i);
                const float d = n[0] * dir.x + n[1] * dir.y + n[2] * dir.z;
                if (d <= 0) continue;
                uint32_t* c = colours + 4 * i;
                SetWord(c, 0, Word(c, 0) + colour.x * d);
                SetWord(c, 1, Word(c, 1) + colour.y * d);
                SetWord(c, 2, Word(c, 2) + colour.z * d);
            }
            continue;
        }
        for (int i = r.base; i < r.base + r.count; ++i) {
            Vec4 n = NormalOf(vu, i);
            AddLight(vu, i + kAreaEntries, colour, Dot3(n, dir));
        }
    }
}

// Block: (position, 0.05 r^2); colour. Lit inside the radius only, the fall-off 0.05 r^2 / d^2
// held at 2 near the light.
void CalcPointLights(Vu& vu) {
    Registers& r = g_regs;
    for (uint32_t l = 0; l < r.p2; ++l) {
        Vec4 light = Load(vu, int(r.p1 + 2 * l));
        Vec4 colour = Load(vu, int(r.p1 + 2 * l + 1));
        const float r2 = light.w * 20.0f;
        const uint32_t* positions = Raw(vu, r.base, r.count);
        uint32_t* colours = Raw(vu, r.base + kAreaEntries, r.count);
        const uint32_t* normals = Raw(vu, r.base + 2 * kAreaEntries, r.count);
        if (positions && colours && normals) {
            for (int i = 0; i < r.count; ++i) {
                const F4 p = LoadF4(positions + 4 * i);
                const float vx = light.x - p[0], vy = light.y - p[1], vz = light.z - p[2];
                const float q = vx * vx + vy * vy + vz * vz;
                if (!(r2 > q)) continue;
                const F4 n = r.normalsAreFloat ? LoadF4(normals + 4 * i) : LoadI4(normals + 4 * i);
                const float nl = (n[0] * vx + n[1] * vy + n[2] * vz) / 127.0f;
                if (nl <= 0) continue;
                const float atten = std::min(light.w / q, 2.0f);
                const float intensity = nl / std::sqrt(q) * atten;
                if (intensity <= 0) continue;
                uint32_t* c = colours + 4 * i;
                SetWord(c, 0, Word(c, 0) + colour.x * intensity);
                SetWord(c, 1, Word(c, 1) + colour.y * intensity);
                SetWord(c, 2, Word(c, 2) + colour.z * intensity);
            }
            continue;
        }
        for (int i = r.base; i < r.base + r.count; ++i) {
            Vec4 p = Load(vu, i);
            Vec4 n = NormalOf(vu, i);
            Vec4 v{light.x - p.x, light.y - p.y, light.z - p.z, 0};
            float q = Dot3(v, v);
            if (!(r2 > q)) continue;
            float nl = Dot3(n, v) / 127.0f;
            if (nl <= 0) continue;
            float atten = std::min(light.w / q, 2.0f);
            AddLight(vu, i + kAreaEntries, colour, nl / std::sqrt(q) * atten);
        }
    }
}

// Blocks: (apex, c3 = (1/R)^2); (spot direction, c1 = 1 / Lp^2); (colour, c2 = Ls).
void CalcSpotLights(Vu& vu) {
    Registers& r = g_regs;
    for (uint32_t l = 0; l < r.p2; ++l) {
        Vec4 light = Load(vu, int(r.p1 + 3 * l));
        Vec4 axis = Load(vu, int(r.p1 + 3 * l + 1));
        Vec4 colour = Load(vu, int(r.p1 + 3 * l + 2));
        for (int i = r.base; i < r.base + r.count; ++i) {
            Vec4 p = Load(vu, i);
            Vec4 n = NormalOf(vu, i);
            Vec4 v{p.x - light.x, p.y - light.y, p.z - light.z, 0};
            float t = Dot3(axis, v);
            if (t < colour.w) continue;  // nearer the apex than the start disc
            float len = std::sqrt(Dot3(v, v));
            if (len <= 0) continue;
            float c = -Dot3(v, n) / (len * 127.0f);
            if (c <= 0) continue;
            float f = c * (1.0f - t * t * axis.w);
            if (f <= 0) continue;
            Vec4 side{v.x - axis.x * t, v.y - axis.y * t, v.z - axis.z * t, 0};
            float g = f * (1.0f - Dot3(side, side) * light.w / (t * t));
            if (g <= 0) continue;
            AddLight(vu, i + kAreaEntries, colour, g);
        }
    }
}

void GenerateHeightField(Vu& vu) {
    Registers& r = g_regs;
    int width = vu.S(kHeightField, 0), height = vu.S(kHeightField, 1);
    int at = vu.S(kHeightField, 2);
    Vec4 origin = Load(vu, kHeightField + 1);
    Vec4 spacing = Load(vu, kHeightField + 2);
    int n = width * height;
    if (width <= 0 || height <= 0 || at < kPositions || n > kColours - at) {
        vu.Fault("height field outside the vertex areas");
        return;
    }
    int offset = at - kPositions;
    bool flat = (r.state & kStateFlatHeights) != 0;
    // Backwards, so that a shifted grid never overwrites heights it has yet to read.
    for (int k = n - 1; k >= 0; --k) {
        float h = flat ? origin.y : float(vu.S(kPositions + k, 0)) * 2.0f - 65536.0f + origin.y;
        Vec4 p{origin.x + float(k % width) * spacing.x, h, origin.z + float(k / width) * spacing.z, 1.0f};
        Store(vu, at + k, p);
        if (offset > 0) {
            for (int area = 1; area <= 2; ++area) {
                uint32_t* src = vu.Span(kPositions + area * kAreaEntries + k, 1);
                uint32_t* dst = vu.Span(at + area * kAreaEntries + k, 1);
                if (src && dst) std::memcpy(dst, src, 16);
            }
        }
    }
}

Vec4 Normalised(const Vec4& v) {
    float l = std::sqrt(Dot3(v, v));
    if (l <= 0) return {0, 0, 0, 0};
    return {v.x / l, v.y / l, v.z / l, 0};
}

void CalcWaterSpecular(Vu& vu) {
    Registers& r = g_regs;
    int b = int(r.p1);
    Vec4 toLight = Normalised(Load(vu, b));
    Vec4 eye = Load(vu, b + 1);
    r.specColour = LoadInt(vu, b + 4);
    Vec4 g = Load(vu, b + 5);
    float scale = vu.F(b + 6, 3);
    int power = vu.S(b + 7, 0);
    for (int i = r.base; i < r.base + r.count; ++i) {
        Vec4 p = Load(vu, i);
        // The normals are still the unpacked bytes here: the conversion routine runs later.
        Vec4 n = Normalised(NormalOf(vu, i));
        Vec4 e = Normalised({eye.x - p.x, eye.y - p.y, eye.z - p.z, 0});
        Vec4 h = Normalised({toLight.x + e.x, toLight.y + e.y, toLight.z + e.z, 0});
        float s = std::max(0.0f, Dot3(n, h));
        float raised = s;
        for (int k = 1; k < power; ++k) raised *= s;
        r.specularLevel[i - kPositions] = Clamp((raised - g.y) * scale, 0, 128) * g.w / 128.0f;
    }
    r.specular = true;
}

void CalcChromeMapping(Vu&) { g_regs.texgenFromNormals = true; }

void CalcEnviroMapping(Vu& vu) {
    Registers& r = g_regs;
    int b = int(r.p1);
    Vec4 e = Normalised(Load(vu, b));
    float a = vu.F(b + 1, 0), bb = vu.F(b + 1, 1);
    for (int i = r.base; i < r.base + r.count; ++i) {
        int nq = i + 2 * kAreaEntries;
        Vec4 n = Normalised(NormalOf(vu, i));
        float d = 2.0f * Dot3(n, e);
        Vec4 refl{e.x - d * n.x, e.y - d * n.y, e.z - d * n.z, 0};
        vu.SetF(nq, 0, 0.5f + a * refl.x);
        vu.SetF(nq, 1, 0.5f + bb * refl.y);
    }
}

void ApplyTextureMatrix(Vu& vu) {
    Registers& r = g_regs;
    Vec4 m0 = Load(vu, kTexMatrix), m1 = Load(vu, kTexMatrix + 1);
    Vec4 m2 = Load(vu, kTexMatrix + 2), m3 = Load(vu, kTexMatrix + 3);
    for (int i = r.base; i < r.base + r.count; ++i) {
        int nq = i + 2 * kAreaEntries;
        Vec4 in = r.texgenFromNormals ? NormalOf(vu, i) : Load(vu, i);
        vu.SetF(nq, 0, m0.x * in.x + m1.x * in.y + m2.x * in.z + m3.x);
        vu.SetF(nq, 1, m0.y * in.x + m1.y * in.y + m2.y * in.z + m3.y);
    }
}

void Transform(Vu& vu, bool clip) {
    Registers& r = g_regs;
    const Vec4* m = r.view;
    const uint32_t* positions = Raw(vu, r.base, r.count);
    const uint32_t* colours = Raw(vu, r.base + kAreaEntries, r.count);
    if (!positions || !colours || r.base < kPositions || r.base + r.count > kColours) return;
    // The four view components as lanes: each lane multiplies and adds in the scalar order.
    const F4 m0 = {m[0].x, m[0].y, m[0].z, m[0].w}, m1 = {m[1].x, m[1].y, m[1].z, m[1].w};
    const F4 m2 = {m[2].x, m[2].y, m[2].z, m[2].w}, m3 = {m[3].x, m[3].y, m[3].z, m[3].w};
    static_assert(offsetof(OutVertex, vw) == offsetof(OutVertex, vx) + 12);
    static_assert(offsetof(OutVertex, a) == offsetof(OutVertex, r) + 12);
    // The flags in locals: the stores into r.out would make the compiler reload them per vertex.
    const int base = r.base, end = r.base + r.count;
    const uint32_t state = r.state;
    const bool floats = r.coloursAreFloat, plain = !r.specular && !(state & kStateFade);
    const F4 uniform = {r.uniform.x, r.uniform.y, r.uniform.z, r.uniform.w};
    for (int i = base; i < end; ++i) {
        const F4 pv = LoadF4(positions + 4 * (i - base));
        const Vec4 p{pv[0], pv[1], pv[2], pv[3]};
        OutVertex& o = r.out[i - kPositions];
        const F4 view = p.x * m0 + p.y * m1 + p.z * m2 + m3;
        std::memcpy(&o.vx, &view, sizeof view);
        const uint32_t* cq = colours + 4 * (i - base);
        F4 cv;
        if (state & kStateUniform)
            cv = uniform;
        else if (floats)
            cv = LoadF4(cq);
        else
            cv = LoadI4(cq);
        if (plain) {
            std::memcpy(&o.r, &cv, sizeof cv);
            o.clip = clip ? Outcode(o.vx, o.vy, o.vw) : 0;
            continue;
        }
        Vec4 c{cv[0], cv[1], cv[2], cv[3]};
        if (r.specular) {
            float s = r.specularLevel[i - kPositions];
            c.x = std::min(255.0f, c.x + r.specColour.x * s);
            c.y = std::min(255.0f, c.y + r.specColour.y * s);
            c.z = std::min(255.0f, c.z + r.specColour.z * s);
        }
        if (state & kStateFade) {
            Vec4 d{p.x - r.fadeCentre.x, p.y - r.fadeCentre.y, p.z - r.fadeCentre.z, 0};
            float fade = Clamp(r.fade.x - std::sqrt(Dot3(d, d)) * r.fade.w, 0, 128);
            c.w = fade * c.w / 255.0f;
        }
        o.r = c.x, o.g = c.y, o.b = c.z, o.a = c.w;
        o.clip = clip ? Outcode(o.vx, o.vy, o.vw) : 0;
    }
}

void TransformVerts(Vu& vu) { Transform(vu, false); }
void TransformVertsClip(Vu& vu) { Transform(vu, true); }

// The dispatchers: walk a routine list until its first empty entry.
void RunList(Vu& vu, int list, int entries) {
    Registers& r = g_regs;
    for (int e = 0; e < entries; ++e) {
        uint32_t routine = vu.I(list + e, 0);
        if (routine == 0 || vu.Faulted()) break;
        r.p1 = vu.I(list + e, 1);
        r.p2 = vu.I(list + e, 2);
        r.p3 = vu.I(list + e, 3);
        if (!vu.Call(routine)) break;
    }
}

void VertexDispatcher(Vu& vu) {
    Registers& r = g_regs;
    r.base = vu.S(kParams, 0);
    r.count = vu.S(kParams, 1);
    r.state = vu.I(kParams, 3);
    r.coloursAreFloat = false;
    r.normalsAreFloat = false;
    r.texgenFromNormals = false;
    r.specular = false;
    if (!BufferOk(vu)) return;
    RunList(vu, kVertexList, kVertexListEntries);
}

void StripDispatcher(Vu& vu) {
    Registers& r = g_regs;
    int indexBase = vu.S(kParams, 0);
    int block = vu.S(kParams, 1);
    int uvBase = vu.S(kParams, 2);
    r.state = vu.I(kParams, 3);
    if (block == 0) r.stripCount = 0;  // a new group
    r.indexArea = indexBase + 16 * (block & 1);
    r.uvArea = uvBase + 64 * (block & 1);
    vu.SetI(kParams, 1, uint32_t(block + 1));
    if (!vu.InRange(r.indexArea, 16) || !vu.InRange(r.uvArea, 64)) {
        vu.Fault("strip block outside VU1 data memory");
        return;
    }
    RunList(vu, kStripList, kStripListEntries);
}

void ApplyStage2TextureMatrix(Vu& vu) {
    Registers& r = g_regs;
    Vec4 m0 = Load(vu, kTexMatrix), m2 = Load(vu, kTexMatrix + 2), m3 = Load(vu, kTexMatrix + 3);
    // The strip pass's coordinates stand in for x and z of a planar projection.
    for (int j = 0; j < 64; ++j) {
        float s = vu.F(r.uvArea + j, 0), t = vu.F(r.uvArea + j, 1);
        vu.SetF(r.uvArea + j, 0, m0.x * s + m2.x * t + m3.x);
        vu.SetF(r.uvArea + j, 1, m0.y * s + m2.y * t + m3.y);
    }
}

// Strip blocks whose areas lie outside data memory, through the checked accessors.
void RenderBlockChecked(Vu& vu, bool clip) {
    Registers& r = g_regs;
    r.clipStrips = clip;
    for (int j = 0; j < 64; ++j) {
        uint32_t index = vu.I(r.indexArea + j / 4, j % 4);
        if (index == 0) {
            FlushStrip(vu, false);
            continue;
        }
        if (index > uint32_t(kAreaEntries)) {
            vu.Fault("strip index outside the vertex areas");
            FlushStrip(vu, false);
            continue;
        }
        OutVertex v = r.out[index - 1];
        // Generated coordinates are read now: a second-set pass may have changed them since.
        int uv = r.state & kStateUvGenerated ? kNormals + int(index) - 1 : r.uvArea + j;
        v.s = vu.F(uv, 0);
        v.t = vu.F(uv, 1);
        AddStripVertex(vu, v);
    }
    // The block's last strip goes out now; the next block of the group may continue it.
    FlushStrip(vu, true);
}

void RenderBlock(Vu& vu, bool clip) {
    Registers& r = g_regs;
    const uint32_t* indices = Raw(vu, r.indexArea, 16);
    const uint32_t* uvs = Raw(vu, r.uvArea, 64);
    if (!indices || !uvs) return RenderBlockChecked(vu, clip);
    const uint32_t* generated = (r.state & kStateUvGenerated) ? vu.Span(kNormals, kAreaEntries) : nullptr;
    r.clipStrips = clip;
    for (int j = 0; j < 64; ++j) {
        uint32_t index = indices[j];
        if (index == 0) {
            FlushStrip(vu, false);
            continue;
        }
        if (index > uint32_t(kAreaEntries)) {
            vu.Fault("strip index outside the vertex areas");
            FlushStrip(vu, false);
            continue;
        }
        // Straight into the strip: a full one goes out first, keeping its last two vertices.
        if (r.stripCount == kMaxKickVertices) FlushStrip(vu, true);
        OutVertex& v = r.strip[r.stripCount++];
        v = r.out[index - 1];
        // Generated coordinates are read now: a second-set pass may have changed them since.
        const uint32_t* uv = generated ? generated + 4 * (index - 1) : uvs + 4 * j;
        v.s = Word(uv, 0);
        v.t = Word(uv, 1);
    }
    // The block's last strip goes out now; the next block of the group may continue it.
    FlushStrip(vu, true);
}

void RenderStrips(Vu& vu) { RenderBlock(vu, false); }
void RenderStripsClip(Vu& vu) { RenderBlock(vu, true); }

void DetailDropoff(Vu& vu, bool clip) {
    Registers& r = g_regs;
    float inv = vu.F(kDetail, 0);
    int first = vu.S(kParams, 0), count = vu.S(kParams, 1);
    if (first < kColours || count < 0 || first + count > kNormals) {
        vu.Fault("detail range outside the colour area");
        return;
    }
    for (int c = first; c < first + count; ++c) {
        OutVertex& o = r.out[c - kColours];
        // The pass's own alpha (unpacked into the colour entry's w) fades out with distance.
        float a = float(vu.S(c, 3)) * Clamp(1.0f - o.vw * inv, 0, 1);
        o.a = a;
        if (clip) o.clip = Outcode(o.vx, o.vy, o.vw);
    }
}
void DetailDropoffNoClip(Vu& vu) { DetailDropoff(vu, false); }
void DetailDropoffClip(Vu& vu) { DetailDropoff(vu, true); }

void SecondUvPass(Vu& vu) {
    int first = vu.S(kParams, 0), count = vu.S(kParams, 1);
    if (!vu.InRange(first, count)) {
        vu.Fault("second coordinate pass outside VU1 data memory");
        return;
    }
    Vec4 m0 = Load(vu, kTexMatrix), m1 = Load(vu, kTexMatrix + 1), m3 = Load(vu, kTexMatrix + 3);
    for (int e = first; e < first + count; ++e) {
        float u = vu.F(e, 0), v = vu.F(e, 1);
        vu.SetF(e, 0, m0.x * u + m1.x * v + m3.x);
        vu.SetF(e, 1, m0.y * u + m1.y * v + m3.y);
    }
}

// ---- The instance routine ------------------------------------------------------------------------

// Instance space to view space: the instance matrix (columns at 24-26, position at 27), then the
// view matrix.
struct InstanceMatrix {
    Vec4 col[3], pos;
};

Vec4 ToWorld(const InstanceMatrix& m, const Vec4& p) {
    return {Dot3(p, m.col[0]) + m.pos.x, Dot3(p, m.col[1]) + m.pos.y, Dot3(p, m.col[2]) + m.pos.z, 1};
}

void ToView(const Vec4& w, OutVertex& o) {
    const Vec4* m = g_regs.view;
    o.vx = w.x * m[0].x + w.y * m[1].x + w.z * m[2].x + m[3].x;
    o.vy = w.x * m[0].y + w.y * m[1].y + w.z * m[2].y + m[3].y;
    o.vz = w.x * m[0].z + w.y * m[1].z + w.z * m[2].z + m[3].z;
    o.vw = w.x * m[0].w + w.y * m[1].w + w.z * m[2].w + m[3].w;
}

void StripRendererTail(Vu&) {}

void StripRenderer(Vu& vu) {
    Registers& r = g_regs;
    vu.ContinueAt(StripRendererTail);
    uint32_t state = vu.I(kParams, 3);
    InstanceMatrix m;
    for (int c = 0; c < 3; ++c) m.col[c] = Load(vu, kInstMatrix + c);
    m.pos = Load(vu, kInstMatrix + 3);
    if (state & kStateBoxCull) {
        Vec4 guard = Load(vu, kInstGuard);
        uint8_t all = 0xFF;
        for (int k = 0; k < 8; ++k) {
            OutVertex o;
            ToView(ToWorld(m, Load(vu, kInstCorners + k)), o);
            uint8_t code = 0;
            if (o.vw < kNearW) code |= kClipNear;
            if (o.vx * guard.x > o.vw) code |= kClipRight;
            if (o.vx * guard.x < -o.vw) code |= kClipLeft;
            if (o.vy * guard.y > o.vw) code |= kClipTop;
            if (o.vy * guard.y < -o.vw) code |= kClipBottom;
            all &= code;
        }
        if (all) return;  // the whole box is beyond one plane
    }
    Vec4 ambient = LoadInt(vu, kAmbient);
    Vec4 dirs[4], colours[4];
    for (int l = 0; l < 4; ++l) {
        dirs[l] = {vu.F(kInstLightDir, l), vu.F(kInstLightDir + 1, l), vu.F(kInstLightDir + 2, l), 0};
        colours[l] = LoadInt(vu, kInstLightColour + l);
    }
    r.clipStrips = true;
    r.stripCount = 0;
    int slot = 0;
    while (slot < kInstSlots) {
        uint32_t header = 0;
        for (int b = 0; b < 4; ++b) header |= (vu.I(kInstNormals + slot, b) & 0xFF) << (8 * b);
        if (header == 0) break;
        int n = int(header);
        if (slot + 1 + n > kInstSlots) {
            vu.Fault("instance strip runs past its area");
            break;
        }
        for (int j = slot + 1; j <= slot + n; ++j) {
            Vec4 p = Load(vu, kInstPositions + j);
            Vec4 world = ToWorld(m, p);
            OutVertex o;
            ToView(world, o);
            Vec4 nb = LoadInt(vu, kInstNormals + j);
            Vec4 nw{Dot3(nb, m.col[0]) * m.col[0].w, Dot3(nb, m.col[1]) * m.col[1].w,
                    Dot3(nb, m.col[2]) * m.col[2].w, 0};
            Vec4 c = ambient;
            for (int l = 0; l < 4; ++l) {
                float i = Dot3(nw, dirs[l]);
                if (i <= 0) continue;
                c.x += colours[l].x * i;
                c.y += colours[l].y * i;
                c.z += colours[l].z * i;
            }
            if (state & kStateFade) {
                Vec4 d{world.x - r.fadeCentre.x, world.y - r.fadeCentre.y, world.z - r.fadeCentre.z, 0};
                float fade = Clamp(r.fade.x - std::sqrt(Dot3(d, d)) * r.fade.w, 0, 128);
                c.w = fade * c.w / 255.0f;
            }
            o.r = Clamp(c.x, 0, 255), o.g = Clamp(c.y, 0, 255), o.b = Clamp(c.z, 0, 255);
            o.a = Clamp(c.w, 0, 255);
            o.s = vu.F(kInstUvs + j, 0);
            o.t = vu.F(kInstUvs + j, 1);
            o.clip = Outcode(o.vx, o.vy, o.vw);
            AddStripVertex(vu, o);
        }
        FlushStrip(vu, false);
        slot += n + 1;
    }
}

// A routine by its MSCAL immediate, with the mark the image holds at its start.
constexpr RoutineEntry At(uint32_t immediate, const char* name, sdk::vu1::Routine run) {
    return {immediate * 8, EntryMark(immediate * 8), name, run};
}

// The one routine table: start addresses from VU1Microcode.h, in micro-address order.
constexpr RoutineEntry kRoutines[] = {
    At(kStripDispatcher, "VU1StripDispatcher", StripDispatcher),
    At(kVertexDispatcher, "VU1VertexDispatcher", VertexDispatcher),
    At(kDoAlphaFade, "VU1VBDoAlphaFade", DoAlphaFade),
    At(kIntToFloat, "VU1VBIntToFloat", IntToFloat),
    At(kWriteAmbient, "VU1VBWriteAmbient", WriteAmbient),
    At(kClampLighting, "VU1VBClampLighting", ClampLighting),
    At(kCalcDirectionalLights, "VU1VBCalcDirectionalLights", CalcDirectionalLights),
    At(kCalcPointLights, "VU1VBCalcPointLights", CalcPointLights),
    At(kCalcSpotLights, "VU1VBCalcSpotLights", CalcSpotLights),
    At(kConvertPrecomputedLighting, "VU1VBConvertPrecomputedLighting", ConvertPrecomputedLighting),
    At(kRendererInit, "VU1VBRendererInit", RendererInit),
    At(kDoUniformLighting, "VU1VBDoUniformLighting", DoUniformLighting),
    At(kDetailDropoff, "VU1VBDetailDropoff", DetailDropoffNoClip),
    At(kDetailDropoffClip, "VU1VBDetailDropoff_Clip", DetailDropoffClip),
    At(k2ndUVPass, "VU1VB2ndUVPass", SecondUvPass),
    At(kGenerateHeightField, "VU1VBGenerateHeightField", GenerateHeightField),
    At(kCalcWaterSpecular, "VU1VBCalcWaterSpecular", CalcWaterSpecular),
    At(kCalcChromeMapping, "VU1VBCalcChromeMapping", CalcChromeMapping),
    At(kCalcEnviroMapping, "VU1VBCalcEnviroMapping", CalcEnviroMapping),
    At(kApplyTextureMatrix, "VU1VBApplyTextureMatrix", ApplyTextureMatrix),
    At(kApplyStage2TextureMatrix, "VU1VBApplyStage2TextureMatrix", ApplyStage2TextureMatrix),
    At(kCalcDirectionalLightingFast, "VU1VBCalcDirectionalLightingFast", CalcDirectionalLights),
    At(kTransformVerts, "VU1VBTransformVerts", TransformVerts),
    At(kTransformVertsClip, "VU1VBTransformVerts_Clip", TransformVertsClip),
    At(kRenderStrips, "VU1VBRenderStrips", RenderStrips),
    At(kRenderStripsClip, "VU1VBRenderStrips_Clip", RenderStripsClip),
    At(kStripRenderer, "VU1StripRenderer", StripRenderer),
};

// Micro memory as the image loads it: a signature, then an entry mark at each routine.
constexpr uint32_t kProgramBytes = 0x3B08;
constexpr char kSignature[17] = "mesh microcode 1";

void BuildMicro(uint8_t* micro) {
    std::memset(micro, 0, kProgramBytes);
    std::memcpy(micro, kSignature, 16);
    for (const RoutineEntry& e : kRoutines) {
        uint64_t mark = EntryMark(e.byteAddress);
        std::memcpy(micro + e.byteAddress, &mark, 8);
    }
}

void Put32(uint8_t*& p, uint32_t v) {
    le::Put32(p, v);
    p += 4;
}

void ResetRegisters() { g_regs = Registers{}; }

}  // namespace

void RegisterMicrocode() {
    sdk::vu1::RegisterProgram(kRoutines, sizeof kRoutines / sizeof kRoutines[0], ResetRegisters);
}

void WriteMicrocodeImage(void* out) {
    static uint8_t micro[kProgramBytes];
    BuildMicro(micro);
    uint8_t* p = static_cast<uint8_t*>(out);
    constexpr uint32_t kMpg = 0x4A000000u;
    // One cnt tag of 948 quadwords; its own VIF words start the first block.
    Put32(p, 0x10000000u | 948u);
    Put32(p, 0);
    Put32(p, 0);
    Put32(p, kMpg);  // 256 doublewords (NUM 0) to micro address 0
    std::memcpy(p, micro, 2048);
    p += 2048;
    for (uint32_t b = 1; b <= 6; ++b) {
        Put32(p, 0);
        Put32(p, kMpg | (0x100u * b));
        std::memcpy(p, micro + 2048 * b, 2048);
        p += 2048;
    }
    Put32(p, 0);
    Put32(p, kMpg | (97u << 16) | 0x700u);
    std::memcpy(p, micro + 0x3800, 97 * 8);
    p += 97 * 8;
    // End tag with NOP codes.
    Put32(p, 0x70000000u);
    Put32(p, 0);
    Put32(p, 0);
    Put32(p, 0);
}

}  // namespace vu1
