// A GS dump's frames drawn twice: by the GS stand-in as the dump is played, and by Mesa's
// llvmpipe from the primitives the GS recorded, with the textures the GS sampled and into a frame
// buffer for each buffer the GS drew into. A frame is the records up to the display's switch to
// the buffer it drew (the write of DISPFB1).
//
// The dump is decoded once (its packets copied to aligned memory) before anything is timed. A
// first play records each frame's primitives and textures; the peer draws the frame from them and
// the buffer shown is compared with ours after every frame. Then
// the dump is played again with nothing recorded, each frame timed alone.
#pragma once

#include "bench/Coverage.h"
#include "bench/Stats.h"
#include "bench/SurfacelessGl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ConsoleSdk/Gs/Gif.h"
#include "ConsoleSdk/Gs/Gs.h"
#include "ConsoleSdk/Gs/GsDump.h"
#include "ConsoleSdk/Host/Png.h"
#include "ConsoleSdk/Registers.h"

namespace dumppeer {

using benchstats::ThreadSeconds;

inline double WallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// One thread: its processor time; more: the wall clock.
inline double Now(int threads) { return threads > 1 ? WallSeconds() : ThreadSeconds(); }

// Anonymous memory outside the console's heap, which a dump of many frames outgrows.
struct Block {
    uint8_t* data = nullptr;
    size_t size = 0;
    Block() = default;
    bool Allocate(size_t n) {
        if (data) munmap(data, size);
        data = nullptr, size = 0;
        if (n == 0) return true;
        void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) data = static_cast<uint8_t*>(p), size = n;
        return data != nullptr;
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() {
        if (data) munmap(data, size);
    }
};

// The dump's bytes, mapped.
struct Mapped {
    const uint8_t* data = nullptr;
    size_t size = 0;
    explicit Mapped(const std::filesystem::path& path) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) data = static_cast<const uint8_t*>(p), size = size_t(st.st_size);
        }
        close(fd);
    }
    ~Mapped() {
        if (data) munmap(const_cast<uint8_t*>(data), size);
    }
};

// The dump's records, decoded: packets in aligned memory, register writes, and the frames as
// runs of records each ending at a vertical blank.
class Dump {
public:
    bool Decode(const Mapped& file, std::string* error) {
        file_ = &file;
        if (!file.data || file.size < sdk::gs::kDumpHeaderBytes ||
            std::memcmp(file.data, "GSDUMP01", 8) != 0) {
            *error = "not a GS dump";
            return false;
        }
        // Two passes: the packets' size first, then their copies.
        for (int pass = 0; pass < 2; ++pass) {
            size_t pos = sdk::gs::kDumpHeaderBytes, bytes = 0;
            records_.clear(), frameEnds_.clear(), shown_.clear();
            while (pos < file.size) {
                const uint8_t type = file.data[pos++];
                const size_t left = file.size - pos;
                Rec r{};
                r.type = char(type);
                if (type == 'G') {
                    if (left < 5) return Fail(error, "a cut packet record", pos);
                    const uint8_t* h = file.data + pos;
                    r.path = h[0];
                    r.qwc =
                        uint32_t(h[1]) | uint32_t(h[2]) << 8 | uint32_t(h[3]) << 16 | uint32_t(h[4]) << 24;
                    pos += 5;
                    if (r.qwc > (file.size - pos) / 16)
                        return Fail(error, "a packet longer than the file", pos);
                    r.at = bytes;
                    if (pass == 1) std::memcpy(packets_.data + bytes, file.data + pos, size_t(r.qwc) * 16);
                    bytes += size_t(r.qwc) * 16;
                    pos += size_t(r.qwc) * 16;
                } else if (type == 'P') {
                    if (left < 12) return Fail(error, "a cut register record", pos);
                    for (int i = 0; i < 4; ++i) r.address |= uint32_t(file.data[pos + size_t(i)]) << (8 * i);
                    for (int i = 0; i < 8; ++i)
                        r.value |= uint64_t(file.data[pos + 4 + size_t(i)]) << (8 * i);
                    if (r.address < sdk::hw::GS_PMODE || r.address >= sdk::hw::GS_PMODE + 0x2000)
                        return Fail(error, "a write of no GS register", pos);
                    pos += 12;
                    if (r.address == sdk::hw::GS_DISPFB1) {
                        // DISPFB's base, width and format as FRAME holds them.
                        frameEnds_.push_back(records_.size() + 1);
                        shown_.push_back((r.value & 0x1FF) | ((r.value >> 9) & 63) << 16 |
                                         ((r.value >> 15) & 31) << 24);
                    }
                } else if (type == 'V') {
                } else {
                    return Fail(error, "an unknown record", pos - 1);
                }
                records_.push_back(r);
            }
            if (pass == 0 && !packets_.Allocate(bytes)) return Fail(error, "no memory for the packets", 0);
        }
        return true;
    }

