#pragma once

#include "common/orvium/store/ItemsStoreQueryFilter.h"

namespace Corvane {

// The folder store's filter: the media filter with the parent condition on "parent_id".
class FolderItemsStoreQueryFilter : public ItemsStoreQueryFilter
{
public:
    FolderItemsStoreQueryFilter() = default;
    ~FolderItemsStoreQueryFilter() override = default;

    std::string formatWhereClause() const override;
};

} // namespace Corvane
