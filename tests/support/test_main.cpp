/*
 * Sets up the platform layer before GoogleTest reads its flags and runs the tests.
 */
#include <gtest/gtest.h>

#include "platform.h"

int main(int argc, char** argv) {
    platform::initialize();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
