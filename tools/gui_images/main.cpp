// Draws the ":/gui/" images: the button frames, the images of the panel, the
// check box and the combo box, and the faders' strips.
// Command line: see image_files.h; the files go below RESOURCES_DIR/gui.
#include "gui_images.h"

#include "../image_files.h"

int main(int argc, char** argv)
{
    return write_or_check_images(argc, argv, "gui_images", [](QDir const&, std::vector<drawn_image>& images) {
        for (auto group : { button_frames, panel_images, checkbox_images, combobox_images, fader_strips })
            for (auto& [path, image] : group())
                images.push_back({ path, std::move(image) });
        return true;
    });
}
