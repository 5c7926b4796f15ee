/* SPDX-License-Identifier: MIT */
// The driver's own version.
#pragma once

#include "pages/commandentry.h"

CommandEntry getAPIVersionEntry();
