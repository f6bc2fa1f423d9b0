/*
 * Supplies the toolkit's image suffix patterns as lists built once in function-local statics, and
 * joins them into Qt file-dialog filter strings of the form name (patterns), with several filters
 * separated by ;;.
 */
#include "hv/io/freeimage_file_extensions.h"

#include <QObject>
#include <utility>
#include <vector>

namespace hv {

QStringList const& freeimage_file_extensions::filter_raw()
{
    // The list is built on the first call and shared afterwards; "*.hdr" is also in
    // filter_normal(), so such a file matches both lists.
    static QStringList const patterns { "*.3fr", "*.arw", "*.bay", "*.bmq", "*.cap", "*.cine", "*.cr2", "*.crw",
        "*.cs1", "*.dc2", "*.dcr", "*.dng", "*.drf", "*.dsc", "*.erf", "*.fff", "*.hdr", "*.ia", "*.iiq", "*.k25",
        "*.kc2", "*.kdc", "*.mdc", "*.mef", "*.mos", "*.mrw", "*.nef", "*.nrw", "*.orf", "*.pef", "*.ptx", "*.pxn",
        "*.qtk", "*.raf", "*.raw", "*.rdc", "*.rw2", "*.rwz", "*.sr2", "*.srf", "*.sti", "*.x3f" };
    return patterns;
}

QStringList const& freeimage_file_extensions::filter_normal()
{
    static QStringList const patterns { "*.png", "*.jpg", "*.jpeg", "*.jif", "*.jfif", "*.jfi", "*.jpe", "*.gif",
        "*.bmp", "*.tif", "*.tiff", "*.psd", "*.tga", "*.targa", "*.jp2", "*.j2k", "*.j2c", "*.ico", "*.hdr", "*.cut",
        "*.dds", "*.exr", "*.g3", "*.iff", "*.lbm", "*.jng", "*.jxr", "*.wdp", "*.hdp", "*.koa", "*.mng", "*.pbm",
        "*.pcd", "*.pcx", "*.pfm", "*.pgm", "*.pct", "*.pict", "*.pic", "*.ppm", "*.ras", "*.sgi", "*.wap", "*.wbmp",
        "*.wbm", "*.webp", "*.xbm", "*.xpm" };
    return patterns;
}

QString freeimage_file_extensions::normal()
{
    // The translation in force at the first call is kept for the whole run.
    static QString const filter
        = QObject::tr("Non-Raw Image Files") + QStringLiteral(" (") + filter_normal().join(' ') + QLatin1Char(')');
    return filter;
}

QString freeimage_file_extensions::save_filter_normal(bool allow_png)
{
    // The order of this table is the order of the save dialog's entries.
    static std::vector<std::pair<QString, QStringList>> const formats {
        { "JPEG", { "*.jpg", "*.jpeg" } },
        { "PNG", { "*.png" } },
        { "TIFF", { "*.tif", "*.tiff" } },
        { "Bitmap", { "*.bmp" } },
        { "Tagra", { "*.tga", "*.tagra" } },
    };
    QString filter;
    for (auto const& [name, patterns] : formats) {
        if (!allow_png && name == QLatin1String("PNG"))
            continue;
        // Each entry gets a trailing separator, giving for instance JPEG(*.jpg
        // *.jpeg);;PNG(*.png);;
        filter += name + "(" + patterns.join(' ') + ");;";
    }
    // This drops the final ";;". Unlike normal(), the string is rebuilt on every call.
    filter.chop(2);
    return filter;
}

} // namespace hv