    // Frames the dump holds whole.
    int Frames() const { return int(frameEnds_.size()); }
    // The buffer frame i ends by showing, as a FRAME register's value.
    uint64_t Shown(int frame) const { return shown_[size_t(frame)]; }

    // The GS at the dump's start.
    bool Restore() const { return sdk::gs::RestoreDumpStart(file_->data, file_->size); }

    // Feeds frame i's records to the GS.
    void Play(int frame) const {
        const size_t from = frame == 0 ? 0 : frameEnds_[size_t(frame) - 1], to = frameEnds_[size_t(frame)];
        for (size_t i = from; i < to; ++i) {
            const Rec& r = records_[i];
            if (r.type == 'G') {
                if (r.path == 3)
                    sdk::gif::FeedPath3(packets_.data + r.at, r.qwc);
                else
                    sdk::gif::Path2Write(packets_.data + r.at, r.qwc, false);
            } else if (r.type == 'P') {
                sdk::hw::Write64(r.address, r.value);
            }
        }
    }

private:
    struct Rec {
        char type;
        uint8_t path;
        uint32_t qwc, address;
        size_t at;
        uint64_t value;
    };
    static bool Fail(std::string* error, const char* what, size_t at) {
        *error = std::string(what) + " at byte " + std::to_string(at);
        return false;
    }
    const Mapped* file_ = nullptr;
    Block packets_;
    std::vector<Rec> records_;
    std::vector<size_t> frameEnds_;
    std::vector<uint64_t> shown_;
};

// A frame's primitives as the recorder gave them, with each texture they sampled read from local
// memory when they were drawn.
struct Frame {
    std::vector<sdk::gs::RecordedPrimitive> primitives;
    std::vector<int> texture;  // each primitive's index in textures, or -1
    struct Texels {
        int w, h;
        std::vector<uint32_t> rgba;
    };
    std::vector<Texels> textures;
    std::map<std::pair<uint64_t, uint64_t>, int> byKey;
    const uint8_t* memory = nullptr;

    void Clear() { primitives.clear(), texture.clear(), textures.clear(), byKey.clear(); }
};

inline void RecordInto(const sdk::gs::RecordedPrimitive& p, void* user) {
    Frame& f = *static_cast<Frame*>(user);
    int index = -1;
    if (p.textured) {
        // TBP0, TBW, PSM, TW, TH, TCC and the palette's address; TEXA for the alphas.
        const std::pair<uint64_t, uint64_t> key{p.tex0 & ~(3ull << 35), p.texa};
        auto it = f.byKey.find(key);
        if (it == f.byKey.end()) {
            const int w = 1 << std::min(10, int((p.tex0 >> 26) & 15)),
                      h = 1 << std::min(10, int((p.tex0 >> 30) & 15));
            Frame::Texels t{w, h, std::vector<uint32_t>(size_t(w) * size_t(h))};
            sdk::gs::DecodeTexture(f.memory, p.tex0, p.texa, p.clut, t.rgba.data());
            // RGB only: the vertex's alpha. Else the texel's, 0x80 being one as the vertex's is.
            for (uint32_t& c : t.rgba)
                c = ((p.tex0 >> 34) & 1) ? (c & 0xFFFFFFu) | std::min(255u, 2 * (c >> 24)) << 24
                                         : c | 0xFF000000u;
            it = f.byKey.emplace(key, int(f.textures.size())).first;
            f.textures.push_back(std::move(t));
        }
        index = it->second;
    }
    f.primitives.push_back(p);
    f.texture.push_back(index);
}

