/*
 * Renders a finished inspection as plain text or as one JSON object, and prints the setting table
 * as help. Both renderings take the parts in the same order, settings, findings, then session
 * fields, and lean on the session report's helpers for the fields. Nothing is checked or changed
 * here.
 */
#include "tools/dropfile/report.h"

#include "framework/setting_table.h"
#include "text/printable.h"

namespace salvia_dropfile {
namespace {

const char* KindName(Finding::Kind kind) {
    return kind == Finding::Kind::kError ? "error" : "warning";
}

}  // namespace

std::string InspectionText(const Inspection& inspection) {
    std::string out;
    if (!inspection.settings.empty()) {
        // Headings appear only above parts that have content. Values pass through Printable, so
        // control bytes from a file cannot reach the sysop's terminal raw.
        out += "settings in force:\n";
        for (const ReportField& setting : inspection.settings)
            out += "  " + setting.name + ": " +
                   text::Printable(setting.value, text::Keep::kAscii, text::Shown::kHexEscape) +
                   "\n";
    }
    for (const Finding& finding : inspection.findings)
        out += std::string(KindName(finding.kind)) + ": " +
               text::Printable(finding.text, text::Keep::kAscii, text::Shown::kHexEscape) + "\n";
    if (!inspection.fields.empty())
        out += "what the door understood:\n" + TextReport(inspection.fields);
    return out;
}

std::string InspectionJson(const Inspection& inspection) {
    // Unlike the text, the JSON keeps "settings" and "findings" even when empty, so a reader can
    // count on both keys.
    std::string out = "{\n  \"settings\": {\n" + JsonMembers(inspection.settings, "    ") +
                      "\n  },\n  \"findings\": [";
    for (std::size_t i = 0; i < inspection.findings.size(); ++i) {
        const Finding& finding = inspection.findings[i];
        out += std::string(i ? ",\n" : "\n") + "    {\"kind\": \"" + KindName(finding.kind) +
               "\", \"text\": " + JsonString(finding.text) + "}";
    }
    // With no findings the array closes at once as []; otherwise the bracket goes on its own line.
    out += inspection.findings.empty() ? "]" : "\n  ]";
    // JsonMembers adds no comma at either end, so the one joining the fields to the array is
    // written here, and only if fields follow.
    if (!inspection.fields.empty()) out += ",\n" + JsonMembers(inspection.fields, "  ");
    return out + "\n}\n";
}

std::string SettingsHelp() {
    std::string out =
        "Settings, from line 7 of the configuration file on or as NAME=VALUE words:\n";
    for (const portico::Setting& setting : portico::SettingTable()) {
        out += "  " + std::string(setting.name) + ": " + std::string(setting.values) + "\n" +
               "    " + std::string(setting.description) + "\n" +
               "    default: " + std::string(setting.defaultValue) + "\n";
    }
    return out;
}

}  // namespace salvia_dropfile
