#pragma once

#include "common/orvium/store/ColumnType.h"
#include "common/orvium/store/OVFieldName.h"

#include <cstdint>
#include <string>

namespace Corvane {

// One column of a store's table. The name is also the key under which a record keeps the
// column's value; the index is the column's position in the table, set by the store.
struct ColumnDescriptor
{
    ColumnDescriptor() = default;
    ColumnDescriptor(const std::string &columnName, ColumnType columnType, bool isPrimaryKey = false,
                     bool isAutoincrement = false)
        : name(columnName)
        , type(columnType)
        , primaryKey(isPrimaryKey)
        , autoincrement(isAutoincrement)
    {}

    std::string name;
    ColumnType type = ColumnText;
    bool primaryKey = false;
    bool autoincrement = false;
    int32_t index = 0;
    // The name interned, set by the store with the index.
    OVFieldName field;
};

} // namespace Corvane