class Peer {
public:
    bool Open() {
        if (!OpenSurfacelessGl(640, 448, dpy_, ctx_)) return false;
        renderer_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // Vertices come in normalised device coordinates: no matrices.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDepthFunc(GL_GEQUAL);  // the GS keeps the greater depth
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(GL_FOG_COORD_ARRAY);
        // The GS's fog: the vertex's value from 255 (none) down to 0 (all fog colour, black here).
        glFogi(GL_FOG_COORD_SRC, GL_FOG_COORD);
        glFogi(GL_FOG_MODE, GL_LINEAR);
        glFogf(GL_FOG_START, 255.0f);
        glFogf(GL_FOG_END, 0.0f);
        const float black[4] = {0, 0, 0, 0};
        glFogfv(GL_FOG_COLOR, black);
        return true;
    }
    const char* Renderer() const { return renderer_ ? renderer_ : "?"; }

    // The frame's primitives as triangles in runs of one state, and its textures, made once.
    void Prepare(const Frame& frame) {
        runs_.clear();
        xyz_.clear(), rgba_.clear(), st_.clear(), fog_.clear();
        if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
        textures_.assign(frame.textures.size(), 0);
        if (!textures_.empty()) glGenTextures(GLsizei(textures_.size()), textures_.data());
        for (size_t i = 0; i < frame.textures.size(); ++i) {
            glBindTexture(GL_TEXTURE_2D, textures_[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, frame.textures[i].w, frame.textures[i].h, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, frame.textures[i].rgba.data());
        }
        float tw = 1, th = 1;
        auto add = [&](const sdk::gs::RecordedVertex& v, const sdk::gs::RecordedVertex& colour, bool uv) {
            xyz_.push_back(v.x / 320.0f - 1.0f);
            xyz_.push_back(1.0f - v.y / 224.0f);
            xyz_.push_back(float(double(v.z) / 4294967295.0 * 2.0 - 1.0));
            for (uint8_t c : {colour.r, colour.g, colour.b, colour.a})
                rgba_.push_back(uint8_t(std::min(255, 2 * int(c))));
            if (uv) {
                st_.push_back(v.u / tw), st_.push_back(v.v / th);
            } else {
                const float q = v.q != 0.0f ? v.q : 1.0f;
                st_.push_back(v.s / q), st_.push_back(v.t / q);
            }
            fog_.push_back(float(v.fog));
        };
        for (size_t i = 0; i < frame.primitives.size(); ++i) {
            const sdk::gs::RecordedPrimitive& p = frame.primitives[i];
            Run run{};
            run.state =
                (p.textured ? 1 : 0) | (p.depthTested ? 2 : 0) | (p.blended ? 4 : 0) | (p.fogged ? 8 : 0);
            run.target = Target(p.frame & 0x1FF);
            SetBlend(p.alpha, run);
            run.alphaFunc = GL_ALWAYS, run.alphaRef = 0;
            // A failed alpha test that still writes the frame or depth is left out: the pixel is drawn.
            if ((p.test & 1) && ((p.test >> 12) & 3) == 0) {
                static constexpr GLenum kAlphaTest[8] = {GL_NEVER, GL_ALWAYS, GL_LESS,    GL_LEQUAL,
                                                         GL_EQUAL, GL_GEQUAL, GL_GREATER, GL_NOTEQUAL};
                run.alphaFunc = kAlphaTest[(p.test >> 1) & 7];
                run.alphaRef = int((p.test >> 4) & 255);
            }
            static constexpr GLenum kDepthTest[4] = {GL_NEVER, GL_ALWAYS, GL_GEQUAL, GL_GREATER};
            run.depthFunc = kDepthTest[(p.test >> 17) & 3];
            run.depthWrite = !((p.zbuf >> 32) & 1);
            run.colourWrite = uint32_t(p.frame >> 32) != 0xFFFFFFFFu;
            if (p.textured) {
                run.texture = textures_[size_t(frame.texture[i])];
                run.linear = (p.tex1 >> 5) & 1;
                run.clampU = (p.clamp & 3) != 0, run.clampV = ((p.clamp >> 2) & 3) != 0;
                run.decal = ((p.tex0 >> 35) & 3) == 1;
                tw = float(1 << std::min(10, int((p.tex0 >> 26) & 15)));
                th = float(1 << std::min(10, int((p.tex0 >> 30) & 15)));
            }
            if (runs_.empty() || !runs_.back().Same(run)) {
                run.first = int(xyz_.size() / 3);
                runs_.push_back(run);
            }
            const int before = int(xyz_.size() / 3);
            if (p.kind == 6 && p.count == 2) {  // a sprite: two triangles, the second corner's colour
                const sdk::gs::RecordedVertex &a = p.v[0], &b = p.v[1];
                sdk::gs::RecordedVertex c[4] = {a, b, a, b};
                c[1].x = b.x, c[1].y = a.y, c[1].s = b.s, c[1].t = a.t, c[1].u = b.u, c[1].v = a.v;
                c[2].x = a.x, c[2].y = b.y, c[2].s = a.s, c[2].t = b.t, c[2].u = a.u, c[2].v = b.v;
                c[0].z = c[1].z = c[2].z = c[3].z = b.z;
                c[0].q = c[1].q = c[2].q = c[3].q = b.q;
                for (int k : {0, 1, 2, 1, 3, 2}) add(c[k], b, p.uv);
            } else if (p.kind >= 3 && p.kind <= 5 && p.count == 3) {
                for (int k = 0; k < 3; ++k) add(p.v[k], p.gouraud ? p.v[k] : p.v[2], p.uv);
            }
            runs_.back().count += int(xyz_.size() / 3) - before;
        }
    }

    // Draws the prepared frame; its time, on this thread's clock or (threads > 1) the wall's.
    double Draw(int threads) {
        const double t0 = Now(threads);
        glClearColor(0, 0, 0, 0);
        glClearDepth(0.0);
        for (const auto& [fbp, target] : targets_) {
            glBindFramebuffer(GL_FRAMEBUFFER, target.fb);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        glVertexPointer(3, GL_FLOAT, 0, xyz_.data());
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba_.data());
        glTexCoordPointer(2, GL_FLOAT, 0, st_.data());
        glFogCoordPointer(GL_FLOAT, 0, fog_.data());
        auto set = [](GLenum what, bool on) { on ? glEnable(what) : glDisable(what); };
        GLuint bound = 0;
        for (const Run& r : runs_) {
            if (r.target != bound) glBindFramebuffer(GL_FRAMEBUFFER, bound = r.target);
            set(GL_TEXTURE_2D, r.state & 1);
            set(GL_DEPTH_TEST, r.state & 2);
            set(GL_BLEND, r.state & 4);
            set(GL_FOG, r.state & 8);
            if (r.state & 4) {
                glBlendEquation(r.blendEquation);
                glBlendFunc(r.blendSource, r.blendDestination);
                glBlendColor(0, 0, 0, float(r.blendFix) / 128.0f);
            }
            set(GL_ALPHA_TEST, r.alphaFunc != GL_ALWAYS);
            glAlphaFunc(r.alphaFunc, float(r.alphaRef) / 128.0f);
            glDepthFunc(r.depthFunc);
            glDepthMask(r.depthWrite ? GL_TRUE : GL_FALSE);
            const GLboolean c = r.colourWrite ? GL_TRUE : GL_FALSE;
            glColorMask(c, c, c, c);
            if (r.state & 1) {
                glBindTexture(GL_TEXTURE_2D, r.texture);
                const GLint filter = r.linear ? GL_LINEAR : GL_NEAREST;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, r.clampU ? GL_CLAMP_TO_EDGE : GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, r.clampV ? GL_CLAMP_TO_EDGE : GL_REPEAT);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, r.decal ? GL_REPLACE : GL_MODULATE);
            }
            if (r.count > 0) glDrawArrays(GL_TRIANGLES, r.first, r.count);
        }
        glFinish();
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        return Now(threads) - t0;
    }

    size_t Triangles() const { return xyz_.size() / 9; }

    // The picture in the buffer at FRAME's base `fbp`.
    std::vector<uint32_t> Image(uint32_t fbp) {
        glBindFramebuffer(GL_FRAMEBUFFER, Target(fbp));
        return ReadGlPicture(640, 448);
    }

    void Close() {
        if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
        textures_.clear();
        CloseSurfacelessGl(dpy_, ctx_);
    }

