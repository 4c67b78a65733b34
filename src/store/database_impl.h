// Error translation around SQLiteCpp calls; included by database.h.
#pragma once

#include <SQLiteCpp/Exception.h>

#include "store/errors.h"

namespace marlowen {

template <class Work>
decltype(auto) translate_errors(Work&& work)
{
    try {
        return work();
    } catch (const SQLite::Exception& e) {
        raise_database_error(e.getExtendedErrorCode(), e.what());
    }
}

} // namespace marlowen
