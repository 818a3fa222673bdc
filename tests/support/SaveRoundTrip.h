// The save round trip of a game class. Its test lists the fields of the saved record beside it, in
// the order Save writes them, each with a value a new object does not save. The record made of
// those values is loaded into a new object, which must read all of it, and saved again, which must
// give the same bytes. So a field added to Save and not to the list, or to Save and not to Load,
// fails, and so does one that Load puts into the wrong member.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/QFLObject.h"
#include "Shared/DataResource.h"

namespace testsupport {

struct SavedField {
    std::string name;
    unsigned int value = 0;  // little-endian in `size` bytes, for all but links
    unsigned int size = 4;
    Object* link = nullptr;  // a link: saved as the object's position in the save's pointer table
    bool isLink = false;
    bool sameAsNew = false;  // a value a new object saves too (say why where it is used)

    static SavedField Int(const char* name, int value) { return {name, static_cast<unsigned int>(value)}; }
    static SavedField Short(const char* name, short value) {
        return {name, static_cast<unsigned short>(value), 2};
    }
    static SavedField Float(const char* name, float value) {
        unsigned int bits;
        std::memcpy(&bits, &value, sizeof bits);
        return {name, bits};
    }
    static SavedField Link(const char* name, Object* object) { return {name, 0, 4, object, true}; }
    SavedField AsNew() const {
        SavedField f = *this;
        f.sameAsNew = true;
        return f;
    }
};

namespace detail {

inline std::vector<unsigned char> SaveRecord(QFLObject& object) {
    std::vector<unsigned char> buffer(1 << 16);
    DataResource out(eDataResourceWrite, 0, buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    EXPECT_EQ(object.Save(&out), 0) << "Save failed";
    buffer.resize(out.BytesWritten());
    return buffer;
}

// The field that holds byte `at` of the record, by the listed sizes.
inline std::string FieldAt(const std::vector<SavedField>& fields, size_t at) {
    size_t end = 0;
    for (const SavedField& f : fields)
        if (at < (end += f.size)) return f.name;
    return "past the listed fields";
}

}  // namespace detail

// Loads the listed record into `fresh`, a newly made object of the class, and saves it again.
inline void ExpectSaveRoundTrip(QFLObject& fresh, const std::vector<SavedField>& fields) {
    std::vector<Object*> table;
    for (const SavedField& f : fields)
        if (f.isLink && f.link && std::find(table.begin(), table.end(), f.link) == table.end())
            table.push_back(f.link);
    g_EngineLoadSave.SetObjectPointerTable(table.data(), static_cast<int>(table.size()));

    std::vector<unsigned char> record;
    for (const SavedField& f : fields) {
        const unsigned int word =
            f.isLink ? static_cast<unsigned int>(g_EngineLoadSave.GetIndexFromObjectPointer(f.link))
                     : f.value;
        for (unsigned int b = 0; b < f.size; ++b)
            record.push_back(static_cast<unsigned char>(word >> (8 * b)));
    }

    const std::vector<unsigned char> asNew = detail::SaveRecord(fresh);
    EXPECT_EQ(asNew.size(), record.size())
        << "Save writes " << asNew.size() << " bytes; the listed fields make " << record.size();
    size_t at = 0;
    for (const SavedField& f : fields) {
        if (!f.sameAsNew && at + f.size <= asNew.size() && std::memcmp(&asNew[at], &record[at], f.size) == 0)
            ADD_FAILURE() << f.name << ": a new object saves this value too, so a Load that left it out "
                          << "would pass; list another";
        at += f.size;
    }

    DataResource in(eDataResourceRead, 0, record.data(), static_cast<unsigned int>(record.size()), false);
    EXPECT_EQ(fresh.Load(&in), 0) << "Load failed";
    EXPECT_EQ(in.BytesRead(), record.size())
        << "Load reads " << in.BytesRead() << " of the " << record.size() << " bytes of the record";

    const std::vector<unsigned char> again = detail::SaveRecord(fresh);
    EXPECT_EQ(again.size(), record.size());
    const size_t n = std::min(again.size(), record.size());
    for (size_t i = 0; i < n; ++i)
        if (again[i] != record[i]) {
            ADD_FAILURE() << detail::FieldAt(fields, i) << " is not saved again as it was loaded";
            break;
        }
    g_EngineLoadSave.SetObjectPointerTable(nullptr, 0);
}

}  // namespace testsupport
