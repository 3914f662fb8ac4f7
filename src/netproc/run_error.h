#pragma once
// The failure that ends a run when no system call failed: a configuration that cannot work,
// a subject that does not fit its message. System failures stay std::system_error.

#include <stdexcept>

namespace tansy {

class RunError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace tansy
