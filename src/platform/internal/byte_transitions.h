#pragma once
// Byte-driven state machines written as tables (the ANSI interpreter, the telnet layer). Each
// state has a list of transitions {first byte, last byte, action, next state}, searched in
// order, the first row that covers the byte winning. BuildSteps flattens the lists at compile
// time into one step per state and byte, so that a byte costs one index on the way through.
// A byte that no row of its state covers is a fault of the tables, not of the input: each
// machine checks at compile time, with CoversEveryByte, that its tables leave no gap.
//
// The tables name each action by an enumerator, and a step holds the enumerator's value, which
// indexes the machine's list of actions; never an action's address: the flattened table is then
// two bytes a step with nothing to relocate when the program is loaded, so it stays in shared
// read-only memory instead of being copied into every process that runs the program. (Comparing
// addresses of functions is also no constant expression under every compiler's sanitizers.)

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::internal {

template <typename Action, typename State>
struct Transition {
    std::uint8_t first;
    std::uint8_t last;
    Action action;
    State next;
};

// The first row of table that covers byte, else otherwise (nullptr: none).
template <typename Action, typename State, std::size_t N>
constexpr const Transition<Action, State>* FindTransition(
    const Transition<Action, State> (&table)[N], std::uint8_t byte,
    const Transition<Action, State>* otherwise = nullptr) {
    for (const Transition<Action, State>& t : table) {
        if (byte >= t.first && byte <= t.last) return &t;
    }
    return otherwise;
}

template <typename State>
struct Step {
    std::uint8_t action = 0;  // index into the machine's list of actions
    State next{};
};

template <typename State, std::size_t States>
using StepTable = std::array<std::array<Step<State>, 256>, States>;

// True when lookup(state, byte) finds a transition for every state and every byte. States
// are the enumerators 0 to States - 1.
template <typename State, std::size_t States, typename Lookup>
constexpr bool CoversEveryByte(Lookup lookup) {
    for (std::size_t state = 0; state < States; ++state) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            if (lookup(static_cast<State>(state), static_cast<std::uint8_t>(byte)) == nullptr)
                return false;
        }
    }
    return true;
}

// Every state's step for every byte, as lookup(state, byte) gives its transition. Only for
// tables that CoversEveryByte accepts; actions are enumerators of one byte.
template <typename State, std::size_t States, typename Lookup>
constexpr StepTable<State, States> BuildSteps(Lookup lookup) {
    StepTable<State, States> steps{};
    for (std::size_t state = 0; state < States; ++state) {
        for (std::size_t byte = 0; byte < 256; ++byte) {
            const auto* t = lookup(static_cast<State>(state), static_cast<std::uint8_t>(byte));
            steps[state][byte] = {static_cast<std::uint8_t>(t->action), t->next};
        }
    }
    return steps;
}

}  // namespace platform::internal
