// Every host test starts from a fresh simulated process.
#ifndef CON32_TEST_FIXTURE_H
#define CON32_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "con32.h"
#include "fresh_process.h"
#include "platform/simulated/sim.h"

namespace platform = con32::platform;

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { StartFreshProcess(); }
};

using Lines = std::vector<std::string>;

#endif
