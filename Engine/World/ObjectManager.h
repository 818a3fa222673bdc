// ObjectManager: the world's objects, their link table and the queue of objects to destroy. So far
// only what object links, messages and the game state need is here; the world-object work builds
// the pool, the run and detect lists and spawning on it.
#pragma once

class Object;

// The rows object links point at: {object (null once the object is gone), reference count
// (0 = row free), class id of the object}.
class LinkTableClass {
public:
    LinkTableClass() = default;
    ~LinkTableClass();
    LinkTableClass(const LinkTableClass&) = delete;
    LinkTableClass& operator=(const LinkTableClass&) = delete;

    // Takes a reference on the object's row, inserting the object when it has none; returns the
    // row index.
    int AddLink(Object* object);
    // Takes one more reference on a row in use; false when the row is out of range or free.
    bool AddReference(int row);
    void ReleaseStart(unsigned short row);
    void FreeAll();
    void SetObjectID(Object* object, int row);

    // The object is gone: its row stays for the links that still hold it, and reads as none.
    void ObjectGone(Object* object);

    int GetNumRows() const { return m_iNumRows; }
    Object* GetRowObject(int row) const { return m_pRows[row].pObject; }
    unsigned short GetRowReferences(int row) const { return m_pRows[row].usReferences; }

private:
    struct Row {
        Object* pObject;
        unsigned short usReferences;
        unsigned int uiClassId;
    };
    Row* m_pRows = nullptr;
    int m_iNumRows = 0;
    int m_iCapacity = 0;
};

class ObjectManager {
public:
    ObjectManager() = default;
    virtual ~ObjectManager();
    ObjectManager(const ObjectManager&) = delete;
    ObjectManager& operator=(const ObjectManager&) = delete;

    Object* NewObject();
    void FreeObject(Object* object);

    // Queues an object to be destroyed at the next DestroyQueuedObjects.
    void QueueObjectForDestruction(Object* object);
    void DestroyQueuedObjects();
    int GetNumQueuedForDestruction() const { return m_iNumToDestroy; }

    void ClearAllLists();

    // One frame of every object; only the camera object; the lists of objects seen last frame.
    void UpdateObjects();
    void UpdateCamera();
    void ClearVisibleLists();
    void FreeAllObjects();
    // From a running pool index the caller starts at 0, the next object that has a template.
    Object* GetNextObjectInLevel(int& iterator);

    // The engine's camera follows the override camera object (the fly camera) when it is set,
    // else the level's camera object.
    Object* GetOverrideCameraObject() const { return m_pOverrideCameraObject; }
    void SetOverrideCameraObject(Object* object) { m_pOverrideCameraObject = object; }
    Object* GetCameraObject() const { return m_pCameraObject; }
    void SetCameraObject(Object* object) { m_pCameraObject = object; }

    LinkTableClass& GetLinkTable() { return m_LinkTable; }

private:
    LinkTableClass m_LinkTable;
    Object* m_pOverrideCameraObject = nullptr;
    Object* m_pCameraObject = nullptr;
    Object** m_ppToDestroy = nullptr;
    int m_iNumToDestroy = 0;
    int m_iToDestroyCapacity = 0;
};

extern ObjectManager g_ObjectManager;
extern ObjectManager* g_pObjectManager;
