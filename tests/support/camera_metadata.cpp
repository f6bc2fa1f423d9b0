/*
 * Lays out test JPEG metadata by hand in big-endian TIFF form, each directory built from
 * exif_entry and followed by the values it points to at fixed offsets. photos_past_the_bound
 * combines these pieces with detailed_jpeg into three photos whose metadata passes the reader's
 * bound, and records for each whether its orientation should still be found and the make expected.
 */
#include "support/camera_metadata.h"

#include "support/jpeg_segments.h"
#include "support/text_file.h"

#include "hv/io/png_chunks.h"

#include <algorithm>

namespace tw_test {

// Offsets traced: an 8-byte TIFF header, then the directory's count (2), two entries (24) and
// next-directory link (4) put the make at 8 + 30 = 38.
QByteArray exif_of_camera(QByteArray const& make, unsigned orientation)
{
    // The make is ASCII ending in NUL, and the entry's count includes that NUL.
    QByteArray const text = make + '\0';
    // The directory's two entries and its end take 30 bytes from offset 8.
    return QByteArray("MM\0*", 4) + be32(8) + be16(2) + exif_entry(0x010F, 2, uint32_t(text.size()), be32(38))
        + exif_entry(0x0112, 3, 1, be16(orientation)) + be32(0) + text;
}

QByteArray exif_of_canon(unsigned orientation)
{
    // Each directory's values follow it: the first directory at 8, the make
    // at 50, the EXIF directory at 56, its fractions at 98 and the maker
    // note at 114, whose shot information follows it at 132.
    QByteArray shot_information;
    // 34 values, 68 bytes; the first equals its own length in bytes (34 × 2), and only entries 21
    // and 22 carry values besides it.
    for (unsigned i = 0; i < 34; ++i)
        shot_information += be16(i == 0 ? 68 : i == 21 ? 136 : i == 22 ? 160 : 0);
    // A one-entry directory takes 2 + 12 + 4 = 18 bytes, so from 114 the shot information starts
    // at 132.
    QByteArray const maker_note = be16(1) + exif_entry(0x0004, 3, 34, be32(132)) + be32(0) + shot_information;
    // Traced: three entries end the first directory at 8 + 42 = 50, "Canon\0" takes 50 to 56, the
    // EXIF directory's 42 bytes end at 98, and the rationals 1/30 at 98 and 46/10 at 106 bring the
    // maker note to 114.
    return QByteArray("MM\0*", 4) + be32(8) + be16(3) + exif_entry(0x010F, 2, 6, be32(50))
        + exif_entry(0x0112, 3, 1, be16(orientation)) + exif_entry(0x8769, 4, 1, be32(56)) + be32(0)
        + QByteArray("Canon\0", 6) + be16(3) + exif_entry(0x829A, 5, 1, be32(98)) + exif_entry(0x829D, 5, 1, be32(106))
        + exif_entry(0x927C, 7, uint32_t(maker_note.size()), be32(114)) + be32(0) + be32(1) + be32(30) + be32(46)
        + be32(10) + maker_note;
}

QByteArray extended_xmp_segments(int bytes)
{
    // The GUID field of an extended-XMP segment is 32 characters; the main packet names the same
    // GUID.
    QByteArray const guid = "0123456789ABCDEF0123456789ABCDEF";
    QByteArray const open = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                            "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
    QByteArray const close = "</rdf:RDF></x:xmpmeta>";
    QByteArray const main = open
        + "<rdf:Description rdf:about='' xmlns:xmpNote='http://ns.adobe.com/xmp/note/' "
          "xmpNote:HasExtendedXMP='"
        + guid + "'/>" + close;
    QByteArray const ancestor = "<rdf:li>xmp.did:00000000-0000-0000-0000-000000000000</rdf:li>";
    QByteArray extended = open
        + "<rdf:Description rdf:about='' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>"
          "<photoshop:DocumentAncestors><rdf:Bag>";
    QByteArray const end = "</rdf:Bag></photoshop:DocumentAncestors></rdf:Description>" + close;
    // Fills the list with whole ancestor entries, so the packet comes out at most `bytes` long;
    // when `bytes` is smaller than the frame itself, none are added.
    extended += ancestor.repeated(std::max(0, (bytes - extended.size() - end.size()) / ancestor.size())) + end;
    // The namespace identifier is 28 characters plus its NUL, 29 bytes.
    QByteArray out = jpeg_segment(0xE1, QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) + main);
    // Chunks of 65000 keep each segment below JPEG's 65535-byte limit with the 75 bytes of
    // identifier, GUID, total length and offset added; 8.5 MB takes about 131 segments.
    int const chunk = 65000;
    for (int at = 0; at < extended.size(); at += chunk)
        out += jpeg_segment(0xE1,
            QByteArray("http://ns.adobe.com/xmp/extension/\0", 35) + guid + be32(uint32_t(extended.size()))
                + be32(uint32_t(at)) + extended.mid(at, chunk));
    return out;
}

// EXIF in a JPEG's APP1 segment follows the 6-byte "Exif\0\0" prefix.
QByteArray whole_exif_segment(QByteArray const& exif) { return jpeg_segment(0xE1, QByteArray("Exif\0\0", 6) + exif); }

QByteArray comments_to_the_bound()
{
    QByteArray comments;
    // The comments read "c0", "c1" and so on, one segment for each part png_metadata_most_parts
    // allows.
    for (int i = 0; i < int(hv::png_metadata_most_parts); ++i)
        comments += jpeg_segment(0xFE, "c" + QByteArray::number(i));
    return comments;
}

std::vector<photo_past_the_bound> photos_past_the_bound()
{
    // Orientation 6 under the make "ProbeCam", the values the first two cases expect to find.
    QByteArray const probe = whole_exif_segment(exif_of_camera("ProbeCam", 6));
    // In the last case the comments use up the bound before the EXIF, so neither turn nor make is
    // expected.
    return {
        { "fixture.jpg", file_contents(TW_TEST_DATA_DIR "/images/jpeg-orientation6-past-the-bound-4097-segments.jpg"),
            true, "ProbeCam" },
        { "extended-xmp.jpg", detailed_jpeg(false, probe + extended_xmp_segments(8500000)), true, "ProbeCam" },
        { "exif-past-the-bound.jpg", detailed_jpeg(false, comments_to_the_bound() + probe), false, nullptr },
    };
}

} // namespace tw_test
