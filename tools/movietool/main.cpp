// movietool: writes a movie database (".db" and ".vdu") from PNG sequences or video files and a
// readable description, one movie a line:
//   movie <unit> <pattern> count=N [first=K] [name=TEXT] [rate=N] [quantiser=N]
//   video <unit> <file> [first=K] [count=N] [size=WxH] [name=TEXT] [rate=N] [quantiser=N]
// The pattern names the pictures with one printf number (frame%03d.png), counted from `first`
// (default 0); a video file's pictures are decoded from its first video stream, from picture
// `first` on, and scaled to `size` (default: the video's own, cut to multiples of 16); its rate
// defaults to the video's. Files are found beside the description; '#' starts a comment. Every
// picture is read and encoded before anything is written: the database is written whole or not
// at all.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseWriter.h"
#include "MovieWriter.h"
#include "TextureWriter.h"
#include "ToolSupport.h"
#include "VideoReader.h"

namespace {

const char kUsage[] =
    "usage: movietool <output base path> <database id> <description file>\n"
    "       movietool --help | --version\n"
    "One movie a line: movie <unit> <pattern> count=N [first=K] [name=TEXT] [rate=N] [quantiser=N]\n"
    "              or: video <unit> <file> [first=K] [count=N] [size=WxH] [name=TEXT] [rate=N] "
    "[quantiser=N]\n"
    "  pattern: PNG files with one printf number, e.g. intro/frame%03d.png (beside the description)\n"
    "  file: a video file (beside the description), its first video stream decoded from picture first\n"
    "  size: the movie's size (default the video's, cut to multiples of 16)\n"
    "  rate: pictures a second (default 30, or the video's); quantiser: 1 finest to 31 smallest (default 4)\n"
    "Pictures are RGB(A) PNG files of one size, sides multiples of 16 up to 1024.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "movietool: %s\n", message.c_str());
    return 1;
}

// The pattern with one %d-style conversion (flags and width allowed), and nothing else with %.
bool ValidPattern(const std::string& p) {
    int conversions = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') continue;
        if (i + 1 < p.size() && p[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < p.size() && (p[j] == '0' || p[j] == '-' || p[j] == ' ' || p[j] == '+')) ++j;
        while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j]))) ++j;
        if (j >= p.size() || p[j] != 'd') return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