private:
    struct Run {
        int state, first, count;
        GLuint target, texture;
        bool linear, clampU, clampV, decal;
        GLenum blendEquation, blendSource, blendDestination, alphaFunc, depthFunc;
        int blendFix, alphaRef;
        bool depthWrite, colourWrite;
        bool Same(const Run& o) const {
            return state == o.state && target == o.target && texture == o.texture && linear == o.linear &&
                   clampU == o.clampU && clampV == o.clampV && decal == o.decal &&
                   blendEquation == o.blendEquation && blendSource == o.blendSource &&
                   blendDestination == o.blendDestination && blendFix == o.blendFix &&
                   alphaFunc == o.alphaFunc && alphaRef == o.alphaRef && depthFunc == o.depthFunc &&
                   depthWrite == o.depthWrite && colourWrite == o.colourWrite;
        }
    };
    // The GS's blend (A - B) * C + D (A, B, D: Cs, Cd or 0; C: As, Ad or FIX, 0x80 being one) as
    // GL's: each colour's weight is a sum of C, 1 and their negations; a weight GL has no factor
    // for is taken as one.
    static void SetBlend(uint64_t alpha, Run& run) {
        const int a = int(alpha & 3), b = int((alpha >> 2) & 3), c = int((alpha >> 4) & 3),
                  d = int((alpha >> 6) & 3);
        run.blendFix = int((alpha >> 32) & 255);
        const GLenum cf = c == 0 ? GL_SRC_ALPHA : (c == 1 ? GL_DST_ALPHA : GL_CONSTANT_ALPHA);
        const GLenum icf =
            c == 0 ? GL_ONE_MINUS_SRC_ALPHA : (c == 1 ? GL_ONE_MINUS_DST_ALPHA : GL_ONE_MINUS_CONSTANT_ALPHA);
        // Weights as (times C, plus one) pairs.
        struct Weight {
            int c, one;
        };
        auto weight = [&](int colour) { return Weight{(a == colour) - (b == colour), d == colour ? 1 : 0}; };
        const Weight ws = weight(0), wd = weight(1);
        auto factor = [&](Weight w) {
            const int c1 = w.c < 0 && w.one == 0 ? -w.c : w.c;  // a negated weight: its size
            if (c1 == 0) return w.one ? GLenum(GL_ONE) : GLenum(GL_ZERO);
            if (c1 == 1 && w.one == 0) return cf;
            if (c1 == -1 && w.one == 1) return icf;
            return GLenum(GL_ONE);
        };
        const bool negS = ws.c < 0 && ws.one == 0, negD = wd.c < 0 && wd.one == 0;
        run.blendEquation =
            negS && !negD ? GL_FUNC_REVERSE_SUBTRACT : (negD && !negS ? GL_FUNC_SUBTRACT : GL_FUNC_ADD);
        run.blendSource = factor(ws), run.blendDestination = factor(wd);
        if (negS && negD) run.blendSource = run.blendDestination = GL_ZERO;
    }
    struct Buffer {
        GLuint fb, colour, depth;
    };
    // A 640x448 colour and depth frame buffer for each buffer the GS draws into.
    GLuint Target(uint32_t fbp) {
        auto it = targets_.find(fbp);
        if (it != targets_.end()) return it->second.fb;
        Buffer b{};
        glGenFramebuffers(1, &b.fb);
        glBindFramebuffer(GL_FRAMEBUFFER, b.fb);
        glGenRenderbuffers(1, &b.colour);
        glBindRenderbuffer(GL_RENDERBUFFER, b.colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 640, 448);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, b.colour);
        glGenRenderbuffers(1, &b.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, b.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, 640, 448);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, b.depth);
        targets_.emplace(fbp, b);
        return b.fb;
    }
    EGLDisplay dpy_ = EGL_NO_DISPLAY;
    EGLContext ctx_ = EGL_NO_CONTEXT;
    const char* renderer_ = nullptr;
    std::map<uint32_t, Buffer> targets_;
    std::vector<GLuint> textures_;
    std::vector<Run> runs_;
    std::vector<float> xyz_, st_, fog_;
    std::vector<uint8_t> rgba_;
};

