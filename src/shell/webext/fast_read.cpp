// Runs inside the web process. WebKit hands resource bodies over in 8 KiB pieces, which
// makes a large file or a large answer take a long time to reach the page, and carries a
// request body between the processes in its own messages; this extension offers the app's
// own top-level page two direct routes instead:
//   __VANTLE_READ_FILE__(key, path): the UI process checks the path against the file scope
//     and sends back an open descriptor; the bytes are read here straight into the typed
//     array the page receives.
//   __VANTLE_CALL__(key, doc, command, bytes, body): a call through the page's channel to
//     the IPC entry (shell/page_channel.hpp), opened at the first call. It answers
//     {status, seq, value} for a success's JSON, parsed here (from the answer's memory file
//     when it came in one), or else {status, seq, body}: the body a string for text (an
//     error's, or JSON that did not parse), or a Uint8Array for bytes, read into its array
//     (JSC keeps array storage of its own, so the array cannot be the file's mapping).
// Both ask for the IPC key, which only the page library holds: frames of the app's own
// origin can reach these functions, but not the key.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/fd_message.hpp"
#include "support/secret.hpp"

namespace {

// Given by the UI process: the app origin ("vantle://localhost") and the run's IPC key.
std::string g_app_origin;
std::string g_ipc_key;

// Reads on the web process's main thread below this size; larger ones in a worker, so the
// page keeps painting. An answer's memory file is in memory already, so copying it is
// quicker than the worker's two hops for all but the largest.
constexpr gsize kThreadedRead = 1 << 20;
constexpr gsize kThreadedAnswer = 16 << 20;

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// The documents each page's main frame has shown, by page id. A call settles only in the
// document that made it: one the page has left behind gets nothing more, as its fetches would
// (it is still there for the promise's functions to run in, and would carry on calling).
std::map<guint64, unsigned> g_documents;

// Who a document's functions call for.
struct Caller {
    WebKitWebPage* page;
    guint64 page_id;
    unsigned document;
};

bool is_current(guint64 page_id, unsigned document) {
    auto it = g_documents.find(page_id);
    return it != g_documents.end() && it->second == document;
}

// One call of the page: its promise's functions and what the read has got so far. Owned by
// whoever holds the call at the moment (the message in flight, the worker's task), so every
// way out releases it exactly once.
struct Pending {
    guint64 page_id;
    unsigned document;
    GRef<JSCContext> ctx;
    GRef<JSCValue> resolve;
    GRef<JSCValue> reject;
    GRef<JSCValue> array;
    int fd = -1;
    bool answer = false;  // an answer's memory file, not a file of the disk
    // A call's answer settles with its status and event count before the body.
    bool call = false;
    guint status = 0;
    double seq = 0;
    bool parsed = false;  // the value is the answer's JSON, parsed, not its text
    guint8* data = nullptr;
    gsize size = 0;
    gsize got = 0;
    int error = 0;

    Pending(const Caller& caller, JSCValue* resolve_fn, JSCValue* reject_fn)
        : page_id(caller.page_id), document(caller.document),
          ctx(JSC_CONTEXT(g_object_ref(jsc_value_get_context(resolve_fn)))),
          resolve(JSC_VALUE(g_object_ref(resolve_fn))), reject(JSC_VALUE(g_object_ref(reject_fn))) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (fd >= 0) ::close(fd);
    }
};
using PendingPtr = std::unique_ptr<Pending>;

void settle_error(Pending& p, const std::string& message) {
    if (!is_current(p.page_id, p.document)) return;
    g_autoptr(JSCValue) r =
        jsc_value_function_call(p.reject.get(), G_TYPE_STRING, message.c_str(), G_TYPE_NONE);
}

