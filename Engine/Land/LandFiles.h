// Reading the landscape layers (resource type 1) from a container of the disc container's shape.
// Included by the translation units that instantiate it (the engine over the disc File; tests and
// the fuzz target over their own files).
//
// Every count, size and index the file gives is checked against what is left of the resource,
// against the 1024-element grid and against the layers it names before anything is allocated or
// read; a bad layer ends the read with a code and a message, and the landscape is left empty.
#pragma once

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Land/Landscape.h"
#include "Include/RsrcFile.h"
#include "Include/ThreadSafe.h"
#include "Include/Timer.h"

template <class TContainer>
class LayerResourceReader {
public:
    LayerResourceReader(Landscape& land, TContainer& file) : m_Land(land), m_File(file) {}

    int Read() {
        // A level without a landscape resource, or with an empty one, has no layers.
        if (m_File.OpenResource(kLandLayerResourceType, 0, 0) != RSRC_OK) return kLandReadOk;
        const int size = m_File.ResourceSizeRemaining();
        m_uRemaining = size < 0 ? 0u : static_cast<uint32_t>(size);
        if (m_uRemaining == 0) {
            m_File.CloseResource();
            return kLandReadOk;
        }
        const int result = ReadAll();
        m_File.CloseResource();
        if (m_bInflateReady) inflateEnd(&m_Inflate);
        if (result != kLandReadOk) {
            // Nothing of a refused resource stays: the level must not run on half a landscape.
            m_Land.FreeLayers();
        }
        return result;
    }

private:
    // Smallest header: fixed fields, an empty name, no visibility set, no splats, one normal.
    static constexpr uint32_t kMinHeaderBytes = 7 * 4 + 2 + 4 + 8 + 12 + 4 + 4 + 4 + 4;
    static constexpr uint32_t kVertexRecordBytes = 6;
    static constexpr uint32_t kElementRecordBytes = 22;

