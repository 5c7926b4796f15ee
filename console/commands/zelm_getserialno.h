/* SPDX-License-Identifier: MIT */
// The register's factory number, and the administrator's password.
#pragma once

#include "pages/commandentry.h"

CommandEntry getSerialNoEntry();
CommandEntry changeAdmPasswordEntry();
