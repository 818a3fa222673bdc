// dbtool: writes a string database from a tab-separated text.
//   dbtool <output base path> <database id> <strings file>
// Each line of the strings file: unit number, name, then the English, German, French, Italian and
// Spanish texts, separated by tabs. Empty lines and lines starting with '#' are skipped. Numbers
// are decimal. Exit status: 0 done, 1 bad input or a failed write (with a message naming the
// file), 2 a usage error.
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "DatabaseWriter.h"
#include "RsrcContainer.h"
#include "ToolSupport.h"

namespace {

const char kUsage[] =
    "usage: dbtool <output base path> <database id> <strings file>\n"
    "       dbtool --help | --version\n"
    "Each line of the strings file: unit number (1 to 65535), name, then the English, German,\n"
    "French, Italian and Spanish texts, separated by tabs; '#' starts a comment line.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "dbtool: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "dbtool", kUsage, 3, 3); done >= 0) return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("dbtool", argv[2], &id)) return 2;
    const std::string source = argv[3];
    std::vector<uint8_t> bytes;
    std::string error;
    if (!tools::ReadHostFile(source, &bytes, &error, tools::kMaxTextBytes)) return Fail(error);
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int lineNumber = 0;
    size_t units = 0;
    std::map<uint64_t, int> seen;  // unit -> the line that gave it
    auto where = [&] { return source + ":" + std::to_string(lineNumber) + ": "; };
    while (tools::NextListLine(in, line, lineNumber)) {
        std::istringstream fields(line);
        std::string unit, name;
        std::array<std::string, tools::kNumLanguages> texts;
        std::getline(fields, unit, '\t');
        std::getline(fields, name, '\t');
        bool complete = true;
        for (std::string& text : texts)
            complete = static_cast<bool>(std::getline(fields, text, '\t')) && complete;
        std::string extra;
        if (complete && std::getline(fields, extra, '\t'))
            return Fail(where() + "more than a unit number, a name and five texts (a tab too many?)");
        uint64_t number = 0;
        if (!complete || !tools::ParseDecimal(unit, 0xFFFF, &number) || number < 1)
            return Fail(where() + "expected a unit number (1 to 65535), a name and five texts");
        if (name.size() > 0xFFFF) return Fail(where() + "the name is longer than 65,535 characters");
        for (const std::string& text : texts)
            if (text.size() > 0xFFFF) return Fail(where() + "a text is longer than 65,535 characters");
        // One data file holds the version and at most 65,534 units beside it.
        if (++units > tools::kMaxResources - 1)
            return Fail(where() + "more units than one data file holds (65,534); nothing written");
        if (seen.count(number))
            return Fail(where() + "unit " + unit + " is given twice (first on line " +
                        std::to_string(seen[number]) + ")");
        seen[number] = lineNumber;
        db.AddString(static_cast<uint16_t>(number), name, texts);
    }
    if (!db.Write(&error)) return Fail(error);
    return 0;
}
