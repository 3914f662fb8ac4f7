// The door's own files as the programs spell them: the ready door directory in demo/ holds
// every screen and library the door shows, under those names (found ignoring case, as the
// door finds them), so a name changed in one place and not the other shows here.

#include <gtest/gtest.h>

#include "formats/door_files.h"
#include "platform/files.h"

namespace {

TEST(DoorFiles, TheDemoDirectoryHoldsEveryScreenAndLibrary) {
    int shown = 0;
    for (const formats::DoorFile& file : formats::kDoorFiles) {
        if (!formats::ShownToTheCaller(file.kind)) continue;
        SCOPED_TRACE(file.name);
        ++shown;
        EXPECT_TRUE(platform::CanOpenForReading(platform::FindPath(SALVIA_DEMO_DIR, file.name)));
    }
    EXPECT_GT(shown, 0);
}

}  // namespace
