#include "Engine/Render/PolyClip.h"

#include "Engine/Debug/ErrorSink.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"

namespace {

Vertex_DST2Ex vClipped[kMaxClipVertices];

enum ClipPlane { kLeft, kRight, kTop, kBottom, kNear };

bool Inside(const Vertex_DST2Ex* v, ClipPlane p) {
    switch (p) {
        case kLeft:
            return (v->clip & kClipLeft) == 0;
        case kRight:
            return v->vz <= v->vx;
        case kTop:
            return v->vz <= v->vy;
        case kBottom:
            return v->vz <= -v->vy;
        default:
            return v->vz <= -32.0f;
    }
}

float EdgeT(const Vertex_DST2Ex* a, const Vertex_DST2Ex* b, ClipPlane p) {
    switch (p) {
        case kLeft: {
            const float d0 = a->vx + a->vz, d1 = b->vx + b->vz;
            return d0 / (d0 - d1);
        }
        case kRight: {
            const float d0 = a->vx - a->vz, d1 = b->vx - b->vz;
            return d0 / (d0 - d1);
        }
        case kTop: {
            const float d0 = a->vy - a->vz, d1 = b->vy - b->vz;
            return d0 / (d0 - d1);
        }
        case kBottom: {
            const float d0 = a->vy + a->vz, d1 = b->vy + b->vz;
            return d0 / (d0 - d1);
        }
        default:
            return (a->vz + 32.0f) / (a->vz - b->vz);
    }
}

uint8_t LerpByte(uint8_t a, uint8_t b, int ti) {
    const int d = (static_cast<int>(b) - static_cast<int>(a)) * ti;
    // Rounded down for falling values too.
    const int q = d >= 0 ? d / 256 : -((-d + 255) / 256);
    return static_cast<uint8_t>(a + q);
}

void LerpColour(Vertex_DST1* out, const Vertex_DST1* a, const Vertex_DST1* b, float t) {
    const int ti = static_cast<int>(t * 256.0f);
    out->color.r = LerpByte(a->color.r, b->color.r, ti);
    out->color.g = LerpByte(a->color.g, b->color.g, ti);
    out->color.b = LerpByte(a->color.b, b->color.b, ti);
    out->color.a = LerpByte(a->color.a, b->color.a, ti);
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

Vertex_DST2Ex* MakeVertex(int& used, Vertex_DST2Ex* a, Vertex_DST2Ex* b, ClipPlane p) {
    const float t = EdgeT(a, b, p);
    Vertex_DST2Ex* v = &vClipped[used++];
    v->vx = Lerp(a->vx, b->vx, t);
    v->vy = Lerp(a->vy, b->vy, t);
    v->vz = Lerp(a->vz, b->vz, t);
    v->clip = 0;
    v->q = p == kNear ? 0.03125f : -1.0f / v->vz;
    v->z = v->q * kDepthScale;
    const Display* d = g_pDisplay;
    const float xc = d->GetXCenter(), yc = d->GetYCenter();
    const float rx = d->GetScreenRadiusX(), ry = d->GetScreenRadiusY();
    switch (p) {
        case kLeft:
        case kRight:
            v->x = p == kLeft ? d->GetWindowLeft() : d->GetWindowRight();
            v->y = yc - v->vy * ry * v->q;
            break;
        case kTop:
        case kBottom:
            v->y = p == kTop ? d->GetWindowTop() : d->GetWindowBottom();
            v->x = xc + v->vx * rx * v->q;
            break;
        default:
            v->x = xc + v->vx * rx * v->q;
            v->y = yc - v->vy * ry * v->q;
            break;
    }
    const ePolyClipInterpType kind = g_pRender ? g_pRender->GetPolyClipInterpFunc() : ePolyClipDST1;
    if (kind == ePolyClipDST2Ex)
        ClipDST2Ex(v, a, b, t);
    else if (kind == ePolyClipDST1Linear)
        ClipDST1Linear(v, a, b, t);
    else
        ClipDST1(v, a, b, t);
    return v;
}

}  // namespace

void ClipDST1(Vertex_DST1* out, Vertex_DST1* a, Vertex_DST1* b, float t) {
    LerpColour(out, a, b, t);
    out->fog = Lerp(a->fog, b->fog, t);
    out->s = Lerp(a->s, b->s, t);
    out->t = Lerp(a->t, b->t, t);
}

void ClipDST2Ex(Vertex_DST2Ex* out, Vertex_DST2Ex* a, Vertex_DST2Ex* b, float t) {
    ClipDST1(out, a, b, t);
    out->s2 = Lerp(a->s2, b->s2, t);
    out->t2 = Lerp(a->t2, b->t2, t);
}

void ClipDST1Linear(Vertex_DST1* out, Vertex_DST1* a, Vertex_DST1* b, float t) {
    LerpColour(out, a, b, t);
    out->fog = Lerp(a->fog, b->fog, t);
    const Display* d = g_pDisplay;
    const float w = static_cast<float>(d->GetWidth()), h = static_cast<float>(d->GetHeight());
    out->s = (out->x - (2048.0f - w / 2.0f)) / w;
    out->t = (out->y - d->GetWindowTop()) / h;
    out->q = 1.0f;
}

int ClipPolygon(Vertex_DST2Ex** vertices, int count) {
    uint32_t all = 0x3F, any = 0;
    for (int i = 0; i < count; ++i) {
        all &= vertices[i]->clip;
        any |= vertices[i]->clip;
    }
    all &= 0x3F;
    any &= 0x3F;
    if (count <= 0 || all != 0) return 0;
    if (any == 0) return count;
    // Each crossed plane may add a vertex; more input than this would overrun the lists.
    if (count > kMaxClipInputVertices) {
        ErrorSink::Record("ClipPolygon: too many vertices to clip");
        return 0;
    }

    Vertex_DST2Ex* local[kMaxClipVertices];
    Vertex_DST2Ex** in = vertices;
    Vertex_DST2Ex** out = local;
    int n = count;
    int used = 0;
    static const ClipPlane kPlanes[] = {kLeft, kRight, kTop, kBottom, kNear};
    static const uint32_t kBits[] = {kClipLeft, kClipRight, kClipTop, kClipBottom, kClipNear};
    for (int p = 0; p < 5; ++p) {
        if ((any & kBits[p]) == 0) continue;
        const ClipPlane plane = kPlanes[p];
        int m = 0;
        Vertex_DST2Ex* prev = in[n - 1];
        bool prevInside = Inside(prev, plane);
        for (int i = 0; i < n; ++i) {
            Vertex_DST2Ex* cur = in[i];
            const bool curInside = Inside(cur, plane);
            if (curInside != prevInside && m < kMaxClipVertices && used < kMaxClipVertices)
                out[m++] = MakeVertex(used, prev, cur, plane);
            if (curInside && m < kMaxClipVertices) out[m++] = cur;
            prev = cur;
            prevInside = curInside;
        }
        if (m < 2) return 0;
        n = m;
        in = out;
        out = in == local ? vertices : local;
    }
    if (in == local)
        for (int i = 0; i < n; ++i) vertices[i] = local[i];
    return n;
}
