// The simulated process's state as a whole, and the fresh start of each test.
#include "platform/simulated/state.h"

namespace sim::model {

Model& M() {
    static Model model;
    return model;
}

}  // namespace sim::model

namespace sim {

void Reset() { model::M() = model::Model{}; }

}  // namespace sim
