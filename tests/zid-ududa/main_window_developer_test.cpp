/*
 * Tests the window's developer conversions, each started by slot name: a mask image into C++
 * source of its weights, a 3dl LUT into a source node table, and a batch of 3dl files into binary
 * tables beside them. The fixture puts chosen_files in place of the window's prompts for each
 * test, so the slots' file dialogs return what the test names. Results are read back from the
 * clipboard or from the temporary folder.
 */
#include "main_window.h"

#include "engine/lut_mobile.h"
#include "prompts.h"

#include "support/message_capture.h"
#include "support/text_file.h"
#include "support/window_settings.h"

#include "hv/lut/lut_3dl.h"
#include "hv/lut/lut_masks.h"

#include <QApplication>
#include <QClipboard>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers the file dialogs with the files a test names.
class chosen_files : public prompts {
public:
    // Returns the first named file, or an empty string when the test names none, which the slot
    // sees as a cancelled dialog.
    QString open_file(QWidget*, QString const& caption, QString const&, QString const& filter) override
    {
        captions << caption + " | " + filter;
        return files.value(0);
    }
    // Returns every named file; an empty list is a cancel.
    QStringList open_files(QWidget*, QString const& caption, QString const&, QString const& filter) override
    {
        captions << caption + " | " + filter;
        return files;
    }

    QStringList files;
    // Each dialog adds "caption | filter", so a test can check which dialog was shown and with
    // what filter.
    QStringList captions;
};

class main_window_developer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(settings.valid() && folder.isValid()); }

    // Seeds the clipboard with "untouched", so a slot that copies nothing is seen by getting that
    // text back.
    QString run(char const* slot)
    {
        QApplication::clipboard()->setText("untouched");
        EXPECT_TRUE(QMetaObject::invokeMethod(window.get(), slot));
        return QApplication::clipboard()->text();
    }

    // Starts from a 17-node-per-edge identity and scales channel 2 by 1.2, clamped at 1: a node at
    // 0.5 becomes 0.6, one at 0.9 becomes 1.0.
    hv::lut_rgba_variable warm_lut()
    {
        hv::lut_rgba_variable lut(17, true);
        for (auto& node : lut.nodes)
            node[2] = std::min(1.0f, node[2] * 1.2f);
        return lut;
    }

    // Members are built in declaration order, so the settings and folder exist before the window
    // is made.
    tw_test::window_settings settings;
    QTemporaryDir folder;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>(nullptr);
    chosen_files dialogs;
    // Declared after dialogs so that it is built after it and destroyed before it.
    prompts::replace replaced { dialogs };
};

// The numbers of the generated mask source, read back as floats, are exactly
// the mask's k/255 weights.
TEST_F(main_window_developer, mask_image_becomes_mask_source)
{
    QString const image = folder.filePath("skin.png");
    ASSERT_TRUE(save_lut_mask_to_mobile_filter(image, hv::lut_masks::select_skintones));
    dialogs.files = QStringList { image };
    QString const text = run("convert_mask2array");
    EXPECT_EQ(dialogs.captions, QStringList { "Select Mask | Images (*.jpg *.jpeg *.png)" });
    ASSERT_TRUE(text.startsWith("const hv::lut_mask<17> mask_skin({\n"));
    ASSERT_TRUE(text.endsWith(", \n});\n"));
    QStringList const lines = text.split('\n');
    for (QString const& line : lines)
        EXPECT_LT(line.size(), 80) << line.toStdString();
    // Each weight is a number with eight decimals followed by a comma.
    QRegularExpression const number("(\\d+\\.\\d{8}),");
    std::size_t i = 0;
    for (auto it = number.globalMatch(text); it.hasNext(); ++i) {
        float const value = it.next().captured(1).toFloat();
        // Stops before indexing past the mask when the text holds more numbers than the mask has
        // weights.
        ASSERT_LT(i, hv::lut_masks::select_skintones.count);
        ASSERT_EQ(value, hv::lut_masks::select_skintones[i]) << i;
    }
    EXPECT_EQ(i, hv::lut_masks::select_skintones.count);
}

