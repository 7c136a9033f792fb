// Temporary knowledge-base folders and the command calls the page makes on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include <sys/types.h>

#include "app/dispatcher.hpp"
#include "fakes/fake_app.hpp"
#include "wiki/git.hpp"

namespace vantle::wiki::testing {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with everything in it (links are not followed).
class TempFolder {
public:
    TempFolder() {
        std::string tmpl = (fs::temp_directory_path() / "vantle-wiki-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = fs::canonical(tmpl);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(std::string_view rel) const { return path_ / std::string(rel); }

private:
    fs::path path_;
};

inline void put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below dir: files with their bytes, folders, links with their targets.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), dir).string();
        if (it->is_symlink()) out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "<dir>";
        else out[rel] = slurp(it->path());
    }
    return out;
}

// A command's answer: its value, or its error text.
struct Answer {
    bool ok = false;
    std::string error;
    IpcValue value;

    std::string text() const {
        if (auto* raw = std::get_if<RawJson>(&value)) return raw->text;
        if (auto* j = std::get_if<json::Json>(&value)) return json::dump(*j);
        return "<bytes>";
    }
};

// The command as the app runs it, where the user chose the knowledge-base folder
// `chosen` in the folder dialog (none: no folder chosen yet).
inline Answer call_with_chosen(const std::optional<fs::path>& chosen, std::string_view command,
                               const json::Json& args) {
    const app::CommandSpec* spec = app::find_command(command);
    if (spec == nullptr) return {false, "no command " + std::string(command), {}};
    auto app = std::make_shared<fakes::FakeApp>(fs::temp_directory_path());
    app->choose_knowledge_base(chosen);
    auto r = app::run_command(*spec, args, app::CommandContext{app, nullptr});
    if (!r.ok()) return {false, r.error().message, {}};
    return {true, "", std::move(r).value()};
}

// The command on the root it names, as the page calls it: the folder the user chose.
inline Answer call(std::string_view command, const json::Json& args) {
    std::optional<fs::path> chosen;
    if (args.is_object() && args.contains("root") && args["root"].is_string())
        chosen = fs::path(args["root"].get<std::string>());
    return call_with_chosen(chosen, command, args);
}

inline std::string git_out(const fs::path& repo, const std::vector<std::string>& args) {
    auto r = run_git(repo, args);
    return r.ok() ? *r : "<git failed: " + r.error().message + ">";
}

inline int commit_count(const fs::path& repo) {
    auto r = run_git(repo, {"rev-list", "--count", "HEAD"});
    return r.ok() ? std::stoi(*r) : 0;
}

// A process id no process can have: one above the system's largest.
inline pid_t unused_pid() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    long long max = 0;
    in >> max;
    return pid_t(max + 1);
}

inline std::string last_subject(const fs::path& repo) { return git_out(repo, {"log", "-1", "--format=%s"}); }

}  // namespace vantle::wiki::testing
