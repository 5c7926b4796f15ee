/* SPDX-License-Identifier: MIT */
// A status code's message.
#pragma once

#include "pages/commandentry.h"

CommandEntry getErrorStringEntry();
