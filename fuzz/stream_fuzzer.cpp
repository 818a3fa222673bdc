// Reads the bytes through the typed stream: typed values in an order the input chooses, and the
// compressed chain form with every resource of it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConsoleTurn.h"
#include "Shared/DataResource.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // the stream's chain buffers live on the console heap
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    fuzz::ConsoleTurn turn;
    {
        DataResource s(eDataResourceRead, 1, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        unsigned char op = 0;
        for (int step = 0; step < 256 && s.BytesRemaining() != 0; ++step) {
            unsigned int one = 1;
            if (s.ReadData(&op, &one) != 0) break;
            int i;
            short h;
            float f;
            double d;
            bool b;
            char text[9];
            switch (op % 8) {
                case 0:
                    s.Read(&i);
                    break;
                case 1:
                    s.Read(&h);
                    break;
                case 2:
                    s.Read(&f);
                    break;
                case 3:
                    s.Read(&d);
                    break;
                case 4:
                    s.Read(&b);
                    break;
                case 5:
                    s.Read(text, sizeof(text));
                    break;
                case 6:
                    s.Read(static_cast<char*>(nullptr), 0);
                    break;
                default:
                    s.SkipData(op / 8);
                    break;
            }
        }
    }
    {
        DataResource in(eDataResourceRead, 1, bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        DataResource chain(eDataResourceRead);
        if (chain.LoadBuffersFromDataResource(&in) == 0) {
            for (unsigned short type = 0; type < 4; ++type) {
                if (chain.LoadResource(type) != 0) continue;
                unsigned char out[20000];
                unsigned int n = sizeof(out);
                chain.ReadData(out, &n);
                int v;
                chain.Read(&v);
            }
        }
    }
    DataResource::FreeTempBuffer();
    return 0;
}
