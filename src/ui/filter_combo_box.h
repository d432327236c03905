#pragma once

#include <QComboBox>
#include <QList>
#include <QString>

// One entry of a filter text: "description|mask|description|mask...".
struct FilterEntry {
    QString description;
    QString mask;
    bool operator==(const FilterEntry &) const = default;
};
// A description left without its mask at the end gives no entry.
QList<FilterEntry> parseFilter(const QString &filterText);

// Filter selector: a drop-down list, not editable, of a filter text's
// descriptions. Picking another entry raises changed(); picking the entry
// already selected raises nothing.
class FilterComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit FilterComboBox(QWidget *parent = nullptr);

    // Fills the entries and selects the first; raises nothing.
    void setFilter(const QString &filterText);
    QString mask() const; // the selected entry's mask
    const QList<FilterEntry> &entries() const { return entries_; }

signals:
    void changed();

private:
    QList<FilterEntry> entries_;
};
