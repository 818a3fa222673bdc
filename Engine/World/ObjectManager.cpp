#include "Engine/World/ObjectManager.h"

#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"

ObjectManager g_ObjectManager;
ObjectManager* g_pObjectManager = &g_ObjectManager;

// ---- LinkTableClass ---------------------------------------------------------------------------------

// A link is 16 bits and 1-based, so row 65,534 is the last one a link can name.
static constexpr int kMaxLinkRows = 0xFFFF;

LinkTableClass::~LinkTableClass() {
    delete[] m_pRows;
    // Links in static objects may be released after this; they then find no rows.
    m_pRows = nullptr;
    m_iNumRows = m_iCapacity = 0;
}

int LinkTableClass::AddLink(Object* object) {
    int row = object->GetObjectID();
    if (row < 0 || row >= m_iNumRows || m_pRows[row].pObject != object) {
        row = -1;
        for (int i = 0; i < m_iNumRows; ++i) {
            if (m_pRows[i].usReferences == 0 && m_pRows[i].pObject == nullptr) {
                row = i;
                break;
            }
        }
        if (row < 0) {
            if (m_iNumRows >= kMaxLinkRows) {
                g_Debug.GetOutput()->Error("Object link: %d beyond array bounds!  Could crash!",
                                           m_iNumRows + 1);
                return -1;
            }
            if (m_iNumRows == m_iCapacity) {
                int capacity = m_iCapacity + 128;
                Row* grown = new Row[static_cast<unsigned>(capacity)];
                if (m_iNumRows > 0)
                    std::memcpy(grown, m_pRows, sizeof(Row) * static_cast<unsigned>(m_iNumRows));
                delete[] m_pRows;
                m_pRows = grown;
                m_iCapacity = capacity;
            }
            row = m_iNumRows++;
        }
        m_pRows[row].pObject = object;
        m_pRows[row].usReferences = 0;
        m_pRows[row].uiClassId = 0;
        SetObjectID(object, row);
    }
    ++m_pRows[row].usReferences;
    return row;
}

bool LinkTableClass::AddReference(int row) {
    if (row < 0 || row >= m_iNumRows || m_pRows[row].usReferences == 0) return false;
    ++m_pRows[row].usReferences;
    return true;
}

void LinkTableClass::ReleaseStart(unsigned short row) {
    if (row >= m_iNumRows || m_pRows[row].usReferences == 0) return;
    if (--m_pRows[row].usReferences == 0) {
        if (m_pRows[row].pObject) m_pRows[row].pObject->SetObjectID(-1);
        m_pRows[row].pObject = nullptr;
    }
}

void LinkTableClass::FreeAll() {
    for (int i = 0; i < m_iNumRows; ++i) {
        if (m_pRows[i].pObject) m_pRows[i].pObject->SetObjectID(-1);
        m_pRows[i].pObject = nullptr;
        m_pRows[i].usReferences = 0;
    }
}

void LinkTableClass::SetObjectID(Object* object, int row) { object->SetObjectID(row); }

void LinkTableClass::ObjectGone(Object* object) {
    int row = object->GetObjectID();
    if (row >= 0 && row < m_iNumRows && m_pRows[row].pObject == object) m_pRows[row].pObject = nullptr;
    object->SetObjectID(-1);
}

// ---- ObjectManager ----------------------------------------------------------------------------------

ObjectManager::~ObjectManager() { delete[] m_ppToDestroy; }

Object* ObjectManager::NewObject() { return new Object; }

void ObjectManager::FreeObject(Object* object) {
    if (!object) return;
    m_LinkTable.ObjectGone(object);
    delete object;
}

void ObjectManager::QueueObjectForDestruction(Object* object) {
    if (m_iNumToDestroy == m_iToDestroyCapacity) {
        int capacity = m_iToDestroyCapacity + 16;
        Object** grown = new Object*[static_cast<unsigned>(capacity)];
        if (m_iNumToDestroy > 0)
            std::memcpy(grown, m_ppToDestroy, sizeof(Object*) * static_cast<unsigned>(m_iNumToDestroy));
        delete[] m_ppToDestroy;
        m_ppToDestroy = grown;
        m_iToDestroyCapacity = capacity;
    }
    m_ppToDestroy[m_iNumToDestroy++] = object;
}

void ObjectManager::DestroyQueuedObjects() {
    // Taken one at a time from the front, so a destruction that queues another one is honoured.
    for (int i = 0; i < m_iNumToDestroy; ++i) FreeObject(m_ppToDestroy[i]);
    m_iNumToDestroy = 0;
}

// The run, detect and visible lists come with the object update; nothing is kept yet.
void ObjectManager::ClearAllLists() {}

// The object pool and its run lists come with the world-object work; until then a frame of the
// objects only destroys what was queued.
void ObjectManager::UpdateObjects() { DestroyQueuedObjects(); }

void ObjectManager::UpdateCamera() {}

void ObjectManager::ClearVisibleLists() {}

void ObjectManager::FreeAllObjects() {
    DestroyQueuedObjects();
    m_pOverrideCameraObject = nullptr;
    m_pCameraObject = nullptr;
}

Object* ObjectManager::GetNextObjectInLevel(int&) { return nullptr; }
