// The application database as the page leaves it after its migrations, for native tests:
// the current schema built from web/src/database/schema.golden.json, the description that
// the web suite checks against a database migrated by the real migration list.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "shell/bridges/sql/page_ops.hpp"
#include "shell/bridges/sql/registry.hpp"

namespace vantle::fakes {

inline constexpr const char* kAppDbUrl = "sqlite:ostrelume.db";

// CREATE statements for every table, index and virtual table of the description.
inline std::string app_schema_sql() {
    const std::filesystem::path golden =
        std::filesystem::path(VANTLE_TEST_FIXTURES).parent_path().parent_path() / "web/src/database/schema.golden.json";
    std::ifstream in(golden);
    auto doc = json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    if (!doc.ok()) throw std::runtime_error("cannot read " + golden.string() + ": " + doc.error().message);

    auto list = [](const json::Json& names) {
        std::string s;
        for (const auto& n : names) s += (s.empty() ? "" : ", ") + n.get<std::string>();
        return s;
    };
    std::string sql;
    for (const auto& [table, def] : (*doc)["tables"].items()) {
        std::string body;
        std::vector<std::pair<int, std::string>> key;
        for (const auto& c : def["columns"]) {
            body += (body.empty() ? "" : ", ") + c[0].get<std::string>() + " " + c[1].get<std::string>();
            if (c[2].get<bool>()) body += " NOT NULL";
            if (!c[3].is_null()) body += " DEFAULT " + c[3].get<std::string>();
            if (c[4].get<int>() > 0) key.emplace_back(c[4].get<int>(), c[0].get<std::string>());
        }
        std::sort(key.begin(), key.end());
        if (!key.empty()) {
            json::Json names = json::Json::array();
            for (const auto& k : key) names.push_back(k.second);
            body += ", PRIMARY KEY (" + list(names) + ")";
        }
        for (const auto& u : def.value("unique", json::Json::array())) body += ", UNIQUE (" + list(u) + ")";
        for (const auto& f : def.value("foreignKeys", json::Json::array()))
            body += ", FOREIGN KEY (" + f[0].get<std::string>() + ") REFERENCES " + f[1].get<std::string>() + "(" +
                    f[2].get<std::string>() + ") ON DELETE " + f[3].get<std::string>();
        for (const auto& c : def.value("checks", json::Json::array())) body += ", CHECK (" + c.get<std::string>() + ")";
        sql += "CREATE TABLE " + table + " (" + body + ");\n";
        for (const auto& i : def.value("indexes", json::Json::array()))
            sql += "CREATE INDEX " + i["name"].get<std::string>() + " ON " + table + " (" + list(i["columns"]) + ");\n";
    }
    for (const auto& [name, create] : (*doc)["virtualTables"].items()) sql += create.get<std::string>() + ";\n";
    return sql;
}

// A registry with the application database loaded from folder and migrated.
class AppDatabase {
public:
    explicit AppDatabase(const std::filesystem::path& folder) {
        auto loaded = registry->load(kAppDbUrl, folder);
        if (!loaded.ok()) throw std::runtime_error(loaded.error().message);
        execute(app_schema_sql());
    }

    std::shared_ptr<sql::Registry> registry = std::make_shared<sql::Registry>();

    // Runs a script on the page connection, as the page would.
    void execute(const std::string& sql, json::Json values = json::Json::array()) {
        auto r = sql::page_execute(*registry, json::Json{{"db", kAppDbUrl}, {"query", sql}, {"values", std::move(values)}});
        ASSERT_TRUE(r.ok()) << sql << ": " << r.error().message;
    }

    // The rows as the page's select answers them.
    json::Json select(const std::string& sql, json::Json values = json::Json::array()) {
        auto r = sql::page_select(*registry, json::Json{{"db", kAppDbUrl}, {"query", sql}, {"values", std::move(values)}});
        if (!r.ok()) throw std::runtime_error(sql + ": " + r.error().message);
        return *json::parse(std::get<RawJson>(*r).text);
    }
};

}  // namespace vantle::fakes
