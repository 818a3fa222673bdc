// The registry of game-rules libraries: TalvoFunctionLibrary is the record of one library (its id,
// its name and the four tables it publishes), QFLHandler the list of registered libraries and the
// answers to every question about object definitions and messages. An object id names a class:
// the library id in the upper 16 bits, the 1-based definition number inside that library in the
// lower 16 bits. Every library is compiled in; binding one from a file is refused.
#pragma once

#include <cstdint>

#include "Shared/Dynarray.h"

struct ObjParamBlock;

// One row per game class, in class-id order.
struct ObjectDefinition {
    uint32_t dwObjectID;    // class id
    uint32_t dwObjectType;  // a row of the object-type table
    uint32_t dwUnused;
    uint32_t dwFlags;
    const char* pszName;
    int iNumParams;
    int iNumBlocks;
    const ObjParamBlock* const* ppBlocks;
};

struct MessageDefinition {
    const char* pszName;
    int iValue;
};

struct ObjectTypeDefinition {
    int iID;
    const char* pszName;
};

struct LandTypeDefinition {
    const char* pszName;
    uint32_t dwColor;  // 0x00RRGGBB
};

// The header of a published table: {count, first row}.
template <class Row>
struct QFLTableHeader {
    int iCount;
    const Row* pRows;
};
using ObjectDefinitionInterface = QFLTableHeader<ObjectDefinition>;
using MessageDefinitionInterface = QFLTableHeader<MessageDefinition>;
using ObjTypeInterface = QFLTableHeader<ObjectTypeDefinition>;
using LandTypeInterface = QFLTableHeader<LandTypeDefinition>;

class TalvoFunctionLibrary {
public:
    static constexpr int kNameSize = 256;
    static constexpr int kPrimaryID = 1;

    TalvoFunctionLibrary();
    virtual ~TalvoFunctionLibrary();
    TalvoFunctionLibrary(const TalvoFunctionLibrary&) = delete;
    TalvoFunctionLibrary& operator=(const TalvoFunctionLibrary&) = delete;

    // The first-use binding of a library that is not loaded yet.
    virtual void InitializeLibrary() {}

    int ID() const { return m_iID; }
    const char* Name() const { return m_szName; }
    bool IsPrimaryQFL() const { return m_iID == kPrimaryID; }
    bool IsLoaded() const { return m_iLoaded != 0; }

    // The by-index look-ups of types, definitions and land types do not check the index.
    int NumObjectTypes();
    const ObjectTypeDefinition* GetObjectTypeByIndex(int index);
    const ObjectTypeDefinition* GetObjectTypeByID(unsigned int id);
    int NumObjectDefinitions();
    const ObjectDefinition* GetObjectDefinitionByIndex(int index);
    const ObjectDefinition* GetObjectDefinitionByID(unsigned int objectId);
    int NumMessages();
    // Null outside 0 to count - 1.
    const MessageDefinition* GetMessageDefinitionByIndex(int index);
    const MessageDefinition* GetMessageDefinitionByValue(int value);
    int NumLandTypes();
    const LandTypeDefinition* GetLandType(int index);
    uint32_t GetLandTypeColor(int index);
    const char* GetLandTypeName(int index);

    // Binding from a file: always -3.
    int Load(const char* file);
    static int CheckDllFile(const char* file);
    void ActuallyLoad();
    // True when a module handle was set (and is now cleared).
    bool Free();

    // Registration of a compiled-in library.
    void SetID(int id) { m_iID = id; }
    void SetName(const char* name);
    void SetLoaded(bool loaded) { m_iLoaded = loaded ? 1 : 0; }
    void SetTables(const ObjectDefinitionInterface* definitions, const ObjTypeInterface* types,
                   const LandTypeInterface* landTypes, const MessageDefinitionInterface* messages);

protected:
    void EnsureLoaded() {
        if (!m_iLoaded) ActuallyLoad();
    }

    int m_iLoaded;
    int m_iID;
    uintptr_t m_hModule;  // 0 for a compiled-in library
    char m_szName[kNameSize];
    const ObjectDefinitionInterface* m_pObjectDefinitions;
    const ObjTypeInterface* m_pObjectTypes;
    const LandTypeInterface* m_pLandTypes;
    const MessageDefinitionInterface* m_pMessages;
};

class QFLHandler {
public:
    QFLHandler();
    virtual ~QFLHandler();
    QFLHandler(const QFLHandler&) = delete;
    QFLHandler& operator=(const QFLHandler&) = delete;

    virtual unsigned int ConvertObjectIDToAbsoluteIndex(unsigned int objectId);
    // 0 for an index outside every library's range.
    virtual unsigned int ConvertAbsoluteIndexToObjectID(int index);
    virtual int GetTotalNumberOfObjectDefinitions();
    virtual TalvoFunctionLibrary* CreateNewQFL();

    // 0 when a library of that name (any letter case) is registered, else -3.
    int Load(const char* name);
    // Deletes every registered library.
    void Release();

    bool IsQFLLoaded() const { return m_Libraries.Count() > 0; }
    int NumQFLs() const { return m_Libraries.Count(); }
    TalvoFunctionLibrary* GetQFLByIndex(int index) const;
    int GetQFLIndexFromID(unsigned int objectId) const;
    TalvoFunctionLibrary* GetQFLByID(unsigned int objectId) const;
    TalvoFunctionLibrary* GetPrimaryQFL() const;
    const char* QFLName(unsigned int objectId) const;
    static unsigned int GetQFLID(unsigned int objectId) { return objectId >> 16; }
    static unsigned int GetObjectIndexFromID(unsigned int objectId) { return objectId & 0xFFFFu; }

    // 0 gives the null definition, "<invalid>".
    const ObjectDefinition* GetObjectDefinition(unsigned int objectId) const;
    const ObjectDefinition* GetDefaultObjectDefinition() const;
    const MessageDefinition* GetMessageDefinition(int index) const;
    const MessageDefinition* GetMessageDefinitionByValue(int value) const;
    bool IsTypeUsed(unsigned int typeId) const;

    // Registers a library record (the handler owns it from now on).
    void AddLibrary(TalvoFunctionLibrary* library) { m_Libraries.Add(library); }

protected:
    int m_iPrimary;
    DynamicArray<TalvoFunctionLibrary*, 2> m_Libraries;
    ObjectDefinition m_NullDefinition;
};
