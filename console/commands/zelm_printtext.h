/* SPDX-License-Identifier: MIT */
// Printing free text and raw buffers, cutting the tape, and the two polls
// that tell whether the register and its printer are ready for them.
#pragma once

#include "pages/commandentry.h"

CommandEntry printTextEntry();
CommandEntry printTextBufferEntry();
CommandEntry cutChequeEntry();
CommandEntry isAliveEntry();
CommandEntry getPrnStatusEntry();
