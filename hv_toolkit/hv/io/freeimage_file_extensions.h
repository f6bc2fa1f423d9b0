#pragma once
// The image file patterns of the toolkit: which suffixes are camera RAW files,
// which other images the program opens, and the open and save dialog filters.
#include <QString>
#include <QStringList>

namespace hv {

class freeimage_file_extensions {
public:
    // Camera RAW patterns ("*.nef"): such files get the RAW tone steps.
    static QStringList const& filter_raw();
    // Patterns of the other image formats the program opens and browses.
    static QStringList const& filter_normal();
    // Open-dialog filter naming every pattern of filter_normal().
    static QString normal();
    // Save-dialog filter; PNG is offered only when allow_png is set.
    static QString save_filter_normal(bool allow_png);
};

} // namespace hv
