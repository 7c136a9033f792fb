// Runs inside the web process. WebKit hands resource bodies over in 8 KiB pieces, which
// makes a large file or a large answer take a long time to reach the page; this extension
// offers the app's own top-level page two direct routes instead:
//   __VANTLE_READ_FILE__(key, path): the UI process checks the path against the file scope
//     and sends back an open descriptor; the bytes are read here straight into the typed
//     array the page receives.
//   __VANTLE_TAKE_ANSWER__(key, token): an IPC answer the UI process handed over in a
//     sealed memory file just before the response that named its token, read the same way.
//     (Mapping the file as the ArrayBuffer itself would save the copy, but JSC only allows
//     array storage of its own.)
//   __VANTLE_TAKE_TEXT__(key, token): the same answer as text, which the UI process writes
//     there as valid UTF-8 only: the file is mapped, and the page's string made straight
//     from the mapping, without an array (and its copy into fresh memory) in between.
// All ask for the IPC key, which only the page library holds: frames of the app's own
// origin can reach these functions, but not the key.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "support/secret.hpp"

namespace {

// Given by the UI process: the app origin ("vantle://localhost") and the run's IPC key.
std::string g_app_origin;
std::string g_ipc_key;

// Reads on the web process's main thread below this size; larger ones in a worker, so the
// page keeps painting. An answer is in memory already, so copying it is quicker than the
// worker's two hops for all but the largest.
constexpr gsize kThreadedRead = 1 << 20;
constexpr gsize kThreadedAnswer = 16 << 20;

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GRef = std::unique_ptr<T, GObjectUnref>;

// One call of the page: its promise's functions and what the read has got so far. Owned by
// whoever holds the call at the moment (the message in flight, the worker's task), so every
// way out releases it exactly once.
struct Pending {
    GRef<JSCContext> ctx;
    GRef<JSCValue> resolve;
    GRef<JSCValue> reject;
    GRef<JSCValue> array;
    int fd = -1;
    bool answer = false;  // a parked answer's memory file, not a file of the disk
    guint8* data = nullptr;
    gsize size = 0;
    gsize got = 0;
    int error = 0;

    Pending(JSCValue* resolve_fn, JSCValue* reject_fn)
        : ctx(JSC_CONTEXT(g_object_ref(jsc_value_get_context(resolve_fn)))),
          resolve(JSC_VALUE(g_object_ref(resolve_fn))), reject(JSC_VALUE(g_object_ref(reject_fn))) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        if (fd >= 0) ::close(fd);
    }
};
using PendingPtr = std::unique_ptr<Pending>;

void settle_error(Pending& p, const std::string& message) {
    g_autoptr(JSCValue) r =
        jsc_value_function_call(p.reject.get(), G_TYPE_STRING, message.c_str(), G_TYPE_NONE);
}

void settle_value(Pending& p, JSCValue* value) {
    g_autoptr(JSCValue) r = jsc_value_function_call(p.resolve.get(), JSC_TYPE_VALUE, value, G_TYPE_NONE);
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
void native_read(JSCValue* key, JSCValue* path, JSCValue* resolve, JSCValue* reject, gpointer page) {
    auto p = std::make_unique<Pending>(resolve, reject);
    if (!keyed(key)) return settle_error(*p, "not the application's top document");
    std::string text;
    if (!text_of(path, text)) return settle_error(*p, "invalid path: contains a NUL byte");
    send(WEBKIT_WEB_PAGE(page), "vantle:read-file", text, on_file, std::move(p));
}

constexpr const char* kAnswerGone = "the answer is no longer available";

// The answers the UI process handed over, by token, until their page takes them. A taken
// one stays as a mark (no descriptor) until it expires, so a second take is refused at once.
struct Handed {
    guint64 page;
    int fd;
    gint64 expires;  // monotonic microseconds
};
std::map<std::string, Handed> g_answers;
// A page that got its token but was replaced before it asked leaves the answer behind.
constexpr gint64 kKeepMicros = 60 * G_USEC_PER_SEC;

void drop_answers(bool (*drop)(const Handed&, guint64), guint64 arg) {
    for (auto it = g_answers.begin(); it != g_answers.end();) {
        if (drop(it->second, arg)) {
            if (it->second.fd >= 0) ::close(it->second.fd);
            it = g_answers.erase(it);
        } else {
            ++it;
        }
    }
}

void drop_expired() {
    drop_answers([](const Handed& h, guint64 now) { return h.expires <= gint64(now); },
                 guint64(g_get_monotonic_time()));
}

// The UI process's "vantle:answer": a memory file under its token.
gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), "vantle:answer") != 0) return FALSE;
    GVariant* v = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    int fd = fds ? g_unix_fd_list_get(fds, 0, nullptr) : -1;  // a duplicate, ours to close
    if (!v || !g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || fd < 0) {
        if (fd >= 0) ::close(fd);
        return TRUE;
    }
    drop_expired();
    auto [it, fresh] =
        g_answers.try_emplace(g_variant_get_string(v, nullptr),
                              Handed{webkit_web_page_get_id(page), fd, g_get_monotonic_time() + kKeepMicros});
    if (!fresh) ::close(fd);
    return TRUE;
}

