/* SPDX-License-Identifier: MIT */
// The register's firmware version and date.
#pragma once

#include "pages/commandentry.h"

CommandEntry getROMVersionEntry();
