// Render callbacks: the hooks through which a game object takes part in how its engine object is
// lit, switched between levels of detail, textured or drawn. The object's CallBackManager holds
// at most one callback per step; the engine asks IsActive first and calls the slot only then.
#pragma once

class Object;
struct GlobalLighting;

enum CallBackIDs : int {
    eCallBackLighting = 0,
    eCallBackAmbient = 1,
    eCallBackLOD = 2,
    eCallBackUV = 3,
    eCallBackRender = 4,
    eNumCallBacks = 5,
};

class CallBack {
public:
    virtual ~CallBack() = default;
    virtual void DoLightingCallBack() {}
    // A lighting record of the callback's own to light the object from instead, or null.
    virtual GlobalLighting* DoAmbientCallBack(Object*, const GlobalLighting&) { return nullptr; }
    virtual void DoLODCallBack() {}
    virtual void DoUVCallBack() {}
    virtual void DoRenderCallBack() {}
};

// The array of five slots exists only while one of them is set. The manager owns the array, never
// the callbacks.
class CallBackManager {
public:
    CallBackManager() = default;
    ~CallBackManager() { Free(); }
    CallBackManager(const CallBackManager&) = delete;
    CallBackManager& operator=(const CallBackManager&) = delete;

    // Stores the callback in slot id (a null clears it); a second registration replaces the first.
    void AddCallBack(CallBack* callback, CallBackIDs id);
    bool IsActive(int id) const {
        return m_ppCallBacks && id >= 0 && id < eNumCallBacks && m_ppCallBacks[id];
    }
    bool AnyActiveCallBacks() const;
    CallBack* Get(CallBackIDs id) const { return IsActive(id) ? m_ppCallBacks[id] : nullptr; }
    bool HasArray() const { return m_ppCallBacks != nullptr; }
    // Drops the array (the object is freed).
    void Free();

private:
    CallBack** m_ppCallBacks = nullptr;
};
