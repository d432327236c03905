#include "ui/directory_list_box.h"

#include "shell/handler.h"
#include "ui/picker_paths.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Fixed line height; each line shifted right by its indent.
class IndentedLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int width = QStyledItemDelegate::sizeHint(option, index).width() + indentOf(index);
        return {width, kDirectoryListLineHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem shifted(option);
        shifted.rect.setLeft(shifted.rect.left() + indentOf(index));
        QStyledItemDelegate::paint(painter, shifted, index);
    }

private:
    static int indentOf(const QModelIndex &index)
    {
        return index.data(DirectoryLinesModel::IndentRole).toInt() * kDirectoryIndentStep;
    }
};

} // namespace

QVector<DirectoryLine> readDirectoryLines(const QString &root, const QString &dir)
{
    requireReadableDirectory(dir);
    const QString top = isUnderRoot(dir, root) ? root : dir;
    QVector<DirectoryLine> lines;
    lines.append({top, QDir::toNativeSeparators(top), 0, true});
    QString path = top;
    const QString below = dir.mid(top.size());
    for (const QString &name : below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += name;
        lines.append({path, name, int(lines.size()), true});
    }

    QStringList names;
    QDirIterator it(dir, QDir::Dirs | QDir::NoDotAndDotDot); // no QDir::Hidden
    while (it.hasNext()) {
        it.next();
        names.append(it.fileName());
    }
    std::sort(names.begin(), names.end(), nameLess);
    const int indent = int(lines.size());
    const QString prefix = dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
    for (const QString &name : names)
        lines.append({prefix + name, name, indent, false});
    return lines;
}

DirectoryLinesModel::DirectoryLinesModel(QObject *parent) : QAbstractListModel(parent) {}

const QIcon &DirectoryLinesModel::folderIcon(bool open) const
{
    // Looked up when a line is first drawn: the icon theme and the image
    // readers it loads are not needed before the picker is shown.
    if (openFolder_.isNull()) {
        openFolder_ = QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon);
        closedFolder_ = QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon);
    }
    return open ? openFolder_ : closedFolder_;
}

void DirectoryLinesModel::setLines(QVector<DirectoryLine> lines)
{
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

int DirectoryLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(lines_.size());
}

QVariant DirectoryLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= lines_.size())
        return {};
    const DirectoryLine &line = lines_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return line.text;
    case Qt::DecorationRole:
        return folderIcon(line.level);
    case Qt::ToolTipRole:
        return QDir::toNativeSeparators(line.path);
    case IndentRole:
        return line.indent;
    default:
        return {};
    }
}

DirectoryListBox::DirectoryListBox(DriveOf driveOf, QWidget *parent)
    : QListView(parent), driveOf_(std::move(driveOf)), model_(this)
{
    setModel(&model_);
    setItemDelegate(new IndentedLineDelegate(this));
    setUniformItemSizes(true); // lines take the list's width whatever their indent
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setIconSize({16, 16});
}

QString DirectoryListBox::driveKey(const QString &root)
{
    return kPathCase == Qt::CaseInsensitive ? root.toLower() : root;
}

QString DirectoryListBox::nearestReadable(const QString &root, const QString &dir)
{
    QString at = isUnderRoot(dir, root) ? dir : root;
    while (!samePath(at, root) && !isReadableDirectory(at))
        at = parentDirectory(at);
    return at;
}

void DirectoryListBox::setLocation(const QString &dir)
{
    const QString clean = cleanDirectoryPath(dir);
    const QString root = cleanDirectoryPath(driveOf_(clean));
    read(root, nearestReadable(root, clean));
}

void DirectoryListBox::setDirectory(const QString &dir)
{
    const QString clean = cleanDirectoryPath(dir);
    if (samePath(clean, directory_))
        return;
    const QString root = isUnderRoot(clean, root_) ? root_ : cleanDirectoryPath(driveOf_(clean));
    read(root, clean);
    emit changed();
}

void DirectoryListBox::setDrive(const QString &root)
{
    const QString clean = cleanDirectoryPath(root);
    if (samePath(clean, root_))
        return;
    const QString remembered = driveDirectories_.value(driveKey(clean), clean);
    read(clean, nearestReadable(clean, remembered));
    emit changed();
}

void DirectoryListBox::read(const QString &root, const QString &dir)
{
    // Read first: a directory that fails leaves the list as it was.
    QVector<DirectoryLine> lines = readDirectoryLines(root, dir);
    const int currentRow = int(std::count_if(lines.cbegin(), lines.cend(), [](const auto &l) { return l.level; })) - 1;
    root_ = root;
    directory_ = dir;
    driveDirectories_.insert(driveKey(root_), directory_);
    model_.setLines(std::move(lines));
    const QModelIndex current = model_.index(currentRow, 0);
    selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    scrollTo(current);
}

void DirectoryListBox::openLine(int row)
{
    if (row < 0 || row >= lines().size())
        return;
    const QString path = lines().at(row).path; // the lines are replaced while it opens
    setDirectory(path);
}

void DirectoryListBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int row = currentIndex().row();
        runHandler([&] { openLine(row); });
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void DirectoryListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    QListView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && at.isValid()) {
        const int row = at.row();
        runHandler([&] { openLine(row); });
    }
}
