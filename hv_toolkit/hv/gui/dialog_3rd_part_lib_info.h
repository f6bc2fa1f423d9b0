#pragma once
// Lists the open-source libraries the application uses: a heading naming the
// application, Qt first, then one block per added library with its name, a
// short text and, optionally, its licence text.
#include <QDialog>

class QVBoxLayout;

namespace hv {

class dialog_3rd_part_lib_info : public QDialog {
    Q_OBJECT
public:
    struct entry {
        QString name;
        QString text;
        // Path of the licence text, usually a Qt resource; empty for none.
        QString licence_resource;
    };

    explicit dialog_3rd_part_lib_info(QWidget* parent);
    ~dialog_3rd_part_lib_info() override;

    // Appends the library's block below those already there.
    void add_entry(entry const& library);

public slots:
    // Fixes the size to the current size hint first, so the user cannot resize
    // the list.
    int exec() override;

private:
    QVBoxLayout* main_layout;
};

} // namespace hv
