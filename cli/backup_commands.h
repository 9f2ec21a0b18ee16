/*
 * Declares the factories of the two backup sub-commands for the command table.
 */
#pragma once

#include "command.h"

namespace keywell::cli {

Command backupOpenCommand();
Command backupCreateCommand();

} // namespace keywell::cli
