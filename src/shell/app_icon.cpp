/*
 * Decodes the compiled-in PNG images and gives them to GTK as one list, the default icon of its
 * windows. An image that cannot be decoded is logged and skipped, so the others still serve.
 */
#include <gtk/gtk.h>

#include <cstdio>

#include "runtime/thread_check.hpp"
#include "shell/app_icon.hpp"

namespace vantle::shell {

void use_app_icon() {
    VANTLE_ASSERT_MAIN_THREAD();
    GList* list = nullptr;
    for (std::size_t i = 0; i < app_icon_image_count; ++i) {
        const AppIconImage& image = app_icon_images[i];
        g_autoptr(GInputStream) in =
            g_memory_input_stream_new_from_data(image.png, gssize(image.length), nullptr);
        g_autoptr(GError) error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(in, nullptr, &error);
        if (pixbuf == nullptr) {
            std::fprintf(stderr, "[shell] 窗口图标 %dpx 无法读取：%s\n", image.size, error->message);
            continue;
        }
        list = g_list_append(list, pixbuf);
    }
    // GTK keeps its own references, so the list can be freed below.
    if (list != nullptr) gtk_window_set_default_icon_list(list);
    g_list_free_full(list, g_object_unref);
}

}  // namespace vantle::shell
