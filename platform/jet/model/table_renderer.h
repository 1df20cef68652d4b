// Tables turned into text by a generator where they are read. A reader that runs in another
// process (the engine host) renders there and sends only the text, not the table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace jet {

struct TableDef;

struct RenderedTable {
    std::string text;
    std::vector<std::string> notes; // what the renderer noted, in order
};

// Writes the text and notes of the table, asked for under name, into out (empty when called).
using TableRenderer = void (*)(const std::string& name, const TableDef& table, RenderedTable& out);

// Registers a renderer under a name. Done once, at the start of each program that reads or
// asks for rendered tables, before any database is opened: a forked host has the registry
// of its client, and the host program registers the same renderers.
void RegisterTableRenderer(std::string_view name, TableRenderer renderer);

// The renderer registered under the name, or nullptr.
TableRenderer FindTableRenderer(std::string_view name);

} // namespace jet
