#include "Game/GUI/Draw3DManager.h"

#include "Game/GUI/Draw3DObject.h"

Draw3DManager g_Draw3DManager;

Draw3DManager::~Draw3DManager() { DeleteAll(); }

void Draw3DManager::Add3DObject(Draw3DObject* shape) {
    if (m_iCapacity == 0 || m_iCount + 1 >= m_iCapacity) {
        int capacity = m_iCapacity == 0 ? kFirstCapacity : m_iCapacity;
        while (m_iCount + 1 >= capacity) capacity *= 2;
        auto** grown = new Draw3DObject*[static_cast<unsigned int>(capacity)];
        for (int i = 0; i < m_iCount; ++i) grown[i] = m_pObjects[i];
        delete[] m_pObjects;
        m_pObjects = grown;
        m_iCapacity = capacity;
    }
    m_pObjects[m_iCount++] = shape;
    shape->SetID(m_iNextID++);
}

void Draw3DManager::Update() {
    // A deleted shape's place goes to the last one, which is looked at next.
    for (int i = 0; i < m_iCount;) {
        if (m_pObjects[i]->Update()) {
            ++i;
            continue;
        }
        delete m_pObjects[i];
        m_pObjects[i] = m_pObjects[--m_iCount];
    }
}

void Draw3DManager::DeleteAll() {
    for (int i = 0; i < m_iCount; ++i) delete m_pObjects[i];
    delete[] m_pObjects;
    m_pObjects = nullptr;
    m_iCapacity = 0;
    m_iCount = 0;
}
