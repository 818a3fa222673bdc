// Reads the bytes as the landscape layers resource of a level: every layer the reader takes is
// then asked for a height and a segment test, and the landscape is emptied for the next input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ConsoleTurn.h"
#include "Engine/Land/LandFiles.h"
#include "Include/RsrcFileWrite.h"

namespace {

// The input wrapped as the one resource (type 1) of a container.
std::vector<unsigned char> g_Container;

void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

class ContainerFile {
public:
    bool Open(const char*, eFileType type) {
        m_pos = 0;
        return type == FILETYPE_READ;
    }
    bool Close() { return true; }
    int Read(void* dst, int count) {
        const long size = static_cast<long>(g_Container.size());
        if (count <= 0 || m_pos >= size) return 0;
        long n = count;
        if (m_pos + n > size) n = size - m_pos;
        std::memcpy(dst, g_Container.data() + m_pos, static_cast<size_t>(n));
        m_pos += n;
        return static_cast<int>(n);
    }
    int Write(const void*, int) { return 0; }
    int Seek(int offset, eFilePos origin) {
        const long target = origin == FILEPOS_BEGIN ? offset : m_pos + offset;
        if (target < 0) return -1;
        m_pos = target;
        return static_cast<int>(target);
    }
    int GetCurrentPosition() const { return static_cast<int>(m_pos); }

private:
    long m_pos = 0;
};

}  // namespace

template class RsrcFileBase<ContainerFile>;
template int Landscape::ReadLayersFrom<ContainerFile>(RsrcFileBase<ContainerFile>*);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // layers live on the console heap
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) return 0;
    fuzz::ConsoleTurn turn;
    const uint32_t padded = static_cast<uint32_t>((size + 7) & ~size_t{7});
    g_Container.assign(16 + padded + 14, 0);
    std::memcpy(g_Container.data(), "VRSC", 4);
    g_Container[4] = 0x01;
    g_Container[5] = 0x01;
    Put32(&g_Container[6], 16 + padded);
    g_Container[10] = 1;
    std::memcpy(g_Container.data() + 16, data, size);
    unsigned char* dir = &g_Container[16 + padded];
    dir[0] = 1;  // type 1, id 0, section 0
    Put32(dir + 6, 16);
    Put32(dir + 10, static_cast<uint32_t>(size));
    static Landscape land;
    land.SetSize(1024, 1024);
    RsrcFileBase<ContainerFile> file("fuzz");
    if (file.Open() == 0 && land.ReadLayersFrom(&file) == 0) {
        for (int i = 0; i < land.NumLayers(); ++i) {
            const Layer* l = land.GetLayer(i);
            const VECTOR3D a = l->GetOrigin() + VECTOR3D(100, 5000, 100);
            const VECTOR3D b = a + VECTOR3D(l->Width() * 2048.0f - 200, -10000, l->Height() * 2048.0f - 200);
            l->DoesElemCollideRay(a, b, nullptr, 0, nullptr);
            land.ActualHeight(i, a.x, a.y, a.z, 0, 0);
            land.LayerBelow(i, a.x, a.y, a.z, 5);
        }
    }
    file.Close();
    land.Reset();
    return 0;
}
