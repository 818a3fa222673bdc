#include "JsonText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tools {

bool ParseJsonText(const std::string& path, const std::string& text, nlohmann::json* out,
                   std::string* error) {
    try {
        *out = nlohmann::json::parse(text);
        return true;
    } catch (const nlohmann::json::parse_error& e) {
        // The parser's offset is one past the byte that broke the text.
        const size_t at = e.byte > 0 ? std::min<size_t>(e.byte - 1, text.size()) : 0;
        size_t line = 1, column = 1;
        for (size_t i = 0; i < at; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        // The library's message repeats the offset; its reason follows the column. The text it
        // last read is quoted at most in part: a cut glTF's is a whole base64 buffer.
        std::string reason = e.what();
        const size_t where = reason.find("column ");
        const size_t colon = reason.find(": ", where == std::string::npos ? 0 : where);
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        const std::string lastRead = "last read: '";
        constexpr size_t kQuoted = 40;
        const size_t quote = reason.find(lastRead);
        if (quote != std::string::npos && reason.size() > quote + lastRead.size() + kQuoted + 1)
            reason = reason.substr(0, quote + lastRead.size() + kQuoted) + "...'";
        *error = path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON (" +
                 reason + ")";
        return false;
    }
}

std::string WhyGltfIsUnreadable(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    std::ifstream in(path, std::ios::binary);
    if (!in) return "";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (ext == ".gltf") {
        nlohmann::json ignored;
        std::string error;
        return ParseJsonText(path, bytes, &ignored, &error) ? "" : error;
    }
    if (ext != ".glb") return "";
    if (bytes.size() < 12 || bytes.compare(0, 4, "glTF") != 0)
        return path + ": not a binary glTF file (its first 12 bytes are not a glTF header)";
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[8 + i])) << (8 * i);
    if (length > bytes.size())
        return path + ": the header at byte 0 claims " + std::to_string(length) +
               " bytes and the file ends after " + std::to_string(bytes.size()) + " (a cut file)";
    return "";
}

}  // namespace tools
