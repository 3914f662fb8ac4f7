#pragma once
// Everything an end-to-end test needs: programs on ptys, caller lines, screens, files.

#include "e2e/support/caller_line.h"
#include "e2e/support/command.h"
#include "e2e/support/cp437.h"
#include "e2e/support/files.h"
#include "e2e/support/line.h"
#include "e2e/support/process.h"
#include "e2e/support/programs.h"
#include "e2e/support/terminal.h"
