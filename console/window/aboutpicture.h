/* SPDX-License-Identifier: MIT */
// The About window's picture, drawn rather than stored: a register with a
// receipt coming out of it.
#pragma once

#include <QPixmap>
#include <QSize>

QPixmap aboutPicture(const QSize &size);