// The picture in a frame buffer (a FRAME register's value), as RGBA8: a 16-bit buffer's RGB5A1
// widened.
inline std::vector<uint32_t> Picture(uint64_t frame) {
    std::vector<uint32_t> px(size_t(640) * 448);
    const uint32_t psm = uint32_t(frame >> 24) & 63;
    sdk::gs::ReadPixels(uint32_t(frame & 511) * 32, uint32_t(frame >> 16) & 63, psm, 0, 0, 640, 448,
                        px.data());
    if (psm != sdk::gs::PSMCT32)
        for (uint32_t& p : px) p = (p & 31) << 3 | ((p >> 5) & 31) << 11 | ((p >> 10) & 31) << 19;
    return px;
}

// What a replay found: each side's time for every frame after the settling ones, and the frames
// whose pictures differ.
struct Result {
    std::vector<double> ours, theirs;
    double triangles = 0;
    int compared = 0, differ = 0, firstDiffer = -1;
};

// Plays the dump recording each frame, the peer drawing and comparing it (its best of two
// draws), then `rounds` more times with nothing recorded, each frame timed alone (its best of the
// rounds). Frames before `settle` are played but left out. `stem` names the PNG files written of
// the first frame that differs (or the last frame).
inline bool Replay(const Dump& dump, Peer& peer, int settle, int threads, int rounds, const char* stem,
                   Result& out, std::string* error) {
    sdk::gs::SetThreaded(false);
    sdk::gs::SetRasterThreads(threads);
    if (!dump.Restore()) {
        *error = "not a GS dump";
        return false;
    }
    Frame frame;
    std::vector<bool> timed(size_t(dump.Frames()), false);
    frame.memory = sdk::gs::LocalMemoryBytes();
    auto save = [&](const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
        std::vector<uint32_t> a = ours, b = theirs;
        for (uint32_t& px : a) px |= 0xFF000000u;
        for (uint32_t& px : b) px |= 0xFF000000u;
        sdk::host::WritePng(std::string(stem) + "_ours.png", a.data(), 640, 448);
        sdk::host::WritePng(std::string(stem) + "_llvmpipe.png", b.data(), 640, 448);
    };
    for (int i = 0; i < dump.Frames(); ++i) {
        frame.Clear();
        sdk::gs::SetPrimitiveRecorder(&RecordInto, &frame);
        dump.Play(i);
        sdk::gs::SetPrimitiveRecorder(nullptr, nullptr);
        if (i < settle || frame.primitives.empty()) continue;
        timed[size_t(i)] = true;
        const uint64_t screen = dump.Shown(i);
        const std::vector<uint32_t> ours = Picture(screen);
        peer.Prepare(frame);
        out.triangles += double(peer.Triangles());
        const double t = std::min(peer.Draw(threads), peer.Draw(threads));
        out.theirs.push_back(t);
        const std::vector<uint32_t> theirs = peer.Image(uint32_t(screen & 511));
        const bool same = SameCoverage(ours, theirs, false);
        ++out.compared;
        if (!same && out.differ++ == 0) {
            out.firstDiffer = i;
            save(ours, theirs);
            SameCoverage(ours, theirs, true);
        } else if (out.differ == 0 && i + 1 == dump.Frames()) {
            save(ours, theirs);
        }
    }
    std::vector<double> best(out.theirs.size(), 1e30);
    for (int round = 0; round < rounds; ++round) {
        if (!dump.Restore()) return false;
        sdk::gs::SetRasterThreads(threads);
        size_t k = 0;
        for (int i = 0; i < dump.Frames(); ++i) {
            const double t0 = Now(threads);
            dump.Play(i);
            (void)sdk::gs::ReadPixel(0, 1, sdk::gs::PSMCT32, 0, 0);  // the bands done
            const double t = Now(threads) - t0;
            if (timed[size_t(i)]) best[k] = std::min(best[k], t), ++k;
        }
    }
    out.ours = best;
    sdk::gs::SetRasterThreads(1);
    return true;
}

