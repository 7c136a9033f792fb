// Which bridge operations a page may call, per window and origin, and with which scope.
// The system's own commands are not in the list: the IPC entry admits them only from the
// application's own pages in the window "main".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "support/url.hpp"

namespace vantle::bridges {

struct CallerOrigin {
    bool local = false;  // a page of the application's own origin
    std::string url;     // the page's address for a remote page
};

struct AccessEntry {
    std::string command;  // "plugin:sql|load"
    std::string window;   // an exact label
    bool local = true;
    std::optional<url::Pattern> remote;  // for remote entries
    std::optional<int> scope;            // command scope number
};

struct AccessDecision {
    bool allowed = false;
    std::optional<int> scope;
};

struct UrlScope {
    std::vector<url::Pattern> allow;
    std::vector<url::Pattern> deny;
    bool allows(const url::Url& u) const;
};

struct AccessList {
    std::vector<AccessEntry> entries;
    std::vector<UrlScope> command_scopes;  // index 0 is scope 1
    UrlScope opener_scope;
    std::vector<std::string> fs_allow;  // "$APPDATA/**", ...

    AccessDecision check(std::string_view window, const CallerOrigin& origin, std::string_view command) const;
    const UrlScope* command_scope(int number) const;
};

// Hosts of the outside services named in the HTTP scope, and the domain of the
// question-and-answer site whose pages may report progress.
struct AccessListSettings {
    std::string llm_host = "api.deepseek.com";
    std::string embedding_host = "api.siliconflow.cn";
    std::string microblog_host = "rsshub.app";
    std::string qa_domain = "zhihu.com";
};

// Resolves the compiled-in grants; a pattern that does not parse is an error.
Result<AccessList> build_access_list(const AccessListSettings& settings = {});

}  // namespace vantle::bridges
