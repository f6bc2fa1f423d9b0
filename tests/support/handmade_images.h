#pragma once
// Small image files of the formats FreeImage reads but cannot write, laid out
// by hand (8 x 6 pixels where the format has a size of its own): fuzz seeds,
// and sound files that the loader's own checks must let through.
#include <QByteArray>
#include <initializer_list>
#include <QString>
#include <vector>

namespace tw_test {

struct handmade_image {
    QString name;
    QByteArray bytes;
    // Whether the loader decodes it (the others are formats it refuses).
    bool decodes;
};

std::vector<handmade_image> handmade_images();

} // namespace tw_test
