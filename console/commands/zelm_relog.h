/* SPDX-License-Identifier: MIT */
// What the register was registered with and keeps in its tables: the
// enterprise name, the registration data, the passwords and taxes, its
// mode and shift, its diagnostics, and its clock.
#pragma once

#include "pages/commandentry.h"

CommandEntry setFactoryNameEntry();
CommandEntry getFactoryNameEntry();
CommandEntry getRegDataEntry();
CommandEntry setAvtPasswordEntry();
CommandEntry setTaxEntry();
CommandEntry getTaxEntry();
CommandEntry isFiskEntry();
CommandEntry isSmenaOpenEntry();
CommandEntry testFREntry();
CommandEntry getDateTimeEntry();
CommandEntry getStartSmenaDateEntry();
CommandEntry setDateTimeEntry();
