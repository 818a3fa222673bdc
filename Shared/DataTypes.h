// Identifiers of data units. Only the identifier is defined here so far; the data types, the type
// table and the data-unit base live with the data units.
#pragma once

#include <cstdint>

// The 32-bit name of a data unit: the database in the upper 16 bits, the unit's number in the
// lower 16. A type of its own so that streams and look-ups can overload on it.
struct DataUnitID {
    uint32_t m_dwID = 0;

    constexpr DataUnitID() = default;
    constexpr DataUnitID(uint32_t id) : m_dwID(id) {}  // NOLINT: ids are written as plain numbers
    constexpr operator uint32_t() const { return m_dwID; }
};
static_assert(sizeof(DataUnitID) == 4);

using DatabaseID = uint16_t;
