// The owner of the debug shapes: counts their lifetimes down once a frame and deletes the shapes
// whose time has run out.
#pragma once

class Draw3DObject;

class Draw3DManager {
public:
    static constexpr int kFirstCapacity = 20;

    Draw3DManager() = default;
    ~Draw3DManager();
    Draw3DManager(const Draw3DManager&) = delete;
    Draw3DManager& operator=(const Draw3DManager&) = delete;

    void Add3DObject(Draw3DObject* shape);
    void Update();
    // Deletes every shape and the array's storage; the serial numbers go on counting.
    void DeleteAll();

    int GetNextID() const { return m_iNextID; }
    int GetCount() const { return m_iCount; }
    int GetCapacity() const { return m_iCapacity; }
    Draw3DObject* GetObject(int index) const { return m_pObjects[index]; }

private:
    int m_iNextID = 0;
    Draw3DObject** m_pObjects = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
};

extern Draw3DManager g_Draw3DManager;
