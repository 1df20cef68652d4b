/*
 * Keeps one process-wide list of renderers by name, filled by registration and searched by
 * RenderTable, which runs the match on the table's definition.
 */
#include "jet/model/table_renderer.h"

#include "jet/model/database.h"

#include <utility>

namespace jet {

namespace {

std::vector<std::pair<std::string, TableRenderer>>& Registry() {
    // Built at the first call, so a registration made during static initialisation finds it ready.
    static std::vector<std::pair<std::string, TableRenderer>> registry;
    return registry;
}

} // namespace

void RegisterTableRenderer(std::string_view name, TableRenderer renderer) {
    for (auto& [registered, function] : Registry()) {
        // A name already present gets the new function, so each name keeps one entry.
        if (registered == name) {
            function = renderer;
            return;
        }
    }
    Registry().emplace_back(std::string(name), renderer);
}

TableRenderer FindTableRenderer(std::string_view name) {
    for (const auto& [registered, function] : Registry())
        if (registered == name)
            return function;
    return nullptr;
}

RenderedTable Database::RenderTable(const std::string& name, std::string_view renderer) {
    const TableRenderer render = FindTableRenderer(renderer);
    // Checked before TableDefs, so an unknown renderer fails without asking for the table.
    if (!render)
        throw EngineError("The table '" + name + "' cannot be written: no writer '" +
                          std::string(renderer) + "' is known.");
    RenderedTable rendered;
    render(name, TableDefs(name), rendered);
    return rendered;
}

} // namespace jet
