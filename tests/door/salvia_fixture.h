#pragma once
// The door application on fakes: a Salvia whose door is a caller in the middle of a visit
// (remote ANSI colour by default), in a temporary door directory.

#include <gtest/gtest.h>

#include <string>

#include "door/salvia.h"
#include "support/door_fixture.h"

namespace fakes {

class SalviaTest : public testing::Test {
  protected:
    explicit SalviaTest(Caller caller = Caller::kAnsiColour) { MakeCaller(salvia.Door(), caller); }

    void Reset(Caller caller) { MakeCaller(salvia.Door(), caller); }
    portico::Door& Door() { return salvia.Door(); }
    const std::string& Sent() const { return machine.port.Sent(); }
    std::string WriteWith(std::string_view text) const { return fakes::WriteWith(Sent(), text); }
    const platform::ScreenModel& Screen() { return machine.console.Screen(); }
    std::string Row(int row) { return Screen().RowText(row); }
    // The caller types these bytes now (or at virtual time atMs).
    void Type(const std::string& bytes) { machine.port.Receive(bytes); }
    void TypeAt(std::int64_t atMs, const std::string& bytes) {
        machine.port.ReceiveAt(atMs, bytes);
    }
    // Runs a feature that may end the session; true when it ended it.
    template <typename F>
    bool Ends(F feature) {
        try {
            feature();
        } catch (const portico::ProgramEnd&) {
            return true;
        }
        return false;
    }

    Machine machine;
    salvia::Salvia salvia{machine.Platform()};
};

}  // namespace fakes
