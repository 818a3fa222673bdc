// The pictures of a video file (any container and codec the installed libavformat and libavcodec
// read), decoded one at a time and scaled to the movie's size as RGBA.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "TextureWriter.h"

namespace movietool {

struct VideoInfo {
    int width = 0, height = 0;  // the video's own size
    double frameRate = 0.0;     // pictures a second, 0 when the file does not say
};

// Opens the file's first video stream and fills `info`; false with a message naming the file.
class VideoReader {
public:
    VideoReader();
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    bool Open(const std::string& path, VideoInfo* info, std::string* error);
    // Decodes the pictures from `first` on, at most `count` of them (0: to the end), each scaled
    // to width x height and handed to `each`, which may refuse it. False with a message on a read or
    // decode error or a refusal; the number handed over is in `*pictures`.
    bool Read(uint64_t first, uint64_t count, int width, int height,
              const std::function<bool(const tools::Image&, std::string*)>& each, uint64_t* pictures,
              std::string* error);

private:
    struct State;
    State* m_state;
    std::string m_path;
};

}  // namespace movietool
