// The console model and its views: every view hears of every change, the status only when it
// changed, and a view that cannot be published says so.

#include "platform/local_console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace {

// Logs what the console passes on. Screens and other calls go to separate lists, so a test can
// compare the order of events without the drawing in between.
struct RecordingView final : platform::ConsoleView {
    void Show(const platform::ScreenModel& screen) override {
        // Five characters are just enough for "hello" and cut off the rest of the row.
        shown.push_back(screen.RowText(1).substr(0, 5));
    }
    void Beep() override { events.push_back("beep"); }
    void Suspend() override { events.push_back("suspend"); }
    void Resume() override { events.push_back("resume"); }
    void Publish(int node) override {
        // Throws before logging, so a refused publish leaves no event behind.
        if (refuse) throw std::system_error(EACCES, std::generic_category(), "refused");
        events.push_back("publish " + std::to_string(node));
    }
    void ShowStatus(const platform::NodeStatus& status) override {
        events.push_back("status " + status.activity);
    }

    bool refuse = false;
    std::vector<std::string> shown;
    std::vector<std::string> events;
};

TEST(LocalConsole, EveryViewShowsTheOneModel) {
    platform::LocalConsole console;
    RecordingView first;
    RecordingView second;
    console.AddView(first);
    console.AddView(second);
    // If the view were registered twice, its lists would hold each entry twice and the comparisons
    // below would fail.
    console.AddView(first);  // once is enough
    console.Write("hello");
    console.Present();
    console.Beep();
    console.Suspend();
    console.Resume();
    console.Publish(4);
    console.SetStatus({.node = 4, .activity = "Main menu"});
    console.SetStatus({.node = 4, .activity = "Main menu"});  // no change: nobody hears of it
    // Removed before the last status change, so this view's log must end one event earlier than
    // the other's.
    console.RemoveView(second);
    console.SetStatus({.node = 4, .activity = "Diagnosis"});
    const std::vector<std::string> events = {"beep",      "suspend",          "resume",
                                             "publish 4", "status Main menu", "status Diagnosis"};
    EXPECT_EQ(first.shown, std::vector<std::string>{"hello"});
    EXPECT_EQ(first.events, events);
    EXPECT_EQ(second.events, std::vector<std::string>(events.begin(), events.end() - 1));
    // The console keeps the latest status itself, apart from what the views were told.
    EXPECT_EQ(console.Status().activity, "Diagnosis");
}

TEST(LocalConsole, AViewThatCannotBePublishedThrows) {
    platform::LocalConsole console;
    RecordingView view;
    view.refuse = true;
    console.AddView(view);
    EXPECT_THROW(console.Publish(1), std::system_error);
    console.Present();  // the console itself works on
    // The view is still attached after its refusal, and the one screen it was shown comes from
    // Present.
    EXPECT_EQ(view.shown.size(), 1u);
}

}  // namespace
