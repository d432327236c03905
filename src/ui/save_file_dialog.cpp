#include "ui/save_file_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

namespace {
QComboBox *entryList(const QFileDialog &dialog)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}
} // namespace

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &caption)
    : QFileDialog(parent, caption), folder_(directory().absolutePath())
{
}

int SaveFileDialog::selectedEntry() const
{
    // Qt's own dialog lists the entries by index with their descriptions as
    // given, which its name filters no longer match; a platform dialog has
    // only the filters.
    if (const QComboBox *list = entryList(*this))
        return list->currentIndex();
    return nameFilters().indexOf(selectedNameFilter());
}

void SaveFileDialog::selectEntry(int entry)
{
    if (entry < 0 || entry >= nameFilters().size())
        return;
    if (QComboBox *list = entryList(*this)) {
        list->setCurrentIndex(entry);
        emit list->activated(entry); // the dialog applies the entry's patterns as for a pick in the list
        return;
    }
    selectNameFilter(nameFilters().at(entry));
}

int SaveFileDialog::exec()
{
    // The entry first: picking one in a save dialog rewrites the name's extension.
    setDirectory(folder_);
    selectEntry(entry_);
    if (name_.isEmpty()) {
        if (auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            field->clear();
    } else {
        selectFile(name_);
    }

    const int result = QFileDialog::exec();
    if (result == QDialog::Accepted && !selectedFiles().isEmpty()) {
        const QFileInfo chosen(selectedFiles().constFirst());
        folder_ = chosen.absolutePath();
        name_ = chosen.absoluteFilePath();
        entry_ = selectedEntry();
    }
    return result;
}
