// The dialog bridge on GTK: native file choosers (open, save) and message dialogs. Every
// operation runs on the GTK main thread and answers when the user has chosen, so the
// window never waits. A pick widens the file-system and asset scopes by the literal paths
// chosen, and the widening is stored before the page hears the answer.
#include "shell/dialog_bridge.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <deque>
#include <utility>

#include "runtime/task_pool.hpp"
#include "runtime/thread_check.hpp"
#include "shell/signal_guard.hpp"

namespace vantle::shell {

using json::Json;

namespace {

// One choice in the dialog's filter list. Extensions come without the dot, as extension_pattern
// puts "*." in front.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};
// Arguments of both open and save; a save ignores multiple, directory and knowledge_base.
struct OpenArgs {
    std::optional<bool> multiple;
    std::optional<bool> directory;
    std::optional<std::vector<FileFilter>> filters;
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    // The folder picked becomes the knowledge base's, the only folder its commands act in.
    std::optional<bool> knowledge_base;
};
struct MessageArgs {
    std::string message;
    std::optional<std::string> title;
    std::optional<std::string> kind;
    std::optional<std::string> ok_label;
    // Its presence, not its text, decides whether the dialog has a second button.
    std::optional<std::string> cancel_label;
};

}  // namespace
}  // namespace vantle::shell

// These specializations have to stand outside the shell namespace and before the first read_args
// that needs them, which is why that namespace is closed here and reopened below.
template <>
struct vantle::json::Record<vantle::shell::FileFilter> {
    static constexpr std::string_view name = "FileFilter";
    static constexpr auto fields =
        std::make_tuple(field("name", &vantle::shell::FileFilter::name),
                        field("extensions", &vantle::shell::FileFilter::extensions));
};
template <>
struct vantle::json::Record<vantle::shell::OpenArgs> {
    using A = vantle::shell::OpenArgs;
    static constexpr std::string_view name = "OpenArgs";
    static constexpr auto fields =
        std::make_tuple(field("multiple", &A::multiple), field("directory", &A::directory),
                        field("filters", &A::filters), field("title", &A::title),
                        field("defaultPath", &A::default_path), field("knowledgeBase", &A::knowledge_base));
};
template <>
struct vantle::json::Record<vantle::shell::MessageArgs> {
    using A = vantle::shell::MessageArgs;
    static constexpr std::string_view name = "MessageArgs";
    static constexpr auto fields =
        std::make_tuple(field("message", &A::message), field("title", &A::title), field("kind", &A::kind),
                        field("okLabel", &A::ok_label), field("cancelLabel", &A::cancel_label));
};

namespace vantle::shell {

namespace {

// The shell marks each of its windows with its label.
GtkWindow* window_for(const std::string& label) {
    // Null is a usable result: the dialog is then shown without a parent window.
    GApplication* app = g_application_get_default();
    if (app == nullptr || !GTK_IS_APPLICATION(app)) return nullptr;
    // The list belongs to GTK and must not be freed.
    for (GList* l = gtk_application_get_windows(GTK_APPLICATION(app)); l != nullptr; l = l->next) {
        auto* w = GTK_WINDOW(l->data);
        const char* lbl = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "vantle-label"));
        if (lbl != nullptr && label == lbl) return w;
    }
    return nullptr;
}

// "opml" becomes "*.[oO][pP][mM][lL]": GTK's patterns are case-sensitive, file names not.
std::string extension_pattern(const std::string& ext) {
    std::string p = "*.";
    // Bytes outside ASCII are copied unchanged, so such letters match only in the case given.
    for (unsigned char c : ext) {
        if (g_ascii_isalpha(c)) {
            p += '[';
            p += char(g_ascii_tolower(c));
            p += char(g_ascii_toupper(c));
            p += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']') {
            // Inside brackets a wildcard stands for itself: "a*" becomes "*.[aA][*]".
            p += '[';
            p += char(c);
            p += ']';
        } else {
            p += char(c);
        }
    }
    return p;
}

