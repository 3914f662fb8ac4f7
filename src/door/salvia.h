#pragma once
// The medical door application: its identity, the main line from start-up to the main menu,
// the small output and input helpers every feature uses, and the features themselves (one
// file each).

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/medical_record.h"
#include "formats/record_file.h"
#include "framework/door.h"
#include "framework/start_up.h"
#include "salvia_version.h"

namespace salvia {

inline constexpr std::string_view kDoorName = "Hollisoft's Salvia ";
inline constexpr std::string_view kProgramVersion = kSalviaVersion;
inline constexpr int kIdleLimitSeconds = 15000;

class Salvia {
  public:
    explicit Salvia(portico::Platform platform);

    portico::Door& Door() { return door_; }

    // The whole visit: identity, start-up (what the loader read, or what stopped it),
    // disclaimer, title, replies, main menu. It ends by throwing portico::ProgramEnd (run it
    // inside portico::RunSession).
    void Run(portico::StartUp startUp);

    // --- Output and input helpers ----------------------------------------------------------
    // Writes OutText in colour at the cursor, with a line break when OutBreak is set; OutBreak
    // is set again afterwards.
    void PrintOut(int colour);
    // OutText = text, then PrintOut(colour).
    void Print(std::string_view text, int colour);
    // The same without the line break.
    void PrintNoBreak(std::string_view text, int colour);
    // Print, for text that came from a file (a record's field, a library's line, a drop-file
    // or configuration string): its control bytes are shown as "?" (text::Printable), so that
    // nothing in it acts on a terminal; its markup still colours it.
    void PrintFromFile(std::string_view text, int colour);
    // The caller's reply of at most maxLength characters (180-second limit; "-1" when it
    // passed); a maxLength of 1 is a single key without Enter.
    std::string AskInput(int maxLength);
    // Three lines of half and full blocks across the screen, for ANSI callers only.
    void HeaderBar();

    void MainMenu();

    // --- Features --------------------------------------------------------------------------
    void Diagnose();      // "A"
    void ReadForward();   // "B"
    void ReadReverse();   // "C"
    void SearchByWord();  // "D"
    void ShowJournal();   // "E"
    void NetworkQuery();  // "F"
    void ShowPharmacy();  // "G"
    void RecordEditor();  // "!"
    void ShowReplies();   // at start-up
    void ShowRecord();    // the record buffer on its two pages

    formats::MedicalRecord& Record() { return record_; }
    // The record file, opened as access says (record_pages.cpp). A damaged one is told once a
    // visit, as the door tells what it lives with: the error log and the node's notice.
    formats::RecordFile OpenRecordFile(formats::Access access = formats::Access::kReadOnly);

    std::string OutText;
    bool OutBreak = true;

  private:
    void ShowDisclaimer();

    portico::Door door_;
    formats::MedicalRecord record_;
    bool recordDamageTold_ = false;
};

}  // namespace salvia
