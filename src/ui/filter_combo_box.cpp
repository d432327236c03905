#include "ui/filter_combo_box.h"

#include <QSignalBlocker>

QList<FilterEntry> parseFilter(const QString &filterText)
{
    const QStringList parts = filterText.split(QLatin1Char('|'));
    QList<FilterEntry> entries;
    for (qsizetype i = 0; parts.size() - i >= 2; i += 2)
        entries.append({parts.at(i), parts.at(i + 1)});
    return entries;
}

FilterComboBox::FilterComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
}

void FilterComboBox::setFilter(const QString &filterText)
{
    const QSignalBlocker quiet(this);
    entries_ = parseFilter(filterText);
    clear();
    for (const FilterEntry &entry : entries_)
        addItem(entry.description);
    setCurrentIndex(entries_.isEmpty() ? -1 : 0);
}

QString FilterComboBox::mask() const
{
    const int index = currentIndex();
    return index >= 0 && index < entries_.size() ? entries_.at(index).mask : QString();
}
