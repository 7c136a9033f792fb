// The application icon at several sizes, PNG files compiled in (made from the one SVG source
// at build time, as the installed theme icons are), for the windows of a build that is run
// from its build tree as well as an installed one.
#pragma once

#include <cstddef>

namespace vantle::shell {

struct AppIconImage {
    int size;  // width and height in pixels
    const unsigned char* png;
    std::size_t length;
};

extern const AppIconImage app_icon_images[];
extern const std::size_t app_icon_image_count;

// Makes the images every window's default icon. GTK main thread.
void use_app_icon();

}  // namespace vantle::shell
