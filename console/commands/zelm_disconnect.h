/* SPDX-License-Identifier: MIT */
// Releasing the port.
#pragma once

#include "pages/commandentry.h"

CommandEntry disconnectEntry();
