// Opens the bytes as a resource container and reads every resource plainly, as strings and as
// compressed streams.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConsoleTurn.h"
#include "FuzzFile.h"
#include "Include/RsrcFileWrite.h"

template class RsrcFileBase<FuzzFile>;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // the container's buffers and its compression streams live on the console heap
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput::Data() = data;
    FuzzInput::Size() = size;
    fuzz::ConsoleTurn turn;
    RsrcFileBase<FuzzFile> c("fuzz");
    if (c.Open() != 0) return 0;
    std::vector<unsigned char> buffer(1 << 16);
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < c.NumResources() && i < 64; ++i) {
            if (c.OpenResourceByIndex(static_cast<unsigned int>(i)) != 0) continue;
            unsigned int n = 100;
            c.ReadData(buffer.data(), &n);
            char text[17];
            c.ReadString(text, sizeof(text));
            c.ReadString(nullptr, 0);
            c.SkipData(7);
            n = static_cast<unsigned int>(buffer.size());
            c.ReadData(buffer.data(), &n);
            c.CloseResource();
        }
        c.SortDirectory();
        c.GetEntry(1, 1, 0xFFFF);
        c.SetCompression(pass == 0 ? 6 : 0);
    }
    c.Close();
    return 0;
}
