// The result view's zoom and "Save tex ...".
#include "ui/main_window.h"

#include "core/failure.h"
#include "core/float_ops.h"
#include "extract/bmp_writer.h"
#include "marking/image_view.h"
#include "shell/warning_box.h"
#include "ui/controls.h"
#include "ui/filter_combo_box.h"
#include "ui/forms.h"
#include "ui/save_file_dialog.h"

#include <QComboBox>
#include <QFileDialog>
#include <QScrollBar>
#include <QToolButton>

namespace {
const char *const kZoomWarning = "Sorry, but in this version you\r\ncannot save magnified images.\r\n\r\n"
                                  "So, the orginal texture size will be returned.";
const char *const kSaveFilter = "Windows Bitmap (*.bmp)|*.bmp;*.rle| All files (*.*)|*.*";

// The filter text's entries as the file dialog's name filters.
QStringList dialogFilters(const QList<FilterEntry> &entries)
{
    QStringList filters;
    for (const FilterEntry &entry : entries) {
        QString patterns = entry.mask;
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QStringLiteral("%1 (%2)").arg(entry.description, patterns);
    }
    return filters;
}
} // namespace

void TForm1::SB2Change(QObject *)
{
    const int position = SB2->value();
    Label4->setText(QStringLiteral("%1 %").arg(position));
    Label4->repaint();
    I2->setStretch(true);
    const double zoom = position / 100.0;
    I2->setViewHeight(fp::roundToInt32(state().ResultRows * zoom));
    I2->setViewWidth(fp::roundToInt32(state().ResultColumns * zoom));
}

void TForm1::Label4Click(QObject *)
{
    SB2->setValue(100); // runs SB2Change only when the position changes
}

QFileDialog *TForm1::saveDialog()
{
    if (SD1)
        return SD1;
    SD1 = new SaveFileDialog(this, QStringLiteral("Save texture to ..."));
    SD1->setObjectName(QStringLiteral("SD1"));
    SD1->setAcceptMode(QFileDialog::AcceptSave);
    SD1->setFileMode(QFileDialog::AnyFile);
    const QList<FilterEntry> entries = parseFilter(QString::fromLatin1(kSaveFilter));
    SD1->setNameFilters(dialogFilters(entries));
    SD1->setDefaultSuffix(QStringLiteral("bmp"));
    SD1->setOption(QFileDialog::DontConfirmOverwrite, true);
    SD1->setOption(QFileDialog::HideNameFilterDetails, true); // the descriptions show as given
    SD1->setOption(QFileDialog::ReadOnly, false);
    SD1->setWindowModality(Qt::ApplicationModal);
    SD1->setSizeGripEnabled(true);
    // Qt trims the descriptions (and setting an option fills the list again);
    // the toolkit's own dialog then shows them as given: " All files (*.*)"
    // keeps its leading blank. Entries are used by index, not by text.
    if (auto *types = SD1->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count() && i < entries.size(); ++i)
            types->setItemText(i, entries[i].description);
    }
    return SD1;
}

void TForm1::Button5Click(QObject *)
{
    if (SB2->value() != 100)
        WarningBox::show(this, QString::fromLatin1(kZoomWarning));
    Label4Click(nullptr);
    const Picture *picture = I2->picture();
    const Bitmap *texture = picture ? picture->surface() : nullptr;
    if (!texture || texture->isEmpty())
        throw Failure("There is no texture to save: extract one with \"Do it !\" first");
    QFileDialog *dialog = saveDialog();
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return;
    saveBitmapFile(dialog->selectedFiles().constFirst(), *texture);
}
