// TemplateDataBase: the object templates of the loaded databases. Only what the databases call is
// here so far (reading one database's template file, dropping its templates); the object-model
// work completes it.
#pragma once

#include "Shared/DataTypes.h"

class Database;

class TemplateDataBase {
public:
    static constexpr unsigned int kVersionResourceType = 0x402;
    static constexpr unsigned int kVersion = 266;

    virtual ~TemplateDataBase() = default;
    // 0, -4 when the database has no template file, -10 for another version.
    virtual int LoadDatabase(Database* database);
    virtual void RemoveDatabase(DatabaseID id);
};

extern TemplateDataBase g_Templatedb;
extern TemplateDataBase* g_pTemplatedb;
