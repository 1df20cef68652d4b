// The Tables list over a plain vector, for driving the generator in tests.
#pragma once

#include "browser/vector_table_list.h"

namespace sqlgen::test {

using browser::ListItem;
using browser::VectorTableList;

} // namespace sqlgen::test
