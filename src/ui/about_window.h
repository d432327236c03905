#pragma once

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The About window: name, version, credits and a note from the authors.
// Created hidden, shown by "About ...", hidden by "Ok" or its close box.
class TForm2 : public QWidget {
public:
    TForm2();

    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QPushButton *Button1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

    void Button1Click(QObject *sender);

    static QStringList memoLines();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Purple title lines and black credits and memo text, readable under a
    // dark palette too.
    void applyTextColours();
};

inline constexpr int kAboutClientWidth = 321;
inline constexpr int kAboutClientHeight = 321;
inline constexpr int kAboutLeft = 294;
inline constexpr int kAboutTop = 150;
