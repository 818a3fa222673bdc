// templatetool: writes a database's object templates from their text form.
//   templatetool <output base path> <database id> <templates file>
// Writes "<base>.db" and "<base>.odu"; the text form is described in tools/lib/TemplateWriter.h.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "TemplateWriter.h"

int main(int argc, char** argv) {
    const char* usage = "usage: templatetool <output base path> <database id> <templates file>\n";
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("%s", usage);
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    char* end = nullptr;
    long id = std::strtol(argv[2], &end, 0);
    if (*end || id < 1 || id > 0xFFFF) {
        std::fprintf(stderr, "templatetool: the database id must be 1 to 65535\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "templatetool: cannot read %s\n", argv[3]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<tools::TemplateRecord> templates;
    std::string error;
    if (!tools::ParseTemplates(text.str(), &templates, &error)) {
        std::fprintf(stderr, "templatetool: %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    tools::AddTemplates(db, templates);
    if (!db.Write()) {
        std::fprintf(stderr, "templatetool: cannot write %s\n", db.DescriptorPath().c_str());
        return 1;
    }
    return 0;
}
