// The main menu's keys. Each key starts its feature, known by the first text that feature
// sends; letters in either case, "!" as typed. Any other key, and the menu's time-out, show
// the menu again; Q ends the visit with the farewell. Every other case ends with the caller
// hanging up at the first wait after the key.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/records_fixture.h"

namespace {

constexpr const char* kMenu = "MAIN MENU SCREEN";
constexpr const char* kFarewell = "Thank you for using ";
constexpr std::int64_t kSoon = 60'000;    // before any wait for the caller times out
constexpr std::int64_t kLater = 200'000;  // after the menu's own 180-second time-out

struct Key {
    const char* typed;    // what the caller types at the menu (nothing: the menu times out)
    const char* feature;  // the first text of the feature it starts; null for none
    int menus;            // how often the menu is shown before the caller hangs up
    std::int64_t hangUpMs = kSoon;
};

class MainMenuTest : public fakes::RecordsTest, public testing::WithParamInterface<Key> {};

TEST_P(MainMenuTest, KeyStartsItsFeature) {
    const Key& key = GetParam();
    WriteRecords({{"ONE", {}, {}}});
    // The door never sends a screen file's last byte.
    machine.directory.Write("main.ans", std::string(kMenu) + "\x1a");
    machine.port.OpenPort({});
    TypeAt(1000, key.typed);  // once the menu is up: a key during the screen file stops it
    machine.port.DropCarrierAt(key.hangUpMs);

    ASSERT_TRUE(Ends([&] { salvia.MainMenu(); }));

    const std::string& sent = Sent();
    EXPECT_EQ(TimesSent(kMenu), key.menus);
    if (key.feature != nullptr) {
        const auto menu = sent.find(kMenu);
        const auto feature = sent.find(key.feature);
        ASSERT_NE(feature, std::string::npos) << "the feature never started";
        EXPECT_LT(menu, feature);
    }
    const bool quits = std::string(key.typed) == "Q" || std::string(key.typed) == "q";
    EXPECT_EQ(sent.find(kFarewell) != std::string::npos, quits);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MainMenuTest,
    testing::Values(Key{"A", "Diagnosing Illness", 1}, Key{"a", "Diagnosing Illness", 1},
                    Key{"B", "Medical Database in Forward Order", 1},
                    Key{"b", "Medical Database in Forward Order", 1},
                    Key{"C", "Medical Records in Reverse Order", 1},
                    Key{"c", "Medical Records in Reverse Order", 1},
                    Key{"D", "by Global Search Word", 1}, Key{"d", "by Global Search Word", 1},
                    Key{"E", "No Journal Exists", 1}, Key{"e", "No Journal Exists", 1},
                    Key{"F", "isn't part of the Salvia Network", 1},
                    Key{"f", "isn't part of the Salvia Network", 1},
                    Key{"G", "No Pharmacy Exists", 1}, Key{"g", "No Pharmacy Exists", 1},
                    Key{"!", "Can Only Run in LOCAL mode with SysOp!", 1}, Key{"Q", nullptr, 1},
                    Key{"q", nullptr, 1},
                    // Redrawn: the screen cleared and the menu file shown again.
                    Key{"x", nullptr, 2}, Key{"1", nullptr, 2}, Key{"", nullptr, 2, kLater}),
    [](const testing::TestParamInfo<Key>& param) {
        const std::string typed = param.param.typed;
        if (typed.empty()) return std::string("TimeOut");
        if (typed == "!") return std::string("Editor");
        return "Key_" + typed;
    });

}  // namespace
