#pragma once
// The widget kit's resource images, drawn in code. Each group of images is a
// function of its own; main.cpp lists the groups.
#include <QImage>
#include <QString>
#include <vector>

struct gui_image {
    QString path; // below the resource root, e.g. "gui/panel/border.png"
    QImage image;
};

// A 32-bit ARGB image, every pixel transparent.
inline QImage transparent_image(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

std::vector<gui_image> button_frames();
std::vector<gui_image> panel_images();
std::vector<gui_image> checkbox_images();
std::vector<gui_image> combobox_images();
std::vector<gui_image> fader_strips();
