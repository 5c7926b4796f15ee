/* SPDX-License-Identifier: MIT */
// Opening the link to the register.
#pragma once

#include "pages/commandentry.h"

CommandEntry connectEntry();