void add_filters(GtkFileChooser* chooser, const std::optional<std::vector<FileFilter>>& filters) {
    if (!filters) return;
    for (const auto& f : *filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        // A file passes the filter when one of its patterns matches.
        for (const auto& ext : f.extensions)
            gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// Gives the filters as JSON for the record of shown dialogs; an absent list becomes an empty
// array.
Json describe_filters(const std::optional<std::vector<FileFilter>>& filters) {
    Json out = Json::array();
    if (filters)
        for (const auto& f : *filters) out.push_back(Json{{"name", f.name}, {"extensions", f.extensions}});
    return out;
}

// Widens both scopes by the picked paths (and makes a picked knowledge-base folder the
// chosen one), then answers the page.
void finish_pick(std::shared_ptr<bridges::ScopeStore> scopes, std::vector<std::string> paths, bool folders,
                 bool knowledge_base, bool as_list, Reply reply) {
    // The scope changes and the answer run on the task pool, so storing them does not hold up the
    // main thread. The reply is therefore called from a pool thread.
    VANTLE_ASSERT_MAIN_THREAD();
    runtime::tasks().spawn([scopes, paths = std::move(paths), folders, knowledge_base, as_list, reply] {
        support::answer_guarded("dialog", reply, [&](const Reply& once) {
            for (const auto& p : paths)
                for (bridges::ScopeKind kind : {bridges::ScopeKind::Fs, bridges::ScopeKind::Asset}) {
                    // A path that cannot be added is logged, and the remaining paths and the
                    // answer still follow.
                    auto r = scopes->allow(kind, p, folders);
                    if (!r.ok()) std::fprintf(stderr, "[dialog] %s\n", r.error().message.c_str());
                }
            // Nothing picked is answered with null, in list mode too. The paths.front() calls
            // below rely on this return.
            if (paths.empty()) return once(null_result());
            // Unless it is remembered, the folder cannot be used: the page hears why.
            if (knowledge_base && folders) {
                auto chosen = scopes->choose_knowledge_base_folder(paths.front());
                if (!chosen.ok()) return once(std::move(chosen).error());
            }
            // The shape follows the request, not the number of paths: one file picked with
            // multiple set gives ["/a"], without it "/a".
            if (!as_list) return once(IpcValue{Json(paths.front())});
            once(IpcValue{Json(paths)});
        });
    });
}

// State of one open file chooser, held by shared_ptr. The response handler owns one reference and
// a queued automation answer another; when the last one goes, the destructor releases the dialog
// and, if need be, answers.
struct Chooser {
    GtkFileChooserNative* native = nullptr;
    std::shared_ptr<bridges::ScopeStore> scopes;
    bool folders = false;
    bool knowledge_base = false;
    bool as_list = false;
    Reply reply;
    bool answered = false;

    gulong handler = 0;

    // Answers once: the user's choice, or in automation runs the queued one. The caller
    // holds its own reference: this drops the one of the response handler.
    void finish(std::vector<std::string> paths) {
        if (answered) return;
        // Set before the work starts, so that neither a second response nor the destructor answers
        // again.
        answered = true;
        finish_pick(scopes, std::move(paths), folders, knowledge_base, as_list, reply);
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(native));
        gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(native));
        if (handler != 0) g_signal_handler_disconnect(native, std::exchange(handler, 0));
    }
    ~Chooser() {
        // Gone without an answer: the page hears "nothing picked".
        if (!answered) support::guarded("dialog", [this] { reply(null_result()); });
        // Gives back the reference from gtk_file_chooser_native_new, which destroying the dialog
        // does not release.
        g_object_unref(native);
    }
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // A copy of the shared_ptr, because finish lets go of the handler's own one and the Chooser
    // must outlive that call.
    auto c = *static_cast<std::shared_ptr<Chooser>*>(data);
    std::vector<std::string> paths;
    // With another response, such as cancel, the list stays empty and the page gets null.
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
        for (GSList* l = files; l != nullptr; l = l->next) {
            g_autofree char* path = g_file_get_path(G_FILE(l->data));
            // A file with no local path gives null and is left out.
            if (path != nullptr) paths.emplace_back(path);
        }
        // Both the list and the file references in it belong to the caller.
        g_slist_free_full(files, g_object_unref);
    }
    c->finish(std::move(paths));
}

// Deletes the handler's heap-allocated shared_ptr; the Chooser itself goes only if that was the
// last reference.
void drop_chooser(gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Chooser>*>(data); }

#ifdef VANTLE_AUTOMATION
// Test builds driven by automation: end-to-end scripts queue the answer of the next
// dialog, since nothing can click a native dialog under the driver. The dialog is still
// built and shown; the queued answer replaces the user's choice.
struct Responder {
    // Taken from the front, one for each dialog shown.
    std::deque<Json> answers;
    // Descriptions in the order of showing; e2e_shown returns them without clearing the list.
    Json shown = Json::array();
};
Responder& responder() {
    static Responder r;  // main thread only
    return r;
}

// Records the dialog even when no answer is queued. nullopt leaves it to the user, whereas a
// queued JSON null is an answer and counts as a cancel.
std::optional<Json> next_answer(Json description) {
    VANTLE_ASSERT_MAIN_THREAD();
    responder().shown.push_back(std::move(description));
    if (responder().answers.empty()) return std::nullopt;
    Json a = std::move(responder().answers.front());
    responder().answers.pop_front();
    return a;
}

