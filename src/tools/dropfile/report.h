#pragma once
// What salvia-dropfile prints of an inspection. As text:
//
//   settings in force:
//     configuration file: /home/bbs/salvia/node1.cfg
//     ...
//   warning: the drop file puts the caller on COM1, but ...
//   error: ...
//   what the door understood:
//   dropFileFormat: DOOR.SYS
//   ...
//
// (one "name: value" line per field of the session, as TextReport gives them); as JSON, one
// object with "settings" (an object), "findings" (an array of {"kind", "text"}) and then the
// session's fields as its own members.

#include <string>

#include "tools/dropfile/inspection.h"

namespace salvia_dropfile {

std::string InspectionText(const Inspection& inspection);
std::string InspectionJson(const Inspection& inspection);

// Every setting the door knows, for --help: its name and what it takes, a line of description
// and its default, each line within 80 columns.
std::string SettingsHelp();

}  // namespace salvia_dropfile
