// The command table the page's calls and answer checks are generated from, held against the
// catalogue the bridge dispatches on: the same names, and each body asking for the table's
// required arguments in the table's order, accepting the table's shapes on the way.
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

#include "app/dispatcher.hpp"
#include "fakes/fake_app.hpp"

namespace vantle::app {
namespace {

using json::Json;

Json load_table() {
    std::ifstream in(VANTLE_COMMAND_TABLE);
    std::stringstream text;
    text << in.rdbuf();
    auto table = json::parse(text.str());
    EXPECT_TRUE(table.ok()) << VANTLE_COMMAND_TABLE;
    return table.ok() ? *table : Json::object();
}

// The first alternative of a union, at the top level ("string[]|null" gives "string[]").
std::string first_alternative(const std::string& type) {
    int depth = 0;
    for (std::size_t i = 0; i < type.size(); ++i) {
        if (type[i] == '(') ++depth;
        else if (type[i] == ')') --depth;
        else if (type[i] == '|' && depth == 0) return type.substr(0, i);
    }
    return type;
}

// The smallest value of a table type: required fields only, empty arrays.
Json smallest(const Json& type, const Json& types) {
    if (type.is_object()) {
        Json out = Json::object();
        for (const auto& [key, field] : type.items())
            if (!key.ends_with('?')) out[key] = smallest(field, types);
        return out;
    }
    std::string t;
    for (char c : type.get<std::string>())
        if (c != ' ') t.push_back(c);
    t = first_alternative(t);
    if (t.ends_with("[]")) return Json::array();
    if (t.front() == '(') return smallest(Json(t.substr(1, t.size() - 2)), types);
    if (t == "string") return Json("");
    // Unsigned, as the page's 0 reads: a u64 reader refuses a signed value.
    if (t == "number" || t == "integer") return Json(0u);
    if (t == "boolean") return Json(false);
    if (t == "null" || t == "unknown") return Json(nullptr);
    EXPECT_TRUE(types.contains(t)) << "unknown type " << t;
    return types.contains(t) ? smallest(types[t], types) : Json(nullptr);
}

TEST(CommandTable, NamesTheCataloguesCommands) {
    Json table = load_table();
    std::set<std::string> in_table;
    for (const auto& [name, command] : table["commands"].items()) in_table.insert(name);
    std::set<std::string> in_catalogue;
    for (const auto& spec : catalogue()) in_catalogue.insert(std::string(spec.name));
    for (const auto& name : in_catalogue)
        EXPECT_TRUE(in_table.contains(name)) << name << " is in the catalogue but not in the table";
    for (const auto& name : in_table)
        EXPECT_TRUE(in_catalogue.contains(name)) << name << " is in the table but not in the catalogue";
}

// With the arguments before it given their smallest values, each required argument is the
// one the body reports missing: a name, an order or a shape the table gets wrong fails here.
// No body runs, since one required argument is always left out.
TEST(CommandTable, BodiesReadTheTablesArgumentsInOrder) {
    Json table = load_table();
    const Json& types = table["types"];
    CommandContext context{std::make_shared<fakes::FakeApp>("/nonexistent"), nullptr};
    for (const auto& [name, command] : table["commands"].items()) {
        const CommandSpec* spec = find_command(name);
        if (spec == nullptr) continue;  // reported by the test of names
        Json given = Json::object();
        for (const auto& [key, type] : command["args"].items()) {
            if (key.ends_with('?')) {
                given[key.substr(0, key.size() - 1)] = smallest(type, types);
                continue;
            }
            auto r = run_command(*spec, given, context);
            std::string expected = "invalid args `" + key + "` for command `" + name + "`: command " + name +
                                   " missing required key " + key;
            EXPECT_EQ(r.ok() ? std::string("<ok>") : r.error().message, expected)
                << "given " << json::dump(given);
            given[key] = smallest(type, types);
        }
    }
}

}  // namespace
}  // namespace vantle::app
