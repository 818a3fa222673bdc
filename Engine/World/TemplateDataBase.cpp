#include "Engine/World/TemplateDataBase.h"

#include "Engine/Data/Database.h"
#include "Engine/Debug/Debug.h"
#include "Include/RsrcFile.h"

TemplateDataBase g_Templatedb;
TemplateDataBase* g_pTemplatedb = &g_Templatedb;

int TemplateDataBase::LoadDatabase(Database* database) {
    if (database->OpenFile(eDataTypeTemplate) != 0) return -4;
    RsrcFile* file = database->GetTemplateFile();
    unsigned char bytes[4] = {};
    unsigned int size = sizeof bytes;
    int result = file->OpenResource(kVersionResourceType, 0, kRsrcAnySection);
    if (result == 0) result = file->ReadData(bytes, &size);
    file->CloseResource();
    uint32_t version =
        uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    database->CloseFile(eDataTypeTemplate);
    if (result != 0 || size != 4 || version != kVersion) {
        g_Debug.GetOutput()->Error("Unsupported object database version!");
        return -10;
    }
    return 0;
}

void TemplateDataBase::RemoveDatabase(DatabaseID) {}
