// One quest of a map region: which quest template it is and whether it was completed. The
// template is kept by its identifier, so that a record carried into another level, whose template
// database is another, still names the same quest; it is looked up when it is read.
#pragma once

#include "Shared/DataTypes.h"

struct QuestInfo {
    DataUnitID questId = 0;
    int completed = 0;

    // The quest's row in the current template database, -1 when it has none.
    int GetQuestTemplate() const;
    // The quest template's text (its Desc), 0 when the template is gone.
    DataUnitID GetQuestDescID() const;
};
