// SPDX-License-Identifier: MIT
#include "aboutpicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap aboutPicture(const QSize &size) {
    QPixmap picture(size);
    // A new QPixmap's contents are undefined, so it is filled white before drawing.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 318 x 173 canvas and scaled to whatever size is asked for.
    painter.scale(size.width() / 318.0, size.height() / 173.0);

    // The receipt, rising out of the printer slot.
    QPainterPath receipt;
    // The receipt's outline runs up the left edge, along a torn top and down the right edge to y
    // 58.
    receipt.moveTo(168, 58);
    receipt.lineTo(168, 8);
    // Six teeth: x takes 168, 176 and so on up to 208, and each step rises to y 4 at x + 4 and
    // drops back to y 8 at x + 8, which ends the last tooth at 216.
    for (int x = 168; x < 216; x += 8) {
        receipt.lineTo(x + 4, 4);
        receipt.lineTo(x + 8, 8);
    }
    receipt.lineTo(216, 58);
    receipt.closeSubpath();
    painter.setPen(QPen(QColor(150, 150, 150), 1));
    painter.setBrush(QColor(252, 252, 245));
    painter.drawPath(receipt);
    painter.setPen(QPen(QColor(120, 120, 120), 1.5));
    // Printed lines at y 16, 24, 32, 40 and 48: at 24 and 40, y % 16 is nonzero, so those lines
    // stop at 198 and the others run to 210.
    for (int y = 16; y <= 48; y += 8) painter.drawLine(174, y, y % 16 ? 198 : 210, y);

    // The body.
    QLinearGradient body(0, 55, 0, 165);
    body.setColorAt(0, QColor(70, 95, 140));
    body.setColorAt(1, QColor(30, 45, 80));
    painter.setPen(QPen(QColor(20, 30, 55), 2));
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(70, 55, 178, 110), 12, 12);
    // The slot is drawn over the body and over the receipt's foot (y 56 to 64, against the
    // receipt's end at 58), so the receipt seems to come out of it.
    painter.setBrush(QColor(15, 20, 35));
    painter.drawRoundedRect(QRectF(160, 56, 64, 8), 3, 3);

    // The display, with a total on it.
    painter.setPen(QPen(QColor(10, 40, 10), 1.5));
    painter.setBrush(QColor(150, 210, 120));
    painter.drawRoundedRect(QRectF(84, 70, 70, 26), 4, 4);
    QFont digits(QStringLiteral("Monospace"));
    digits.setStyleHint(QFont::TypeWriter);
    digits.setPixelSize(15);
    digits.setBold(true);
    painter.setFont(digits);
    painter.setPen(QColor(20, 60, 20));
    // The text box is 4 narrower than the display, which keeps the right-aligned digits off its
    // edge.
    painter.drawText(QRectF(84, 70, 66, 26), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("125.50"));

    // The keys: a grid of light keys and a green one to total.
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            painter.setBrush(QColor(225, 228, 235));
            // Keys 13 by 10 on steps of 17 by 14 leave 4 between neighbours.
            painter.drawRoundedRect(QRectF(88 + column * 17, 104 + row * 14, 13, 10), 2, 2);
        }
    for (int row = 0; row < 3; ++row) {
        painter.setBrush(QColor(235, 200, 90));
        painter.drawRoundedRect(QRectF(170, 74 + row * 16, 30, 11), 2, 2);
    }
    painter.setBrush(QColor(80, 180, 90));
    // The key spans y 74 to 117, the same height as the three keys stacked to its left (the last
    // of them ends at 106 + 11).
    painter.drawRoundedRect(QRectF(206, 74, 28, 43), 3, 3);
    painter.setBrush(QColor(200, 70, 60));
    painter.drawRoundedRect(QRectF(170, 126, 64, 24), 3, 3);
    return picture;
}
