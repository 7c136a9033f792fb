// The peer of the EPUB benchmark: a bare WebKitGTK window of the app's size showing
// bench/epub/bare.html, which renders a book with the same epub.js build the app ships,
// from a custom scheme. Prints the page's result (the title it sets) and quits.
// Usage: bare_epub PAGE EPUB_JS JSZIP_JS BOOK WIDTH HEIGHT
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

std::map<std::string, std::pair<std::string, std::string>> files;  // path -> (file, mime)

void serve(WebKitURISchemeRequest* request, gpointer) {
    auto it = files.find(webkit_uri_scheme_request_get_path(request));
    gchar* data = nullptr;
    gsize size = 0;
    GError* err = nullptr;
    if (it == files.end() || !g_file_get_contents(it->second.first.c_str(), &data, &size, &err)) {
        if (err == nullptr) err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, err);
        g_error_free(err);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(data, gssize(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, gint64(size), it->second.second.c_str());
    g_object_unref(stream);
}

void on_title(WebKitWebView* view, GParamSpec*, gpointer) {
    const char* title = webkit_web_view_get_title(view);
    if (title == nullptr || title[0] != '{') return;
    std::printf("%s\n", title);
    std::fflush(stdout);
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: bare_epub PAGE EPUB_JS JSZIP_JS BOOK WIDTH HEIGHT\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    files["/bare.html"] = {argv[1], "text/html"};
    files["/epub.js"] = {argv[2], "text/javascript"};
    files["/jszip.js"] = {argv[3], "text/javascript"};
    files["/book.epub"] = {argv[4], "application/epub+zip"};
    WebKitWebContext* context = webkit_web_context_new();
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
    webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 900);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    std::string uri = std::string("bench://localhost/bare.html?w=") + argv[5] + "&h=" + argv[6];
    webkit_web_view_load_uri(view, uri.c_str());
    gtk_widget_show_all(window);
    gtk_main();
}
