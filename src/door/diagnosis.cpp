// Placeholder: the feature arrives with its own change; until then the menu is shown again.

#include "door/salvia.h"

namespace salvia {

void Salvia::Diagnose() {}

}  // namespace salvia
