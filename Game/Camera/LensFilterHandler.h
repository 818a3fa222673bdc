// LensFilterHandler: full-screen tint requests drawn over a camera's view. Not built yet: it holds
// no requests and draws nothing.
#pragma once

class LensFilterHandler {
public:
    void Init() {}
};
