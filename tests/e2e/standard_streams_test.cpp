// End-to-end checks of a run started with a standard stream closed, as cron or a service may
// start it: the descriptor is not handed to an output file, so the table holds the table alone
// and the run ends as it would with the stream open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim_process.h"
#include "test_root.h"

namespace {

struct ClosedStreamCase {
  const char* label;
  ClosedStream closed;
};

void PrintTo(const ClosedStreamCase& c, std::ostream* out) { *out << c.label; }

class ClosedStreamTest : public ::testing::TestWithParam<ClosedStreamCase> {};

TEST_P(ClosedStreamTest, TheTableHoldsTheTableAloneAndTheRunEndsAsUsual) {
  const TestRoot root(std::string("TARGET = Mars\n"));
  const std::string folder = root.Folder().string();
  // A warning (the pulses' mesh is missing), and a launch at every step: more log lines than
  // the output stream's buffer holds, so that they are written while the table is open.
  std::filesystem::remove(root.Folder() / "Meshes" / "Corvane" / "Pellum.msh");
  std::string keys;
  for (int step = 1; step <= 50; ++step) {
    keys += (keys.empty() ? "" : ",") + std::to_string(step) + ":press:K";
  }
  const std::vector<std::string> flight = {"--root", folder, "--steps", "50", "--keys", keys, "--csv"};
  std::vector<std::string> arguments = flight;
  arguments.push_back(root.Path("open.csv"));
  const SimResult open = RunSim(arguments, folder);
  ASSERT_EQ(open.exitCode, 0) << open.err;
  ASSERT_NE(open.err.find("warning: mesh"), std::string::npos) << open.err;
  arguments = flight;
  arguments.push_back(root.Path("closed.csv"));
  const SimResult closed = RunSim(arguments, folder, GetParam().closed);
  EXPECT_EQ(closed.exitCode, 0) << closed.err;
  const std::string table = ReadFile(root.Path("open.csv"));
  ASSERT_NE(table, "");
  EXPECT_EQ(ReadFile(root.Path("closed.csv")), table);

  // A run that fails still ends with status 1, its line on the stream that is left.
  const SimResult failed =
      RunSim({"--root", root.Path("no-such-folder"), "--csv", root.Path("failed.csv")}, folder, GetParam().closed);
  EXPECT_EQ(failed.exitCode, 1);
  if (GetParam().closed != ClosedStream::Error) {
    EXPECT_NE(failed.err.find("no-such-folder: not a folder"), std::string::npos) << failed.err;
  }
  EXPECT_FALSE(std::filesystem::exists(root.Path("failed.csv")));
}

INSTANTIATE_TEST_SUITE_P(Streams, ClosedStreamTest,
                         ::testing::Values(ClosedStreamCase{"StandardInput", ClosedStream::Input},
                                           ClosedStreamCase{"StandardOutput", ClosedStream::Output},
                                           ClosedStreamCase{"StandardError", ClosedStream::Error}),
                         [](const ::testing::TestParamInfo<ClosedStreamCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
