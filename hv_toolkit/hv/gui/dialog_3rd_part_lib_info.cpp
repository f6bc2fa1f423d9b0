/*
 * Builds a dark-styled dialog that lists libraries. The constructor puts a heading with the
 * application's display name and a Qt entry into one vertical layout, and each add_entry call
 * appends a nested block below them. Callers add their entries between construction and exec. exec
 * then freezes the size to the layout's hint at that moment, so every block added before it fits.
 */
#include "hv/gui/dialog_3rd_part_lib_info.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace hv {

namespace {

QString const dialog_sheet = QStringLiteral("QDialog{background-color:rgb(47,47,47); color:rgb(198,213,210);}");
QString const heading_sheet = QStringLiteral("font-size:16px;");
QString const name_sheet = QStringLiteral("font-size:14px; font-weight:bold;");
QString const text_sheet = QStringLiteral("font-size:12px;");

// The label is made without a parent; adding it to a layout of the dialog reparents it, so the
// dialog owns and deletes it.
QLabel* styled_label(QString const& text, QString const& sheet)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(sheet);
    return label;
}

// A licence that cannot be read is shown as a note in its place: the list is
// informative, not a reason to fail.
QString licence_text(QString const& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("Could not open license text resource at ") + path;
    return QString::fromUtf8(file.readAll());
}

} // namespace

dialog_3rd_part_lib_info::dialog_3rd_part_lib_info(QWidget* parent)
    : QDialog(parent)
    , main_layout(new QVBoxLayout)
{
    setWindowTitle(tr("About 3rd party libraries"));
    setStyleSheet(dialog_sheet);
    main_layout->setContentsMargins(20, 10, 20, 10);
    main_layout->setSpacing(10);
    setLayout(main_layout);
    main_layout->addWidget(styled_label(tr("%1 uses the following open source and/or 3rd party libraries:")
                                            .arg(QGuiApplication::applicationDisplayName()),
        heading_sheet));
    // Qt's entry names no licence resource, so it gets only the name and the text, without a
    // licence box.
    add_entry({ QStringLiteral("Qt " QT_VERSION_STR),
        tr("This software dynamically links to Qt which is licensed under the LGPL license.\n"
           "The source code of the Qt SDK can be found at https://download.qt.io/archive/qt/"),
        QString() });
}

dialog_3rd_part_lib_info::~dialog_3rd_part_lib_info() = default;

void dialog_3rd_part_lib_info::add_entry(entry const& library)
{
    auto* block = new QVBoxLayout;
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(5);
    block->addWidget(styled_label(library.name, name_sheet));
    block->addWidget(styled_label(library.text, text_sheet));
    // Only a non-empty path gets a read-only text box; a path that fails to open shows the note
    // from licence_text instead of the licence.
    if (!library.licence_resource.isEmpty()) {
        auto* licence = new QTextEdit;
        licence->setReadOnly(true);
        licence->setPlainText(licence_text(library.licence_resource));
        block->addWidget(licence);
    }
    main_layout->addLayout(block, 0);
}

int dialog_3rd_part_lib_info::exec()
{
    setFixedSize(sizeHint());
    return QDialog::exec();
}

} // namespace hv
