#include "Engine/Data/StringDataUnit.h"

#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Data/RsrcLoader.h"
#include "Shared/DataResource.h"
#include "Shared/UnitHeader.h"

namespace {

// Shared by every string unit: resources are taken in one at a time on the loader's result thread.
char szReadBuffer[String::kReadBufferSize];

}  // namespace

String::String(DataUnitID id) : DataUnit(id, true), m_pszText(nullptr) {
    if (!IsUnique()) SetPending(1);
}

String::~String() {
    delete[] m_pszText;
    m_pszText = nullptr;
}

unsigned int String::GetMemoryUsage() const {
    unsigned int bytes = sizeof(String);
    if (m_pszText) bytes += static_cast<unsigned int>(std::strlen(m_pszText)) + 1;
    return bytes;
}

int String::Load() {
    RsrcRequest request;
    request.m_dwResourceType = kResourceType;
    request.SetPriority(RsrcRequest::kUnitPriority);
    request.m_pHandler = static_cast<RsrcHandler>(&String::Load_String);
    return prsrcloader ? prsrcloader->LoadResources(this, &request, 1) : -13;
}

bool String::Load_String(DataResource& stream) {
    if (!stream.IsValid()) {
        Invalidate();
        return false;
    }
    int r = ReadUnitHeader(stream);
    int language = g_GameState.GetLanguage();
    if (language < eLanguageEnglish || language > eLanguageSpanish) language = eLanguageEnglish;
    for (int i = 0; r == 0 && i <= language; ++i) r = stream.Read(szReadBuffer, kReadBufferSize);
    if (r != 0) {
        // A resource cut short holds no text of this language.
        Invalidate();
        return false;
    }
    size_t length = std::strlen(szReadBuffer);
    char* text = new char[length + 1];
    std::memcpy(text, szReadBuffer, length + 1);
    delete[] m_pszText;
    m_pszText = text;
    ResourceLoadCompleted();
    return true;
}
