// The pending file seen from its folder: no name there until it is placed, then the whole file
// under its own name (through a link: at the link's target), with the mode of the file it
// replaced; finished without any name changing; a failed write named when it is finished; a
// file that may not be replaced refused at Create; two names of one file seen as one.
#include "sim/platform/pending_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a step said: empty when it went well, else why not.
std::string Said(const Status& step) { return step ? "" : step.error(); }

class PendingFileTest : public ::testing::Test {
 protected:
  PendingFileTest() {
    std::random_device random;
    folder = fs::temp_directory_path() / ("corvane-pending-" + std::to_string(random()));
    fs::create_directories(folder);
  }
  ~PendingFileTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(folder / name, std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }

  fs::path folder;
};

using Names = std::vector<std::string>;  // a folder's entries, sorted

// The form of the host's temporaries: ".corvane-sim-", 16 hexadecimal digits, "-", 16 more,
// ".partial".
bool IsTemporaryName(const std::string& name) {
  static const std::regex kForm(R"(\.corvane-sim-[0-9a-f]{16}-[0-9a-f]{16}\.partial)");
  return std::regex_match(name, kForm);
}

TEST_F(PendingFileTest, HasNoNameInItsFolderUntilCommitted) {
  Result<PendingFile> file = PendingFile::Create(folder / "out.csv");
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->Write("a,b\n", 4));
  EXPECT_EQ(Entries(), Names{}) << "written, but not named";
  EXPECT_EQ(Said(file->Commit()), "");
  EXPECT_EQ(Entries(), Names{"out.csv"});
  EXPECT_EQ(Get("out.csv"), "a,b\n");
}

// Finishing writes the file to the disk and changes no name, so that several outputs can all be
// finished before the first is placed.
TEST_F(PendingFileTest, FinishChangesNoNameAndPlacePutsTheFileThere) {
  Put("out.csv", "earlier\n");
  Result<PendingFile> file = PendingFile::Create(folder / "out.csv");
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->Write("new\n", 4));
  EXPECT_EQ(Said(file->Finish()), "");
  EXPECT_EQ(Entries(), Names{"out.csv"});
  EXPECT_EQ(Get("out.csv"), "earlier\n") << "finished, not placed";
  {
    const HeldSignals held;
    EXPECT_EQ(Said(file->Place()), "");
  }
  EXPECT_EQ(Entries(), Names{"out.csv"});
  EXPECT_EQ(Get("out.csv"), "new\n");
}

// A file made write-protected while it was being written is refused when it is finished, and
// left as it is.
TEST_F(PendingFileTest, AFileProtectedWhileItWasWrittenIsRefusedWhenFinished) {
  Put("out.scn", "earlier\n");
  Result<PendingFile> file = PendingFile::Create(folder / "out.scn");
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->Write("new\n", 4));
  fs::permissions(folder / "out.scn", fs::perms(0444));
  EXPECT_NE(Said(file->Finish()).find("write-protected (mode 0444)"), std::string::npos);
  EXPECT_EQ(Get("out.scn"), "earlier\n");
  EXPECT_EQ(Entries(), Names{"out.scn"});
}

struct SameFileCase {
  const char* first;
  const char* second;
  bool same;
};

// Whether two names are one file, as the writing resolves them: a link to a file not yet there
// leads to that file's name.
TEST_F(PendingFileTest, TwoNamesOfOneFileAreOneHoweverSpelt) {
  fs::create_directories(folder / "sub");
  fs::create_symlink("new.csv", folder / "link.csv");
  fs::create_symlink("sub", folder / "folder-link");
  Put("old.csv", "earlier\n");
  const SameFileCase cases[] = {
      {"new.csv", "new.csv", true},  {"new.csv", "./new.csv", true},           {"new.csv", "sub/../new.csv", true},
      {"new.csv", "link.csv", true}, {"sub/x.csv", "folder-link/x.csv", true}, {"old.csv", "sub/../old.csv", true},
      {"new.csv", "old.csv", false}, {"new.csv", "sub/new.csv", false}};
  for (const SameFileCase& c : cases) {
    const Result<PendingFile> first = PendingFile::Create(folder / c.first);
    ASSERT_TRUE(first) << c.first << ": " << first.error();
    const Result<PendingFile> second = PendingFile::Create(folder / c.second);
    ASSERT_TRUE(second) << c.second << ": " << second.error();
    EXPECT_EQ(first->SameFileAs(*second), c.same) << c.first << " and " << c.second;
    EXPECT_EQ(second->SameFileAs(*first), c.same) << c.second << " and " << c.first;
  }
}