void settle_value(Pending& p, JSCValue* value) {
    if (!is_current(p.page_id, p.document)) return;
    g_autoptr(JSCValue) r =
        p.call
            ? jsc_value_function_call(p.resolve.get(), G_TYPE_UINT, p.status, G_TYPE_DOUBLE, p.seq,
                                      JSC_TYPE_VALUE, value, G_TYPE_BOOLEAN, gboolean(p.parsed), G_TYPE_NONE)
            : jsc_value_function_call(p.resolve.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE);
}

// Fresh array storage is mapped in page by page as the read first touches it, and on a
// virtual machine each of those faults costs more than copying the page; having the kernel
// map all of them in at once takes about half the time. (Kernels before 5.14 refuse the
// advice, and the read faults the pages in as before.) The advice changes no byte, and
// every page it names holds some of the array.
void map_in(guint8* data, gsize size) {
    const auto page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(begin), reinterpret_cast<std::uintptr_t>(data) + size - begin,
              MADV_POPULATE_WRITE);
}

void read_all(Pending& p) {
    map_in(p.data, p.size);
    while (p.got < p.size) {
        ssize_t n = ::pread(p.fd, p.data + p.got, p.size - p.got, off_t(p.got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            p.error = errno;
            return;
        }
        if (n == 0) break;  // the file shrank meanwhile
        p.got += gsize(n);
    }
}

void settle_read(Pending& p) {
    if (p.error) {
        settle_error(p, std::string("cannot read: ") + std::strerror(p.error));
    } else if (p.got < p.size) {
        g_autoptr(JSCValue) part = jsc_value_object_invoke_method(p.array.get(), "subarray", G_TYPE_INT, 0,
                                                                  G_TYPE_INT, gint(p.got), G_TYPE_NONE);
        settle_value(p, part);
    } else {
        settle_value(p, p.array.get());
    }
}

// Regular files that say they are empty (those of /proc): read to their end, then copy over.
void read_unsized(Pending& p) {
    g_autoptr(GByteArray) all = g_byte_array_new();
    guint8 buf[65536];
    for (;;) {
        ssize_t n = ::read(p.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            p.error = errno;
            break;
        }
        if (n == 0) break;
        g_byte_array_append(all, buf, guint(n));
    }
    if (!p.error) {
        p.array.reset(jsc_value_new_typed_array(p.ctx.get(), JSC_TYPED_ARRAY_UINT8, all->len));
        gsize len = 0;
        auto* dst = static_cast<guint8*>(jsc_value_typed_array_get_data(p.array.get(), &len));
        if (all->len) std::memcpy(dst, all->data, all->len);
        p.size = p.got = all->len;
    }
    settle_read(p);
}

// The descriptor of the UI process's answer, or the refusal's text.
int descriptor_of(GObject* source, GAsyncResult* result, std::string& error) {
    g_autoptr(GError) err = nullptr;
    g_autoptr(WebKitUserMessage) reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &err);
    if (!reply) {
        error = err ? err->message : "no answer";
        return -1;
    }
    if (g_strcmp0(webkit_user_message_get_name(reply), "vantle:error") == 0) {
        GVariant* v = webkit_user_message_get_parameters(reply);
        error = v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr)
                                                                    : "cannot read";
        return -1;
    }
    GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
    int fd = fds ? g_unix_fd_list_get(fds, 0, nullptr) : -1;  // a duplicate, ours to close
    if (fd < 0) error = "cannot read: no file";
    return fd;
}

void read_descriptor(PendingPtr p);

void on_file(GObject* source, GAsyncResult* result, gpointer data) {
    PendingPtr p(static_cast<Pending*>(data));
    std::string error;
    p->fd = descriptor_of(source, result, error);
    if (p->fd < 0) return settle_error(*p, error);
    read_descriptor(std::move(p));
}

