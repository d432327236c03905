#pragma once

#include <QFileDialog>

// The save dialog of "Save tex ...". Each opening shows the folder, name and
// filter entry of its last confirmation (at the first use: the folder it
// started in, no name, the first entry), so that nothing typed, picked or
// browsed in a cancelled opening is kept.
class SaveFileDialog : public QFileDialog {
public:
    SaveFileDialog(QWidget *parent, const QString &caption);

    int exec() override;

    // The filter entry selected now, 0-based; -1 when none is.
    int selectedEntry() const;
    void selectEntry(int entry);

private:
    QString folder_;
    QString name_; // empty until the first confirmation
    int entry_ = 0;
};
