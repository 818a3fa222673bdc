#include "Shared/TalvoDlls.h"

#include <cstring>

namespace {

// ASCII upper-case letters only, at most 256 characters.
void LowerCopy(const char* text, char* out) {
    int i = 0;
    for (; text && text[i] && i < TalvoFunctionLibrary::kNameSize - 1; ++i) {
        char c = text[i];
        out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    out[i] = 0;
}

template <class Row>
int CountOf(const QFLTableHeader<Row>* header) {
    return header ? header->iCount : 0;
}

}  // namespace

// ---- TalvoFunctionLibrary --------------------------------------------------------------------

TalvoFunctionLibrary::TalvoFunctionLibrary()
    : m_iLoaded(0),
      m_iID(0),
      m_hModule(0),
      m_szName{},
      m_pObjectDefinitions(nullptr),
      m_pObjectTypes(nullptr),
      m_pLandTypes(nullptr),
      m_pMessages(nullptr) {}

TalvoFunctionLibrary::~TalvoFunctionLibrary() { Free(); }

void TalvoFunctionLibrary::SetName(const char* name) {
    std::strncpy(m_szName, name ? name : "", kNameSize - 1);
    m_szName[kNameSize - 1] = 0;
}

void TalvoFunctionLibrary::SetTables(const ObjectDefinitionInterface* definitions,
                                     const ObjTypeInterface* types, const LandTypeInterface* landTypes,
                                     const MessageDefinitionInterface* messages) {
    m_pObjectDefinitions = definitions;
    m_pObjectTypes = types;
    m_pLandTypes = landTypes;
    m_pMessages = messages;
}

int TalvoFunctionLibrary::NumObjectTypes() {
    EnsureLoaded();
    return CountOf(m_pObjectTypes);
}

const ObjectTypeDefinition* TalvoFunctionLibrary::GetObjectTypeByIndex(int index) {
    EnsureLoaded();
    return &m_pObjectTypes->pRows[index];
}

const ObjectTypeDefinition* TalvoFunctionLibrary::GetObjectTypeByID(unsigned int id) {
    EnsureLoaded();
    for (int i = 0; i < CountOf(m_pObjectTypes); ++i)
        if (static_cast<unsigned int>(m_pObjectTypes->pRows[i].iID) == id) return &m_pObjectTypes->pRows[i];
    return nullptr;
}

int TalvoFunctionLibrary::NumObjectDefinitions() {
    EnsureLoaded();
    return CountOf(m_pObjectDefinitions);
}

const ObjectDefinition* TalvoFunctionLibrary::GetObjectDefinitionByIndex(int index) {
    EnsureLoaded();
    return &m_pObjectDefinitions->pRows[index];
}

const ObjectDefinition* TalvoFunctionLibrary::GetObjectDefinitionByID(unsigned int objectId) {
    EnsureLoaded();
    for (int i = 0; i < CountOf(m_pObjectDefinitions); ++i)
        if (m_pObjectDefinitions->pRows[i].dwObjectID == objectId) return &m_pObjectDefinitions->pRows[i];
    return nullptr;
}

int TalvoFunctionLibrary::NumMessages() {
    EnsureLoaded();
    return CountOf(m_pMessages);
}

const MessageDefinition* TalvoFunctionLibrary::GetMessageDefinitionByIndex(int index) {
    EnsureLoaded();
    if (index < 0 || index >= CountOf(m_pMessages)) return nullptr;
    return &m_pMessages->pRows[index];
}

const MessageDefinition* TalvoFunctionLibrary::GetMessageDefinitionByValue(int value) {
    EnsureLoaded();
    for (int i = 0; i < CountOf(m_pMessages); ++i)
        if (m_pMessages->pRows[i].iValue == value) return &m_pMessages->pRows[i];
    return nullptr;
}

int TalvoFunctionLibrary::NumLandTypes() {
    EnsureLoaded();
    return CountOf(m_pLandTypes);
}

const LandTypeDefinition* TalvoFunctionLibrary::GetLandType(int index) {
    EnsureLoaded();
    return &m_pLandTypes->pRows[index];
}

uint32_t TalvoFunctionLibrary::GetLandTypeColor(int index) { return GetLandType(index)->dwColor; }

const char* TalvoFunctionLibrary::GetLandTypeName(int index) { return GetLandType(index)->pszName; }

int TalvoFunctionLibrary::CheckDllFile(const char*) { return -3; }

int TalvoFunctionLibrary::Load(const char* file) { return CheckDllFile(file); }

void TalvoFunctionLibrary::ActuallyLoad() {
    m_hModule = 0;
    InitializeLibrary();
    m_iLoaded = 1;
}

bool TalvoFunctionLibrary::Free() {
    if (!m_hModule) return false;
    m_hModule = 0;
    return true;
}

// ---- QFLHandler ------------------------------------------------------------------------------

QFLHandler::QFLHandler() : m_iPrimary(0), m_NullDefinition{} { m_NullDefinition.pszName = "<invalid>"; }

QFLHandler::~QFLHandler() { Release(); }

void QFLHandler::Release() {
    for (TalvoFunctionLibrary* library : m_Libraries) delete library;
    m_Libraries.Clear();
    m_iPrimary = 0;
}

TalvoFunctionLibrary* QFLHandler::CreateNewQFL() { return new TalvoFunctionLibrary(); }

int QFLHandler::Load(const char* name) {
    char wanted[TalvoFunctionLibrary::kNameSize];
    char have[TalvoFunctionLibrary::kNameSize];
    LowerCopy(name, wanted);
    for (TalvoFunctionLibrary* library : m_Libraries) {
        LowerCopy(library->Name(), have);
        if (std::strcmp(wanted, have) == 0) return 0;
    }
    TalvoFunctionLibrary* library = CreateNewQFL();
    int result = library->Load(name);
    delete library;
    return result != 0 ? result : -3;
}

TalvoFunctionLibrary* QFLHandler::GetQFLByIndex(int index) const {
    if (index < 0 || index >= m_Libraries.Count()) return nullptr;
    return m_Libraries[index];
}

int QFLHandler::GetQFLIndexFromID(unsigned int objectId) const {
    unsigned int id = GetQFLID(objectId);
    for (int i = 0; i < m_Libraries.Count(); ++i)
        if (static_cast<unsigned int>(m_Libraries[i]->ID()) == id) return i;
    return -1;
}

TalvoFunctionLibrary* QFLHandler::GetQFLByID(unsigned int objectId) const {
    return GetQFLByIndex(GetQFLIndexFromID(objectId));
}

TalvoFunctionLibrary* QFLHandler::GetPrimaryQFL() const {
    for (TalvoFunctionLibrary* library : m_Libraries)
        if (library->IsPrimaryQFL()) return library;
    return nullptr;
}

const char* QFLHandler::QFLName(unsigned int objectId) const {
    TalvoFunctionLibrary* library = GetQFLByID(objectId);
    return library ? library->Name() : nullptr;
}

const ObjectDefinition* QFLHandler::GetObjectDefinition(unsigned int objectId) const {
    if (objectId == 0) return &m_NullDefinition;
    TalvoFunctionLibrary* library = GetQFLByID(objectId);
    return library ? library->GetObjectDefinitionByID(objectId) : nullptr;
}

const ObjectDefinition* QFLHandler::GetDefaultObjectDefinition() const {
    TalvoFunctionLibrary* library = GetPrimaryQFL();
    if (!library || library->NumObjectDefinitions() <= 0) return nullptr;
    return library->GetObjectDefinitionByIndex(0);
}

const MessageDefinition* QFLHandler::GetMessageDefinition(int index) const {
    TalvoFunctionLibrary* library = GetPrimaryQFL();
    return library ? library->GetMessageDefinitionByIndex(index) : nullptr;
}

const MessageDefinition* QFLHandler::GetMessageDefinitionByValue(int value) const {
    TalvoFunctionLibrary* library = GetPrimaryQFL();
    return library ? library->GetMessageDefinitionByValue(value) : nullptr;
}

unsigned int QFLHandler::ConvertObjectIDToAbsoluteIndex(unsigned int objectId) {
    int owner = GetQFLIndexFromID(objectId);
    int before = owner < 0 ? m_Libraries.Count() : owner;
    unsigned int index = GetObjectIndexFromID(objectId);
    for (int i = 0; i < before; ++i)
        index += static_cast<unsigned int>(m_Libraries[i]->NumObjectDefinitions());
    return index;
}

unsigned int QFLHandler::ConvertAbsoluteIndexToObjectID(int index) {
    int sum = 0;
    for (TalvoFunctionLibrary* library : m_Libraries) {
        int count = library->NumObjectDefinitions();
        if (index > sum && index <= sum + count)
            return library->GetObjectDefinitionByIndex(index - sum - 1)->dwObjectID;
        sum += count;
    }
    return 0;
}

int QFLHandler::GetTotalNumberOfObjectDefinitions() {
    int total = 0;
    for (TalvoFunctionLibrary* library : m_Libraries) total += library->NumObjectDefinitions();
    return total;
}

bool QFLHandler::IsTypeUsed(unsigned int typeId) const {
    for (TalvoFunctionLibrary* library : m_Libraries)
        for (int i = 0; i < library->NumObjectDefinitions(); ++i)
            if (library->GetObjectDefinitionByIndex(i)->dwObjectType == typeId) return true;
    return false;
}
