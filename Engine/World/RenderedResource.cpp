#include "Engine/World/RenderedResource.h"

#include "Engine/Data/DataUnit.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/World/ObjectNormals.h"

DynamicArrayND<RenderedResource*, 4> RenderedResource::sm_daActiveResources;
RenderedResourceManager g_RenderedResources;

RenderedResource::RenderedResource() : m_iRefCount(0), m_bDeleted(false) { sm_daActiveResources.Add(this); }

RenderedResource::~RenderedResource() {
    m_bDeleted = true;
    // The sweeps remove what they destroy; an owner that deletes one itself must not leave a
    // dangling entry behind.
    auto& list = sm_daActiveResources;
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list[i] == this) list.RemoveSwapLast(i);
}

void RenderedResource::FreeUnusedResources() {
    ServiceTrace::Record("RenderedResource::FreeUnusedResources");
    ObjectNormals::SweepReleased();
    auto& list = sm_daActiveResources;
    for (int i = list.Count() - 1; i >= 0; --i) {
        RenderedResource* r = list[i];
        r->FreeMemory();
        if (r->m_bDeleted && r->m_iRefCount == 0) {
            list.RemoveSwapLast(i);
            delete r;
        } else {
            r->DecRefCount();
        }
    }
}

void RenderedResource::DeleteUnusedResources() {
    ServiceTrace::Record("RenderedResource::DeleteUnusedResources");
    ObjectNormals::DeleteReleased();
    auto& list = sm_daActiveResources;
    for (int i = list.Count() - 1; i >= 0; --i) {
        RenderedResource* r = list[i];
        if (r->m_bDeleted) {
            list.RemoveSwapLast(i);
            delete r;
        }
    }
}

void RenderedResourceManager::AddResource(DataUnit* unit) {
    unit->AddReference();
    m_daResources[m_iCurrent].Add(unit);
}

void RenderedResourceManager::ReleaseResources() {
    ServiceTrace::Record("RenderedResourceManager::ReleaseResources");
    m_iCurrent ^= 1;
    auto& list = m_daResources[m_iCurrent];
    for (int i = 0; i < list.Count(); ++i) list[i]->Release(0);
    // Keep the block: the next frame needs the same room.
    while (list.Count() > 0) list.RemoveLast();
}

void RenderedResourceManager::ReleaseAllResources() {
    ServiceTrace::Record("RenderedResourceManager::ReleaseAllResources");
    for (auto& list : m_daResources) {
        for (int i = 0; i < list.Count(); ++i) list[i]->Release(0);
        while (list.Count() > 0) list.RemoveLast();
    }
}

void RenderedResourceManager::Forget(DataUnit* unit) {
    for (auto& list : m_daResources)
        for (int i = list.Count() - 1; i >= 0; --i)
            if (list[i] == unit) list.RemoveSwapLast(i);
}
