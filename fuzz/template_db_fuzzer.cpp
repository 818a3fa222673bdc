// Reads the bytes as an object database's template file (a resource container, as templatetool
// writes it), put on the disc and loaded through the disc's file server as a level loads it,
// against the game's own object definitions. The rows it takes are then resolved (parameters,
// template references, child chains) and looked up, and the database is removed again: the reader
// must refuse what does not fit its class or its record, and leave nothing of a refused file.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "ConsoleTurn.h"
#include "DiscFolder.h"
#include "Engine/Data/Database.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Registries.h"

namespace {

constexpr DatabaseID kDb = 2;            // the demo's template database
std::optional<fuzz::DiscFolder> g_Disc;  // holds the template file as FUZZ.odu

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
    g_Disc.emplace("template", "FUZZ.odu");
    Definitions();
    TemplateDataBase::SetDefinitionLookup(&Lookup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    g_Disc->Write(data, size);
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
