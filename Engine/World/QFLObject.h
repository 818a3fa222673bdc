// QFLObject: the game-side half of a world object, made by the game library from the class id of
// the object's template. The engine calls only its virtual operations; objects without behaviour
// share the one NullQFLObject, so an engine object's game-side pointer is never null.
#pragma once

#include <cstddef>
#include <type_traits>

#include "Engine/World/ObjectArena.h"

class Object;
class GameMessage;
class DataResource;
class RsrcMemoryCardFile;
class Actor;
class ObjectTemplate;
struct ObjInitParams;
struct Param_Collide;

// The argument every message handler of a game object receives.
struct Param_Message {
    Object* from;          // sender, null when none
    GameMessage* message;  // the low 16 bits of its first word are the message number
    unsigned int size;     // bytes of the message record (12 or more)
};

class QFLObject {
public:
    // How the saved-game writer keeps the object.
    enum : int {
        kRestoreFull = 0,
        kRestoreAsLevel = 1,
        kRestoreLeaveOut = 2,
        kRestoreAsLevelMinimal = 3,
    };

    explicit QFLObject(Object* engineObject) : m_pEngineObject(engineObject), m_Flags(0) {}
    // Every game class allocates through the object arena: a level's objects come from a few
    // shared blocks (see ObjectArena.h), any other from the heap.
    static void* operator new(size_t size) { return objectarena::Allocate(size); }
    static void operator delete(void* pointer) { objectarena::Release(pointer); }
    static void* operator new(size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
    QFLObject(const QFLObject&) = delete;
    QFLObject& operator=(const QFLObject&) = delete;

    virtual ~QFLObject() { m_pEngineObject = nullptr; }
    virtual int IsNull() { return 0; }
    virtual int VerifyEngineObject(const Object* object) {
        if (IsNull()) return 1;
        return object == m_pEngineObject ? 1 : 0;
    }
    virtual int Initialize(const ObjInitParams*) { return 0; }
    virtual int Run() { return 0; }
    virtual int PostRun() { return 0; }
    virtual int Detect() { return 0; }
    virtual int ReceiveCollision(Param_Collide*) { return 0; }
    virtual int ReceiveMessage(Param_Message*) { return 0; }
    virtual int Load(DataResource*) { return 0; }
    virtual int Save(DataResource*) { return 0; }
    virtual int LoadMinimal(DataResource*) { return 0; }
    virtual int SaveMinimal(DataResource*) { return 0; }
    virtual int RestoreMethod() const { return kRestoreFull; }

    Object* GetEngineObject() const { return m_pEngineObject; }
    unsigned int GetFlags() const { return m_Flags; }
    void SetEngineObject(Object* object) { m_pEngineObject = object; }
    bool Freed() const;
    bool IsDestroyed() const;
    unsigned short GetTemplate() const;
    int CurrentLayer() const;
    Actor* GetActor() const;
    int AddObjectToWorld(int layer, unsigned short parentNode);
    // Beside the object that made it: the spawner's layer and node win over the parent's.
    int AddObjectToWorld(const ObjInitParams* params);
    void RemoveObjectFromWorld();
    void PreMove();
    void PostMove();

    // The engine object's designer parameters (its overrides over its template's values) by the
    // indices qflgen writes per definition (Game/GeneratedFiles/Definitions.h); the fallback, null
    // or 0 when it has none. Every game class reads its parameters through these.
    int ParamInt(int index, int fallback) const;
    float ParamFloat(int index, float fallback) const;
    int* ParamList(int index, int* count) const;
    ObjectTemplate* ParamTemplate(int index) const;

protected:
    Object* m_pEngineObject;
    // The game classes' own bits. The top two tell a game object's kind apart without a cast (the
    // damageable objects' and the NPCs' tags); a class's own bits stay below them.
    unsigned int m_Flags;
};

// The one game-side object of every engine object without behaviour of its own.
class NullQFLObject : public QFLObject {
public:
    NullQFLObject() : QFLObject(nullptr) {}
    ~NullQFLObject() override = default;
    int IsNull() override { return 1; }
    int Run() override { return 0; }
    int Detect() override { return 0; }
    int ReceiveCollision(Param_Collide*) override { return 0; }
    int ReceiveMessage(Param_Message*) override { return 0; }
    int RestoreMethod() const override { return kRestoreAsLevel; }
    using QFLObject::Initialize;
    using QFLObject::Load;
    using QFLObject::LoadMinimal;
    using QFLObject::Save;
    using QFLObject::SaveMinimal;
    virtual int Initialize() { return 0; }
    virtual int Load(RsrcMemoryCardFile*) { return 0; }
    virtual int Save(RsrcMemoryCardFile*) { return 0; }
    virtual int LoadMinimal(RsrcMemoryCardFile*) { return 0; }
    virtual int SaveMinimal(RsrcMemoryCardFile*) { return 0; }

    static NullQFLObject* Get();
};

extern NullQFLObject& gNullQFLObject;

// A handler in a message map: a member of the game class, virtual or not.
using QFLMessageHandler = int (QFLObject::*)(Param_Message*);

// The one cast of a game class's handler to the map's type. MessageMap::Fixed and Parameter take
// the class's member as it is, so a map never spells the cast.
template <class T>
constexpr QFLMessageHandler AsMessageHandler(int (T::*handler)(Param_Message*)) {
    static_assert(std::is_base_of_v<QFLObject, T>, "a message handler is a member of a game class");
    return static_cast<QFLMessageHandler>(handler);
}

// One entry of a game class's message map: a fixed number, or the index of the object's designer
// parameter that holds the number. {-1, -1} ends a map; {-2, -2, next} continues in the base
// class's map.
struct MessageMap {
    int iMessage;
    int iParamIndex;
    QFLMessageHandler pfnHandler;
    const MessageMap* pNext;

    template <class T>
    static constexpr MessageMap Fixed(int number, int (T::*handler)(Param_Message*)) {
        return {number, -1, AsMessageHandler(handler), nullptr};
    }
    // `index` is the parameter's generated index in the object's definition.
    template <class T>
    static constexpr MessageMap Parameter(int index, int (T::*handler)(Param_Message*)) {
        return {-1, index, AsMessageHandler(handler), nullptr};
    }
    static constexpr MessageMap Chain(const MessageMap* next) { return {-2, -2, nullptr, next}; }
    static constexpr MessageMap End() { return {-1, -1, nullptr, nullptr}; }

    bool IsEnd() const { return iMessage == -1 && iParamIndex == -1; }
    bool IsChain() const { return iMessage == -2 && iParamIndex == -2; }
    // The number this entry takes on the given object.
    unsigned int Message(Object* object) const;
};
