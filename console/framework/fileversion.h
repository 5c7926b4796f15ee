/* SPDX-License-Identifier: MIT */
// The file version of a program or library, as "major.minor.release.build",
// read from the version note the build puts into the file; "Нет" when the
// file is missing or carries no version.
#pragma once

#include <QString>

QString fileVersionText(const QString &path);
