#pragma once
// What salvia-dropfile makes of a start-up: the door's own loader run over the command line,
// the configuration file and the drop file; the settings in force; what will go wrong or look
// wrong (preflight.h); and what the door understood, or the door's message when it would stop.

#include <string>
#include <vector>

#include "framework/start_up.h"
#include "text/civil_time.h"
#include "tools/dropfile/preflight.h"
#include "tools/dropfile/session_report.h"

namespace salvia_dropfile {

struct Inspection {
    int status = 0;                     // 0: the door would start; 1: start-up would stop
    std::vector<ReportField> settings;  // the settings in force, as far as start-up came
    std::vector<Finding> findings;      // warnings and errors, start-up's own stop not among them
    std::vector<ReportField> fields;    // status 0: every field of the session
    std::string failure;                // status 1: the door's message, then the error report's
};

// Start-up as the door makes it at now, in source's directory.
Inspection Inspect(const portico::StartUpSource& source, const text::CivilTime& now);

// True when a finding is an error: the door would fail on it.
bool HasErrors(const Inspection& inspection);

}  // namespace salvia_dropfile
