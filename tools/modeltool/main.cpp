// modeltool: writes a model database of static models from mesh files.
//   modeltool <output base path> <database id> <list file>
// Each line of the list: unit number, mesh file (relative to the list file; glTF, OBJ or another
// format the importer reads), then options:
//   tex:<material>=<texture database>:<unit>  the texture of a material of the file
//   lower=<unit> higher=<unit>                 the neighbouring levels of detail (separate units)
//   switch=<distance>                          distance from which this level is used, level units
//   scale=<factor>                             level units per unit of the file (default 1)
//   flags=<number>                             the header flags (lighting value, wrap, null LOD)
//   leaf=<n>                                   polygons per leaf of the box tree (default 8)
//   spheres=<x>:<y>:<z>:<r>/...                a sphere tree instead: the root, then its leaves
//   sphere=<x>:<y>:<z>:<r>                     the bounding sphere, for one shared by levels of
//                                              detail (else the one about the vertices)
//   vb=0                                       no vertex buffers: drawn on the main processor
//   cloth=<height>                             a cloth, pinned at its vertices at <height> or above
//                                              (level units, after scale=); needs vb=0; it
//                                              keeps out of the leaves of spheres= (or its root)
// Faces of a blended material (glTF alpha mode BLEND, or an opacity below 1) become alpha groups,
// which need a texture with alpha.
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "DatabaseWriter.h"
#include "ModelImport.h"
#include "ModelWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: modeltool <output base path> <database id> <list file>\n"
    "       modeltool --help | --version\n"
    "Each line of the list: unit (1 to 65535), mesh file, options tex:<material>=<db>:<unit>,\n"
    "lower=<unit> higher=<unit> switch=<distance> scale=<factor> flags=<number> leaf=<n>,\n"
    "spheres=<x>:<y>:<z>:<radius>/... (a sphere tree: the root, then its leaves),\n"
    "sphere=<x>:<y>:<z>:<radius> (the bounding sphere, holding every vertex), vb=0|1,\n"
    "cloth=<height> (a cloth pinned at its vertices at that height or above; with vb=0; it\n"
    "keeps out of the spheres= leaves, or the root alone).\n"
    "Numbers are decimal (flags also 0x-hexadecimal).\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "modeltool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "modeltool", kUsage, 3, 3); done >= 0) return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("modeltool", argv[2], &id)) return 2;
    const std::string listPath = argv[3];
    std::string list, error;
    if (!tools::ReadHostText(listPath, &list, &error)) return Fail(error);
    const std::filesystem::path listDir = std::filesystem::path(listPath).parent_path();
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::map<uint64_t, int> units;  // unit -> the line that gave it
    std::istringstream in(list);
    std::string line;
    int lineNumber = 0;
    while (tools::NextListLine(in, line, lineNumber)) {
        auto fail = [&](const std::string& what) {
            return Fail(listPath + ":" + std::to_string(lineNumber) + ": " + what);
        };
        std::istringstream f(line);
        std::string unitText, source, option;
        uint64_t unit = 0;
        if (!(f >> unitText >> source) || !tools::ParseDecimal(unitText, 0xFFFF, &unit) || unit < 1)
            return fail("expected a unit (1 to 65535) and a mesh file");
        if (units.count(unit))
            return fail("unit " + unitText + " is given twice (first on line " + std::to_string(units[unit]) +
                        ")");
        units[unit] = lineNumber;
        tools::ModelImportOptions import;
        tools::StaticModelOptions build;
        while (f >> option) {
            const size_t eq = option.find('=');
            const std::string key = option.substr(0, eq),
                              value = eq == std::string::npos ? "" : option.substr(eq + 1);
            auto bad = [&](const std::string& wants) {
                return fail(key + "= takes " + wants + ", not '" + value + "'");
            };
            uint64_t number = 0;
            if (eq == std::string::npos) {
                return fail("unknown option " + option);
            } else if (key.rfind("tex:", 0) == 0) {
                const size_t colon = value.find(':');
                uint64_t tdb = 0, tunit = 0;
                if (colon == std::string::npos ||
                    !tools::ParseDecimal(value.substr(0, colon), 0xFFFF, &tdb) ||
                    !tools::ParseDecimal(value.substr(colon + 1), 0xFFFF, &tunit) || tunit < 1)
                    return fail("a texture is <database 0 to 65535>:<unit 1 to 65535>, not '" + value + "'");
                import.textures[key.substr(4)] = static_cast<uint32_t>(tdb << 16 | tunit);
            } else if (key == "lower" || key == "higher") {
                if (!tools::ParseDecimal(value, 0xFFFF, &number)) return bad("a unit from 0 to 65535");
                (key == "lower" ? build.lower : build.higher) = static_cast<uint16_t>(number);
            } else if (key == "switch") {
                if (!tools::ParseFinite(value, &build.switchDistance) || build.switchDistance < 0.0f)
                    return bad("a finite distance of 0 or more");
            } else if (key == "scale") {
                if (!tools::ParseFinite(value, &import.scale) || import.scale <= 0.0f)
                    return bad("a finite factor above 0");
            } else if (key == "flags") {
                if (!tools::ParseTextNumber(value, UINT32_MAX, &number)) return bad("a 32-bit number");
                build.headerFlags = static_cast<uint32_t>(number);
            } else if (key == "leaf") {
                if (!tools::ParseDecimal(value, 0xFFFF, &number) || number < 1)
                    return bad("a number of polygons from 1 to 65535");
                build.maxLeafPolygons = static_cast<int>(number);
            } else if (key == "vb") {
                if (value != "0" && value != "1") return bad("0 or 1");
                build.vertexBuffers = value == "1";
            } else if (key == "cloth") {
                if (!tools::ParseFinite(value, &build.clothPinHeight)) return bad("a finite height");
                build.cloth = true;
            } else if (key == "sphere") {
                std::istringstream parts(value);
                std::string part;
                int k = 0;
                while (std::getline(parts, part, ':')) {
                    if (k >= 4 || !tools::ParseFinite(part, &build.sphere[static_cast<size_t>(k)])) k = 5;
                    ++k;
                }
                if (k != 4 || build.sphere[3] <= 0.0f) return bad("<x>:<y>:<z>:<radius above 0>");
            } else if (key == "spheres") {
                std::istringstream list(value);
                std::string sphere;
                while (std::getline(list, sphere, '/')) {
                    std::array<float, 4> v{};
                    std::istringstream parts(sphere);
                    std::string part;
                    int k = 0;
                    while (std::getline(parts, part, ':')) {
                        if (k >= 4 || !tools::ParseFinite(part, &v[static_cast<size_t>(k)])) k = 5;
                        ++k;
                    }
                    if (k != 4 || v[3] <= 0.0f || build.spheres.size() >= 0x7FFF)
                        return bad("spheres <x>:<y>:<z>:<radius above 0> separated by '/'");
                    build.spheres.push_back(v);
                }
                if (build.spheres.empty()) return bad("at least one sphere");
            } else {
                return fail("unknown option " + option);
            }
        }
        tools::SourceMesh mesh;
        tools::ModelUnitResources unitResources;
        if (!tools::ImportMesh((listDir / source).string(), import, &mesh, &error) ||
            !tools::BuildStaticModel(mesh, build, &unitResources, &error))
            return fail(error);
        // A template's bounding must match the model's: the sphere is said, as sphere= takes it.
        std::printf(
            "model %u %s: sphere=%.9g:%.9g:%.9g:%.9g\n", static_cast<unsigned>(unit), source.c_str(),
            static_cast<double>(unitResources.sphere[0]), static_cast<double>(unitResources.sphere[1]),
            static_cast<double>(unitResources.sphere[2]), static_cast<double>(unitResources.sphere[3]));
        for (auto& [type, bytes] : unitResources.resources)
            db.AddResource(eDataTypeModel, static_cast<uint16_t>(unit), type, std::move(bytes));
    }
    if (!db.Write(&error)) return Fail(error);
    return 0;
}
