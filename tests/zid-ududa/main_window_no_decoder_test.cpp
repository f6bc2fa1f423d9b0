// Without a decoder program that works, every picture fails alike: the box
// the user sees names the program's decoder and the cure, not the file, in
// English and in German. This test runs from a folder of its own, where a
// decoder that ends at once stands beside it and is found first.
#include "hv/io/decoder/program_side.h"
#include "support/opening_box.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(no_decoder, the_box_names_the_programs_decoder_in_both_languages)
{
    ASSERT_TRUE(QString::fromStdString(hv::decoder::decoder_path()).endsWith("/no_decoder/bin/hv_decoder"));
    QTemporaryDir folder;
    QString const picture = tw_test::sound_picture(folder.path());
    tw_test::expect_opening_shows(picture,
        { { "en",
              "Cannot open image\n\"" + picture
                  + "\" could not be opened.\nThe program's image decoder is missing or broken: reinstall "
                    "Tonewright." },
            { "de",
                "Bild kann nicht ge\u00f6ffnet werden\n\u201e" + picture
                    + "\u201c konnte nicht ge\u00f6ffnet werden.\nDer Bilddecoder des Programms fehlt oder ist "
                      "defekt: Installieren Sie Tonewright neu." } });
}
