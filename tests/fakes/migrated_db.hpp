// A database file at the newest schema, built by the front end's own migrations: the build
// exports the SQL that the page sends to a new file (web/scripts/migration-scripts.mjs),
// which is replayed once through the SQL bridge into a template file kept beside the
// export; every MigratedDb starts from a copy of it in a fresh folder. The copy is
// registered under the app's connection string, as after the page's first open, so
// app_db_pool finds it.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/db_frame.hpp"
#include "db/page_ops.hpp"
#include "db/registry.hpp"
#include "fakes/row_objects.hpp"
#include "fakes/temp_dir.hpp"
#include "support/json.hpp"

#ifndef VANTLE_MIGRATION_SCRIPTS
#error "VANTLE_MIGRATION_SCRIPTS names the exported migration scripts (tests/CMakeLists.txt)"
#endif

namespace vantle::fakes {

class MigratedDb {
public:
    inline static const std::string kFileName = "ostrelume.db";

    // Throws when the scripts cannot be read or one of them fails: the test then fails
    // with the reason.
    MigratedDb() {
        std::ifstream in(VANTLE_MIGRATION_SCRIPTS);
        if (!in) throw std::runtime_error("cannot read " + std::string(VANTLE_MIGRATION_SCRIPTS));
        std::stringstream text;
        text << in.rdbuf();
        auto exported = json::parse(text.str());
        if (!exported.ok())
            throw std::runtime_error("unreadable migration scripts: " + exported.error().message);
        version_ = (*exported)["version"].get<std::int64_t>();
        std::filesystem::copy_file(template_file(text.str(), (*exported)["scripts"]), dir_ / kFileName);
        auto loaded = registry_->load(db::APP_DB_URL, dir_.path());
        if (!loaded.ok()) throw std::runtime_error(loaded.error().message);
    }

    const std::shared_ptr<db::Registry>& registry() const { return registry_; }
    const std::filesystem::path& folder() const { return dir_.path(); }
    // The highest migration version, which the file records.
    std::int64_t version() const { return version_; }

    // Runs a script on the page connection, as the page would; the failure's text or "".
    std::string try_exec(const std::string& sql, const json::Json& values = json::Json::array()) {
        return try_exec(*registry_, sql, values);
    }
    void exec(const std::string& sql, const json::Json& values = json::Json::array()) {
        exec(*registry_, sql, values);
    }

    // The rows of a query, as parsed JSON (objects keyed by column name).
    json::Json rows(const std::string& sql, const json::Json& values = json::Json::array()) {
        auto r = db::page_select(*registry_,
                                 json::Json{{"db", db::APP_DB_URL}, {"query", sql}, {"values", values}});
        if (!r.ok()) throw std::runtime_error(r.error().message + "\nin: " + sql);
        auto parsed = json::parse(answer_text(std::get<RawJson>(*r)));
        if (!parsed.ok()) throw std::runtime_error(parsed.error().message);
        return row_objects(*parsed);
    }

    // The first column of a query's rows, as text (other values as their JSON, "null" for NULL).
    std::vector<std::string> column(const std::string& sql, const json::Json& values = json::Json::array()) {
        std::vector<std::string> out;
        for (const auto& row : rows(sql, values)) {
            const json::Json& v = row.begin().value();
            out.push_back(v.is_string() ? v.get<std::string>() : json::dump(v));
        }
        return out;
    }

private:
    static std::string try_exec(db::Registry& registry, const std::string& sql, const json::Json& values) {
        auto r = db::page_execute(registry,
                                  json::Json{{"db", db::APP_DB_URL}, {"query", sql}, {"values", values}});
        return r.ok() ? "" : r.error().message;
    }
    static void exec(db::Registry& registry, const std::string& sql, const json::Json& values) {
        if (auto failure = try_exec(registry, sql, values); !failure.empty())
            throw std::runtime_error(failure + "\nin: " + sql.substr(0, 400));
    }

    // The migrated template of this set of scripts, built on first need. Test processes
    // may race to build it: each writes a file of its own and renames it into place.
    static std::filesystem::path template_file(const std::string& text, const json::Json& scripts) {
        std::ostringstream name;
        name << "migrated-" << std::hex << std::hash<std::string>{}(text) << ".db";
        auto path = std::filesystem::path(VANTLE_MIGRATION_SCRIPTS).parent_path() / name.str();
        if (std::filesystem::exists(path)) return path;
        TempDir scratch;
        {
            db::Registry registry;
            auto loaded = registry.load(db::APP_DB_URL, scratch.path());
            if (!loaded.ok()) throw std::runtime_error(loaded.error().message);
            for (const auto& script : scripts) exec(registry, script.get<std::string>(), json::Json::array());
            registry.close(db::APP_DB_URL);
        }
        // Closing the last connection checkpoints the write-ahead log into the file.
        if (std::filesystem::exists(scratch / (kFileName + "-wal")))
            throw std::runtime_error("the migrated template kept a write-ahead log");
        auto part = path;
        part += ".part-" + std::to_string(::getpid());
        std::filesystem::copy_file(scratch / kFileName, part,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(part, path);
        return path;
    }

    TempDir dir_;
    std::shared_ptr<db::Registry> registry_ = std::make_shared<db::Registry>();
    std::int64_t version_ = 0;
};

}  // namespace vantle::fakes
