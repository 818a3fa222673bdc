// The includes of source files, read line by line, for the tests that check which folders may
// include which.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

// The path a line's #include names, with its brackets ('<' or '"') in *open; false for any other
// line. (A hand parser: <regex> trips GCC's maybe-uninitialized warning in optimised sanitizer
// builds.)
inline bool IncludedPath(const std::string& line, char* open, std::string* path) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#') return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0) return false;
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) return false;
    const size_t end = line.find(line[at] == '<' ? '>' : '"', at + 1);
    if (end == std::string::npos) return false;
    *open = line[at];
    *path = line.substr(at + 1, end - at - 1);
    return true;
}

inline bool IsSourceFile(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    return ext == ".h" || ext == ".cpp" || ext == ".hpp" || ext == ".inl";
}

// One quoted include: the including file relative to the scanned root, its line, the line's text
// and the path it names.
struct QuotedInclude {
    std::string file;
    int line;
    std::string text;
    std::string path;

    std::string Where() const { return file + ":" + std::to_string(line) + ": " + text; }
};

// The quoted includes of every source file under root/folder, in a stable order.
inline std::vector<QuotedInclude> QuotedIncludes(const std::filesystem::path& root,
                                                 const std::string& folder) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(root / folder))
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
            if (entry.is_regular_file() && IsSourceFile(entry.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<QuotedInclude> found;
    for (const auto& file : files) {
        std::ifstream in(file);
        std::string text;
        int n = 0;
        while (std::getline(in, text)) {
            ++n;
            char open = 0;
            std::string path;
            if (IncludedPath(text, &open, &path) && open == '"')
                found.push_back({std::filesystem::relative(file, root).generic_string(), n, text, path});
        }
    }
    return found;
}

// Which nodes (areas, folders, headers) each node includes.
using IncludeGraph = std::map<std::string, std::set<std::string>>;

// One cycle of the graph, as "a -> b -> a", or "" when there is none.
inline std::string FindCycle(const IncludeGraph& graph) {
    std::map<std::string, int> state;  // 1 on the path, 2 done
    std::vector<std::string> path;
    std::string cycle;
    auto visit = [&](auto&& self, const std::string& node) -> bool {
        state[node] = 1;
        path.push_back(node);
        if (const auto out = graph.find(node); out != graph.end())
            for (const std::string& next : out->second) {
                if (state[next] == 1) {
                    for (auto at = std::find(path.begin(), path.end(), next); at != path.end(); ++at)
                        cycle += *at + " -> ";
                    cycle += next;
                    return true;
                }
                if (state[next] == 0 && self(self, next)) return true;
            }
        path.pop_back();
        state[node] = 2;
        return false;
    };
    for (const auto& [node, out] : graph)
        if (state[node] == 0 && visit(visit, node)) return cycle;
    return "";
}

}  // namespace testsupport