// Reads the call's open descriptor into a fresh typed array and settles the call.
void read_descriptor(PendingPtr p) {
    struct stat st;
    if (::fstat(p->fd, &st) != 0)
        return settle_error(*p, std::string("cannot read: ") + std::strerror(errno));
    if (st.st_size == 0) return read_unsized(*p);
    p->size = gsize(st.st_size);
    p->array.reset(jsc_value_new_typed_array(p->ctx.get(), JSC_TYPED_ARRAY_UINT8, p->size));
    gsize len = 0;
    p->data = static_cast<guint8*>(jsc_value_typed_array_get_data(p->array.get(), &len));
    // Fresh memory is faulted in page by page as the read fills it; asking for huge pages
    // for the aligned middle of a large array saves most of those faults.
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(p->data) + huge - 1) & ~(huge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(p->data) + p->size) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    if (p->size < (p->answer ? kThreadedAnswer : kThreadedRead)) {
        read_all(*p);
        return settle_read(*p);
    }
    // The array is held by the call and unseen by any script until it settles, so the
    // worker is the only one touching its bytes. JSC's collector does not move array
    // storage. The call is settled and freed in the task's callback, on this thread: the
    // worker may drop the task's last reference, and the call's script values must not go
    // on another thread.
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* res, gpointer) {
            PendingPtr done(static_cast<Pending*>(g_task_get_task_data(G_TASK(res))));
            settle_read(*done);
        },
        nullptr);
    g_task_set_task_data(task, p.release(), nullptr);
    g_task_run_in_thread(
        task, [](GTask*, gpointer, gpointer d, GCancellable*) { read_all(*static_cast<Pending*>(d)); });
    g_object_unref(task);
}

// The string argument's text; nothing when it holds a NUL, which a C string would cut the
// text at (and so name another file).
bool text_of(JSCValue* value, std::string& out) {
    g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const char* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    if (data == nullptr || std::memchr(data, '\0', size) != nullptr) return false;
    out.assign(data, size);
    return true;
}

void send(WebKitWebPage* page, const char* name, const std::string& text, GAsyncReadyCallback done,
          PendingPtr p) {
    WebKitUserMessage* m = webkit_user_message_new(name, g_variant_new_string(text.c_str()));
    webkit_web_page_send_message_to_view(page, m, nullptr, done, p.release());
}

// Whether the caller gave the run's key.
bool keyed(JSCValue* key) {
    std::string text;
    return !g_ipc_key.empty() && text_of(key, text) && vantle::support::secrets_equal(text, g_ipc_key);
}

// JS: read(key, path, resolve, reject)
void native_read(JSCValue* key, JSCValue* path, JSCValue* resolve, JSCValue* reject, gpointer caller_ptr) {
    auto& caller = *static_cast<Caller*>(caller_ptr);
    auto p = std::make_unique<Pending>(caller, resolve, reject);
    if (!keyed(key)) return settle_error(*p, "not the application's top document");
    std::string text;
    if (!text_of(path, text)) return settle_error(*p, "invalid path: contains a NUL byte");
    send(caller.page, "vantle:read-file", text, on_file, std::move(p));
}

// ---- the page's channel ------------------------------------------------------------

// The shell's framing (shell/page_channel.hpp).
constexpr gsize kInlineMax = 1024 * 1024;
constexpr gsize kInlineMin = 64 * 1024;
constexpr std::uint8_t kBodyIsBytes = 1;
constexpr std::uint8_t kBodyInFile = 2;
constexpr gsize kCallHeadMax = 4096;
constexpr gsize kMessageSlack = kCallHeadMax + 64;
constexpr const char* kChannelGone = "the page's channel to the shell closed";

// Only a memory file that can neither shrink nor change is mapped: the mapping of any other
// file would fault the process once the file is cut short.
constexpr int kFixedSeals = F_SEAL_SHRINK | F_SEAL_WRITE;

struct Outgoing {
    std::string message;
    int fd = -1;  // owned; the body, sealed
};

