#include "Engine/DebugMenu/DebugListings.h"

#include <cstdio>
#include <cstring>

#include "Engine/Debug/Debug.h"
#include "Engine/DebugMenu/DebugMenuReach.h"
#include "Engine/DebugMenu/EngineDebugSettings.h"
#include "Engine/World/LinkTable.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Shared/TalvoDlls.h"

char* PrintStat(char* buffer, float value, int count) {
    int n;
    if (value <= 0.01f && count == 0)
        n = std::snprintf(buffer, 11, "     -    ");
    else if (count != 0)
        n = std::snprintf(buffer, 11, "%5.1f/%-3d ", static_cast<double>(value), count);
    else
        n = std::snprintf(buffer, 11, "  %5.1f   ", static_cast<double>(value));
    if (n < 0) n = 0;
    if (n > 10) n = 10;
    return buffer + n;
}

void PrintProfileLine(const char* name, float value1, int count1, float value2, int count2, float value3,
                      int count3, float value4, int count4) {
    char columns[4 * 10 + 1];
    char* p = columns;
    p = PrintStat(p, value2, count2);
    p = PrintStat(p, value3, count3);
    p = PrintStat(p, value4, count4);
    PrintStat(p, value1, count1);
    if (Output* out = g_Debug.GetOutput()) out->Print("%19.19s%s", name ? name : "", columns);
}

void ListDataProfile() { ServiceTrace::Record("ListDataProfile"); }

void ListRunningObjects() { ServiceTrace::Record("ListRunningObjects"); }

namespace {

// The class index of an object's template, 0 when it has none.
unsigned ClassIndexOf(QFLHandler& qfl, const Object* object) {
    const ObjectTemplate* t = g_Templatedb.GetTemplate(object->GetTemplateIndex());
    return t ? qfl.ConvertObjectIDToAbsoluteIndex(t->GetClassId()) : 0u;
}

const char* ClassName(unsigned classId) {
    const ObjectDefinition* d = g_Templatedb.GetDefinition(classId);
    return d && d->pszName ? d->pszName : nullptr;
}

}  // namespace

void AddObject(int* counts, Object* object) {
    QFLHandler* qfl = debugmenu::QFL();
    if (!object || !qfl) return;
    const unsigned index = ClassIndexOf(*qfl, object);
    const unsigned n = static_cast<unsigned>(qfl->GetTotalNumberOfObjectDefinitions());
    if (index <= n) ++counts[index];
}

void ListAllObjects() {
    ServiceTrace::Record("ListAllObjects");
    QFLHandler* qfl = debugmenu::QFL();
    Output* out = g_Debug.GetOutput();
    if (!qfl || !out) return;
    const int n = qfl->GetTotalNumberOfObjectDefinitions();
    DynamicArrayND<int, 0> counts;
    counts.Grow(n + 1);
    int index = 0;
    while (Object* object = g_ObjectManager.GetNextObjectInLevel(index)) AddObject(counts.Data(), object);

    int total = 0, present = 0;
    for (int i = 1; i <= n; ++i) {
        total += counts[i];
        if (counts[i] > 0) ++present;
    }
    const int shown = out->GetMaxLines() < present ? out->GetMaxLines() : present;
    if (!debugmenu::TextConsoleMode()) {
        out->Clear();
        out->SetLines(shown, 0);
    } else {
        g_DebugSettings.GetProfiler()->m_bListObjects = 0;
    }
    out->Print("TOTAL OBJECTS: %d", total);
    int remaining = shown - 1;
    int previous = 2147483647;
    while (remaining > 0) {
        int largest = 0;
        for (int i = 1; i <= n; ++i)
            if (counts[i] < previous && counts[i] > largest) largest = counts[i];
        if (largest == 0) break;
        // A group with the same count is printed whole.
        for (int i = 1; i <= n; ++i) {
            if (counts[i] != largest) continue;
            const char* name = ClassName(qfl->ConvertAbsoluteIndexToObjectID(i));
            if (!name) continue;
            out->Print("%3d - %s", counts[i], name);
            --remaining;
        }
        previous = largest;
    }
}

void ListAllLinks() {
    ServiceTrace::Record("ListAllLinks");
    QFLHandler* qfl = debugmenu::QFL();
    Output* out = g_Debug.GetOutput();
    if (!qfl || !out) return;
    struct LinkCounter {
        int entries, references, objects;
        unsigned classId;
    };
    const int n = qfl->GetTotalNumberOfObjectDefinitions();
    DynamicArrayND<LinkCounter, 0> records;
    records.Grow(n + 2);
    LinkTableClass& table = g_ObjectManager.GetLinkTable();
    int linkedObjects = 0;
    for (int i = 1; i <= table.NumLinks(); ++i) {
        const int refs = table.GetReferenceCount(i);
        if (refs == 0) continue;
        const unsigned classId = table.GetID(i);
        unsigned index = qfl->ConvertObjectIDToAbsoluteIndex(classId);
        if (index > static_cast<unsigned>(n + 1)) index = static_cast<unsigned>(n + 1);
        LinkCounter& r = records[static_cast<int>(index)];
        r.classId = classId;
        ++r.entries;
        r.references += refs;
        if (table[i]) {
            ++r.objects;
            ++linkedObjects;
        }
    }
    int totalRefs = 0, present = 0;
    for (int i = 1; i <= n; ++i) {
        totalRefs += records[i].references;
        if (records[i].entries > 0) ++present;
    }
    records.Sort([](const LinkCounter& a, const LinkCounter& b) { return b.entries - a.entries; });
    const int shown = out->GetMaxLines() < present ? out->GetMaxLines() : present;
    if (!debugmenu::TextConsoleMode()) {
        out->Clear();
        out->SetLines(shown, 0);
    } else {
        g_DebugSettings.GetProfiler()->m_bListLinks = 0;
    }
    out->Print("TOTAL LINKS: %d/%d (%d refs)", table.NumLinks(), linkedObjects, totalRefs);
    out->Print("ENT/OBJ (REFS) - CLASS NAME");
    int remaining = shown - 2;
    for (int i = 0; i < records.Count(); ++i) {
        const LinkCounter& r = records[i];
        if (r.entries <= 0) continue;
        --remaining;
        const char* name = ClassName(r.classId);
        out->Print("%3d/%-3d (% 4d) - %s [%#08x]", r.entries, r.objects, r.references, name ? name : "",
                   r.classId);
        if (remaining < 1) break;
    }
}
