// PlayerSpawnPoint: where the hero stands on arriving in this level from the level it names (the
// default when it names none). It joins the level's active list as the level starts, when set
// initially active, or when its message comes; it does nothing each frame.
#pragma once

#include <vector>

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class DataResource;

class PlayerSpawnPoint : public QFLObject {
public:
    using Def = PlayerSpawnPointDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit PlayerSpawnPoint(Object* object);
    int Initialize(const ObjInitParams* params) override;
    int RestoreMethod() const override { return 1; }
    int Activate(Param_Message* message);

    // A new copy (freed by the caller with delete[]) of the previous level's file name; null when
    // none is set or its text is empty.
    char* GetLevelName() const;
    void AddToActiveList();

    // The list's entry for arrivals from `levelName` (null: the default), -1 when none.
    static int GetActiveListEntry(const char* levelName);
    // The active spawn point's engine object; null, told to the console, when there is none.
    static Object* GetActiveSpawnPoint(const char* levelName);
    static int SaveActiveSpawnPointList(DataResource* res);
    // -1, with the list as it was, when the record is cut short or its count cannot fit.
    static int LoadActiveSpawnPointList(DataResource* res);
    // Load in two steps, for a caller that reads more before it keeps what it read: the saved
    // entries in order, then the list replaced by them (loaded only when there is one).
    static int ReadActiveSpawnPointList(DataResource* res, std::vector<ObjectLink>* list);
    static void SetActiveSpawnPointList(std::vector<ObjectLink>&& list);
    // Empties the list (storage kept) and forgets that it came from a save.
    static void InitializeActiveSpawnPoints();
    // The same, and the storage goes: the level's globals are gone.
    static void FreeActiveSpawnPoints();

    static int NumActiveSpawnPoints() { return static_cast<int>(m_sdaActiveSpawnPoints.size()); }
    static int ActiveListCapacity() { return static_cast<int>(m_sdaActiveSpawnPoints.capacity()); }
    static Object* GetActiveListObject(int i) {
        return m_sdaActiveSpawnPoints[static_cast<size_t>(i)].GetObject();
    }
    static bool WasLoaded() { return m_sfWasLoaded; }

private:
    static void Append(ObjectLink link);

    static const MessageMap s_msgmap[];
    static std::vector<ObjectLink> m_sdaActiveSpawnPoints;
    static bool m_sfWasLoaded;
};
