#include "MovieWriter.h"

#include <algorithm>
#include <cmath>

#include "ConsoleSdk/Ipu/IpuCodes.h"
#include "DatabaseWriter.h"

namespace tools {
namespace {

namespace codes = sdk::ipu::codes;

class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (m_used == 0) m_bytes.push_back(0);
            m_bytes.back() = static_cast<uint8_t>(m_bytes.back() | (((value >> i) & 1u) << (7 - m_used)));
            m_used = (m_used + 1) % 8;
        }
    }
    void Align() { m_used = 0; }
    void Code32(uint32_t code) {
        Align();
        Put(code, 32);
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

// (run, level) -> code, for levels up to 40 and runs up to 31.
struct CodeIndex {
    int16_t index[32][41];
    CodeIndex() {
        for (auto& r : index)
            for (auto& l : r) l = -1;
        for (size_t i = 0; i < std::size(codes::kCoefficientCodes); ++i) {
            const auto& c = codes::kCoefficientCodes[i];
            index[c.run][c.level] = static_cast<int16_t>(i);
        }
    }
};
const CodeIndex& Index() {
    static const CodeIndex index;
    return index;
}

// a(k, n) of the orthonormal 8-point DCT.
struct DctBasis {
    double a[8][8];
    DctBasis() {
        for (int k = 0; k < 8; ++k)
            for (int n = 0; n < 8; ++n)
                a[k][n] =
                    (k ? 0.5 : std::sqrt(0.125)) * std::cos((2 * n + 1) * k * 3.14159265358979323846 / 16.0);
    }
};
const DctBasis& Basis() {
    static const DctBasis basis;
    return basis;
}

void ForwardDct(const double* f, double* out) {
    const DctBasis& b = Basis();
    double tmp[8][8];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += b.a[u][x] * f[y * 8 + x];
            tmp[y][u] = s;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += b.a[v][y] * tmp[y][u];
            out[v * 8 + u] = s;
        }
}

void PutCoefficient(BitWriter& w, int run, int level) {
    const int magnitude = std::abs(level);
    if (run < 32 && magnitude <= 40) {
        const int i = Index().index[run][magnitude];
        if (i >= 0) {
            const auto& c = codes::kCoefficientCodes[i];
            w.Put(c.bits, c.length);
            w.Put(level < 0 ? 1 : 0, 1);
            return;
        }
    }
    w.Put(codes::kEscapeBits, codes::kEscapeLength);
    w.Put(static_cast<uint32_t>(run), 6);
    w.Put(static_cast<uint32_t>(level) & 0xFFFu, 12);
}

// One 8 x 8 block of samples, quantised and written; pred is the component's DC predictor.
void PutBlock(BitWriter& w, const double* samples, bool luma, int scale, int& pred) {
    double f[64];
    ForwardDct(samples, f);
    const int dc = std::clamp(static_cast<int>(std::lround(f[0] / 8.0)), 0, 255);
    const int diff = dc - pred;
    pred = dc;
    const int magnitude = std::abs(diff);
    int size = 0;
    while ((1 << size) <= magnitude) ++size;
    const codes::Code sc = luma ? codes::kDcSizeLuma[size] : codes::kDcSizeChroma[size];
    w.Put(sc.bits, sc.length);
    if (size) w.Put(static_cast<uint32_t>(diff < 0 ? diff + (1 << size) - 1 : diff), size);
    int run = 0;
    for (int i = 1; i < 64; ++i) {
        const int pos = codes::kZigzag[i];
        const double q = 16.0 * f[pos] / (codes::kDefaultIntraMatrix[pos] * scale);
        const int level = std::clamp(static_cast<int>(std::lround(q)), -2047, 2047);
        if (level == 0) {
            ++run;
            continue;
        }
        PutCoefficient(w, run, level);
        run = 0;
    }
    w.Put(codes::kEndOfBlockBits, codes::kEndOfBlockLength);
}

