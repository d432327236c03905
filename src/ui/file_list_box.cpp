#include "ui/file_list_box.h"

#include "ui/picker_paths.h"

#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

class FixedLineDelegate : public QStyledItemDelegate {
public:
    FixedLineDelegate(int height, QObject *parent) : QStyledItemDelegate(parent), height_(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return {QStyledItemDelegate::sizeHint(option, index).width(), height_};
    }

private:
    int height_;
};

} // namespace

QStringList maskPatterns(const QString &mask)
{
    QStringList patterns;
    for (const QString &part : mask.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString pattern = part.trimmed();
        if (pattern.isEmpty())
            continue;
        // On Windows "*.*" also matches names without a dot.
        patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    return patterns;
}

QStringList readFileNames(const QString &dir, const QString &mask)
{
    requireReadableDirectory(dir);
    const QStringList patterns = maskPatterns(mask);
    QStringList names;
    if (patterns.isEmpty())
        return names;
    // No QDir::Hidden, no QDir::System and no QDir::CaseSensitive: hidden
    // files, pipes, devices and broken links stay out; patterns ignore case.
    QDirIterator it(dir, patterns, QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isFile())
            names.append(info.fileName());
    }
    std::sort(names.begin(), names.end(), nameLess);
    return names;
}

QString joinFileName(const QString &dir, const QString &name)
{
    const QString separator = dir.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return QDir::toNativeSeparators(dir + separator + name);
}

FileListBox::FileListBox(QWidget *parent) : QListView(parent)
{
    setModel(&model_);
    setItemDelegate(new FixedLineDelegate(kFileListLineHeight, this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileListBox::selectionMoved);
}

void FileListBox::setLocation(const QString &dir, const QString &mask)
{
    read(cleanDirectoryPath(dir), mask);
}

void FileListBox::setDirectory(const QString &dir)
{
    const QString clean = cleanDirectoryPath(dir);
    if (!samePath(clean, directory_))
        read(clean, mask_);
}

void FileListBox::setMask(const QString &mask)
{
    if (mask == mask_)
        return;
    if (directory_.isEmpty()) { // nothing to read yet
        mask_ = mask;
        return;
    }
    read(directory_, mask);
}

void FileListBox::read(const QString &dir, const QString &mask)
{
    // A directory that has gone or cannot be read still becomes the list's,
    // shown empty with no line selected (so no stale file name survives and
    // the next change of mask or directory is not refused again), and the
    // failure is raised after that.
    const bool readable = isReadableDirectory(dir);
    QStringList names = readable ? readFileNames(dir, mask) : QStringList();
    directory_ = dir;
    mask_ = mask;
    model_.setStringList(std::move(names)); // a reset: no line selected or current
    scrollToTop();
    lastRow_ = -1;
    emit changed();
    if (!readable)
        requireReadableDirectory(dir);
}

int FileListBox::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

QString FileListBox::fileName() const
{
    const int row = selectedRow();
    if (row < 0)
        return {};
    return joinFileName(directory_, model_.stringList().at(row));
}

void FileListBox::selectionMoved()
{
    const int row = selectedRow();
    if (row == lastRow_)
        return;
    lastRow_ = row;
    emit changed();
}

void FileListBox::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    const int before = selectedRow();
    QListView::mousePressEvent(event);
    // A click on the line already selected selects it again, so that after
    // "Cancel" emptied the file name a click on the shown line restores it.
    if (event->button() == Qt::LeftButton && at.isValid() && at.row() == before && selectedRow() == before)
        emit changed();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Below the last line too: a double-click in the list is "Open" wherever it lands.
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit listDoubleClicked();
}

void FileListBox::keyPressEvent(QKeyEvent *event)
{
    // With no line selected the first step down selects the current line (the
    // first one once the list has the focus) instead of passing over it.
    const QModelIndex current = currentIndex();
    if (event->key() == Qt::Key_Down && event->modifiers() == Qt::NoModifier && selectedRow() < 0 &&
        current.isValid()) {
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
