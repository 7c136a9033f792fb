// The system keychain: password entries of the Secret Service (libsecret), found by the
// attributes "service" and "account" alone, so entries written by other tools with the
// same attributes (secret-tool) are the same entries.
//
// Every call blocks on D-Bus and, when the keyring is locked, on its unlock prompt, which
// may never be answered: each call is bounded by a time limit and then fails. Run them on
// a worker (the sync lane), never on the GTK main thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace vantle::app::keychain {

struct Entry {
    std::string_view service;
    std::string_view account;
};

// Long enough to type a password into the unlock prompt.
inline constexpr std::chrono::milliseconds kTimeLimit{15000};

// The entry's password; nullopt when there is no such entry. A value that is not UTF-8
// text is an error, not a missing entry.
Result<std::optional<std::string>> read_password(Entry entry, std::chrono::milliseconds limit = kTimeLimit);

// Creates the entry or replaces its password.
Result<void> write_password(Entry entry, std::string_view password,
                            std::chrono::milliseconds limit = kTimeLimit);

// Deletes the entry; false when there was none.
Result<bool> delete_password(Entry entry, std::chrono::milliseconds limit = kTimeLimit);

}  // namespace vantle::app::keychain
