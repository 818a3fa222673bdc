// dbtool: writes a string database from a tab-separated text.
//   dbtool <output base path> <database id> <strings file>
// Each line of the strings file: unit number, name, then the English, German, French, Italian and
// Spanish texts, separated by tabs. Empty lines and lines starting with '#' are skipped.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "DatabaseWriter.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf("usage: dbtool <output base path> <database id> <strings file>\n");
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: dbtool <output base path> <database id> <strings file>\n");
        return 2;
    }
    char* end = nullptr;
    long id = std::strtol(argv[2], &end, 0);
    if (*end || id < 1 || id > 0xFFFF) {
        std::fprintf(stderr, "dbtool: the database id must be 1 to 65535\n");
        return 2;
    }
    std::ifstream in(argv[3]);
    if (!in) {
        std::fprintf(stderr, "dbtool: cannot read %s\n", argv[3]);
        return 1;
    }
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string unit, name;
        std::array<std::string, tools::kNumLanguages> texts;
        std::getline(fields, unit, '\t');
        std::getline(fields, name, '\t');
        bool complete = true;
        for (std::string& text : texts)
            complete = static_cast<bool>(std::getline(fields, text, '\t')) && complete;
        long number = std::strtol(unit.c_str(), &end, 0);
        if (!complete || *end || number < 1 || number > 0xFFFF) {
            std::fprintf(stderr, "dbtool: %s:%d: expected a unit number, a name and five texts\n", argv[3],
                         lineNumber);
            return 1;
        }
        db.AddString(static_cast<uint16_t>(number), name, texts);
    }
    if (!db.Write()) {
        std::fprintf(stderr, "dbtool: cannot write %s\n", db.DescriptorPath().c_str());
        return 1;
    }
    return 0;
}
