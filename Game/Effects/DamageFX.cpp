#include "Game/Effects/DamageFX.h"

#include "Engine/World/LinkManager.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

DamageFX::~DamageFX() {
    m_olAttacker.ReleaseObject();
    m_olHost.ReleaseObject();
}

int DamageFX::Initialize(const ObjInitParams*) {
    m_bUnused = 0;
    m_iBurning = 0;
    m_fTimeLeft = 0.0f;
    return 0;
}

Object* DamageFX::GetHost() {
    Object* host = m_olHost.GetObject();
    if (!host) m_olHost.ReleaseObject();
    return host;
}

int DamageFX::LinkToHost() {
    Object* host = GetHost();
    if (!host) return 0;
    host->GetLinks().AddLink(m_pEngineObject);
    host->GetLinks().SetChanged(1);
    return 1;
}

int DamageFX::RestoreHost() {
    m_bUnused = 0;
    Object* host = GetHost();
    if (!host) return 0;
    LinkManager& links = host->GetLinks();
    for (int i = 0; i < links.GetCount();) {
        Object* linked = links.GetObject(i);  // a dead link is dropped in its place
        if (!linked) continue;
        if (linked == m_pEngineObject) {
            // Emptied, the link is removed by the next read of it.
            links.GetLink(i).ReleaseObject();
            links.GetObject(i);
            break;
        }
        ++i;
    }
    CallBackManager& callbacks = host->GetCallBackManager();
    for (CallBackIDs id : {eCallBackLighting, eCallBackAmbient})
        if (callbacks.Get(id) == static_cast<CallBack*>(this)) callbacks.AddCallBack(nullptr, id);
    m_olHost.ReleaseObject();
    return 1;
}

int DamageFX::Save(DataResource* r) {
    m_olHost.Save(r);
    m_olAttacker.Save(r);
    r->Write(m_bUnused);
    r->Write(m_iBurning);
    r->Write(m_fTimeLeft);
    return 0;
}

int DamageFX::Load(DataResource* r) {
    // Links held before the load are given back.
    m_olHost.ReleaseObject();
    m_olAttacker.ReleaseObject();
    m_olHost.Load(r);
    m_olAttacker.Load(r);
    r->Read(&m_bUnused);
    r->Read(&m_iBurning);
    r->Read(&m_fTimeLeft);
    return 0;
}
