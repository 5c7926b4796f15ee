/* SPDX-License-Identifier: MIT */
// The shift's number, the document's status, the electronic journal's
// reports, the register's last answer repeated, and the barcode.
#pragma once

#include "pages/commandentry.h"

CommandEntry getNumSmenEntry();
CommandEntry getDocStatusEntry();
CommandEntry eRepNumSmenEntry();
CommandEntry eRepDateSmenEntry();
CommandEntry eRepResultSmenEntry();
CommandEntry eRepResultActEntry();
CommandEntry eRepDocKPKEntry();
CommandEntry eRepTapeEntry();
CommandEntry requestLastAnswerEntry();
CommandEntry printBarCodeEntry();