TEST_F(PendingFileTest, ADiscardedFileLeavesTheEarlierOneAsItWas) {
  Put("out.csv", "earlier\n");
  {
    Result<PendingFile> file = PendingFile::Create(folder / "out.csv");
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->Write("new\n", 4));
  }
  EXPECT_EQ(Entries(), Names{"out.csv"});
  EXPECT_EQ(Get("out.csv"), "earlier\n");
}

TEST_F(PendingFileTest, ReplacesTheTargetOfALinkAndKeepsItsMode) {
  Put("target.csv", "earlier\n");
  fs::permissions(folder / "target.csv", fs::perms(0600));
  fs::create_symlink("target.csv", folder / "link.csv");
  Result<PendingFile> file = PendingFile::Create(folder / "link.csv");
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->Write("new\n", 4));
  EXPECT_EQ(Said(file->Commit()), "");
  EXPECT_TRUE(fs::is_symlink(folder / "link.csv"));
  EXPECT_EQ(Get("target.csv"), "new\n");
  EXPECT_EQ(fs::status(folder / "target.csv").permissions(), fs::perms(0600));
  EXPECT_EQ(Entries(), (Names{"link.csv", "target.csv"}));
}

// Without unnamed files the temporary has a name beside the file, and none after either end.
TEST_F(PendingFileTest, WithoutUnnamedFilesTheTemporaryIsNamedUntilItEnds) {
  setenv("CORVANE_SIM_NO_UNNAMED_FILES", "1", 1);
  Result<PendingFile> committed = PendingFile::Create(folder / "a.csv");
  Result<PendingFile> discarded = PendingFile::Create(folder / "b.csv");
  unsetenv("CORVANE_SIM_NO_UNNAMED_FILES");
  ASSERT_TRUE(committed) << committed.error();
  ASSERT_TRUE(discarded) << discarded.error();
  const Names temporaries = Entries();
  ASSERT_EQ(temporaries.size(), 2u);
  for (const std::string& name : temporaries) {
    EXPECT_TRUE(IsTemporaryName(name)) << name;
  }
  EXPECT_EQ(Said(committed->Commit()), "");
  *discarded = PendingFile();
  EXPECT_EQ(Entries(), Names{"a.csv"});
}

TEST_F(PendingFileTest, AFileSizeLimitIsAFailedWriteNamedAtCommit) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  Result<PendingFile> file = PendingFile::Create(folder / "big.csv");
  ASSERT_TRUE(file) << file.error();
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string block(8192, 'x');
  const Status written = file->Write(block.data(), block.size());
  setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("File too large"), std::string::npos) << written.error();
  EXPECT_TRUE(file->WriteFailed());
  EXPECT_EQ(Said(file->Commit()).rfind("writing failed: File too large", 0), 0u);
  EXPECT_EQ(Entries(), Names{});
}

