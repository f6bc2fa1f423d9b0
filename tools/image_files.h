#pragma once
// The command line every image generator of tools/ shares:
//
//   GENERATOR RESOURCES_DIR          writes the drawn PNG files below RESOURCES_DIR
//   GENERATOR --check RESOURCES_DIR  exits 1 unless every file there holds
//                                    exactly the pixels the generator draws
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

struct drawn_image {
    QString path; // below the resources folder, e.g. "images/logo.png"
    QImage image;
};

// Runs `draw` with the resources folder (fonts are read from there) and
// writes or checks what it returns; `draw` returns false after printing why
// it could not draw. Returns the exit code.
inline int write_or_check_images(
    int argc, char** argv, char const* generator, std::function<bool(QDir const&, std::vector<drawn_image>&)> draw)
{
    bool const check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] RESOURCES_DIR\n", argv[0]);
        return 2;
    }
    // Font files are read through the platform's font database, which needs
    // an application object but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);

    QDir const root(QString::fromLocal8Bit(argv[argc - 1]));
    std::vector<drawn_image> images;
    if (!draw(root, images))
        return 1;
    int failures = 0;
    for (auto const& [path, image] : images) {
        QString const file = root.filePath(path);
        if (check) {
            QImage const stored(file);
            // Compared as painted: Qt's un-premultiplying, which writing a
            // PNG goes through, rounds differently on different processors,
            // so the stored bytes of a soft edge can be a level apart from
            // one machine to the next while the painted pixels are the same.
            if (stored.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                != image.convertToFormat(QImage::Format_ARGB32_Premultiplied)) {
                std::fprintf(stderr, "%s differs from what %s draws\n", qPrintable(file), generator);
                ++failures;
            }
        } else if (!QDir().mkpath(QFileInfo(file).path()) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
