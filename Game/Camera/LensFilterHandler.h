// LensFilterHandler: full-screen tint requests drawn over a camera's view. The requests and their
// drawing come with the screen effects; until then it holds none and draws nothing.
#pragma once

class LensFilterHandler {
public:
    void Init() {}
};
