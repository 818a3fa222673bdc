// The object's instance record: made empty for a class that scatters copies of its model, and
// deleted with the object.
#include "Engine/Render/InstanceRenderer.h"
#include "Engine/World/Object.h"

void Object::CreateInstances() { m_pInstances = new InstanceRenderData(); }

unsigned int Object::GetInstanceRenderMemoryUsage() const {
    return m_pInstances ? m_pInstances->GetMemoryUsage() : 0u;
}

void Object::FreeInstances() {
    delete m_pInstances;
    m_pInstances = nullptr;
}
