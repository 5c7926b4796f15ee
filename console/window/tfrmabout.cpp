// SPDX-License-Identifier: MIT
#include "tfrmabout.h"

#include "aboutpicture.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a fixed-size About dialog on a white background, with a caption, a picture and an OK
// button stacked in a vertical layout.
TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent), Label1(new QLabel(QStringLiteral("Программа проверки ФР ZELM."), this)),
      Image1(new QLabel(this)), Button1(new QPushButton(QStringLiteral("OK"), this)) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("О программе."));
    setFixedSize(318, 230);
    // Without auto-fill, the white Window colour set below would not be painted behind the
    // children.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // Set on the dialog itself, so the label and the button inherit bold.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedHeight(173);
    Image1->setScaledContents(true);
    // Drawn at the dialog's fixed width and the label's fixed height, so scaled contents shows it
    // without stretching.
    Image1->setPixmap(aboutPicture(QSize(318, 173)));
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    // With no side margins the picture spans all 318 pixels; 230 minus the 4 and 6 margins, the
    // 173-pixel picture and two 4-pixel spacings leaves 39 for the caption and the button.
    layout->setContentsMargins(0, 4, 0, 6);
    layout->setSpacing(4);
    layout->addWidget(Label1);
    layout->addWidget(Image1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
}
