#include "ui/save_file_dialog.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>

namespace {
QComboBox *entryList(const QFileDialog &dialog)
{
    return dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
}

QLineEdit *nameField(const QFileDialog &dialog)
{
    return dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

bool holdsWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}
} // namespace

SaveFileDialog::SaveFileDialog(QWidget *parent, const QString &caption)
    : QFileDialog(parent, caption), folder_(directory().absolutePath())
{
}

void SaveFileDialog::watchNameField()
{
    // Qt's own dialog makes its widgets once it is set up; a platform dialog
    // has none, and no wildcard to guard against in them.
    QLineEdit *field = nameField(*this);
    QComboBox *list = entryList(*this);
    if (watching_ || !field || !list)
        return;
    watching_ = true;
    nameNow_ = field->text();
    // The dialog rewrites the name when an entry is picked, before this
    // dialog hears of the pick: the name before the last change is kept to
    // put back.
    {
        connect(field, &QLineEdit::textChanged, this, [this](const QString &text) {
            nameBeforeChange_ = nameNow_;
            nameNow_ = text;
        });
        connect(list, &QComboBox::activated, this, [this] { keepNameWithoutWildcards(); });
    }
}

void SaveFileDialog::keepNameWithoutWildcards()
{
    QLineEdit *field = nameField(*this);
    if (field && holdsWildcard(field->text()) && !holdsWildcard(nameBeforeChange_))
        field->setText(nameBeforeChange_);
}

void SaveFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && holdsWildcard(QFileInfo(files.constFirst()).fileName())) {
        if (QLineEdit *field = nameField(*this)) {
            field->setFocus();
            field->selectAll();
        }
        return;
    }
    QFileDialog::accept();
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
    watchNameField();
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