// One page's channel: calls waiting for it to open, sent ones waiting for their answers.
struct Link {
    WebKitWebPage* page = nullptr;
    int fd = -1;
    guint source = 0;
    GIOCondition watched = GIOCondition(0);
    bool opening = false;
    std::uint32_t next_id = 0;
    // The longest body a call carries inline; a longer one goes in a memory file.
    gsize inline_limit = kInlineMin - kMessageSlack;
    std::deque<std::pair<Outgoing, PendingPtr>> unsent;
    std::map<std::uint32_t, PendingPtr> waiting;
};
std::map<guint64, Link> g_links;  // by page id

template <class T>
void put(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
bool take(const char*& at, const char* end, T& value) {
    if (gsize(end - at) < sizeof value) return false;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return true;
}

void watch(Link& link, GIOCondition condition);

// Every call the channel still holds fails; the next call opens a new one.
void end_link(Link& link, const std::string& why) {
    if (link.source) g_source_remove(link.source);
    link.source = 0;
    link.watched = GIOCondition(0);
    if (link.fd >= 0) ::close(link.fd);
    link.fd = -1;
    auto unsent = std::move(link.unsent);
    auto waiting = std::move(link.waiting);
    link.unsent.clear();
    link.waiting.clear();
    for (auto& [out, p] : unsent) {
        if (out.fd >= 0) ::close(out.fd);
        settle_error(*p, why);
    }
    for (auto& [id, p] : waiting) settle_error(*p, why);
}

// Sends what is unsent while the socket has room; false once the channel has ended.
bool flush(Link& link) {
    while (!link.unsent.empty()) {
        auto& [out, p] = link.unsent.front();
        ssize_t n = vantle::support::send_message(link.fd, out.message, out.fd, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0) {
            end_link(link, kChannelGone);
            return false;
        }
        std::uint32_t id;
        std::memcpy(&id, out.message.data(), sizeof id);
        if (out.fd >= 0) ::close(out.fd);
        link.waiting.emplace(id, std::move(p));
        link.unsent.pop_front();
    }
    return true;
}

// A text answer's value. A success's JSON is parsed here, so the page has no string of it to
// parse (which would be one more copy of the whole text: JSC copies a string made through its
// API once more); any other answer, or JSON that does not parse, is its text. `text` has a NUL
// byte past its `size`, and none before.
void settle_text(Pending& p, const char* text, gsize size) {
    if (p.status >= 200 && p.status < 300) {
        g_autoptr(JSCValue) value = jsc_value_new_from_json(p.ctx.get(), text);
        if (value) {
            p.parsed = true;
            return settle_value(p, value);
        }
        jsc_context_clear_exception(p.ctx.get());
    }
    g_autoptr(GBytes) bytes = g_bytes_new_static(text, size);
    g_autoptr(JSCValue) value = jsc_value_new_string_from_bytes(p.ctx.get(), bytes);
    settle_value(p, value);
}

// A text answer in a memory file is read straight from its mapping. Every page is mapped in
// at once, which costs far less than a fault for each (kernels before 5.14 refuse the advice,
// and the pages fault in as read).
void settle_text_file(Pending& p) {
    struct stat st;
    int seals = ::fcntl(p.fd, F_GET_SEALS);
    if (seals < 0 || (seals & kFixedSeals) != kFixedSeals)
        return settle_error(p, "cannot read: the answer's memory file is not sealed");
    if (::fstat(p.fd, &st) != 0) return settle_error(p, std::string("cannot read: ") + std::strerror(errno));
    auto size = gsize(st.st_size);
    void* data = size ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, p.fd, 0) : nullptr;
    if (data == MAP_FAILED) return settle_error(p, std::string("cannot read: ") + std::strerror(errno));
    if (size) ::madvise(data, size, MADV_POPULATE_READ);
    // The shell ends the text with a NUL byte.
    const char* text = static_cast<const char*>(data);
    if (size && text[size - 1] == '\0') settle_text(p, text, size - 1);
    else settle_error(p, "cannot read: the answer's memory file is cut short");
    if (size) ::munmap(data, size);
}