    int Fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4))) {
        LandReadError& e = m_Land.m_ReadError;
        e.code = code;
        va_list args;
        va_start(args, format);
        std::vsnprintf(e.message, sizeof(e.message), format, args);
        va_end(args);
        return code;
    }

    bool Bytes(void* out, uint32_t n) {
        if (n > m_uRemaining) return false;
        unsigned int got = n;
        if (n && (m_File.ReadData(out, &got) != RSRC_OK || got != n)) {
            m_uRemaining = 0;
            return false;
        }
        m_uRemaining -= n;
        return true;
    }
    bool U32(uint32_t& v) {
        unsigned char b[4];
        if (!Bytes(b, 4)) return false;
        v = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
            (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
        return true;
    }
    bool I32(int32_t& v) {
        uint32_t u;
        if (!U32(u)) return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& v) {
        uint32_t u;
        if (!U32(u)) return false;
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool Skip(uint32_t n) {
        if (n > m_uRemaining) return false;
        if (n && m_File.SkipData(n) != RSRC_OK) {
            m_uRemaining = 0;
            return false;
        }
        m_uRemaining -= n;
        return true;
    }

    void Progress(uint32_t step, uint32_t total) {
        const uint32_t now = GetMilliseconds_PS();
        if (now - m_uLastProgress < 51) return;
        if (g_pEngineInterface)
            g_pEngineInterface->UpdateLoadingProgress(eProgressLandscapeLayers,
                                                      static_cast<float>(step) / static_cast<float>(total));
        m_uLastProgress = now;
    }

    static VECTOR3D Colour(uint32_t rgb) {
        return VECTOR3D(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
                        static_cast<float>(rgb & 0xFF) / 255.0f);
    }

    int ReadAll() {
        uint32_t n;
        if (!U32(n)) return Fail(kLandReadTruncated, "the landscape resource has no layer count");
        // Each layer needs at least its header and a block's byte count; the compression word follows.
        if (n > 0xFFFF || static_cast<uint64_t>(n) * (kMinHeaderBytes + 4) + 4 > m_uRemaining)
            return Fail(kLandReadTruncated, "%u layers cannot fit in %u bytes", n, m_uRemaining);
        m_Land.m_abbWorld.SetInvalid();
        m_uLastProgress = GetMilliseconds_PS();
        const uint32_t total = n ? 3 * n : 1;
        for (uint32_t i = 0; i < n; ++i) {
            Progress(i + 1, total);
            const int r = ReadHeader(i, n);
            if (r != kLandReadOk) return r;
        }
        // Pass 2: each layer's overlap range within its visibility set.
        for (uint32_t i = 0; i < n; ++i) {
            Progress(n + i + 1, total);
            Layer* L = m_Land.m_daLayers[static_cast<int>(i)];
            L->m_usFirstOverlap = 0xFFFF;
            for (int k = 0; k < L->m_VisibilitySet.Count(); ++k) {
                const Layer* O = m_Land.m_daLayers[L->m_VisibilitySet[k]];
                if (L->DoesOverlap(O)) {
                    if (L->m_usFirstOverlap == 0xFFFF) L->m_usFirstOverlap = static_cast<uint16_t>(k);
                    L->m_usLastOverlap = static_cast<uint16_t>(k);
                }
            }
        }
        int32_t compressed;
        if (!I32(compressed))
            return Fail(kLandReadTruncated, "the landscape resource has no compression word");
        for (uint32_t i = 0; i < n; ++i) {
            Progress(2 * n + i + 1, total);
            const int r = ReadBlock(i, compressed > 0);
            if (r != kLandReadOk) return r;
        }
        return kLandReadOk;
    }

    int ReadHeader(uint32_t i, uint32_t n) {
        Layer* L = m_Land.TakeLayer();
        m_Land.m_daLayers.Add(L);
        uint32_t id, width, height, type;
        if (!U32(id) || !U32(width) || !U32(height))
            return Fail(kLandReadTruncated, "layer %u: the header is cut short", i);
        if (width == 0 || height == 0 || width > kLandMaxElems || height > kLandMaxElems)
            return Fail(kLandReadBadSize, "layer %u: size %u x %u is outside 1..1024", i, width, height);
        const uint64_t verts = static_cast<uint64_t>(width + 1) * (height + 1);
        const uint64_t raw =
            verts * kVertexRecordBytes + static_cast<uint64_t>(width) * height * kElementRecordBytes;
        // A layer stored uncompressed must find its records in what is left; compressed data
        // shrinks at most about a thousandfold.
        if (raw / 1032 > m_uRemaining)
            return Fail(kLandReadBadSize, "layer %u: %u x %u elements cannot fit in the resource", i, width,
                        height);
        L->m_iID = static_cast<int>(id);
        if (L->Allocate(width, height) != 0)
            return Fail(kLandReadNoGrid, "layer %u: no memory for its grid", i);
        int32_t xo, zo;
        float base;
        unsigned char len[2];
        if (!U32(type) || !I32(xo) || !I32(zo) || !F32(base) || !Bytes(len, 2))
            return Fail(kLandReadTruncated, "layer %u: the header is cut short", i);
        if (xo < 0 || zo < 0 || static_cast<uint32_t>(xo) + width > kLandMaxElems ||
            static_cast<uint32_t>(zo) + height > kLandMaxElems)
            return Fail(kLandReadBadSize, "layer %u: origin (%d, %d) puts it outside the 1024-element grid",
                        i, xo, zo);
        if (!Skip(static_cast<uint32_t>(len[0] | (len[1] << 8))))
            return Fail(kLandReadTruncated, "layer %u: the name runs past the resource", i);
        L->m_eType = static_cast<LayerType>(type);
        // Its bands must hold two vertex rows of at most 216 vertices.
        if (L->m_eType == eLayerWater && width > static_cast<uint32_t>(Layer::kMaxWaterWidth))
            return Fail(kLandReadBadSize, "layer %u: a water layer of %u elements is wider than %d", i, width,
                        Layer::kMaxWaterWidth);
        uint32_t flags;
        float azimuth, elevation;
        uint32_t light, ambient, word, visCount;
        if (!U32(flags) || !F32(azimuth) || !F32(elevation) || !U32(light) || !U32(ambient) || !U32(word) ||
            !U32(visCount))
            return Fail(kLandReadTruncated, "layer %u: the header is cut short", i);
        L->m_dwFlags &= ~(Layer::kFlat | Layer::kUniformNormals);
        if (flags & 0x2) L->m_dwFlags |= Layer::kAltBlendGroup;
        if (flags & 0x4) L->m_dwFlags |= Layer::kUniformNormals;
        if (flags & 0x8) L->m_dwFlags |= Layer::kOutdoor;
        if (flags & 0x10) L->m_dwFlags |= Layer::kFlat;
        L->m_vOrigin =
            VECTOR3D(static_cast<float>(xo) * kLandElemSize, base, static_cast<float>(zo) * kLandElemSize);
        L->m_iXOrigin = xo;
        L->m_iZOrigin = zo;
        L->m_GlobalLighting.m_vDirection =
            VECTOR3D(std::cos(azimuth) * std::cos(elevation), std::sin(elevation),
                     -std::sin(azimuth) * std::cos(elevation));
        L->m_GlobalLighting.m_vColor = Colour(light);
        L->m_GlobalLighting.m_vAmbient = Colour(ambient);
        L->m_GlobalLighting.m_dwWord = word;
        if (static_cast<uint64_t>(visCount) * 4 > m_uRemaining)
            return Fail(kLandReadTruncated, "layer %u: %u visibility entries run past the resource", i,
                        visCount);
        for (uint32_t k = 0; k < visCount; ++k) {
            int32_t index;
            I32(index);
            // The searches and pass 2 look up every entry: it must name a layer of this resource.
            if (index < 0 || static_cast<uint32_t>(index) >= n)
                return Fail(kLandReadBadIndex, "layer %u: visibility entry %u names layer %d of %u", i, k,
                            index, n);
            if (static_cast<uint32_t>(index) == i) L->m_iVisSetIndex = L->m_VisibilitySet.Count();
            L->m_VisibilitySet.Add(static_cast<uint16_t>(index));
        }
        uint32_t splat;
        if (!U32(splat)) return Fail(kLandReadTruncated, "layer %u: the header is cut short", i);
        L->m_SplatBaseTextureID = splat;
        if (splat != 0) {
            int32_t size, l, r, t, b;
            if (!I32(size) || !I32(l) || !I32(r) || !I32(t) || !I32(b))
                return Fail(kLandReadTruncated, "layer %u: the splat fields are cut short", i);
            L->m_iSplatBaseTextureSize = size;
            L->m_rcSplatBaseTexels = {l, t, r, b};
            const int hr = ReadSplatHints(L, i);
            if (hr != kLandReadOk) return hr;
        }
        const uint32_t normals = L->AreNormalsUniform() ? 1u : static_cast<uint32_t>(verts);
        if (static_cast<uint64_t>(normals) * 4 + 4 > m_uRemaining)
            return Fail(kLandReadTruncated, "layer %u: %u normals run past the resource", i, normals);
        L->m_pNormals = static_cast<CompressedNormal*>(ThreadSafeMalloc(normals * sizeof(CompressedNormal)));
        Bytes(L->m_pNormals, normals * 4);
        uint32_t lighting;
        U32(lighting);
        L->m_LightingID = lighting;
        return kLandReadOk;
    }

    int ReadSplatHints(Layer* L, uint32_t i) {
        uint32_t count;
        // A hint is at least its rectangle, a texture count and three plane fields.
        if (!U32(count) || static_cast<uint64_t>(count) * 32 > m_uRemaining)
            return Fail(kLandReadBadHint, "layer %u: the splat hints run past the resource", i);
        L->FreeSplatHints();
        L->m_daSplatHints.SetSize(static_cast<int>(count));
        for (uint32_t h = 0; h < count; ++h) {
            LayerSplatHint& hint = L->m_daSplatHints[static_cast<int>(h)];
            int32_t l, r, t, b, nIds;
            if (!I32(l) || !I32(r) || !I32(t) || !I32(b) || !I32(nIds))
                return Fail(kLandReadTruncated, "layer %u: splat hint %u is cut short", i, h);
            if (l < 0 || t < 0 || l >= r || t >= b || r > L->m_iWidth || b > L->m_iHeight)
                return Fail(kLandReadBadHint,
                            "layer %u: splat hint %u covers (%d, %d)-(%d, %d) outside the layer", i, h, l, t,
                            r, b);
            if (nIds < 0 || nIds > kMaxSplatHintTextures)
                return Fail(kLandReadBadHint, "layer %u: splat hint %u has %d textures (at most 10)", i, h,
                            nIds);
            hint.m_rcElems = {l, t, r, b};
            hint.m_nTextureIDs = nIds;
            for (int k = 0; k < nIds; ++k)
                if (!U32(hint.m_aTextureIDs[k].m_dwID))
                    return Fail(kLandReadTruncated, "layer %u: splat hint %u is cut short", i, h);
            int32_t pw, ph, pc;
            if (!I32(pw) || !I32(ph) || !I32(pc))
                return Fail(kLandReadTruncated, "layer %u: splat hint %u is cut short", i, h);
            // The chunk builder reads the planes by the rectangle: they must be exactly its size.
            if (pw != r - l + 1 || ph != b - t + 1 || pc != nIds)
                return Fail(kLandReadBadHint,
                            "layer %u: splat hint %u has %d planes of %d x %d for %d textures", i, h, pc, pw,
                            ph, nIds);
            const uint32_t bytes = static_cast<uint32_t>(pc * pw * ph);
            if (bytes > m_uRemaining)
                return Fail(kLandReadTruncated, "layer %u: splat hint %u's planes run past the resource", i,
                            h);
            ElemAndVertHints& ev = hint.m_EVHints;
            ev.Free();
            ev.m_iWidth = pw;
            ev.m_iHeight = ph;
            ev.m_nPlanes = pc;
            ev.m_pPlanes = static_cast<uint8_t*>(ThreadSafeMalloc(bytes + 4));
            std::memset(ev.m_pPlanes + bytes, 0, 4);
            Bytes(ev.m_pPlanes, bytes);
        }
        return kLandReadOk;
    }

    int ReadBlock(uint32_t i, bool compressed) {
        Layer* L = m_Land.m_daLayers[static_cast<int>(i)];
        const uint32_t W = static_cast<uint32_t>(L->m_iWidth), H = static_cast<uint32_t>(L->m_iHeight);
        const uint32_t verts = (W + 1) * (H + 1);
        const uint32_t records = verts * kVertexRecordBytes + W * H * kElementRecordBytes;
        const uint32_t room = verts * 8 + W * H * 24;
        uint32_t c;
        if (!U32(c)) return Fail(kLandReadTruncated, "layer %u: the block's byte count is missing", i);
        if (c > m_uRemaining)
            return Fail(kLandReadTruncated, "layer %u: the block of %u bytes runs past the resource", i, c);
        if (!compressed && c > room)
            return Fail(kLandReadBadBlock,
                        "layer %u: the block of %u bytes is larger than its %u-byte buffer", i, c, room);
        if (!compressed && c < records)
            return Fail(kLandReadBadBlock,
                        "layer %u: the block of %u bytes is shorter than its %u bytes of records", i, c,
                        records);
        uint8_t* buffer = static_cast<uint8_t*>(ThreadSafeMalloc(room));
        if (compressed) {
            uint8_t* stored = static_cast<uint8_t*>(ThreadSafeMalloc(c ? c : 1));
            Bytes(stored, c);
            if (!m_bInflateReady) {
                m_Inflate = z_stream{};
                m_Inflate.zalloc = &ZlibAlloc;
                m_Inflate.zfree = &ZlibFree;
                m_bInflateReady = inflateInit(&m_Inflate) == Z_OK;
            }
            int z = Z_DATA_ERROR;
            if (m_bInflateReady) {
                m_Inflate.next_in = stored;
                m_Inflate.avail_in = c;
                m_Inflate.next_out = buffer;
                m_Inflate.avail_out = room;
                m_Inflate.total_out = 0;
                z = inflate(&m_Inflate, Z_FINISH);
            }
            const uLong got = m_bInflateReady ? m_Inflate.total_out : 0;
            ThreadSafeFree(stored);
            if (m_bInflateReady) inflateReset(&m_Inflate);
            if (z != Z_STREAM_END || got != records) {
                ThreadSafeFree(buffer);
                return Fail(kLandReadBadBlock,
                            "layer %u: the compressed block does not inflate to its %u bytes", i, records);
            }
        } else {
            Bytes(buffer, c);
        }
        bool sameHeight = true, sameFlag = true;
        const uint8_t* p = buffer;
        for (uint32_t v = 0; v < verts; ++v, p += kVertexRecordBytes) {
            const uint32_t word = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                  (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
            const uint16_t flag = static_cast<uint16_t>((word & 0x0FFF) | ((word & 0xF0000) >> 4));
            const uint16_t height = static_cast<uint16_t>(p[4] | (p[5] << 8));
            L->m_daVertFlags[static_cast<int>(v)] = flag;
            L->m_daVertHeights[static_cast<int>(v)] = height;
            if (flag != L->m_daVertFlags[0]) sameFlag = false;
            if (height != L->m_daVertHeights[0]) sameHeight = false;
        }
        if (sameHeight) {
            const uint16_t h = L->m_daVertHeights[0];
            L->m_daVertHeights.SetSize(1);
            L->m_daVertHeights[0] = h;
            L->m_dwFlags |= Layer::kFlat;
        }
        if (sameFlag) {
            const uint16_t f = L->m_daVertFlags[0];
            L->m_daVertFlags.SetSize(1);
            L->m_daVertFlags[0] = f;
            L->m_dwFlags |= Layer::kUniformVertFlags;
        }
        L->UpdateBoundingBox();
        for (uint32_t e = 0; e < W * H; ++e, p += kElementRecordBytes) {
            LandElement& el = L->m_pElems[e];
            el.m_wFlags = static_cast<uint16_t>(p[0] | (p[1] << 8));
            const int32_t id = static_cast<int32_t>(
                static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8) |
                (static_cast<uint32_t>(p[4]) << 16) | (static_cast<uint32_t>(p[5]) << 24));
            if (id < 0) {
                el.m_wTexture = static_cast<uint16_t>(id & 0xFFFF);
                el.m_wFlags |= kElemNegativeTexture;
            } else {
                el.m_wTexture = static_cast<uint16_t>(m_Land.TextureIndexOf(static_cast<DataUnitID>(id)));
            }
        }
        ThreadSafeFree(buffer);
        return kLandReadOk;
    }

    Landscape& m_Land;
    TContainer& m_File;
    uint32_t m_uRemaining = 0;
    uint32_t m_uLastProgress = 0;
    z_stream m_Inflate{};
    bool m_bInflateReady = false;
};

template <class TFile>
int Landscape::ReadLayersFrom(RsrcFileBase<TFile>* file) {
    m_ReadError = LandReadError();
    LayerResourceReader<RsrcFileBase<TFile>> reader(*this, *file);
    return reader.Read();
}
