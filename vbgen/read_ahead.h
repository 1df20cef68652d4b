// Writing the selected objects' functions on a second thread while this one reads the
// objects: reading (the engine's answers) and writing the text take turns no longer.
#pragma once

#include "module_parts.h"

#include <vector>

namespace vbgen::detail {

class ModuleAssembler;

// Reads each position's object on the calling thread, in order, and writes its function,
// handed to the assembler, on a second thread, which touches neither the database nor the
// Tables list. The failures go to failures in order. Rethrows what either thread threw
// other than the engine's read errors (a SpoolError, say).
void WriteObjectFunctions(const ModuleContext& context, const std::vector<int>& positions,
                          ModuleAssembler& assembler, std::vector<ModuleFailure>& failures);

} // namespace vbgen::detail