// Settles the call a message answers; false when the message is not an answer of the shell's.
// The message is at [at, end), with room for a byte at `end`.
bool settle_answer(Link& link, const char* at, char* end, std::vector<int>& fds) {
    std::uint32_t id = 0;
    std::uint16_t status = 0;
    std::uint8_t flags = 0;
    std::uint64_t seq = 0;
    if (!take(at, end, id) || !take(at, end, status) || !take(at, end, flags) || !take(at, end, seq))
        return false;
    bool in_file = flags & kBodyInFile;
    auto it = link.waiting.find(id);
    if (it == link.waiting.end() || fds.size() != (in_file ? 1u : 0u) || (in_file && at != end)) return false;
    PendingPtr p = std::move(it->second);
    link.waiting.erase(it);
    if (!is_current(p->page_id, p->document)) return true;
    p->status = status;
    p->seq = double(seq);
    if (in_file) {
        p->fd = fds[0];
        fds.clear();
        p->answer = true;
        if (flags & kBodyIsBytes) read_descriptor(std::move(p));
        else settle_text_file(*p);
        return true;
    }
    auto size = gsize(end - at);
    if (flags & kBodyIsBytes) {
        g_autoptr(JSCValue) array = jsc_value_new_typed_array(p->ctx.get(), JSC_TYPED_ARRAY_UINT8, size);
        gsize len = 0;
        if (size) std::memcpy(jsc_value_typed_array_get_data(array, &len), at, size);
        settle_value(*p, array);
    } else {
        *end = '\0';
        settle_text(*p, at, size);
    }
    return true;
}

void read_answers(Link& link) {
    static std::vector<char> buffer(kInlineMax + kMessageSlack);
    while (link.fd >= 0) {
        // A byte kept back, for the NUL after a text.
        auto [n, cut, fds] = vantle::support::receive_message(link.fd, buffer.data(), buffer.size() - 1,
                                                              MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        bool answered = n > 0 && !cut && settle_answer(link, buffer.data(), buffer.data() + n, fds);
        for (int fd : fds) ::close(fd);
        if (!answered) return end_link(link, kChannelGone);
    }
}

gboolean on_link_ready(gint, GIOCondition condition, gpointer page_id) {
    auto it = g_links.find(GPOINTER_TO_SIZE(page_id));
    if (it == g_links.end()) return G_SOURCE_REMOVE;
    Link& link = it->second;
    guint current = link.source;
    if (condition & G_IO_IN) read_answers(link);
    if (link.fd >= 0 && (condition & G_IO_OUT)) flush(link);
    if (link.fd >= 0 && (condition & (G_IO_HUP | G_IO_ERR)) && !(condition & G_IO_IN))
        end_link(link, kChannelGone);
    if (link.fd < 0) return current == link.source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    GIOCondition wanted = link.unsent.empty() ? G_IO_IN : GIOCondition(G_IO_IN | G_IO_OUT);
    if (wanted == link.watched) return G_SOURCE_CONTINUE;
    // This source goes; the next one watches what is wanted now.
    link.source = 0;
    watch(link, wanted);
    return G_SOURCE_REMOVE;
}

// A source's condition is fixed, so a change is a new source.
void watch(Link& link, GIOCondition condition) {
    if (condition == link.watched && link.source) return;
    if (link.source) g_source_remove(link.source);
    link.watched = condition;
    link.source = g_unix_fd_add(link.fd, GIOCondition(condition | G_IO_HUP | G_IO_ERR), on_link_ready,
                                GSIZE_TO_POINTER(gsize(webkit_web_page_get_id(link.page))));
}

void send_unsent(Link& link) {
    if (link.fd < 0) return;
    if (flush(link) && link.fd >= 0)
        watch(link, link.unsent.empty() ? G_IO_IN : GIOCondition(G_IO_IN | G_IO_OUT));
}

void on_link_opened(GObject* source, GAsyncResult* result, gpointer page_id) {
    auto it = g_links.find(GPOINTER_TO_SIZE(page_id));
    std::string error;
    int fd = descriptor_of(source, result, error);
    if (it == g_links.end()) {
        if (fd >= 0) ::close(fd);
        return;
    }
    Link& link = it->second;
    link.opening = false;
    if (fd < 0 || !g_unix_set_fd_nonblocking(fd, TRUE, nullptr)) {
        if (fd >= 0) ::close(fd);
        return end_link(link, error.empty() ? kChannelGone : error);
    }
    link.fd = fd;
    // The shell made the socket's send buffer as large as the system lets it.
    int sndbuf = 0;
    socklen_t len = sizeof sndbuf;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sndbuf, &len) == 0 && gsize(sndbuf) >= kInlineMin)
        link.inline_limit = std::min(kInlineMax, gsize(sndbuf) - kMessageSlack);
    send_unsent(link);
}