// Runs fn once from the main loop after 50 ms, when the function that showed the dialog has
// returned. The heap copy of fn is freed in the callback, which then removes its timer.
void answer_later(std::function<void()> fn) {
    auto* f = new std::function<void()>(std::move(fn));
    g_timeout_add(
        50,
        [](gpointer p) -> gboolean {
            auto* fn = static_cast<std::function<void()>*>(p);
            support::guarded("dialog", *fn);
            delete fn;
            return G_SOURCE_REMOVE;
        },
        f);
}
#endif

// Builds and shows the chooser, then returns without waiting. The reply travels with the Chooser
// and is used by finish or, failing that, by its destructor.
void run_chooser(const bridges::BridgeCall& call, Reply reply, std::shared_ptr<bridges::ScopeStore> scopes,
                 GtkFileChooserAction action, const OpenArgs& a, bool save) {
    VANTLE_ASSERT_MAIN_THREAD();
    GtkWindow* parent = window_for(call.window);
    std::string title = a.title.value_or("");
    GtkFileChooserNative* native = gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(),
                                                               parent, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    // A save names a single file, so the argument counts only for an open.
    bool multiple = !save && a.multiple.value_or(false);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    add_filters(chooser, a.filters);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // "/home/u/a.txt" starts in /home/u with the name a.txt filled in; a relative "a.txt" only
        // fills in the name.
        if (a.default_path && !a.default_path->empty()) {
            std::filesystem::path p(*a.default_path);
            if (p.is_absolute() && p.has_parent_path())
                gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
            gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
        }
    } else if (a.default_path && std::filesystem::path(*a.default_path).is_absolute()) {
        // For an open the whole path is taken as the starting folder; a relative path is ignored.
        gtk_file_chooser_set_current_folder(chooser, a.default_path->c_str());
    }
    auto c = std::make_shared<Chooser>();
    c->native = native;
    c->scopes = std::move(scopes);
    c->folders = action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    // Off for multiple picks, so there is one folder to choose. finish_pick also wants folders, so
    // the flag does nothing without directory.
    c->knowledge_base = !save && !multiple && a.knowledge_base.value_or(false);
    c->as_list = multiple;
    c->reply = std::move(reply);
    // The handler gets its own shared_ptr, which keeps the Chooser alive after this function
    // returns. Dialog and Chooser hold each other until the handler is released.
    c->handler = g_signal_connect_data(native, "response", VANTLE_GUARDED(on_chooser_response),
                                       new std::shared_ptr<Chooser>(c), drop_chooser, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
#ifdef VANTLE_AUTOMATION
    Json description{{"kind", save ? "save" : "open"},
                     {"title", title},
                     {"multiple", multiple},
                     {"directory", c->folders},
                     {"filters", describe_filters(a.filters)},
                     {"defaultPath", a.default_path.value_or("")}};
    if (auto answer = next_answer(std::move(description))) {
        // The captured c keeps the Chooser valid until the timer fires; if the user has answered
        // by then, finish returns at once.
        answer_later([c, answer = *answer] {
            std::vector<std::string> paths;
            // A string is one path and an array gives its string elements; other values leave the
            // list empty, as a cancel does.
            if (answer.is_string()) paths.push_back(answer.get<std::string>());
            else if (answer.is_array())
                for (const auto& p : answer)
                    if (p.is_string()) paths.push_back(p.get<std::string>());
            c->finish(std::move(paths));
        });
    }
#else
    (void)describe_filters;
#endif
}

