#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "module/module_date.h"
#include "simulator_api/module_exports.h"
#include "tests/recording_host.h"

namespace {

class Exports : public ::testing::Test {
 protected:
  void SetUp() override { RecordingHost::Get().Reset(); }
  RecordingHost& host = RecordingHost::Get();
};

// This is the only test in the process that asks for the version, so the cache starts empty.
TEST_F(Exports, GetModuleVersionConvertsOnceAndRetriesAZero) {
  host.date2IntResult = 0;
  EXPECT_EQ(GetModuleVersion(), 0);
  EXPECT_EQ(GetModuleVersion(), 0);
  EXPECT_EQ(host.calls.size(), 2u) << "a zero is not kept: each call converts again";

  host.date2IntResult = 20100830;
  EXPECT_EQ(GetModuleVersion(), 20100830);
  host.date2IntResult = 1;
  EXPECT_EQ(GetModuleVersion(), 20100830);
  EXPECT_EQ(GetModuleVersion(), 20100830);
  const std::string conversion = std::string("Date2Int(") + kInterfaceDate + ")";
  EXPECT_EQ(host.CallsStartingWith("Date2Int"), (std::vector<std::string>{conversion, conversion, conversion}));
}

// The date is the one the build writes for the module (cmake/module_date.cmake, whose own test
// checks the days it writes), not the compiler's __DATE__, which clang does not take from
// SOURCE_DATE_EPOCH.
TEST_F(Exports, ModuleDateIsTheBuildDateInCompilerForm) {
  const char* first = ModuleDate();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(std::regex_match(first, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                 "( [1-9]|[12][0-9]|3[01]) [0-9]{4}")))
      << first;
  EXPECT_EQ(ModuleDate(), first);
  EXPECT_STREQ(ModuleDate(), CORVANE_MODULE_DATE);
}

TEST_F(Exports, InitModuleAndExitModuleTouchNothing) {
  InitModule(host.MakeHandle("module"));
  ExitModule(host.MakeHandle("module"));
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
