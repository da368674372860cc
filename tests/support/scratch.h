// The fixture of the archive tests: each test runs inside a fresh folder of its own (the current folder
// during the test), with $TMPDIR pointing at its subfolder "tmp" so that the libraries' temporary files can
// be watched.
#pragma once

#include "content.h"
#include "work_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace orvan::testing {

class ScratchTest : public ::testing::Test {
  protected:
    WorkFolder scratch_{true, true};
    std::string root_ = scratch_.path().string(); // absolute path of the scratch folder
    std::string temp_ = scratch_.tmp().string();  // its "tmp" subfolder, the $TMPDIR of the test
};

} // namespace orvan::testing
