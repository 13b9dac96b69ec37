// Every host test starts from a fresh simulated process.
#ifndef CON32_TEST_FIXTURE_H
#define CON32_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "con32.h"
#include "platform/simulated/sim.h"

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { sim::Reset(); }
};

using Lines = std::vector<std::string>;

#endif
