// EngineObjectProfiler: the switches that pick the developer listings. Only the switches are here;
// the developer-menu task completes the class.
#pragma once

class EngineObjectProfiler {
public:
    int m_bProfileDataLoading = 0;
    int m_bProfileInfo = 0;
    int m_bListObjects = 0;
    int m_bListLinks = 0;
    int m_bFilter = 0;
    float m_fThreshold = 1.0f;
    int m_iMinListCount = 0;

    // True while one of the three full-screen listings is on.
    bool IsFullScreenListing() const { return m_bProfileDataLoading || m_bProfileInfo || m_bListObjects; }
};
