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

std::vector<gui_image> button_frames();
std::vector<gui_image> panel_images();
std::vector<gui_image> checkbox_images();
std::vector<gui_image> combobox_images();
std::vector<gui_image> fader_strips();
