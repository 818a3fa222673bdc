#include "Engine/Land/LandTestSupport.h"

#include "Engine/Land/LandFiles.h"
#include "Include/RsrcFileRead.h"
#include "Include/RsrcFileWrite.h"

template class RsrcFileBase<MemFile>;
template int Landscape::ReadLayersFrom<MemFile>(RsrcFileBase<MemFile>*);

namespace landtest {

int Load(Landscape& land, const std::vector<uint8_t>& resource, const char* name) {
    {
        sdk::HostMemoryScope host;
        MemFileStore::Files()[name] = tools::BuildContainer({{1, 0, 0, resource, false, false}});
    }
    RsrcFileBase<MemFile> file(name);
    EXPECT_EQ(file.Open(), 0);
    const int r = land.ReadLayersFrom(&file);
    file.Close();
    {
        sdk::HostMemoryScope host;
        MemFileStore::Files().erase(name);
    }
    return r;
}

}  // namespace landtest
