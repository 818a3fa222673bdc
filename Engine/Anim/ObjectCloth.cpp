// The object's cloth: made when its model carries one, animated, reset and locked through it.
#include "Engine/Anim/ClothObject.h"
#include "Engine/Model/Model.h"
#include "Engine/World/Object.h"

void Object::InitializeCloth(Model* model) {
    delete m_pCloth;
    m_pCloth = new ClothObject;
    m_pCloth->SetClothModel(model->GetCloth());
}

void Object::UpdateCloth() {
    if (m_pCloth) m_pCloth->AnimateCloth(this);
}

void Object::ResetCloth() {
    if (m_pCloth) m_pCloth->Reset(true);
}

void Object::LockCloth(bool on) {
    if (m_pCloth) m_pCloth->Lock(on);
}

void Object::SetClothSelfWind(VECTOR3D direction, float strength) {
    if (m_pCloth) m_pCloth->SetSelfWind(direction, strength);
}
