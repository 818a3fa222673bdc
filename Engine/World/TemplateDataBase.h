// TemplateDataBase: the object templates of every loaded object database, in load order, in one
// array; an object holds its template's row index. It remembers which stretch of rows belongs to
// which database, finds templates by index, template id and class id, and resolves a template's
// parameters into run-time values the first time the template is used.
#pragma once

#include "Engine/Data/Database.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/Parameters.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class Database;
class Object;
struct ObjectDefinition;

// A template's precomputed object-space bounding volumes, in world units.
struct BoundingSphereAndBox {
    BoundingSphere sphere;
    BoundingBox box;
};

class ObjectTemplate {
public:
    // Flag bits the database keeps beside the definition's own.
    enum : unsigned int {
        kResolving = 1u << 29,
        kResolved = 1u << 31,
    };
    // Object flag bits of the template file.
    enum : unsigned int {
        kCastsShadow = 1u << 0,
        kReceivesShadows = 1u << 1,
        kDynamic = 1u << 3,
        kHasActor = 1u << 5,
    };

    ObjectTemplate() = default;
    ~ObjectTemplate() { Clear(); }
    ObjectTemplate(const ObjectTemplate&) = delete;
    ObjectTemplate& operator=(const ObjectTemplate&) = delete;
    // Rows move when the array grows; the blocks they own move with them.
    ObjectTemplate(ObjectTemplate&& other) noexcept { *this = static_cast<ObjectTemplate&&>(other); }
    ObjectTemplate& operator=(ObjectTemplate&& other) noexcept;

    // Frees the parameter block and the bounding record; the other fields stay.
    void Clear();

    int GetObjectType() const { return m_iObjectType; }
    unsigned int GetClassId() const { return m_uiClassId; }
    ParamClass& GetParams() { return m_Params; }
    DataUnitID GetTemplateId() const { return m_TemplateID; }
    DataUnitID GetModelId() const { return m_ModelID; }
    int GetChildTemplate() const { return m_iChildTemplate; }
    unsigned int GetFlags() const { return m_dwFlags; }
    unsigned int GetObjectFlags() const { return m_dwObjectFlags; }
    const BoundingSphereAndBox* GetBounding() const { return m_pBounding; }
    bool IsResolved() const { return (m_dwFlags & kResolved) != 0; }
    void SetFlagBits(unsigned int bits) { m_dwFlags |= bits; }
    // For rows made without a template file (tests, tools).
    void SetClass(unsigned int classId, int objectType) {
        m_uiClassId = classId;
        m_iObjectType = objectType;
    }
    void SetTemplateId(DataUnitID id) { m_TemplateID = id; }
    void SetModelId(DataUnitID id) { m_ModelID = id; }
    void ClearFlagBits(unsigned int bits) { m_dwFlags &= ~bits; }

    // The definition of the row's class; the default "<invalid>" definition when there is none.
    const ObjectDefinition* GetDefinition() const;
    void SetBounding(const BoundingSphereAndBox* bounding);
    void FreeBounding();

private:
    friend class TemplateDataBase;

    int m_iObjectType = 0;
    unsigned int m_uiClassId = 0;
    ParamClass m_Params;
    DataUnitID m_TemplateID = 0;
    DataUnitID m_ModelID = 0;
    int m_iChildTemplate = 0;  // a template id in the file, a row index (-1 none) once resolved
    bool m_bChildResolved = false;
    unsigned int m_dwFlags = 0;
    unsigned int m_dwObjectFlags = 0;
    BoundingSphereAndBox* m_pBounding = nullptr;
};

class TemplateDataBase : public DatabaseTemplates {
public:
    static constexpr unsigned short kVersionResourceType = 0x402;
    static constexpr unsigned short kTemplateResourceType = 0x102;
    static constexpr unsigned int kVersion = 0x10A;
    static constexpr int kMaxNameLength = 255;

    using DefinitionLookup = const ObjectDefinition* (*)(unsigned int classId);

    TemplateDataBase() = default;
    virtual ~TemplateDataBase();
    TemplateDataBase(const TemplateDataBase&) = delete;
    TemplateDataBase& operator=(const TemplateDataBase&) = delete;

    virtual const ObjectDefinition* GetDefinition(unsigned int classId) const;
    int GetIndexFromId(DataUnitID id) const override;
    virtual int GetFirstTemplateFromUpdateFunc(unsigned int classId);
    virtual int GetNextTemplateFromUpdateFunc(unsigned int classId, int previous);
    // Resolves a row's parameters once, and the object's instance parameters when given.
    virtual void ResolveTemplate(int index, Object* object) const;

    // Reads one database's template file: 0; -4 no template file; -5 a class without a
    // definition or a parameter count that differs from it; -8 more templates than the file
    // counts; -10 another version. A failure leaves nothing of the database behind.
    int LoadDatabase(Database* database) override;
    int AddObjectTemplates(int count, DatabaseID id);
    void RemoveDatabase(DatabaseID id) override;

    ObjectTemplate* GetTemplate(int index) const;
    ObjectTemplate* GetTemplate(DataUnitID id) const { return GetTemplate(GetIndexFromId(id)); }
    ObjectTemplate* operator()(int index) const;
    DataUnitID GetIDFromTemplate(int index) const;
    const char* ObjectName(int index) const;
    int Size() const { return m_Rows.Count(); }
    int NumDatabases() const { return m_Blocks.Count(); }
    int GetBlockIndex(DatabaseID id) const;
    // First row and row count of a database's block; false when it has none.
    bool GetBlock(DatabaseID id, int* first, int* count) const;
    int MemoryUsage() const;

    // Definitions come from the registered game libraries; tests may put a table of their own in
    // (null restores the libraries).
    static void SetDefinitionLookup(DefinitionLookup lookup);
    static const ObjectDefinition* DefaultDefinition();

    // Empties the database between levels and keeps it usable (its destructor, in place).
    void Reset();

private:
    void Empty();
    struct DatabaseBlock {
        unsigned int dwID;
        int iFirst;
        int iCount;
    };

    void RemoveRowsFrom(int first, int blockIndex);

    // Rows hold their blocks through the array; the array itself never changes in const reads.
    mutable DynamicArray<ObjectTemplate, 64> m_Rows;
    DynamicArrayND<DatabaseBlock, 16> m_Blocks;
};

extern TemplateDataBase g_Templatedb;
extern TemplateDataBase* g_pTemplatedb;

// Bounding records in use in their pool, for tests.
int NumPooledTemplateBoundings();
// Frees every chunk of the template bounding heap (g_TemplateBoundingHeap) and its lists, once no
// template holds a record.
void FreeTemplateBoundingHeap();
