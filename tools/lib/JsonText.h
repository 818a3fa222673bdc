// Readable descriptions: JSON text parsed with the place of a syntax error.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tools {

// Parses `text`; on a syntax error false, with "PATH:LINE:COLUMN: not valid JSON (reason)" in
// `error`: line and column counted from 1, the column in bytes, at the last byte the parser read
// (the end of the token it could not take).
bool ParseJsonText(const std::string& path, const std::string& text, nlohmann::json* out, std::string* error);

// Why a glTF file the mesh importer could not read is unreadable, when its own form tells: a
// ".gltf" that is not valid JSON (with its line and column), a ".glb" whose header is not one or
// claims more bytes than the file holds. Empty when the file looks whole.
std::string WhyGltfIsUnreadable(const std::string& path);

}  // namespace tools