// The call's body as bytes: a Uint8Array's or an ArrayBuffer's, or a string's UTF-8.
GBytes* body_of(JSCValue* body, bool bytes) {
    if (!bytes) return jsc_value_to_string_as_bytes(body);
    gsize size = 0;
    const void* data = nullptr;
    if (jsc_value_is_typed_array(body)) {
        gsize length = 0;
        data = jsc_value_typed_array_get_data(body, &length);
        size = jsc_value_typed_array_get_size(body);
    } else if (jsc_value_is_array_buffer(body)) {
        data = jsc_value_array_buffer_get_data(body, &size);
    } else {
        return nullptr;
    }
    return g_bytes_new(size ? data : nullptr, size);
}

// A sealed memory file holding the bytes, or -1.
int sealed_file(const void* data, gsize size) {
    int fd = ::memfd_create("vantle-call", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return -1;
    gsize done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += gsize(n);
    }
    if (done < size || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// JS: call(key, doc, command, bytes, body, resolve, reject); resolve(status, seq, body).
void native_call(JSCValue* key, JSCValue* doc, JSCValue* command, JSCValue* bytes, JSCValue* body,
                 JSCValue* resolve, JSCValue* reject, gpointer caller_ptr) {
    auto& caller = *static_cast<Caller*>(caller_ptr);
    // A document the page has left behind sends nothing more.
    if (!is_current(caller.page_id, caller.document)) return;
    auto p = std::make_unique<Pending>(caller, resolve, reject);
    p->call = true;
    if (!keyed(key)) return settle_error(*p, "not the application's top document");
    std::string command_text, doc_text;
    if (!text_of(command, command_text) || !text_of(doc, doc_text) ||
        command_text.size() + doc_text.size() > kCallHeadMax - 16)
        return settle_error(*p, "invalid IPC call");
    bool is_bytes = jsc_value_to_boolean(bytes);
    g_autoptr(GBytes) data = body_of(body, is_bytes);
    if (!data) return settle_error(*p, "expected bytes");
    gsize size = 0;
    const void* content = g_bytes_get_data(data, &size);
    WebKitWebPage* page = caller.page;
    Link& link = g_links[caller.page_id];
    link.page = page;
    Outgoing out;
    std::uint32_t id = ++link.next_id;
    bool in_file = size > link.inline_limit;
    put(out.message, id);
    put(out.message, std::uint8_t((is_bytes ? kBodyIsBytes : 0) | (in_file ? kBodyInFile : 0)));
    put(out.message, std::uint16_t(command_text.size()));
    out.message += command_text;
    put(out.message, std::uint16_t(doc_text.size()));
    out.message += doc_text;
    if (in_file) {
        out.fd = sealed_file(content, size);
        if (out.fd < 0) return settle_error(*p, std::string("cannot send the call: ") + std::strerror(errno));
    } else if (size) {
        out.message.append(static_cast<const char*>(content), size);
    }
    link.unsent.emplace_back(std::move(out), std::move(p));
    if (link.fd >= 0) return send_unsent(link);
    if (link.opening) return;
    link.opening = true;
    WebKitUserMessage* m = webkit_user_message_new("vantle:connect", g_variant_new_string(g_ipc_key.c_str()));
    webkit_web_page_send_message_to_view(page, m, nullptr, on_link_opened,
                                         GSIZE_TO_POINTER(gsize(caller.page_id)));
}

bool is_app_page(WebKitFrame* frame) {
    const char* uri = webkit_frame_get_uri(frame);
    if (uri == nullptr || g_app_origin.empty()) return false;
    std::string u(uri);
    return u.size() > g_app_origin.size() && u.compare(0, g_app_origin.size(), g_app_origin) == 0 &&
           u[g_app_origin.size()] == '/';
}

// Runs before any script of the page; what the functions call is taken now, so nothing a
// frame replaces later sees the key they are given.
constexpr const char* kInstall = R"JS((function (read, call) {
  var P = Promise;
  var S = String;
  function offer(name, fn) {
    Object.defineProperty(window, name, { value: Object.freeze(fn), writable: false, configurable: false, enumerable: false });
  }
  offer("__VANTLE_READ_FILE__", function (key, path) {
    return new P(function (resolve, reject) { read(S(key), S(path), resolve, reject); });
  });
  offer("__VANTLE_CALL__", function (key, doc, command, bytes, body) {
    return new P(function (resolve, reject) {
      call(S(key), S(doc), S(command), !!bytes, bytes ? body : S(body),
           function (status, seq, value, parsed) {
             resolve(parsed ? { status: status, seq: seq, value: value } : { status: status, seq: seq, body: value });
           }, reject);
    });
  });
}))JS";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    // A new document: the old one's calls settle no more.
    guint64 page_id = webkit_web_page_get_id(page);
    unsigned document = ++g_documents[page_id];
    // Only the application's own top-level page; frames of any kind get nothing.
    if (!is_app_page(frame)) return;
    g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
    auto function = [&](GCallback fn, guint arity) {
        GType types[7];
        for (auto& t : types) t = JSC_TYPE_VALUE;
        return jsc_value_new_functionv(
            ctx, nullptr, fn, new Caller{page, page_id, document},
            [](gpointer c) { delete static_cast<Caller*>(c); }, G_TYPE_NONE, arity, types);
    };
    g_autoptr(JSCValue) read = function(G_CALLBACK(native_read), 4);
    g_autoptr(JSCValue) call = function(G_CALLBACK(native_call), 7);
    g_autoptr(JSCValue) install = jsc_context_evaluate(ctx, kInstall, -1);
    g_autoptr(JSCValue) r =
        jsc_value_function_call(install, JSC_TYPE_VALUE, read, JSC_TYPE_VALUE, call, G_TYPE_NONE);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               GVariant* data) {
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE("(ss)"))) {
        const char* origin = nullptr;
        const char* key = nullptr;
        g_variant_get(data, "(&s&s)", &origin, &key);
        g_app_origin = origin;
        g_ipc_key = key;
    }
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
    // A page's channel goes with the page.
    g_signal_connect(extension, "page-created",
                     G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                         g_object_weak_ref(
                             G_OBJECT(page),
                             [](gpointer page_id, GObject*) {
                                 g_documents.erase(GPOINTER_TO_SIZE(page_id));
                                 auto it = g_links.find(GPOINTER_TO_SIZE(page_id));
                                 if (it == g_links.end()) return;
                                 // No script is left to tell.
                                 Link& link = it->second;
                                 if (link.source) g_source_remove(link.source);
                                 if (link.fd >= 0) ::close(link.fd);
                                 for (auto& [out, p] : link.unsent)
                                     if (out.fd >= 0) ::close(out.fd);
                                 g_links.erase(it);
                             },
                             GSIZE_TO_POINTER(gsize(webkit_web_page_get_id(page))));
                     }),
                     nullptr);
}