TEST_F(main_window_developer, lut_becomes_node_table_source)
{
    QString const path = folder.filePath("warm.3dl");
    hv::lut_rgba_variable const lut = warm_lut();
    // The comparison below uses the LUT as read back from the saved file, the same data the slot
    // reads, rather than warm_lut() itself.
    ASSERT_TRUE(hv::save_lut_3dl_file(lut, path, "", ""));
    hv::lut_rgba_variable read(17, false);
    hv::read_lut_3dl(read, path);
    dialogs.files = QStringList { path };
    QString const text = run("convert_lut2array");
    EXPECT_EQ(dialogs.captions, QStringList { "Select LUT | 3dl LUTs(*.3dl)" });
    ASSERT_TRUE(text.startsWith("lut_warm({\n{1.000000f, 0.000000f, 0.000000f, 0.000000f}, "));
    ASSERT_TRUE(text.endsWith("}, \n};\n"));
    QStringList const lines = text.split('\n');
    // Header, 17 blocks of 17 lines and a blank line, the closing line.
    ASSERT_EQ(lines.size(), 1 + 17 * 18 + 1);
    EXPECT_EQ(lines[18], "");
    EXPECT_EQ(lines[1].count("{1.000000f"), 17);
    hv::lut_rgba_variable::color const white = read.sample_grid(16, 16, 16);
    EXPECT_TRUE(lines[1 + 18 * 16 + 16].endsWith(QString("{1.000000f, %1f, %2f, %3f}, ")
                                                     .arg(QString::number(white[2], 'f', 6),
                                                         QString::number(white[1], 'f', 6),
                                                         QString::number(white[0], 'f', 6))));
}

TEST_F(main_window_developer, luts_become_binary_node_tables)
{
    QString const warm = folder.filePath("warm.look.3dl");
    ASSERT_TRUE(hv::save_lut_3dl_file(warm_lut(), warm, "", ""));
    QString const broken = folder.filePath("broken.3dl");
    // A mesh header followed by too few numbers.
    tw_test::write_text(broken, "3DMESH\nMesh 4 10\n0 512 1023\n1 2\n");
    QString const wide = folder.filePath("wide.3dl");
    // One line of 100000 numbers, which the loader rejects with an edge length error.
    tw_test::write_text(wide, QByteArray("0 ").repeated(100000) + "\n");
    // Files that cannot be read are reported, not converted into tables of
    // a LUT of zeros.
    QString const missing = folder.filePath("missing.3dl");
    // The readable file comes last, so it is converted only if the earlier failures do not stop
    // the batch.
    dialogs.files = QStringList { broken, wide, missing, warm };
    {
        tw_test::message_capture const said;
        run("convert_lut2bin");
        EXPECT_TRUE(said.messages().contains(missing + ": could not be opened as a file for reading."))
            << said.messages().join('\n').toStdString();
        EXPECT_TRUE(said.messages().contains(wide + ": ERROR while loading 3DL LUT: Edge length is greater than 256."))
            << said.messages().join('\n').toStdString();
    }

    EXPECT_FALSE(QFile::exists(folder.filePath("broken.bin")));
    EXPECT_FALSE(QFile::exists(folder.filePath("wide.bin")));
    EXPECT_FALSE(QFile::exists(folder.filePath("missing.bin")));
    QByteArray const table = tw_test::file_contents(folder.filePath("warm.bin"));
    // Two bytes for the edge length, then three 4-byte floats for each of the 17 × 17 × 17 = 4913
    // nodes.
    ASSERT_EQ(table.size(), 2 + 12 * 4913);
    QDataStream in(table);
    in.setByteOrder(QDataStream::LittleEndian);
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    quint16 edge = 0;
    in >> edge;
    EXPECT_EQ(edge, 17);
    hv::lut_rgba_variable read(17, false);
    hv::read_lut_3dl(read, warm);
    for (auto const& node : read.nodes) {
        float r, g, b;
        in >> r >> g >> b;
        ASSERT_EQ(r, node[2]);
        ASSERT_EQ(g, node[1]);
        ASSERT_EQ(b, node[0]);
    }
}

TEST_F(main_window_developer, cancelled_dialogs_change_nothing)
{
    // No files are named, so every dialog counts as cancelled.
    EXPECT_EQ(run("convert_lut2array"), "untouched");
    EXPECT_EQ(run("convert_mask2array"), "untouched");
    run("convert_lut2bin");
    // No .bin file has been written.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

} // namespace
