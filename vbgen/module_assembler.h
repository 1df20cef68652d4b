// Putting the object functions into the module's files as they are written.
#pragma once

#include "function_spool.h"
#include "module_parts.h"

#include <string>
#include <string_view>
#include <vector>

namespace vbgen::detail {

// Takes each object's function as it is written (in list order) and puts it where the
// module needs it. While the module may still fit one file, the functions wait in a spool.
// Once it cannot, every later file is written as soon as its functions are there, in chain
// order (a function that comes before its turn waits in the spool), so that the files are
// written, and synced, while the rest is still being read; the first file, which calls
// them all, is written at the end, and so are the later files' heads, which name the
// number of files. The later files are laid out as batch functions, each within a
// procedure's bytes, with the object functions they call, each file within a module's
// lines. A module the files cannot take as several is only counted.
class ModuleAssembler {
public:
    ModuleAssembler(const ModuleContext& context, ModuleFiles& files);

    // The function of a selected position; throws SpoolError.
    void Add(int position, std::string_view bytes, std::size_t lines);

    // After the last Add: writes the rest and the first file. Gives the number of files,
    // and in written whether all were written; throws SpoolError.
    std::size_t Finish(bool& written);

private:
    struct Batch {
        std::string function;
        std::vector<int> positions;
        std::size_t bytes = 0; // of the batch function's source
        std::size_t lines = 0; // of the batch function and the object functions it calls
    };

    void Split();
    void TakeWaiting();
    void LayOut(int position, std::string_view bytes, std::size_t lines);
    void CloseBatch();
    void OpenPart();
    void ClosePart();
    void Stop();
    std::size_t PartsGuess() const;
    bool WriteSingleFile();

    const ModuleContext& context_;
    ModuleFiles& files_;
    const std::vector<int> chain_;
    std::size_t next_ = 0; // the chain index laid out next
    ModuleText head_;      // of the module in one file
    ModuleText create_;
    // Functions not yet laid out: in memory up to about the functions of a file of 65,534
    // lines of 70 characters, which wait here until the module no longer fits one file.
    FunctionSpool waiting_{std::size_t{6} << 20};
    std::size_t added_ = 0;
    std::size_t addedLines_ = 0;
    bool split_ = false;
    bool counting_ = false; // only counting the files
    bool stopped_ = false;  // the files stopped the writing
    std::vector<std::string> batchFunctions_;
    Batch batch_;
    bool batchOpen_ = false;
    // The object functions of the open batch, most often all of a file's: in memory up to
    // about a file of 65,534 lines of 70 characters.
    FunctionSpool batchBytes_{std::size_t{6} << 20};
    std::size_t laterParts_ = 0; // the later files opened
    bool partOpen_ = false;
    std::size_t partLines_ = 0;
    support::TextSink* sink_ = nullptr;
    std::string buffer_;
};

} // namespace vbgen::detail
