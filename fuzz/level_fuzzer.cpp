// Reads the bytes as a level file, as the level loader does: the version, the header with its
// database paths, and every object-instance record of resource 32.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConsoleTurn.h"
#include "Engine/Core/LevelRecords.h"
#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"

template class RsrcFileBase<FuzzFile>;

namespace {

struct Sink {
    std::vector<int> links;
    std::vector<int> values;
    std::vector<unsigned short> indices;
    void Link(int id) { links.push_back(id); }
    void Overrides(int v, int i, int** pv, unsigned short** pi) {
        values.assign(static_cast<size_t>(v), 0);
        indices.assign(static_cast<size_t>(i), 0);
        *pv = values.data();
        *pi = indices.data();
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // the level file's buffers live on the console heap
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput::Data() = data;
    FuzzInput::Size() = size;
    fuzz::ConsoleTurn turn;
    RsrcFileBase<FuzzFile> file("fuzz.lvl");
    if (file.Open() != 0) return 0;
    if (file.OpenResource(0x402, 0, 0xFFFF) == 0) {
        unsigned char version[4];
        unsigned int n = 4;
        file.ReadData(version, &n);
        file.CloseResource();
    }
    if (file.OpenResource(0, 0, 0xFFFF) == 0) {
        char name[128];
        unsigned int width = 0, height = 0, databases = 0;
        if (ReadLevelHeaderStart(file, name, sizeof name, &width, &height, &databases).iCode == 0) {
            char path[256];
            for (unsigned int i = 0; i < databases; ++i)
                if (file.ReadString(path, sizeof path) != 0) break;
        }
        file.CloseResource();
    }
    if (file.OpenResource(32, 0, 0xFFFF) == 0) {
        std::vector<unsigned char> bytes(static_cast<size_t>(file.ResourceSizeRemaining()));
        unsigned int n = static_cast<unsigned int>(bytes.size());
        if (file.ReadData(bytes.data(), &n) == 0) {
            DataResource s(eDataResourceRead, 32, bytes.data(), n, false);
            unsigned short count = 0;
            if (s.Read(&count) == 0 && static_cast<unsigned int>(count) * 8 <= s.BytesRemaining()) {
                s.SkipData(static_cast<unsigned int>(count) * 8);
                for (unsigned int i = 0; i < count; ++i) {
                    Sink sink;
                    LevelInstanceRecord record;
                    if (ReadLevelInstanceRecord(s, record, sink) != 0) break;
                }
            }
        }
        file.CloseResource();
    }
    file.Close();
    return 0;
}
