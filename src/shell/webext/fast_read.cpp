// Runs inside the web process. WebKit hands resource bodies over in 8 KiB pieces, which
// makes a whole-file read of a large book take seconds; this extension offers the app's
// own top-level page a direct read instead. The UI process checks the path against the
// file scope and sends back an open descriptor; the bytes are read here straight into the
// typed array the page receives.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

std::string g_app_origin;  // "vantle://localhost", given by the UI process

// Reads on the web process's main thread below this size; larger files in a worker, so the
// page keeps painting.
constexpr gsize kThreadedRead = 1 << 20;

struct Pending {
    JSCContext* ctx = nullptr;
    JSCValue* resolve = nullptr;
    JSCValue* reject = nullptr;
    JSCValue* array = nullptr;
    int fd = -1;
    guint8* data = nullptr;
    gsize size = 0;
    gsize got = 0;
    int error = 0;

    ~Pending() {
        if (fd >= 0) ::close(fd);
        for (GObject* o : {G_OBJECT(ctx), G_OBJECT(resolve), G_OBJECT(reject), G_OBJECT(array)})
            if (o) g_object_unref(o);
    }
};

void settle_error(Pending* p, const std::string& message) {
    g_autoptr(JSCValue) r = jsc_value_function_call(p->reject, G_TYPE_STRING, message.c_str(), G_TYPE_NONE);
}

void read_all(Pending* p) {
    while (p->got < p->size) {
        ssize_t n = ::read(p->fd, p->data + p->got, p->size - p->got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            p->error = errno;
            return;
        }
        if (n == 0) break;  // the file shrank meanwhile
        p->got += gsize(n);
    }
}

void settle(Pending* p) {
    if (p->error) {
        settle_error(p, std::string("cannot read: ") + std::strerror(p->error));
    } else if (p->got < p->size) {
        g_autoptr(JSCValue) part = jsc_value_object_invoke_method(p->array, "subarray", G_TYPE_INT, 0,
                                                                  G_TYPE_INT, gint(p->got), G_TYPE_NONE);
        g_autoptr(JSCValue) r = jsc_value_function_call(p->resolve, JSC_TYPE_VALUE, part, G_TYPE_NONE);
    } else {
        g_autoptr(JSCValue) r = jsc_value_function_call(p->resolve, JSC_TYPE_VALUE, p->array, G_TYPE_NONE);
    }
    delete p;
}

// Files without a size known up front (pipes, /proc): read whole, then copy over.
void read_unsized(Pending* p) {
    GByteArray* all = g_byte_array_new();
    guint8 buf[65536];
    for (;;) {
        ssize_t n = ::read(p->fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            p->error = errno;
            break;
        }
        if (n == 0) break;
        g_byte_array_append(all, buf, guint(n));
    }
    if (!p->error) {
        p->array = jsc_value_new_typed_array(p->ctx, JSC_TYPED_ARRAY_UINT8, all->len);
        gsize len = 0;
        auto* dst = static_cast<guint8*>(jsc_value_typed_array_get_data(p->array, &len));
        if (all->len) std::memcpy(dst, all->data, all->len);
        p->size = p->got = all->len;
    }
    g_byte_array_unref(all);
    settle(p);
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    g_autoptr(GError) err = nullptr;
    g_autoptr(WebKitUserMessage) reply =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &err);
    if (!reply) {
        settle_error(p, err ? err->message : "no answer");
        delete p;
        return;
    }
    if (g_strcmp0(webkit_user_message_get_name(reply), "vantle:error") == 0) {
        GVariant* v = webkit_user_message_get_parameters(reply);
        settle_error(p, v && g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr)
                                                                            : "cannot read");
        delete p;
        return;
    }
    GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
    p->fd = fds ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    struct stat st;
    if (p->fd < 0 || ::fstat(p->fd, &st) != 0) {
        settle_error(p, "cannot read: no file");
        delete p;
        return;
    }
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        read_unsized(p);
        return;
    }
    p->size = gsize(st.st_size);
    p->array = jsc_value_new_typed_array(p->ctx, JSC_TYPED_ARRAY_UINT8, p->size);
    gsize len = 0;
    p->data = static_cast<guint8*>(jsc_value_typed_array_get_data(p->array, &len));
    // Fresh memory is faulted in page by page as the read fills it; asking for huge pages
    // for the aligned middle of a large array saves most of those faults.
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    auto begin = (reinterpret_cast<std::uintptr_t>(p->data) + huge - 1) & ~(huge - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(p->data) + p->size) & ~(huge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    if (p->size < kThreadedRead) {
        read_all(p);
        settle(p);
        return;
    }
    // The array is held by p and unseen by any script until it settles, so the worker is
    // the only one touching its bytes. JSC's collector does not move array storage.
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* res, gpointer) {
            settle(static_cast<Pending*>(g_task_get_task_data(G_TASK(res))));
        },
        nullptr);
    g_task_set_task_data(task, p, nullptr);
    g_task_run_in_thread(
        task, [](GTask*, gpointer, gpointer data, GCancellable*) { read_all(static_cast<Pending*>(data)); });
    g_object_unref(task);
}

// JS: native(path, resolve, reject)
void native_read(const char* path, JSCValue* resolve, JSCValue* reject, gpointer page) {
    auto* p = new Pending;
    p->ctx = JSC_CONTEXT(g_object_ref(jsc_value_get_context(resolve)));
    p->resolve = JSC_VALUE(g_object_ref(resolve));
    p->reject = JSC_VALUE(g_object_ref(reject));
    WebKitUserMessage* m =
        webkit_user_message_new("vantle:read-file", g_variant_new_string(path ? path : ""));
    webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), m, nullptr, on_reply, p);
}

bool is_app_page(WebKitFrame* frame) {
    const char* uri = webkit_frame_get_uri(frame);
    if (uri == nullptr || g_app_origin.empty()) return false;
    std::string u(uri);
    return u.size() > g_app_origin.size() && u.compare(0, g_app_origin.size(), g_app_origin) == 0 &&
           u[g_app_origin.size()] == '/';
}

constexpr const char* kInstall = R"JS((function (native) {
  Object.defineProperty(window, "__VANTLE_READ_FILE__", {
    value: Object.freeze(function (path) {
      return new Promise(function (resolve, reject) { native(String(path), resolve, reject); });
    }),
    writable: false, configurable: false, enumerable: false
  });
}))JS";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    // Only the application's own top-level page; frames of any kind get nothing.
    if (!webkit_frame_is_main_frame(frame) || !is_app_page(frame)) return;
    g_autoptr(JSCContext) ctx = webkit_frame_get_js_context_for_script_world(frame, world);
    g_autoptr(JSCValue) native =
        jsc_value_new_function(ctx, nullptr, G_CALLBACK(native_read), page, nullptr, G_TYPE_NONE, 3,
                               G_TYPE_STRING, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    g_autoptr(JSCValue) install = jsc_context_evaluate(ctx, kInstall, -1);
    g_autoptr(JSCValue) r = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               GVariant* data) {
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
        g_app_origin = g_variant_get_string(data, nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
