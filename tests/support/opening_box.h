#pragma once
// The box the window shows when the user opens a sound picture with the
// source's load button, for each language asked: where the decoder cannot
// work at all, every picture fails alike, and the box must name the cause,
// not the file. Header only, for tests that link the window.
#include "main_window.h"
#include "start_up.h"

#include "hv/gui/button_dark.h"
#include "support/answering_prompts.h"
#include "support/window_driving.h"
#include "support/window_settings.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tw_test {

// A small PNG any reader takes, in folder.
inline QString sound_picture(QString const& folder)
{
    QString const picture = folder + "/good.png";
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    EXPECT_TRUE(image.save(picture));
    return picture;
}

struct box_in_language {
    char const* lang;
    QString box;
};

inline void expect_opening_shows(QString const& picture, std::vector<box_in_language> const& rows)
{
    for (box_in_language const& r : rows) {
        SCOPED_TRACE(r.lang);
        window_settings settings;
        settings.set("lang", r.lang);
        QObject translators;
        install_translators(&translators, r.lang);
        answering_prompts prompts;
        auto const window = std::make_unique<MainWindow>(nullptr);
        window->show();
        prompts.open_answers << picture;
        QTest::mouseClick(
            child_with_tool_tip<hv::button_dark>(*window, r.lang == QString("en") ? "Load image" : "Bild laden", 0),
            Qt::LeftButton);
        EXPECT_EQ(prompts.boxes, QStringList { r.box });
    }
}

} // namespace tw_test
