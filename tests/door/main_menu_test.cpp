// The main menu's keys. Each key starts its feature, known by the first text that feature
// sends; letters in either case, "!" as typed. Any other key, and the menu's time-out, show
// the menu again; Q ends the visit with the farewell. Every other case ends with the caller
// hanging up at the first wait after the key.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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

// One visit to the menu on a machine of its own: the caller's bytes arrive at their times, and
// the line drops at kSoon. Returns what the caller received.
struct MenuVisit : fakes::RecordsTest {
    void TestBody() override {}
    std::string Run(const std::vector<std::pair<std::int64_t, std::string>>& typed) {
        WriteRecords({{"ONE", {}, {}}});
        machine.directory.Write("main.ans", std::string(kMenu) + "\x1a");
        machine.port.OpenPort({});
        for (const auto& [atMs, bytes] : typed)
            TypeAt(atMs, bytes);
        machine.port.DropCarrierAt(kSoon);
        EXPECT_TRUE(Ends([&] { salvia.MainMenu(); }));
        return Sent();
    }
};

// Function keys at the menu are no choices: nothing goes back to the caller for them (no echo,
// no redraw), whether they come while the menu is drawn or at its prompt, and the letter that
// follows still chooses. The caller receives exactly what the letter alone brings.
TEST(MainMenuFunctionKeys, DoNothing) {
    const std::string letterAlone = MenuVisit().Run({{1000, "G"}});
    ASSERT_NE(letterAlone.find("No Pharmacy Exists"), std::string::npos);
    const std::string arrows = "\x1b[A\x1b[B\x1bOD\x1b[5~\x1b[11~\x1b[1;5C";
    EXPECT_EQ(MenuVisit().Run({{0, arrows}, {1000, "G"}}), letterAlone) << "during the screen";
    EXPECT_EQ(MenuVisit().Run({{500, arrows}, {900, "\x1b[D"}, {1000, "G"}}), letterAlone)
        << "at the prompt";
}

}  // namespace
