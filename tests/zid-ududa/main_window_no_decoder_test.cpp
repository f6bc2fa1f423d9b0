// Without a decoder program that works, every picture fails alike: the box
// the user sees names the program's decoder and the cure, not the file, in
// English and in German. This test runs from a folder of its own, where a
// decoder that ends at once stands beside it and is found first.
#include "main_window.h"
#include "start_up.h"

#include "hv/gui/button_dark.h"
#include "hv/io/decoder/program_side.h"
#include "support/answering_prompts.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

TEST(no_decoder, the_box_names_the_programs_decoder_in_both_languages)
{
    ASSERT_TRUE(QString::fromStdString(hv::decoder::decoder_path()).endsWith("/no_decoder/bin/hv_decoder"));
    QTemporaryDir folder;
    QString const picture = folder.filePath("good.png");
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    struct row {
        char const* lang;
        QString box;
    };
    for (row const& r :
        { row { "en",
              "Cannot open image\n\"" + picture
                  + "\" could not be opened.\nThe program's image decoder is missing or broken: reinstall "
                    "Tonewright." },
            row { "de",
                "Bild kann nicht ge\u00f6ffnet werden\n\u201e" + picture
                    + "\u201c konnte nicht ge\u00f6ffnet werden.\nDer Bilddecoder des Programms fehlt oder ist "
                      "defekt: Installieren Sie Tonewright neu." } }) {
        SCOPED_TRACE(r.lang);
        tw_test::window_settings settings;
        settings.set("lang", r.lang);
        QObject translators;
        install_translators(&translators, r.lang);
        tw_test::answering_prompts prompts;
        auto const window = std::make_unique<MainWindow>(nullptr);
        window->show();
        prompts.open_answers << picture;
        QTest::mouseClick(tw_test::child_with_tool_tip<hv::button_dark>(
                              *window, r.lang == QString("en") ? "Load image" : "Bild laden", 0),
            Qt::LeftButton);
        EXPECT_EQ(prompts.boxes, QStringList { r.box });
    }
}