std::string Expand(const std::string& pattern, uint64_t n) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), static_cast<int>(n));
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int done = tools::ToolArguments(argc, argv, "movietool", kUsage, 3, 3); done >= 0) return done;
    uint64_t id = 0;
    if (!tools::ParseDatabaseId("movietool", argv[2], &id)) return 2;
    const std::string descPath = argv[3];
    std::string text, error;
    if (!tools::ReadHostText(descPath, &text, &error)) return Fail(error);
    const std::filesystem::path dir = std::filesystem::path(descPath).parent_path();
    tools::DatabaseWriter db(argv[1], static_cast<DatabaseID>(id));
    std::map<uint64_t, int> seen;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(lines, line)) {
        ++lineNo;
        const std::string where = descPath + ":" + std::to_string(lineNo) + ": ";
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        if (word != "movie" && word != "video")
            return Fail(where + "expected 'movie' or 'video', got '" + word + "'");
        const bool video = word == "video";
        std::string unitText, pattern;
        uint64_t unit = 0;
        if (!(words >> unitText) || !tools::ParseDecimal(unitText, 0xFFFF, &unit) || unit < 1)
            return Fail(where + "expected a unit number from 1 to 65535");
        if (seen.count(unit))
            return Fail(where + "unit " + std::to_string(unit) + " is given twice (also line " +
                        std::to_string(seen[unit]) + ")");
        seen[unit] = lineNo;
        if (!(words >> pattern))
            return Fail(where + (video ? "expected a video file" : "expected a picture pattern"));
        if (!video && !ValidPattern(pattern))
            return Fail(where + "expected a picture pattern with one %d, e.g. frame%03d.png");
        tools::MovieDesc d;
        d.name = std::filesystem::path(pattern).stem().string();
        uint64_t count = 0, first = 0, width = 0, height = 0;
        bool rateGiven = false;
        while (words >> word) {
            const size_t eq = word.find('=');
            const std::string key = word.substr(0, eq),
                              value = eq == std::string::npos ? "" : word.substr(eq + 1);
            const size_t x = value.find('x');
            uint64_t n = 0;
            if (key == "name" && !value.empty()) {
                d.name = value;
            } else if (key == "count" && tools::ParseDecimal(value, 100000, &n) && n > 0) {
                count = n;
            } else if (key == "first" && tools::ParseDecimal(value, 1000000, &n)) {
                first = n;
            } else if (key == "rate" && tools::ParseDecimal(value, 1000, &n) && n > 0) {
                d.frameRate = static_cast<uint32_t>(n);
                rateGiven = true;
            } else if (key == "quantiser" && tools::ParseDecimal(value, 31, &n) && n > 0) {
                d.quantiser = static_cast<int>(n);
            } else if (video && key == "size" && x != std::string::npos &&
                       tools::ParseDecimal(value.substr(0, x), tools::kMovieMaxSide, &width) &&
                       tools::ParseDecimal(value.substr(x + 1), tools::kMovieMaxSide, &height) && width > 0 &&
                       height > 0 && width % 16 == 0 && height % 16 == 0) {
            } else {
                return Fail(where + "cannot read '" + word +
                            "' (count=1-100000, first=N, name=TEXT, rate=1-1000, quantiser=1-31" +
                            (video ? ", size=WxH in multiples of 16 up to 1024" : "") + ")");
            }
        }
        if (!count && !video) return Fail(where + "count=N is required");
        tools::MovieEncoder encoder(d);
        if (video) {
            const std::string path = (dir / pattern).string();
            movietool::VideoReader reader;
            movietool::VideoInfo info;
            if (!reader.Open(path, &info, &error)) return Fail(where + error);
            if (!width) {
                width = uint64_t(info.width) / 16 * 16;
                height = uint64_t(info.height) / 16 * 16;
                if (width == 0 || height == 0 || width > uint64_t(tools::kMovieMaxSide) ||
                    height > uint64_t(tools::kMovieMaxSide))
                    return Fail(where + path + ": the video is " + std::to_string(info.width) + " x " +
                                std::to_string(info.height) + "; give size=WxH (multiples of 16 up to 1024)");
            }
            if (!rateGiven && info.frameRate >= 1.0 && info.frameRate <= 1000.0) {
                d.frameRate = static_cast<uint32_t>(info.frameRate + 0.5);
                encoder = tools::MovieEncoder(d);
            }
            uint64_t pictures = 0;
            const auto add = [&](const tools::Image& image, std::string* why) {
                return encoder.Add(image, why);
            };
            if (!reader.Read(first, count, int(width), int(height), add, &pictures, &error))
                return Fail(where + error);
            if (pictures == 0)
                return Fail(where + path + ": no picture from picture " + std::to_string(first) + " on");
            if (count && pictures < count)
                return Fail(where + path + ": holds " + std::to_string(pictures) + " pictures from picture " +
                            std::to_string(first) + " on, not " + std::to_string(count));
        }
        for (uint64_t k = 0; !video && k < count; ++k) {
            const std::string path = (dir / Expand(pattern, first + k)).string();
            tools::Image image;
            if (!tools::ReadPng(path, &image, &error)) return Fail(error);
            if (!encoder.Add(image, &error)) return Fail(path + ": " + error);
        }
        tools::MovieUnit movie;
        if (!encoder.Finish(&movie, &error)) return Fail(where + error);
        db.AddResource(eDataTypeVideo, static_cast<uint16_t>(unit), tools::kMovieHeaderType, movie.header);
        db.AddResource(eDataTypeVideo, static_cast<uint16_t>(unit), tools::kMovieStreamType, movie.stream);
    }
    if (seen.empty()) return Fail(descPath + ": no movie in the description");
    if (!db.Write(&error)) return Fail(error);
    return 0;
}
