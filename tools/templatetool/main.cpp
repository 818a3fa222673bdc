// templatetool: writes a database's object templates from their text form.
//   templatetool <output base path> <database id> <templates file>
// Writes "<base>.db" and "<base>.odu"; the text form is described in tools/lib/TemplateWriter.h.
// Each template's class must be one of the game's object definitions and its parameter count
// that class's, as the engine requires when it loads them.
#include <cstdio>
#include <string>

#include "Game/GeneratedFiles/Registries.h"
#include "TemplateWriter.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: templatetool <output base path> <database id> <templates file>\n"
    "       templatetool --help | --version\n"
    "The database id is decimal (1 to 65535); numbers in the templates are decimal or 0x-hexadecimal.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "templatetool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "templatetool", kUsage, 3, 3); done >= 0)
        return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("templatetool", argv[2], &id)) return 2;
    std::string text, error;
    if (!tools::ReadHostText(argv[3], &text, &error)) return Fail(error);
    tools::TemplateClasses classes;
    tools::TemplateKeys keys;
    for (const ObjectDefinition& d : g_aObjectDefinitions) {
        classes[d.dwObjectID] = static_cast<uint32_t>(d.iNumParams);
        std::vector<tools::TemplateKey>& list = keys[d.dwObjectID];
        for (int i = 0; i < d.iNumParams; ++i) {
            const ObjParam* p = GetObjParam(&d, i);
            list.push_back({p->pszKey ? p->pszKey : "", p->IsList() ? 0u : p->uiDefault, p->IsList()});
        }
    }
    std::vector<tools::TemplateRecord> templates;
    if (!tools::ParseTemplates(text, &templates, &error, &classes, &keys))
        return Fail(std::string(argv[3]) + ": " + error);
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    tools::AddTemplates(db, templates);
    if (!db.Write(&error)) return Fail(error);
    return 0;
}
