/* SPDX-License-Identifier: MIT */
// The About window.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A fixed-size white dialog: a centred caption, a picture and an OK button that accepts it.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

private:
    QLabel *Label1;
    QLabel *Image1;
    QPushButton *Button1;
};
