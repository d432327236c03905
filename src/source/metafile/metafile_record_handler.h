#pragma once

// How the player hands one record to the code that plays it: a table per
// metafile kind of record types, the bytes each needs at least, handlers,
// and what each is charged for.

#include "source/byte_cursor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

class MetafileDevice;

// One record as its handler sees it.
struct RecordPlay {
    MetafileDevice &device;
    std::uint32_t type;                  // the EMF type or the WMF function
    std::span<const std::uint8_t> bytes; // the whole record, header included (EMF offsets count from there)
    ByteCursor fields;                   // over the record after its header
};

// The record's fixed fields as `Layout` (a struct of metafile_wmf_layouts.h
// or metafile_emf_layouts.h), read from where its cursor stands; zeros (and
// the cursor bad) when the record is too short for them.
template <typename Layout>
Layout fieldsOf(RecordPlay &record)
{
    Layout f{};
    record.fields.read(f);
    return f;
}

struct RecordHandler {
    std::uint32_t type;
    // Bytes of fields after the header the record needs: a shorter record is
    // skipped. Records whose fields the handler reads only in part are
    // checked as they are read.
    std::size_t minBytes;
    void (*play)(RecordPlay &record);
    // What the record is charged for (metafile_cost's Charge bits, one of
    // its families' sets); none: it draws nothing and costs nothing.
    std::uint32_t charges = 0;
};

struct RecordTable {
    std::size_t headerBytes;
    std::span<const RecordHandler> handlers; // sorted by type
};

constexpr bool sortedByType(std::span<const RecordHandler> handlers)
{
    return std::is_sorted(handlers.begin(), handlers.end(),
                          [](const RecordHandler &a, const RecordHandler &b) { return a.type < b.type; });
}

// The handler for `type`; null for records that are skipped.
inline const RecordHandler *findHandler(const RecordTable &table, std::uint32_t type)
{
    const auto it = std::lower_bound(table.handlers.begin(), table.handlers.end(), type,
                                     [](const RecordHandler &h, std::uint32_t t) { return h.type < t; });
    return it != table.handlers.end() && it->type == type ? &*it : nullptr;
}