void PutPicture(BitWriter& w, const Image& p, int quantiser, bool slices) {
    const int scale = codes::QuantiserScale(quantiser, false);
    int pred[3] = {128, 128, 128};
    for (int my = 0; my < p.height / 16; ++my) {
        if (slices) {
            w.Code32(0x00000100u + static_cast<uint32_t>(my + 1));
            w.Put(static_cast<uint32_t>(quantiser), 5);
            w.Put(0, 1);
            pred[0] = pred[1] = pred[2] = 128;
        }
        for (int mx = 0; mx < p.width / 16; ++mx) {
            double y[4][64], cb[64] = {}, cr[64] = {};
            for (int py = 0; py < 16; ++py)
                for (int px = 0; px < 16; ++px) {
                    const uint8_t* c = p.At(mx * 16 + px, my * 16 + py);
                    const double r = c[0], g = c[1], b = c[2];
                    y[(py / 8) * 2 + px / 8][(py % 8) * 8 + px % 8] = 0.299 * r + 0.587 * g + 0.114 * b;
                    const int ci = (py / 2) * 8 + px / 2;
                    cb[ci] += 0.25 * (128.0 - 0.168736 * r - 0.331264 * g + 0.5 * b);
                    cr[ci] += 0.25 * (128.0 + 0.5 * r - 0.418688 * g - 0.081312 * b);
                }
            w.Put(1, 1);  // address increment 1
            const bool first = !slices && my == 0 && mx == 0;
            if (first) {
                w.Put(1, 2);  // intra with a quantiser scale
                w.Put(static_cast<uint32_t>(quantiser), 5);
            } else {
                w.Put(1, 1);
            }
            for (auto& block : y) PutBlock(w, block, true, scale, pred[0]);
            PutBlock(w, cb, false, scale, pred[1]);
            PutBlock(w, cr, false, scale, pred[2]);
        }
    }
    w.Align();
}

}  // namespace

std::vector<uint8_t> EncodeIntraPicture(const Image& picture, int quantiser, bool slices) {
    BitWriter w;
    PutPicture(w, picture, quantiser, slices);
    return std::move(w.Bytes());
}

bool MovieEncoder::Add(const Image& p, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (m_count == 0) {
        if (p.width <= 0 || p.height <= 0 || p.width % 16 || p.height % 16 || p.width > kMovieMaxSide ||
            p.height > kMovieMaxSide)
            return fail("pictures are " + std::to_string(p.width) + " x " + std::to_string(p.height) +
                        "; the sides must be multiples of 16 from 16 to 1024");
        if (m_desc.quantiser < 1 || m_desc.quantiser > 31)
            return fail("the quantiser must be 1 to 31, not " + std::to_string(m_desc.quantiser));
        if (m_desc.frameRate == 0 || m_desc.frameRate > 1000)
            return fail("the frame rate must be 1 to 1000 pictures a second");
        m_width = p.width;
        m_height = p.height;
    } else if (p.width != m_width || p.height != m_height) {
        return fail("picture " + std::to_string(m_count + 1) + " is " + std::to_string(p.width) + " x " +
                    std::to_string(p.height) + ", not " + std::to_string(m_width) + " x " +
                    std::to_string(m_height) + " as the first");
    }
    BitWriter w;
    if (m_count) w.Code32(kMovieStartCode);
    w.Put(kMoviePictureFlags, 8);
    PutPicture(w, p, m_desc.quantiser, false);
    // Room for the end code the last picture gets.
    if (w.Bytes().size() + 4 >= kMovieRecordBytes)
        return fail("picture " + std::to_string(m_count + 1) + " takes " + std::to_string(w.Bytes().size()) +
                    " bytes; a picture must stay below 131,072 (raise the quantiser)");
    if (m_unit.stream.size() + w.Bytes().size() > 0xFFFFFFF0u) return fail("the movie passes 4 GiB");
    m_unit.offsets.push_back(static_cast<uint32_t>(m_unit.stream.size()));
    m_unit.stream.insert(m_unit.stream.end(), w.Bytes().begin(), w.Bytes().end());
    ++m_count;
    return true;
}

