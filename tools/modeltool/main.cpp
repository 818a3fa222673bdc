// modeltool: writes a model database of static models from mesh files.
//   modeltool <output base path> <database id> <list file>
// Each line of the list: unit number, mesh file (relative to the list file; glTF, OBJ or another
// format the importer reads), then options:
//   tex:<material>=<texture database>:<unit>  the texture of a material of the file
//   lower=<unit> higher=<unit>                 the neighbouring levels of detail (separate units)
//   switch=<distance>                          this level's switch distance, level units
//   scale=<factor>                             level units per unit of the file (default 1)
//   flags=<number>                             the header flags (lighting value, wrap, null LOD)
//   leaf=<n>                                   polygons per leaf of the box tree (default 8)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DatabaseWriter.h"
#include "ModelImport.h"
#include "ModelWriter.h"
#include "ToolSupport.h"

int main(int argc, char** argv) {
    const char* usage = "usage: modeltool <output base path> <database id> <list file>\n";
    const int standard = tools::StandardOptions(argc, argv, "modeltool", usage);
    if (standard >= 0) return standard;
    if (argc != 4) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    char* end = nullptr;
    const long id = std::strtol(argv[2], &end, 0);
    if (*end || id < 1 || id > 0xFFFF) {
        std::fprintf(stderr, "modeltool: the database id must be 1 to 65535\n");
        return 2;
    }
    std::ifstream listFile(argv[3]);
    if (!listFile) {
        std::fprintf(stderr, "modeltool: cannot read %s\n", argv[3]);
        return 1;
    }
    const std::filesystem::path listDir = std::filesystem::path(argv[3]).parent_path();
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::string line;
    int lineNumber = 0;
    while (std::getline(listFile, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string& what) {
            std::fprintf(stderr, "modeltool: %s:%d: %s\n", argv[3], lineNumber, what.c_str());
            return 1;
        };
        std::istringstream f(line);
        long unit = 0;
        std::string source, option;
        if (!(f >> unit >> source) || unit < 1 || unit > 0xFFFF) return fail("expected unit and mesh file");
        tools::ModelImportOptions import;
        tools::StaticModelOptions build;
        while (f >> option) {
            const size_t eq = option.find('=');
            const std::string key = option.substr(0, eq),
                              value = eq == std::string::npos ? "" : option.substr(eq + 1);
            if (key.rfind("tex:", 0) == 0) {
                unsigned int tdb = 0, tunit = 0;
                if (std::sscanf(value.c_str(), "%u:%u", &tdb, &tunit) != 2 || tdb > 0xFFFF || tunit < 1 ||
                    tunit > 0xFFFF)
                    return fail("a texture is <database>:<unit>");
                import.textures[key.substr(4)] = (tdb << 16) | tunit;
            } else if (key == "lower") {
                build.lower = static_cast<uint16_t>(std::strtoul(value.c_str(), nullptr, 0));
            } else if (key == "higher") {
                build.higher = static_cast<uint16_t>(std::strtoul(value.c_str(), nullptr, 0));
            } else if (key == "switch") {
                build.switchDistance = std::strtof(value.c_str(), nullptr);
            } else if (key == "scale") {
                import.scale = std::strtof(value.c_str(), nullptr);
            } else if (key == "flags") {
                build.headerFlags = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
            } else if (key == "leaf") {
                build.maxLeafPolygons = std::atoi(value.c_str());
                if (build.maxLeafPolygons < 1) return fail("a leaf holds at least one polygon");
            } else {
                return fail("unknown option " + option);
            }
        }
        tools::SourceMesh mesh;
        tools::ModelUnitResources unitResources;
        std::string error;
        if (!tools::ImportMesh((listDir / source).string(), import, &mesh, &error) ||
            !tools::BuildStaticModel(mesh, build, &unitResources, &error))
            return fail(error);
        for (auto& [type, bytes] : unitResources.resources)
            db.AddResource(eDataTypeModel, static_cast<uint16_t>(unit), type, std::move(bytes));
    }
    std::string error;
    if (!db.Write(&error)) {
        std::fprintf(stderr, "modeltool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
