// The look at a module file before the loader maps it (sim/platform/module_file_check.h): a
// table of damaged images, each with the one line the flight gives for it, and the whole image
// that goes to the loader. The images are the builder's, damaged in one field each.
#include "sim/platform/module_file_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pe_image_builder.h"

namespace {

// Where the builder's headers are: the signature at 0x80, the file header after it, the
// optional header (224 bytes) at 0x98, then the section table.
constexpr std::size_t kFileHeader = 0x84;
constexpr std::size_t kOptional = 0x98;
constexpr std::size_t kSectionTable = kOptional + 224;

// A DLL with code and an export table, which every check passes.
std::string GoodModule() {
  return PeImageBuilder().Section(".text", std::string(16, '\xC3')).Exports({"InitModule", "ovcInit"}).Build();
}

std::string With(std::string image, std::size_t at, std::uint32_t value, unsigned width) {
  Put(image, at, value, width);
  return image;
}

std::string ProblemOf(const Status& status) { return status ? "" : status.error(); }

std::string Bytes(const std::string& image) { return " (" + std::to_string(image.size()) + " bytes)"; }

struct BadImage {
  const char* what;
  std::string image;
  std::string line;  ///< the whole line after "bad.dll: "
};

TEST(ModuleFileCheck, EachDamagedImageIsOneLineNamingTheFileAndTheFault) {
  const std::string good = GoodModule();
  const std::string notWhole = ": not a whole module file";
  const std::string cut = good.substr(0, good.size() - 1);
  const std::string lastSection = std::to_string(PeImageBuilder::kFirstSectionAt + 16);
  // The symbol table's names: their length (16 bytes, itself included) runs past the end.
  const std::string symbolNames =
      With(With(good, kFileHeader + 8, static_cast<std::uint32_t>(good.size()), 4), kFileHeader + 12, 0, 4) +
      std::string("\x10\0\0\0", 4);
  const std::string noElfClass = std::string(
                                     "\x7f"
                                     "ELF",
                                     4) +
                                 std::string(12, '\0');
  const std::vector<BadImage> cases = {
      {"no module at all", "#!/bin/sh\necho hello\n", "not a module file: neither an ELF nor a PE image (21 bytes)"},
      {"three bytes", "abc", "too short to be a module file (3 bytes)"},
      {"a DOS header cut short", "MZ", "cut short within the DOS header (2 bytes)"},
      {"e_lfanew past the end", With(good, 0x3C, 0x2E2E2E2E, 4),
       "cut short before the end of the PE header at byte 774778414" + Bytes(good)},
      {"no PE signature", With(good, 0x80, 'X', 1), "no PE signature at byte 128" + Bytes(good)},
      {"an optional header past the end", With(good, kFileHeader + 16, 0xFFFF, 2),
       "the optional header (bytes 152 to 65687) runs past the end" + Bytes(good)},
      {"headers past the end", With(good, kOptional + 60, 0x100000, 4),
       "the headers (1048576 bytes) run past the end" + Bytes(good)},
      {"a section table past the end", With(good, kFileHeader + 2, 0x1000, 2),
       "the section table (4096 entries at byte 376) runs past the end" + Bytes(good)},
      {"the last section cut short by a byte", cut,
       "section .edata (bytes " + lastSection + " to " + std::to_string(good.size()) + ") runs past the end" +
           Bytes(cut)},
      {"a symbol table past the end", With(With(good, kFileHeader + 8, 0x10000, 4), kFileHeader + 12, 1, 4),
       "the symbol table (1 entry at byte 65536) runs past the end" + Bytes(good)},
      {"symbol names past the end", symbolNames,
       "the symbol names (from byte " + std::to_string(good.size()) + ") run past the end" + Bytes(symbolNames)},
      {"an ELF identification cut short",
       std::string("\x7f"
                   "ELF",
                   4),
       "cut short within the ELF identification (4 bytes)"},
      {"an ELF header of no class", noElfClass, "an ELF header of unknown class or byte order (16 bytes)"},
  };
  for (const BadImage& row : cases) {
    EXPECT_EQ(ProblemOf(CheckModuleBytes("bad.dll", row.image)), "bad.dll: " + row.line + notWhole) << row.what;
  }
}

// Whole images the loader would refuse: the layout (binding_check_test.cpp has a row of each
// fault) and one not marked a DLL, named after the file alone.
TEST(ModuleFileCheck, AWholeImageTheLoaderRefusesIsOneLine) {
  const std::string good = GoodModule();
  const std::string refused = ", which Windows' loader refuses";
  const std::vector<BadImage> cases = {
      {"a section within the headers", With(good, kSectionTable + 12, 0, 4),
       "section .text at address 0x0, within the headers (which end at 0x1000)" + refused},
      {"a section alignment of 3", With(good, kOptional + 32, 3, 4),
       "a section alignment of 0x3, not a power of two" + refused},
      {"an export directory beyond the image", With(good, kOptional + 96, 0x7FFFF000, 4),
       "the export directory at address 0x7FFFF000 (" + std::to_string(good.size() - 0x410) +
           " bytes), beyond the image's size (0x3000)" + refused},
      {"no DLL", With(good, kFileHeader + 18, 0x0102, 2),
       "its header does not mark it a DLL (IMAGE_FILE_DLL), so Windows' loader does not load it as a module"},
  };
  for (const BadImage& row : cases) {
    EXPECT_EQ(ProblemOf(CheckModuleBytes("bad.dll", row.image)), "bad.dll: " + row.line) << row.what;
  }
  EXPECT_EQ(ProblemOf(CheckModuleBytes("module.dll", good)), "");
}

// The checks --check-binding makes of either file alone: each names its fault, and passes every
// file it is not about.
TEST(ModuleFileCheck, EachCheckPassesWhatItIsNotAbout) {
  const std::string good = GoodModule();
  const std::string arm = With(good, kFileHeader, 0x1C4, 2);
  EXPECT_EQ(ProblemOf(CheckPeMachine(arm)),
            "a PE image for machine type 0x1C4, not 32-bit x86, which the simulator is");
  const std::string noDll = With(good, kFileHeader + 18, 0x0102, 2);
  const std::string cut = good.substr(0, 0x100);
  for (const std::string& other : {good, cut,
                                   std::string("\x7f"
                                               "ELF",
                                               4),
                                   std::string("text")}) {
    EXPECT_EQ(ProblemOf(CheckPeMachine(other)), "");
    EXPECT_EQ(ProblemOf(CheckPeModule(other)), "");
    EXPECT_EQ(ProblemOf(CheckPeLayout(other)), "");
  }
  EXPECT_EQ(ProblemOf(CheckPeLayout(noDll)), "") << "a layout the loader maps";
  EXPECT_EQ(ProblemOf(CheckModuleImage(good)), "");
  EXPECT_EQ(ProblemOf(CheckModuleImage(cut)), "the optional header (bytes 152 to 376) runs past the end");
}

// A file is read whole and checked; one that cannot be read is named with why.
TEST(ModuleFileCheck, AFileIsReadWholeOrNamed) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvane_module_file_check";
  std::filesystem::create_directories(folder);
  const std::string good = GoodModule();
  std::ofstream(folder / "good.dll", std::ios::binary) << good;
  std::ofstream(folder / "cut.dll", std::ios::binary) << good.substr(0, 2);

  const Result<std::string> read = ReadModuleFile(folder / "good.dll");
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(*read, good);
  const Result<std::string> cut = ReadModuleFile(folder / "cut.dll");
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(),
            (folder / "cut.dll").string() + ": cut short within the DOS header (2 bytes): not a whole module file");
  const Result<std::string> absent = ReadModuleFile(folder / "absent.dll");
  ASSERT_FALSE(absent.has_value());
  EXPECT_EQ(absent.error().rfind((folder / "absent.dll").string() + ": cannot read the module file: ", 0), 0U)
      << absent.error();
  std::filesystem::remove_all(folder);
}

}  // namespace
