// Large IPC answers do not travel as the scheme response's body: WebKit hands such a body
// to the page in 8 KiB pieces, one main-loop turn each, which caps it at some tens of MB/s.
// Instead the answer is written to a sealed memory file, which goes to the page's
// web-process extension under a fresh token just before the response that carries the
// token; the page then takes the file there, without another trip: a bytes answer read
// straight into the typed array the page receives, a text answer made the page's string
// straight from the file's mapping. The call itself went through the IPC entry's caller and
// grant checks; the token only lets the same page collect the answer, once.
#pragma once

#include <webkit2/webkit2.h>

#include <cstddef>
#include <string>

namespace vantle::shell {

// Answers at least this large are parked when the page can take them; below it the
// scheme response is quicker than the extra message.
inline constexpr std::size_t kParkedAnswerMin = 64 * 1024;

// Hands the memory file (taking the descriptor) to the view's web-process extension and
// answers the token the page takes it by. Main thread only.
std::string park_answer(WebKitWebView* view, int fd);

}  // namespace vantle::shell