bool MovieEncoder::Finish(MovieUnit* out, std::string* error) {
    if (m_count == 0) {
        if (error) *error = "a movie needs at least one picture";
        return false;
    }
    BitWriter end;
    end.Code32(kMovieEndCode);
    m_unit.stream.insert(m_unit.stream.end(), end.Bytes().begin(), end.Bytes().end());
    m_unit.offsets.push_back(static_cast<uint32_t>(m_unit.stream.size()));
    while (m_unit.stream.size() % 16) m_unit.stream.push_back(0);
    ResourceBytes h;
    h.Text(m_desc.name).Text("");
    const uint8_t zeros[8] = {};
    h.Raw(zeros, 8).Text("");
    h.U32(m_desc.a).U32(m_desc.frameRate).U32(m_desc.b);
    h.U32(static_cast<uint32_t>(m_width)).U32(static_cast<uint32_t>(m_height));
    h.U32(static_cast<uint32_t>(m_count));
    for (uint32_t o : m_unit.offsets) h.U32(o);
    m_unit.header = h.Bytes();
    *out = std::move(m_unit);
    m_unit = MovieUnit{};
    m_count = 0;
    return true;
}

bool MovieResources(const MovieDesc& d, const std::vector<Image>& pictures, MovieUnit* out,
                    std::string* error) {
    MovieEncoder encoder(d);
    for (const Image& p : pictures)
        if (!encoder.Add(p, error)) return false;
    return encoder.Finish(out, error);
}

std::vector<uint8_t> ElementaryStream(const std::vector<Image>& pictures, int quantiser,
                                      uint32_t frameRateCode) {
    BitWriter w;
    if (pictures.empty()) return {};
    const Image& f = pictures[0];
    w.Code32(0x000001B3);  // sequence header
    w.Put(static_cast<uint32_t>(f.width), 12);
    w.Put(static_cast<uint32_t>(f.height), 12);
    w.Put(1, 4);  // square pixels
    w.Put(frameRateCode, 4);
    w.Put(0x3FFFF, 18);  // bit rate: unspecified
    w.Put(1, 1);
    w.Put(0x3FF, 10);  // buffer size
    w.Put(0, 1);
    w.Put(1, 1);  // the intra matrix follows, in zig-zag order
    for (int i = 0; i < 64; ++i) w.Put(codes::kDefaultIntraMatrix[codes::kZigzag[i]], 8);
    w.Put(0, 1);
    w.Code32(0x000001B5);  // sequence extension
    w.Put(1, 4);
    w.Put(0x48, 8);  // main profile, main level
    w.Put(1, 1);     // progressive
    w.Put(1, 2);     // 4:2:0
    w.Put(0, 2);
    w.Put(0, 2);
    w.Put(0, 12);
    w.Put(1, 1);
    w.Put(0, 8);
    w.Put(0, 1);
    w.Put(0, 2);
    w.Put(0, 5);
    for (size_t k = 0; k < pictures.size(); ++k) {
        w.Code32(0x00000100);  // picture header
        w.Put(static_cast<uint32_t>(k & 1023), 10);
        w.Put(1, 3);  // intra
        w.Put(0xFFFF, 16);
        w.Put(0, 1);
        w.Code32(0x000001B5);  // picture coding extension
        w.Put(8, 4);
        w.Put(0xFFFF, 16);  // no motion codes
        w.Put(0, 2);        // 8-bit DC
        w.Put(3, 2);        // frame picture
        w.Put(0, 1);
        w.Put(1, 1);  // frame DCT only
        w.Put(0, 1);
        w.Put(0, 1);  // linear scale
        w.Put(0, 1);  // first coefficient table
        w.Put(0, 1);  // zig-zag
        w.Put(0, 1);
        w.Put(1, 1);
        w.Put(1, 1);
        w.Put(0, 1);
        PutPicture(w, pictures[k], quantiser, true);
    }
    w.Code32(0x000001B7);
    return std::move(w.Bytes());
}

}  // namespace tools