// Only a memory file that can neither shrink nor change is mapped: the mapping of any other
// file would fault the process once the file is cut short.
constexpr int kFixedSeals = F_SEAL_SHRINK | F_SEAL_WRITE;

// The answer's text as a string. Every page is mapped in at once, which costs far less than
// a fault for each (kernels before 5.14 refuse the advice, and the pages fault in as read).
void settle_text(Pending& p) {
    struct stat st;
    int seals = ::fcntl(p.fd, F_GET_SEALS);
    if (seals < 0 || (seals & kFixedSeals) != kFixedSeals)
        return settle_error(p, "cannot read: the answer's memory file is not sealed");
    if (::fstat(p.fd, &st) != 0) return settle_error(p, std::string("cannot read: ") + std::strerror(errno));
    auto size = gsize(st.st_size);
    void* data = size ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, p.fd, 0) : nullptr;
    if (data == MAP_FAILED) return settle_error(p, std::string("cannot read: ") + std::strerror(errno));
    if (size) ::madvise(data, size, MADV_POPULATE_READ);
    g_autoptr(GBytes) bytes = g_bytes_new_static(data, size);
    g_autoptr(JSCValue) text = jsc_value_new_string_from_bytes(p.ctx.get(), bytes);
    if (size) ::munmap(data, size);
    settle_value(p, text);
}

void take(JSCValue* key, JSCValue* token, JSCValue* resolve, JSCValue* reject, gpointer page, bool text) {
    auto p = std::make_unique<Pending>(resolve, reject);
    p->answer = true;
    if (!keyed(key)) return settle_error(*p, "not the application's top document");
    std::string name;
    if (!text_of(token, name)) return settle_error(*p, kAnswerGone);
    drop_expired();
    auto it = g_answers.find(name);
    if (it == g_answers.end() || it->second.page != webkit_web_page_get_id(WEBKIT_WEB_PAGE(page)) ||
        it->second.fd < 0)
        return settle_error(*p, kAnswerGone);
    p->fd = it->second.fd;
    it->second.fd = -1;
    if (text) return settle_text(*p);
    read_descriptor(std::move(p));
}

// JS: take(key, token, resolve, reject), as bytes and as text.
void native_take(JSCValue* key, JSCValue* token, JSCValue* resolve, JSCValue* reject, gpointer page) {
    take(key, token, resolve, reject, page, false);
}
void native_take_text(JSCValue* key, JSCValue* token, JSCValue* resolve, JSCValue* reject, gpointer page) {
    take(key, token, resolve, reject, page, true);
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
constexpr const char* kInstall = R"JS((function (read, take, takeText) {
  var P = Promise;
  var S = String;
  function offer(name, native) {
    Object.defineProperty(window, name, {
      value: Object.freeze(function (key, text) {
        return new P(function (resolve, reject) { native(S(key), S(text), resolve, reject); });
      }),
      writable: false, configurable: false, enumerable: false
    });
  }
  offer("__VANTLE_READ_FILE__", read);
  offer("__VANTLE_TAKE_ANSWER__", take);
  offer("__VANTLE_TAKE_TEXT__", takeText);
}))JS";

JSCValue* native_function(JSCContext* ctx, GCallback fn, WebKitWebPage* page) {
    return jsc_value_new_function(ctx, nullptr, fn, page, nullptr, G_TYPE_NONE, 4, JSC_TYPE_VALUE,
                                  JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    // A new document: what the old one left untaken goes.
    drop_answers([](const Handed& h, guint64 id) { return h.page == id; }, webkit_web_page_get_id(page));
    // Only the application's own top-level page; frames of any kind get nothing.
    if (!is_app_page(frame)) return;
    g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
    g_autoptr(JSCValue) read = native_function(ctx, G_CALLBACK(native_read), page);
    g_autoptr(JSCValue) take = native_function(ctx, G_CALLBACK(native_take), page);
    g_autoptr(JSCValue) take_text = native_function(ctx, G_CALLBACK(native_take_text), page);
    g_autoptr(JSCValue) install = jsc_context_evaluate(ctx, kInstall, -1);
    g_autoptr(JSCValue) r = jsc_value_function_call(install, JSC_TYPE_VALUE, read, JSC_TYPE_VALUE, take,
                                                    JSC_TYPE_VALUE, take_text, G_TYPE_NONE);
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
    g_signal_connect(
        extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
            g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
        }),
        nullptr);
}