// Without unnamed files the temporary is the user's alone while it is written, whatever mode the
// file it replaces has; the output gets that file's mode, or the user's default for a new one.
TEST_F(PendingFileTest, ANamedTemporaryIsPrivateUntilItIsInPlace) {
  const mode_t mask = umask(022);
  Put("shared.csv", "earlier\n");
  fs::permissions(folder / "shared.csv", fs::perms(0644));
  setenv("CORVANE_SIM_NO_UNNAMED_FILES", "1", 1);
  Result<PendingFile> replacing = PendingFile::Create(folder / "shared.csv");
  Result<PendingFile> fresh = PendingFile::Create(folder / "new.csv");
  unsetenv("CORVANE_SIM_NO_UNNAMED_FILES");
  ASSERT_TRUE(replacing) << replacing.error();
  ASSERT_TRUE(fresh) << fresh.error();
  for (const std::string& name : Entries()) {
    if (IsTemporaryName(name)) {
      EXPECT_EQ(fs::status(folder / name).permissions(), fs::perms(0600)) << name;
    }
  }
  EXPECT_EQ(Said(replacing->Commit()), "");
  EXPECT_EQ(Said(fresh->Commit()), "");
  umask(mask);
  EXPECT_EQ(fs::status(folder / "shared.csv").permissions(), fs::perms(0644));
  EXPECT_EQ(fs::status(folder / "new.csv").permissions(), fs::perms(0644));
  EXPECT_EQ(Entries(), (Names{"new.csv", "shared.csv"}));
}

// A temporary that another user replaced under its name while the run wrote (in a folder
// anyone may write in) is not put in place: the earlier file stays, and the other file is not
// this run's to remove.
TEST_F(PendingFileTest, ATemporaryTakenOverIsNotPutInPlace) {
  Put("out.csv", "earlier\n");
  setenv("CORVANE_SIM_NO_UNNAMED_FILES", "1", 1);
  Result<PendingFile> file = PendingFile::Create(folder / "out.csv");
  unsetenv("CORVANE_SIM_NO_UNNAMED_FILES");
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->Write("new\n", 4));
  std::string temporary;
  for (const std::string& name : Entries()) {
    temporary = IsTemporaryName(name) ? name : temporary;
  }
  ASSERT_FALSE(temporary.empty());
  fs::remove(folder / temporary);
  Put(temporary, "planted\n");
  EXPECT_NE(Said(file->Commit()).find("another file took the place of its temporary"), std::string::npos);
  EXPECT_EQ(Get("out.csv"), "earlier\n");
  EXPECT_EQ(Get(temporary), "planted\n");
}

struct RefusalCase {
  const char* label;
  const char* says;
};

TEST_F(PendingFileTest, AFileThatMayNotBeReplacedIsRefusedAndLeftAsItWas) {
  Put("protected.csv", "earlier\n");
  fs::permissions(folder / "protected.csv", fs::perms(0444));
  Put("linked.csv", "earlier\n");
  fs::create_hard_link(folder / "linked.csv", folder / "other-name.csv");
  fs::create_directories(folder / "folder.csv");
  const RefusalCase cases[] = {{"protected.csv", "write-protected (mode 0444)"},
                               {"linked.csv", "has 2 names (hard links)"},
                               {"folder.csv", "it is a folder"},
                               {"missing/out.csv", "cannot write in its folder: No such file or directory"},
                               {"new-folder/", "it names a folder, not a file"},
                               {"..", "it names a folder, not a file"},
                               {".corvane-sim-0123456789abcdef-0123456789abcdef.partial", "the form the host keeps"}};
  for (const RefusalCase& c : cases) {
    const Result<PendingFile> file = PendingFile::Create(folder / c.label);
    ASSERT_FALSE(file) << c.label;
    EXPECT_NE(file.error().find(c.says), std::string::npos) << c.label << ": " << file.error();
  }
  EXPECT_EQ(Get("protected.csv"), "earlier\n");
  EXPECT_EQ(fs::status(folder / "protected.csv").permissions(), fs::perms(0444));
  EXPECT_EQ(fs::hard_link_count(folder / "linked.csv"), 2u);
  EXPECT_EQ(Entries(), (Names{"folder.csv", "linked.csv", "other-name.csv", "protected.csv"}));
}

}  // namespace
