// The records that tie tree items and note-list entries to store rows.
#pragma once

#include <wx/clntdata.h>

#include "store/models.h"

namespace marlowen {

struct TreeItemData {
    TreeItemData(Id id, Id parent_id) : id(id), parent_id(parent_id) {}
    Id id;
    Id parent_id;
};

// Owned by the list entry that carries it: Delete and Clear release it.
struct ListItemData : wxClientData {
    explicit ListItemData(Id id) : id(id) {}
    Id id;
};

} // namespace marlowen
