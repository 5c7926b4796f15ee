/* SPDX-License-Identifier: MIT */
// The shift report, the cashiers, the operation table, and what the
// register holds of the last taxpayer number and of the cash.
#pragma once

#include "pages/commandentry.h"

CommandEntry blankingEntry();
CommandEntry loginEntry();
CommandEntry changeKassEntry();
CommandEntry setOperationEntry();
CommandEntry getOperationEntry();
CommandEntry getLastINNEntry();
CommandEntry getCashEntry();
