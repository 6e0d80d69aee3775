// The cloud harness as a GoogleTest fixture.
#pragma once

#include "cloud_harness.h"

#include <gtest/gtest.h>

namespace tavrin::test {

class CloudClientTest : public ::testing::Test, public CloudHarness {};

} // namespace tavrin::test