// The answer of one message dialog, given once: the user's response or, when the dialog
// goes without one, "no" as GTK drops the handler that owns it.
struct MessageAnswer {
    Reply reply;
    bool answered = false;
    void give(bool yes) {
        if (answered) return;
        // Set before the call, so that a reply that throws is not repeated by the destructor.
        answered = true;
        reply(IpcValue{Json(yes)});
    }
    ~MessageAnswer() {
        // An exception must not leave a destructor, so the reply runs guarded. After an earlier
        // answer this does nothing.
        support::guarded("dialog", [this] { give(false); });
    }
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    // Closing the dialog sends a response other than OK and so counts as "no".
    static_cast<MessageAnswer*>(data)->give(response == GTK_RESPONSE_OK);
    // Destroying the dialog releases the handler and with it the MessageAnswer, whose destructor
    // then finds the answer already given.
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

// This also answers "no" for a dialog that was destroyed along with its parent window.
void drop_message_answer(gpointer data, GClosure*) { delete static_cast<MessageAnswer*>(data); }

void run_message(const bridges::BridgeCall& call, Reply reply, const MessageArgs& a) {
    VANTLE_ASSERT_MAIN_THREAD();
    GtkMessageType type = GTK_MESSAGE_INFO;
    // An explicit kind wins over the question icon: a warning with a cancel label stays a warning.
    // An absent kind equals neither string.
    if (a.kind == "warning") type = GTK_MESSAGE_WARNING;
    else if (a.kind == "error") type = GTK_MESSAGE_ERROR;
    else if (a.cancel_label) type = GTK_MESSAGE_QUESTION;
    GtkWindow* parent = window_for(call.window);
    // The message is passed through "%s", so a percent sign in it is not read as a format. The
    // buttons are added below because their labels vary.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               type, GTK_BUTTONS_NONE, "%s", a.message.c_str());
    std::string title = a.title.value_or("");
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    std::string cancel = a.cancel_label.value_or("");
    // The default label is GTK's own translation of "_OK", where the underscore marks the shortcut
    // letter.
    std::string ok = a.ok_label.value_or(g_dgettext("gtk30", "_OK"));
    // An empty label still adds the button, since only presence is tested.
    if (a.cancel_label) gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    g_signal_connect_data(dialog, "response", VANTLE_GUARDED(on_message_response),
                          new MessageAnswer{std::move(reply)}, drop_message_answer, GConnectFlags(0));
    gtk_widget_show(dialog);
#ifdef VANTLE_AUTOMATION
    Json description{{"kind", "message"}, {"title", title}, {"message", a.message}, {"okLabel", ok}};
    description["cancelLabel"] = a.cancel_label ? Json(cancel) : Json(nullptr);
    if (auto answer = next_answer(std::move(description))) {
        // A boolean is taken as it is, null means "no" and any other value means "yes", even the
        // number 0.
        bool yes = answer->is_boolean() ? answer->get<bool>() : !answer->is_null();
        // Keeps the pointer valid until the timer fires, even if the user closes the dialog first.
        // A destroyed dialog is no longer visible, so it gets no second response.
        g_object_ref(dialog);
        answer_later([dialog, yes] {
            if (gtk_widget_get_visible(dialog))
                gtk_dialog_response(GTK_DIALOG(dialog), yes ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
            g_object_unref(dialog);
        });
    }
#endif
}

}  // namespace

// The open and save operations capture the same scope store, so picks from either widen the same
// scopes.
bridges::Bridge dialog_bridge(std::shared_ptr<bridges::ScopeStore> scopes) {
    bridges::Bridge b;
    b.name = "dialog";
    // window.alert and window.confirm stay WebKit's own modal dialogs, so the bridge
    // injects no script.
    b.ops.push_back({"open", bridges::OpThread::Main, [scopes](bridges::BridgeCall call, Reply reply) {
                         auto a = bridges::read_args<OpenArgs>(call);
                         // Arguments that cannot be read are answered at once, before a dialog is
                         // built.
                         if (!a.ok()) return reply(std::move(a).error());
                         auto action = a->directory.value_or(false) ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
                         run_chooser(call, std::move(reply), scopes, action, *a, false);
                     }});
    b.ops.push_back({"save", bridges::OpThread::Main, [scopes](bridges::BridgeCall call, Reply reply) {
                         auto a = bridges::read_args<OpenArgs>(call);
                         if (!a.ok()) return reply(std::move(a).error());
                         run_chooser(call, std::move(reply), scopes, GTK_FILE_CHOOSER_ACTION_SAVE, *a, true);
                     }});
    b.ops.push_back({"message", bridges::OpThread::Main, [](bridges::BridgeCall call, Reply reply) {
                         auto a = bridges::read_args<MessageArgs>(call);
                         if (!a.ok()) return reply(std::move(a).error());
                         run_message(call, std::move(reply), *a);
                     }});
#ifdef VANTLE_AUTOMATION
    b.ops.push_back({"e2e_respond", bridges::OpThread::Main,
                     bridges::sync_op([](const bridges::BridgeCall& call) -> IpcResult {
                         // A payload that is not a JSON object, or has no "answer", queues null,
                         // which cancels the next dialog.
                         const Json* a = std::get_if<Json>(&call.payload);
                         responder().answers.push_back(
                             a && a->is_object() && a->contains("answer") ? (*a)["answer"] : Json());
                         return null_result();
                     })});
    b.ops.push_back(
        {"e2e_shown", bridges::OpThread::Main, bridges::sync_op([](const bridges::BridgeCall&) -> IpcResult {
             return IpcValue{responder().shown};
         })});
#endif
    return b;
}

// The names repeat the bridge name and the two operations added above, so a rename has to be made
// in both places.
std::vector<std::string> dialog_automation_ops() {
#ifdef VANTLE_AUTOMATION
    return {"plugin:dialog|e2e_respond", "plugin:dialog|e2e_shown"};
#else
    return {};
#endif
}

}  // namespace vantle::shell
