// The Tables list over a plain vector, for driving the generator without a window.
#pragma once

#include "browser/vector_table_list.h"

namespace vbgen::testing {

using browser::ListItem;
using browser::VectorTableList;

} // namespace vbgen::testing
