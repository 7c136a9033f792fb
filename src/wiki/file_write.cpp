#include "wiki/file_write.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

namespace vantle::wiki {

namespace {

namespace fs = std::filesystem;

// The decimal digits at the front of text, taken off it.
std::string_view take_digits(std::string_view& text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    const auto digits = text.substr(0, n);
    text.remove_prefix(n);
    return digits;
}

// The file name of the program a process runs; empty when it cannot be read.
std::string program_of(const std::string& exe_link) {
    std::string target(PATH_MAX, '\0');
    ssize_t n = ::readlink(exe_link.c_str(), target.data(), target.size());
    if (n <= 0) return {};
    target.resize(std::size_t(n));
    // A program replaced on disk (an upgrade) while it runs is still the same program.
    constexpr std::string_view kDeleted = " (deleted)";
    if (target.ends_with(kDeleted)) target.resize(target.size() - kDeleted.size());
    return fs::path(target).filename().string();
}

}  // namespace

std::optional<pid_t> temp_writer(std::string_view name) {
    if (name.starts_with(kPageWritePrefix)) name.remove_prefix(kPageWritePrefix.size());
    else if (name.starts_with(kTopicWritePrefix)) name.remove_prefix(kTopicWritePrefix.size());
    else return std::nullopt;
    const auto pid_digits = take_digits(name);
    if (pid_digits.empty() || pid_digits.size() > 10 || !name.starts_with('-')) return std::nullopt;
    name.remove_prefix(1);
    if (take_digits(name).empty() || name != ".tmp") return std::nullopt;
    long long pid = 0;
    for (char c : pid_digits) pid = pid * 10 + (c - '0');
    if (pid == 0 || pid > INT_MAX) return std::nullopt;
    return pid_t(pid);
}

bool is_abandoned_write(std::string_view name) {
    const auto pid = temp_writer(name);
    if (!pid || *pid == ::getpid()) return false;
    if (::kill(*pid, 0) != 0) return errno == ESRCH;
    // Alive, or not ours to signal: abandoned only when it plainly runs another program.
    static const std::string self = program_of("/proc/self/exe");
    const std::string other = program_of("/proc/" + std::to_string(*pid) + "/exe");
    return !self.empty() && !other.empty() && other != self;
}

namespace {

// Numbers the temporary files of this process; with the process id in the name and the
// exclusive creation, concurrent writers never share one.
std::atomic<unsigned long long> next_write{0};

support::AtomicWrite page_write(std::string_view temp_prefix, bool keep_mode) {
    return support::AtomicWrite{
        .mode = 0666,
        .keep_mode = keep_mode,
        .temporary_name = std::string(temp_prefix) + std::to_string(::getpid()) + "-" +
                          std::to_string(next_write.fetch_add(1)) + ".tmp",
        .create_folders = false,
    };
}

}  // namespace

std::optional<WriteFailure> write_if_unchanged(const fs::path& target, std::string_view bytes,
                                               std::string_view temp_prefix, const StillSeen& still) {
    return support::write_if_unchanged(target, bytes, page_write(temp_prefix, true), still);
}

std::optional<WriteFailure> write_atomically(const fs::path& target, std::string_view bytes,
                                             std::string_view temp_prefix, bool exclusive) {
    return support::write_atomically(target, bytes, page_write(temp_prefix, !exclusive), exclusive);
}

}  // namespace vantle::wiki
