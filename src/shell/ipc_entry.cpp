// The IPC entry: the page library's calls arrive as POSTs on the ipc: scheme, the web
// extension's file reads as user messages. The shell names the caller (window, origin)
// itself and applies the access list before anything runs.
#include "shell/shell_app.hpp"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <string_view>

#include "bridges/bridges.hpp"
#include "runtime/task_pool.hpp"
#include "runtime/thread_check.hpp"
#include "shell/scheme_response.hpp"
#include "support/guard.hpp"
#include "support/memory_file.hpp"
#include "support/secret.hpp"

namespace vantle::shell {

// An answer made ready for the page on the thread that answered the call, so the main
// thread only hands it over: its body in memory, or for a large answer that the page can
// take through the extension, in a sealed memory file.
struct PreparedAnswer {
    guint status = 200;
    const char* content_type = "application/json";
    GBytes* body = nullptr;  // owned
    int parked_fd = -1;      // owned; holds the body instead

    PreparedAnswer() = default;
    PreparedAnswer(const PreparedAnswer&) = delete;
    PreparedAnswer& operator=(const PreparedAnswer&) = delete;
    ~PreparedAnswer() {
        if (body) g_bytes_unref(body);
        if (parked_fd >= 0) ::close(parked_fd);
    }
};

namespace {

// The memory file with the tail written after what it holds, sealed.
Result<int> sealed(support::MemoryFile file, std::string_view tail) {
    auto appended = file.append(tail);
    if (!appended.ok()) return std::move(appended).error();
    return file.seal();
}

std::unique_ptr<PreparedAnswer> prepare_answer(IpcResult result, bool can_park) {
    auto answer = std::make_unique<PreparedAnswer>();
    auto fail = [&](std::string message) {
        answer->status = 400;
        answer->content_type = "text/plain; charset=utf-8";
        answer->body = bytes_owning(std::move(message));
        return std::move(answer);
    };
    if (!result.ok()) return fail(std::move(result).error().message);
    auto& value = result.value();
    if (auto* raw = std::get_if<RawJson>(&value); raw && raw->file.is_open()) {
        // A long text that spilled into its memory file as it was written.
        if (can_park) {
            auto fd = sealed(std::move(raw->file), raw->text);
            if (!fd.ok()) return fail(std::move(fd).error().message);
            answer->parked_fd = *fd;
            answer->body = g_bytes_new(nullptr, 0);
            return answer;
        }
        auto whole = std::move(*raw).whole();
        if (!whole.ok()) return fail(std::move(whole).error().message);
        answer->body = bytes_owning(std::move(whole).value());
        return answer;
    }
    if (auto* j = std::get_if<Json>(&value)) {
        answer->body = bytes_owning(json::dump(*j));
    } else if (auto* raw = std::get_if<RawJson>(&value)) {
        answer->body = bytes_owning(std::move(raw->text));
    } else {
        answer->content_type = "application/octet-stream";
        answer->body = bytes_owning(std::move(std::get<Bytes>(value)));
    }
    gsize size = 0;
    const void* data = g_bytes_get_data(answer->body, &size);
    if (can_park && size >= kParkedAnswerMin) {
        // Should the memory file fail, the answer still goes the ordinary way.
        auto file = support::MemoryFile::create();
        auto fd = file.ok() ? sealed(std::move(file).value(), {static_cast<const char*>(data), size})
                            : Result<int>(std::move(file).error());
        if (fd.ok()) {
            answer->parked_fd = *fd;
            g_bytes_unref(answer->body);
            answer->body = g_bytes_new(nullptr, 0);
        }
    }
    return answer;
}

}  // namespace

void ShellApp::on_ipc_scheme(WebKitURISchemeRequest* request, gpointer self) {
    if (!support::guarded("ipc", [&] { static_cast<ShellApp*>(self)->handle_ipc(request); }))
        finish_response(request, 500, "IPC call failed", "text/plain; charset=utf-8");
}

void ShellApp::handle_ipc(WebKitURISchemeRequest* request) {
    VANTLE_ASSERT_MAIN_THREAD();
    // Calls come as CORS "simple" POSTs to
    // ipc://localhost/<name>?doc=<id>&key=<key>[&bytes=1][&take=1], so no preflight is
    // needed. Frames of the app's own origin share the top document's Origin header and
    // web view, so neither says who calls: the key does, which only the top document of
    // "main" holds. Every call without it is refused before its body is read. The Origin
    // header still decides local or remote. "take" says the page can collect a large answer
    // through the web-process extension.
    auto refuse = [&](const char* why) {
        finish_response(request, 403, std::string("IPC call refused: ") + why, "text/plain; charset=utf-8");
    };
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    g_autoptr(GUri) parsed =
        g_uri_parse(uri, GUriFlags(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY), nullptr);
    Window* w = window_of(webkit_uri_scheme_request_get_web_view(request));
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin_header = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (parsed == nullptr || w == nullptr || g_strcmp0(method, "POST") != 0 || origin_header == nullptr)
        return refuse("unknown caller");
    // Windows on remote pages have no command bridge at all.
    if (w->remote_content != nullptr) return refuse("this window has no command bridge");
    const char* raw_path = g_uri_get_path(parsed);
    std::string name = uri_unescape(raw_path[0] == '/' ? raw_path + 1 : raw_path);
    std::string doc;
    std::string key;
    bool bytes_payload = false;
    bool can_take = false;
    if (const char* query = g_uri_get_query(parsed)) {
        g_autoptr(GHashTable) params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
        if (params) {
            if (auto* d = static_cast<const char*>(g_hash_table_lookup(params, "doc"))) doc = d;
            if (auto* k = static_cast<const char*>(g_hash_table_lookup(params, "key"))) key = k;
            bytes_payload = g_hash_table_contains(params, "bytes");
            can_take = g_hash_table_contains(params, "take");
        }
    }
    if (w->label != context_.main_window.label || !support::secrets_equal(key, ipc_key_))
        return refuse("not the application's top document");
    bridges::CallerOrigin origin;
    origin.local = context_.app_origin() == origin_header;
    if (!origin.local) origin.url = origin_header;
    std::string allow_origin = origin.local ? context_.app_origin() : "";
    // Only the app's own pages can read an answer, so only they may have one parked.
    can_take = can_take && origin.local;

    // Read the body: JSON text, or raw bytes for a bytes payload.
    std::string body;
    if (GInputStream* in = webkit_uri_scheme_request_get_http_body(request)) {
        char buf[65536];
        for (;;) {
            gssize n = g_input_stream_read(in, buf, sizeof buf, nullptr, nullptr);
            if (n <= 0) break;
            body.append(buf, std::size_t(n));
        }
        g_object_unref(in);
    }
    CallPayload payload;
    if (bytes_payload) {
        payload = Bytes(body.begin(), body.end());
    } else if (body.empty()) {
        payload = Json::object();
    } else {
        // The system's own commands read records, some of which refuse a key given twice,
        // so their payloads keep every pair.
        auto value = json::parse(body, {.keep_duplicate_keys = name.rfind("plugin:", 0) != 0});
        if (!value.ok()) {
            finish_response(request, 400, "invalid IPC payload: " + value.error().message,
                            "text/plain; charset=utf-8", {{"Access-Control-Allow-Origin", allow_origin}});
            return;
        }
        payload = std::move(value).value();
    }

    g_object_ref(request);
    std::string label = w->label;
    auto self = shared_from_this();
    Reply reply = [self, request, label, doc, allow_origin, can_take](IpcResult result) {
        std::shared_ptr<PreparedAnswer> answer = prepare_answer(std::move(result), can_take);
        self->main_.post([self, request, label, doc, allow_origin, answer] {
            self->finish_ipc(request, label, doc, allow_origin, *answer);
            g_object_unref(request);
        });
    };

    if (name.rfind("plugin:", 0) == 0) {
        bridges::AccessDecision decision = context_.access.check(label, origin, name);
        if (!decision.allowed) {
            reply(make_error(name + " not allowed on window " + label));
            return;
        }
        auto op = ops_.find(name);
        if (op == ops_.end()) {
            reply(make_error("Command " + name + " not found"));
            return;
        }
        bridges::BridgeCall call{label, origin, decision.scope, std::move(payload), self, &context_.access,
                                 doc};
        const bridges::BridgeOp* bop = op->second;
        // Whatever an operation throws, on whichever thread, answers its call as an error.
        auto run = [bop, name, call = std::move(call), reply]() mutable {
            support::answer_guarded(name, reply, [&](const Reply& once) { bop->run(std::move(call), once); });
        };
        switch (bop->thread) {
            case bridges::OpThread::Main:
                run();
                break;
            case bridges::OpThread::Worker:
                runtime::tasks().spawn(std::move(run));
                break;
            case bridges::OpThread::Blocking:
                runtime::blocking().spawn(std::move(run));
                break;
        }
        return;
    }

    // The system's own commands: only the application's own pages in the window "main".
    if (!origin.local || label != "main") {
        reply(make_error("Command " + name + " not allowed from this page"));
        return;
    }
    support::answer_guarded(name, reply, [&](const Reply& once) {
        if (!commands_ || !commands_(name, std::move(payload), self, once))
            once(make_error("Command " + name + " not found"));
    });
}

void ShellApp::finish_ipc(WebKitURISchemeRequest* request, const std::string& label, const std::string& doc,
                          const std::string& allow_origin, PreparedAnswer& answer) {
    VANTLE_ASSERT_MAIN_THREAD();
    // The events sent to this document so far: the page holds the answer back until it has
    // handled them, so an answer never overtakes an event sent before it.
    std::string seq = "0";
    auto it = windows_.find(label);
    if (it != windows_.end())
        if (auto d = it->second->docs.find(doc); d != it->second->docs.end())
            seq = std::to_string(d->second.delivered);
    std::vector<std::pair<std::string, std::string>> headers = {{"X-Vantle-Seq", seq}};
    // Only the app's own pages may read answers.
    if (!allow_origin.empty()) {
        headers.push_back({"Access-Control-Allow-Origin", allow_origin});
        headers.push_back({"Access-Control-Expose-Headers", "X-Vantle-Seq, X-Vantle-Answer"});
    }
    if (answer.parked_fd >= 0) {
        WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
        headers.push_back({"X-Vantle-Answer", park_answer(view, answer.parked_fd)});
        answer.parked_fd = -1;
    }
    GBytes* body = answer.body;
    answer.body = nullptr;
    finish_response(request, answer.status, body, answer.content_type, headers);
}

// The web-process extension asks for a file of the page's fs scope: it gets an open
// descriptor, under the same grant and scope check as "plugin:fs|read_file".
gboolean ShellApp::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self_ptr) {
    VANTLE_ASSERT_MAIN_THREAD();
    auto* self = static_cast<ShellApp*>(self_ptr);
    if (g_strcmp0(webkit_user_message_get_name(message), "vantle:read-file") != 0) return FALSE;
    auto refuse = [&](const std::string& text) {
        webkit_user_message_send_reply(
            message, webkit_user_message_new("vantle:error", g_variant_new_string(text.c_str())));
        return TRUE;
    };
    auto send_fd = [&](int fd) {
        GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the descriptor
        webkit_user_message_send_reply(message,
                                       webkit_user_message_new_with_fd_list("vantle:file", nullptr, fds));
        g_object_unref(fds);
        return TRUE;
    };
    Window* w = self->window_of(view);
    const char* uri = webkit_web_view_get_uri(view);
    std::string app_prefix = self->context_.app_origin() + "/";
    bool app_page = w != nullptr && uri != nullptr && std::string(uri).rfind(app_prefix, 0) == 0;
    GVariant* params = webkit_user_message_get_parameters(message);
    bool string_param = params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE_STRING);
    bridges::CallerOrigin local{true, ""};
    if (!app_page || !self->context_.access.check(w->label, local, "plugin:fs|read_file").allowed)
        return refuse("plugin:fs|read_file not allowed on this page");
    if (!string_param) return refuse("expected a path");
    auto fd = bridges::open_for_reading(*self->scopes_, g_variant_get_string(params, nullptr));
    if (!fd.ok()) return refuse(fd.error().message);
    return send_fd(fd.value());
}

}  // namespace vantle::shell
