// Draws the ":/gui/" images: the button frames, the images of the panel, the
// check box and the combo box, and the faders' strips.
//
//   gui_images OUTPUT_DIR          writes the PNG files below OUTPUT_DIR
//   gui_images --check OUTPUT_DIR  exits 1 unless every file there holds
//                                  exactly the pixels this program draws
#include "gui_images.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

namespace {

std::vector<gui_image> all_images()
{
    std::vector<gui_image> all;
    for (auto group : { button_frames, panel_images, checkbox_images, combobox_images, fader_strips })
        for (auto& image : group())
            all.push_back(std::move(image));
    return all;
}

} // namespace

int main(int argc, char** argv)
{
    bool const check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    QDir const root(QString::fromLocal8Bit(argv[argc - 1]));
    int failures = 0;
    for (auto const& [path, image] : all_images()) {
        QString const file = root.filePath(path);
        if (check) {
            QImage const stored(file);
            if (stored.convertToFormat(QImage::Format_ARGB32) != image.convertToFormat(QImage::Format_ARGB32)) {
                std::fprintf(stderr, "%s differs from what gui_images draws\n", qPrintable(file));
                ++failures;
            }
        } else if (!QDir().mkpath(QFileInfo(file).path()) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
