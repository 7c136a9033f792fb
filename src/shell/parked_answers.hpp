// Large IPC answers do not travel as the scheme response's body: WebKit hands such a body
// to the page in 8 KiB pieces, one main-loop turn each, which caps it at some tens of MB/s.
// Instead the answer is written to a sealed memory file, the response carries a token, and
// the page takes the file through the web-process extension, which reads it straight into
// the typed array the page receives. The call itself went through the IPC entry's caller and grant checks;
// the token only lets the same web view collect the answer, once.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "support/result.hpp"

namespace vantle::shell {

// Answers at least this large are parked when the page can take them; below it the
// scheme response is quicker than the extra message.
inline constexpr std::size_t kParkedAnswerMin = 64 * 1024;

// A sealed memory file holding the bytes (any thread): nobody can change it once handed
// over. The descriptor is the caller's to close.
Result<int> sealed_memory_file(const char* data, std::size_t size);

// Main thread only.
class ParkedAnswers {
public:
    ~ParkedAnswers();

    // Keeps the memory file (taking the descriptor) for the view; answers the token.
    std::string park(WebKitWebView* view, int fd);
    // The memory file parked under token for this view, handed over and forgotten; nothing
    // when the token is unknown, taken already, expired or parked for another view.
    std::optional<int> take(WebKitWebView* view, const std::string& token);
    // Forgets what a view left untaken (its page was replaced or the window went away).
    void drop_view(WebKitWebView* view);

private:
    struct Parked {
        WebKitWebView* view;
        int fd;
        gint64 expires;  // monotonic microseconds
    };
    void drop_expired();

    std::map<std::string, Parked> parked_;
};

}  // namespace vantle::shell
