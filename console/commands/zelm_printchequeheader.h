/* SPDX-License-Identifier: MIT */
// A receipt from its header to its close: the goods lines, the repeated
// line, the subtotal, and annulling or writing a document off.
#pragma once

#include "pages/commandentry.h"

CommandEntry printChequeHeaderEntry();
CommandEntry inputChequeBodyEntry();
CommandEntry repeatWareEntry();
CommandEntry closeChequeEntry();
CommandEntry cancellationEntry();
CommandEntry actirovanieEntry();
CommandEntry getResultEntry();