// The replay's lines: both sides' times, the frames compared, and the ratio only when every
// frame's pictures cover the same pixels.
inline void Print(const Result& r, const Peer& peer, int threads) {
    using benchstats::Mean;
    using benchstats::Median;
    std::printf(
        "GS raster, %d thread%s, %zu frames: ours %.0f us a frame (median %.0f), llvmpipe %.0f us (median "
        "%.0f), "
        "%.0f triangles a frame (%s)\n",
        threads, threads > 1 ? "s" : "", r.ours.size(), 1e6 * Mean(r.ours), 1e6 * Median(r.ours),
        1e6 * Mean(r.theirs), 1e6 * Median(r.theirs),
        r.triangles / double(std::max<size_t>(1, r.theirs.size())), peer.Renderer());
    std::printf("  pictures: %d frames compared, %d differ", r.compared, r.differ);
    if (r.differ) std::printf(" (the first: frame %d)", r.firstDiffer);
    std::printf("\n");
    if (r.compared > 0 && r.differ == 0 && r.ours.size() == r.theirs.size())
        std::printf("  ratio (ours / llvmpipe, frames a second), %d thread%s: %.2f\n", threads,
                    threads > 1 ? "s" : "", Mean(r.theirs) / Mean(r.ours));
    else
        std::printf("  no ratio: the pictures differ\n");
}

}  // namespace dumppeer
