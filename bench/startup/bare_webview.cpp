// The peer of the start-up benchmark: a bare WebKitGTK window serving the same embedded
// page from a custom scheme, without anything of the application's own start-up.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/embedded/embedded_files.hpp"

// Looks the request's path up in the embedded files and answers with the bytes or a not-found
// error. Each branch finishes the request exactly once, since an unfinished one would leave the
// page waiting.
static void serve(WebKitURISchemeRequest* request, gpointer) {
    const auto* file = vantle::shell::find_embedded_file(webkit_uri_scheme_request_get_path(request));
    if (file == nullptr) {
        GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    // No free function is given: the stream reads the embedded bytes in place, so they must
    // outlive it.
    GInputStream* stream = g_memory_input_stream_new_from_data(file->data, gssize(file->size), nullptr);
    std::string mime(file->mime);
    webkit_uri_scheme_request_finish(request, stream, gint64(file->size), mime.c_str());
    // The request keeps its own reference to the stream, so ours is released here.
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both registrations come before the load: the page then counts as a secure context, and its
    // scheme accepts CORS requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, "vantle");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vantle");
    webkit_web_context_register_uri_scheme(context, "vantle", serve, nullptr, nullptr);
    // The context can only be set at construction, and a view with another context would not know
    // the scheme.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // Closing the window ends gtk_main and with it the process.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(view, "vantle://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
}
