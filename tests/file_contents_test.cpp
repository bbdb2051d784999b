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

// Why the file could not be read; empty if it was.
std::string ProblemOf(const Result<std::string>& read) { return read ? "" : read.error(); }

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

  const Result<std::string> whole = ReadFileContents(file, 1000);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_EQ(*whole, bytes);

  const Result<std::string> over = ReadFileContents(file, 999);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "1000 bytes, over the limit of 999 bytes");

  const Result<std::string> empty = ReadFileContents(Write("empty", ""), 0);
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, "");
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
    const Result<std::string> read = ReadFileContents(file, limit);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), std::string("3221225472 bytes, over the limit of ") + named);
  }
}

#ifdef __linux__
// A file of the proc file system tells a size of 0 and holds more: the reading itself stops at
// the limit, as it does for a file that grows while it is read.
TEST_F(FileContentsTest, AFileThatSaysNoSizeIsStillReadOnlyToTheLimit) {
  const std::filesystem::path file = "/proc/self/maps";
  ASSERT_EQ(std::filesystem::file_size(file), 0u);

  const Result<std::string> cut = ReadFileContents(file, 10);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "larger than the limit of 10 bytes");

  const Result<std::string> whole = ReadFileContents(file, kConfigFileLimit);
  ASSERT_TRUE(whole) << whole.error();
  EXPECT_GT(whole->size(), 10u);
  EXPECT_NE(whole->find("[stack]"), std::string::npos) << *whole;
}
#endif

TEST_F(FileContentsTest, WhatIsNoOrdinaryFileIsRefusedWithWhatItIs) {
  EXPECT_EQ(ProblemOf(ReadFileContents(folder, kConfigFileLimit)), "is a folder, not a file");
  EXPECT_EQ(ProblemOf(ReadFileContents(folder / "none", kConfigFileLimit)), "no such file");
#ifndef _WIN32
  EXPECT_EQ(ProblemOf(ReadFileContents("/dev/zero", kConfigFileLimit)), "is not an ordinary file");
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
