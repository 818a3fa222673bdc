#include "JsonText.h"

#include <algorithm>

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
        // The library's message repeats the offset; its reason follows the last ": ".
        std::string reason = e.what();
        const size_t colon = reason.rfind(": ");
        if (colon != std::string::npos) reason = reason.substr(colon + 2);
        *error = path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": not valid JSON (" +
                 reason + ")";
        return false;
    }
}

}  // namespace tools
