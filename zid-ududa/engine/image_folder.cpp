/*
 * Finds which files the window can open and walks one folder's images in name order, wrapping at
 * both ends, for the previous and next buttons.
 */
#include "engine/image_folder.h"

#include "hv/io/freeimage_file_extensions.h"

#include <QDir>
#include <QFileInfo>

bool is_supported_image_suffix(QString const& suffix)
{
    return hv::freeimage_file_extensions::filter_normal().contains("*." + suffix.toLower());
}

QString neighbour_image_path(QString const& folder, QString const& file_name, bool next)
{
    QFileInfoList const entries = QDir(folder).entryInfoList(hv::freeimage_file_extensions::filter_normal(),
        QDir::Files | QDir::NoSymLinks | QDir::Readable | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    QStringList paths;
    for (QFileInfo const& entry : entries)
        paths.append(entry.absoluteFilePath());
    // The match needs folder plus "/" plus file_name to equal the absolute path exactly as Qt
    // spells it.
    int const i = paths.indexOf(folder + "/" + file_name);
    if (i < 0)
        return {};
    int const count = paths.size();
    // Adding count - 1 instead of subtracting 1 keeps the index non-negative: i = 0 with count = 5
    // gives 4. A folder with one image returns that image.
    return paths[(i + (next ? 1 : count - 1)) % count];
}
