/*
 * Builds a folder for the running test, with the module, the mesh and optionally a target file,
 * and removes it afterwards. The constructor makes each directory before copying into it, since
 * copy_file creates none. It asks GoogleTest for the current test's name, so a TestRoot can only
 * be made while a test runs.
 */
#include "test_root.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "sim_process.h"

TestRoot::TestRoot(const std::optional<std::string>& target) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "-" + test->name();
  for (char& c : name) {
    // Parameterized tests have '/' in their names, which would otherwise split the folder's name
    // into nested directories. The cast keeps isalnum defined for negative chars.
    c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  }
  std::random_device random;
  // The random number keeps repeated or parallel runs of one test apart.
  folder_ = std::filesystem::temp_directory_path() / ("corvane-e2e-" + name + "-" + std::to_string(random()));
  std::filesystem::create_directories(folder_ / "Modules");
  InstallModule(ModuleFile());
  std::filesystem::create_directories(folder_ / "Meshes" / "Corvane");
  std::filesystem::copy_file(CORVANE_E2E_MESH, folder_ / "Meshes" / "Corvane" / "Pellum.msh");
  std::filesystem::create_directories(folder_ / "Config" / "Corvane");
  if (target) {
    Write("Config/Corvane/target.ini", *target);
  }
}

TestRoot::~TestRoot() {
  // Kept when the test failed, so that its files can be looked at.
  if (!::testing::Test::HasFailure()) {
    // With an error code remove_all reports a failure there instead of throwing out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

void TestRoot::InstallModule(const std::filesystem::path& module) const {
  std::filesystem::copy_file(module, folder_ / "Modules" / module.filename());
}

std::string TestRoot::Write(const std::string& name, const std::string& content) const {
  const std::filesystem::path path = folder_ / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
  EXPECT_TRUE(out.good()) << "cannot write " << path;
  return path.string();
}
