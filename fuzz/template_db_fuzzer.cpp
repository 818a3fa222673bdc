// Reads the bytes as an object database's template file (a resource container, as templatetool
// writes it), put on the disc and loaded through the disc's file server as a level loads it,
// against the game's own object definitions. The rows it takes are then resolved (parameters,
// template references, child chains) and looked up, and the database is removed again: the reader
// must refuse what does not fit its class or its record, and leave nothing of a refused file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "ConsoleSdk/Iop/Iop.h"
#include "ConsoleSdk/Sif/SifRpc.h"
#include "ConsoleTurn.h"
#include "Engine/Data/Database.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Registries.h"

namespace {

constexpr DatabaseID kDb = 2;  // the demo's template database
std::string g_File;            // the template file on the host folder that stands for the disc

const std::unordered_map<unsigned int, const ObjectDefinition*>& Definitions() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<unsigned int, const ObjectDefinition*>;
        for (const ObjectDefinition& d : g_aObjectDefinitions) (*t)[d.dwObjectID] = &d;
        return t;
    }();
    return *table;
}

const ObjectDefinition* Lookup(unsigned int classId) {
    auto it = Definitions().find(classId);
    return it == Definitions().end() ? nullptr : it->second;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::AdoptForInputs();  // template rows and their parameter blocks live on the console heap
    char folder[] = "/tmp/talvo-template-fuzz-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    static const std::string disc = folder;
    std::atexit([] { std::filesystem::remove_all(disc); });
    g_File = disc + "/FUZZ.odu";
    sdk::iop::SetDiscFolder(disc);
    sdk::iop::Boot();
    sceSifInitRpc(0);
    // The resource module brings the disc's file server.
    if (sceSifLoadModule("cdrom0:\\IOP\\MODULES\\RSRCIOP.IRX;1", 0, nullptr) < 0) std::abort();
    Definitions();
    TemplateDataBase::SetDefinitionLookup(&Lookup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(g_File.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }
    fuzz::ConsoleTurn turn;
    const int rowsBefore = g_Templatedb.Size();
    Database database(kDb, "cdrom0:\\FUZZ");
    if (g_Templatedb.LoadDatabase(&database) == 0) {
        int first = 0, count = 0;
        if (g_Templatedb.GetBlock(kDb, &first, &count)) {
            for (int i = first; i < first + count; ++i) {
                ObjectTemplate* row = g_Templatedb.GetTemplate(i);  // resolves the row on first use
                if (!row) continue;
                g_Templatedb.GetIndexFromId(row->GetTemplateId());
                g_Templatedb.GetFirstTemplateFromUpdateFunc(row->GetClassId());
                g_Templatedb.ObjectName(i);
            }
        }
        g_Templatedb.RemoveDatabase(kDb);
    }
    // A refused file leaves no rows behind; a loaded one left with its database.
    if (g_Templatedb.Size() != rowsBefore) __builtin_trap();
    return 0;
}
