#pragma once

#include <QFileDialog>

// The save dialog of "Save tex ...". Each opening shows the folder, name and
// filter entry of its last confirmation (at the first use: the folder it
// started in, no name, the first entry), so that nothing typed, picked or
// browsed in a cancelled opening is kept. No name it gives holds a wildcard.
class SaveFileDialog : public QFileDialog {
public:
    SaveFileDialog(QWidget *parent, const QString &caption);

    int exec() override;
    // Refuses a name that holds a wildcard ("*" or "?"): the dialog stays
    // open and nothing is written.
    void accept() override;

    // The filter entry selected now, 0-based; -1 when none is.
    int selectedEntry() const;
    void selectEntry(int entry);

private:
    // Picking an entry rewrites the typed name's extension with the entry's
    // own; an entry without one ("*.*") would write a "*" into the name, so
    // the name is put back as it was.
    void keepNameWithoutWildcards();
    void watchNameField();

    bool watching_ = false;

    QString nameNow_;          // the name field's text
    QString nameBeforeChange_; // its text before the last change
    QString folder_;
    QString name_; // empty until the first confirmation
    int entry_ = 0;
};
