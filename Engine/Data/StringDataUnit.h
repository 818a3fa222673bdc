// String: a text unit. Its resource holds the text in every language; the unit keeps only the
// console's language, read when the resource arrives.
#pragma once

#include "Engine/Data/DataUnit.h"

class DataResource;

class String : public DataUnit {
public:
    static constexpr unsigned int kResourceType = 0x400;
    static constexpr unsigned int kReadBufferSize = 2048;

    explicit String(DataUnitID id);
    ~String() override;

    EDataType GetType() const override { return eDataTypeString; }
    unsigned int GetMemoryUsage() const override;
    int Load() override;

    const char* GetText() const { return m_pszText; }
    bool Load_String(DataResource& stream);

private:
    char* m_pszText;
};
