// Item: everything that lies in a level and can be collected or carried (plain items, bonuses,
// ammunition, weapons). It lies still or drops with a collider of its own until it rests on the
// landscape or on another object's model, flies to the hero who comes near, and is then taken:
// activated at once or counted in the inventory, with a notice, and its object goes. Weapons fill
// the equip, stow and drop hooks. It runs and detects each frame while it lies in the world.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectLink.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Collider;
class Model;
class ModelWalking;

enum EItemStates : int32_t {
    eItemNone = 0,
    eItemOnGround = 1,
    eItemStartingToDrop = 2,
    eItemDropping = 3,
    eItemFlying = 4,
    eItemPickedUp = 5,
};

// The creation record of an item: whether it starts to drop.
struct ItemInitParams : ObjInitParams {
    static constexpr unsigned short kParamType = 4;
    int32_t iDrop = 0;

    explicit ItemInitParams(int32_t drop = 0) : iDrop(drop) { SetParamType(kParamType); }
};

class Item : public DamageableQFLObject {
public:
    using Def = ItemDef;
    static constexpr unsigned int kItemType = 10;
    static constexpr unsigned int kMsgEnterTamble = 0x1001;
    static constexpr unsigned int kMsgLeaveTamble = 0x1002;
    static constexpr float s_rWalkableSlope = 0.76604f;
    static constexpr float s_rSlideableSlope = 0.4f;
    static constexpr float kFlightGrowth = 102.4f;
    static constexpr float kFlightSpeedLimit = 51200.0f;
    static constexpr int kColliderListSize = 8;
    static const unsigned int aiColliderList[kColliderListSize];

    // Bits of the flag word.
    enum : uint32_t {
        kActivated = 1,
        kOnModel = 2,
        kColliderModelSet = 4,
        kInTamble = 8,
        kStaysPut = 16,
        kNoPickup = 64,
    };

    explicit Item(Object* object);
    ~Item() override;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;
    float TakeDamage(float amount) override;
    int HandleBlowupMessage(Param_Message* message) override;

    virtual int Activate();
    virtual int Deactivate();
    virtual int ProcessPickedUp(Object* picker);
    virtual int AddToInventory(Object* picker);
    virtual bool CanBePickedUp(Object* picker) const;
    virtual int Sparkle();
    virtual int InitSparkle();
    virtual int KillSparkle();
    virtual int DetectObjectCollisions();
    virtual int DetectLandscapeCollisions();
    virtual int ProcessDropped() { return 0; }
    virtual int ProcessEquipped(Object*) { return -13; }
    virtual int ProcessStowed(Object*) { return -13; }

    static bool Is(const Object* object);
    static Item* Get(const Object* object);

    Object* GetOwner() { return m_olOwner.GetObject(); }
    void SetOwner(Object* object);
    void SetVelocity(const VECTOR3D& v) { m_vVelocity = v; }
    const VECTOR3D& GetVelocity() const { return m_vVelocity; }
    void SetState(EItemStates state);
    EItemStates GetState() const { return m_eState; }
    uint32_t GetItemFlags() const { return m_dwFlags; }
    bool IsOnGround() const { return m_eState == eItemOnGround; }
    bool IsStartingToDrop() const { return m_eState == eItemStartingToDrop; }
    bool IsDropping() const { return m_eState == eItemDropping; }
    bool IsFlying() const { return m_eState == eItemFlying; }
    bool IsPickedUp() const { return m_eState == eItemPickedUp; }
    bool IsActivated() const { return (m_dwFlags & kActivated) != 0; }
    bool IsNoPickupSet() const { return (m_dwFlags & kNoPickup) != 0; }
    bool IsModelWalking() const;
    bool IsInstantActivate() const;
    void SetNoPickup(bool on) { SetFlag(kNoPickup, on); }
    int HandleNoPickupMsg(Param_Message*);
    int HandleCanPickUpMsg(Param_Message*);
    int EnterTamble(Param_Message*);
    int LeaveTamble(Param_Message*);
    Collider* GetCollider() const { return m_pCollider; }
    ModelWalking* GetModelWalk() const { return m_pModelWalk; }
    Object* GetSparkleObject() { return m_olSparkle.GetObject(); }

    // Thrown out of a container: the drop starts (collider and walker) with this velocity.
    void Launch(const VECTOR3D& velocity);
    int Equip(Object* character);
    int Stow(Object* character) { return ProcessStowed(character); }
    int Drop();

    // ---- Dropping, flying and resting (ItemDrop.cpp) ----
    int StartDrop();
    void UpdateStartingToDrop();
    void UpdateDrop();
    void EndDrop();
    void StartFlying(Object* target);
    int UpdateFlying();
    void EndFlying();
    int CreateCollider();
    bool SetupColliderModel();
    int DetermineLowestSphere(Object* object, Model* model) const;
    void DestroyCollider();
    void DestroyModelWalk();
    // The distance from the object's origin down to the bottom of its box, in world units.
    float BottomOffset() const;
    static void SpawnItem(Object* spawner, int tmpl, const VECTOR3D& velocity, const VECTOR3D& position,
                          float referenceHeight, const VECTOR3D& dropSpot);

    static const MessageMap s_msgmap[];

protected:
    // The held item's hooks of the weapons: bound to its holder, and out of the world once put
    // away.
    int BindToHolder(Object* holder) {
        SetState(eItemPickedUp);
        SetOwner(holder);
        return 0;
    }
    int LeaveWorld();

private:
    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    void RestOnModel();
    void ShowPickUpNotice();

    Collider* m_pCollider = nullptr;
    ModelWalking* m_pModelWalk = nullptr;
    ObjectLink m_olSparkle;
    ObjectLink m_olOwner;
    VECTOR3D m_vVelocity;
    uint32_t m_dwFlags = 0;
    EItemStates m_eState = eItemNone;
};
