// Reading a whole file within a limit: all of a file up to the limit, none of one over it, known
// by its size before reading or found while reading where the system tells no size.
#include "sim/platform/file_contents.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>

namespace {

class FileContentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    folder = std::filesystem::temp_directory_path() / ("corvane-file-contents-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path Write(const std::string& name, const std::string& content) const {
    std::filesystem::path file = folder / name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  std::filesystem::path folder;
};

TEST_F(FileContentsTest, AFileOfTheLimitIsReadWholeAndOneOfAByteMoreNotAtAll) {
  std::string bytes(1000, 'a');
  bytes[0] = '\0';  // bytes, not text: a NUL and what follows it are read too
  bytes.back() = 'z';
  const std::filesystem::path file = Write("limit.bin", bytes);

  const FileContents whole = ReadFileContents(file, 1000);
  EXPECT_TRUE(whole) << whole.problem;
  EXPECT_EQ(whole.bytes, bytes);

  const FileContents over = ReadFileContents(file, 999);
  EXPECT_FALSE(over);
  EXPECT_EQ(over.problem, "1000 bytes, over the limit of 999 bytes");
  EXPECT_EQ(over.bytes, "");

  const FileContents empty = ReadFileContents(Write("empty", ""), 0);
  EXPECT_TRUE(empty) << empty.problem;
  EXPECT_EQ(empty.bytes, "");
}

TEST_F(FileContentsTest, AFileLargerThanMemoryIsRefusedByItsSizeBeforeAnyOfItIsRead) {
  // A hole of 3 GiB: read whole, it would take 3 GiB of memory (on a 32-bit host more than there is).
  const std::filesystem::path file = folder / "sparse.scn";
  std::ofstream(file, std::ios::binary).close();
  std::filesystem::resize_file(file, std::uint64_t{3} << 30);

  const char* const scenarioLimit = sizeof(void*) >= 8 ? "1 GiB" : "256 MiB";
  for (const auto& [limit, named] :
       {std::pair{kScenarioFileLimit, scenarioLimit}, std::pair{kModuleFileLimit, "256 MiB"},
        std::pair{kMeshFileLimit, "64 MiB"}, std::pair{kConfigFileLimit, "1 MiB"}}) {
    const FileContents read = ReadFileContents(file, limit);
    EXPECT_FALSE(read);
    EXPECT_EQ(read.problem, std::string("3221225472 bytes, over the limit of ") + named);
  }
}

#ifdef __linux__
// A file of the proc file system tells a size of 0 and holds more: the reading itself stops at
// the limit, as it does for a file that grows while it is read.
TEST_F(FileContentsTest, AFileThatSaysNoSizeIsStillReadOnlyToTheLimit) {
  const std::filesystem::path file = "/proc/self/maps";
  ASSERT_EQ(std::filesystem::file_size(file), 0u);

  const FileContents cut = ReadFileContents(file, 10);
  EXPECT_FALSE(cut);
  EXPECT_EQ(cut.problem, "larger than the limit of 10 bytes");

  const FileContents whole = ReadFileContents(file, kConfigFileLimit);
  EXPECT_TRUE(whole) << whole.problem;
  EXPECT_GT(whole.bytes.size(), 10u);
  EXPECT_NE(whole.bytes.find("[stack]"), std::string::npos) << whole.bytes;
}
#endif

TEST_F(FileContentsTest, WhatIsNoOrdinaryFileIsRefusedWithWhatItIs) {
  EXPECT_EQ(ReadFileContents(folder, kConfigFileLimit).problem, "is a folder, not a file");
  EXPECT_EQ(ReadFileContents(folder / "none", kConfigFileLimit).problem, "no such file");
#ifndef _WIN32
  EXPECT_EQ(ReadFileContents("/dev/zero", kConfigFileLimit).problem, "is not an ordinary file");
#endif
}

TEST(SizeText, NamesASizeInTheLargestWholeBinaryUnit) {
  EXPECT_EQ(SizeText(std::uint64_t{1} << 30), "1 GiB");
  EXPECT_EQ(SizeText(std::uint64_t{3} << 30), "3 GiB");
  EXPECT_EQ(SizeText(256 * kMebibyte), "256 MiB");
  EXPECT_EQ(SizeText(1536 * kMebibyte), "1536 MiB");
  EXPECT_EQ(SizeText(kMebibyte + 1), "1048577 bytes");
  EXPECT_EQ(SizeText(1), "1 byte");
  EXPECT_EQ(SizeText(0), "0 bytes");
}

}  // namespace
