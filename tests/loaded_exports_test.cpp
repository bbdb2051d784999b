// The export names of a loaded image, read in place: a PE32 and a PE32+ image laid out as the
// system's loader maps them, an image without exports, a name without its end, and tables past
// the image's size.
#include "binding/loaded_exports.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/hosted.h"

namespace {

void Put(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) {
    bytes[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
  }
}

constexpr std::size_t kOptional = 0x80 + 24;

// The image's size in its optional header (SizeOfImage), which bounds every read of it.
void SetImageSize(std::vector<unsigned char>& image) {
  Put(image, kOptional + 56, static_cast<std::uint32_t>(image.size()), 4);
}

// An image as mapped: headers at 0, the export directory at 0x200, the name table at 0x300, the
// names from 0x400, 0x1000 bytes in all. RVAs are offsets into it.
std::vector<unsigned char> MappedImage(bool wide, const std::vector<std::string>& names, bool withExports = true) {
  std::vector<unsigned char> image(0x1000, 0);
  image[0] = 'M';
  image[1] = 'Z';
  Put(image, 0x3C, 0x80, 4);
  image[0x80] = 'P';
  image[0x81] = 'E';
  const std::size_t optional = kOptional;
  Put(image, 0x80 + 4 + 16, wide ? 240 : 224, 2);  // the optional header's size
  Put(image, optional, wide ? 0x20B : 0x10B, 2);
  SetImageSize(image);
  const std::size_t directories = optional + (wide ? 108 : 92);
  Put(image, directories, 16, 4);
  Put(image, directories + 4, withExports ? 0x200 : 0, 4);
  Put(image, 0x200 + 24, static_cast<std::uint32_t>(names.size()), 4);
  Put(image, 0x200 + 32, 0x300, 4);
  std::size_t at = 0x400;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Put(image, 0x300 + 4 * i, static_cast<std::uint32_t>(at), 4);
    for (const char c : names[i]) {
      image[at++] = static_cast<unsigned char>(c);
    }
    image[at++] = 0;
  }
  return image;
}

std::vector<std::string> NamesOf(const binding::ExportNames& exports) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < exports.Count(); ++i) {
    const binding::TextView name = exports.Name(i);
    names.emplace_back(name.data, name.size);
  }
  return names;
}

TEST(LoadedExports, ReadsTheNamesOfA32And64BitImage) {
  const std::vector<std::string> names = {"?InitLib@@YAXPAUHINSTANCE__@@@Z", "InitModule", "ovcInit"};
  for (const bool wide : {false, true}) {
    const std::vector<unsigned char> image = MappedImage(wide, names);
    const binding::LoadedImageExports exports(image.data());
    EXPECT_EQ(NamesOf(exports), names) << (wide ? "PE32+" : "PE32");
    EXPECT_EQ(exports.Name(names.size()).size, 0U) << "past the last name: nothing";
  }
}

TEST(LoadedExports, NoImageOrNoExportDirectoryHasNoNames) {
  EXPECT_EQ(binding::LoadedImageExports(nullptr).Count(), 0U);
  const std::vector<unsigned char> withoutExports = MappedImage(false, {"a"}, false);
  EXPECT_EQ(binding::LoadedImageExports(withoutExports.data()).Count(), 0U);
  std::vector<unsigned char> notPe = MappedImage(false, {"a"});
  notPe[0x80] = 'X';
  EXPECT_EQ(binding::LoadedImageExports(notPe.data()).Count(), 0U);
}

TEST(LoadedExports, ANameWithoutItsEndIsCutWhereNoDecodingTakesIt) {
  std::vector<unsigned char> image = MappedImage(false, {"?f@@YAXXZ"});
  image.resize(0x400 + binding::kMaxNameLength + 64);
  SetImageSize(image);
  for (std::size_t at = 0x400 + 9; at < image.size(); ++at) {
    image[at] = 'H';  // the name's NUL and all after it: a name that never ends
  }
  const binding::LoadedImageExports exports(image.data());
  ASSERT_EQ(exports.Count(), 1U);
  EXPECT_EQ(exports.Name(0).size, binding::kMaxNameLength + 1);
  binding::DecodedName decoded;
  EXPECT_NE(binding::Decode(exports.Name(0), decoded), binding::DecodeStatus::Decoded);

  // Nor past the image's end, where the name's section ends first.
  image.resize(0x400 + 100);
  SetImageSize(image);
  const binding::LoadedImageExports shorter(image.data());
  ASSERT_EQ(shorter.Count(), 1U);
  EXPECT_EQ(shorter.Name(0).size, 100U);
}

// The headers bound every read: a directory or name table past the image's size (SizeOfImage)
// exports no names, and a section past it is none.
TEST(LoadedExports, NothingPastTheImagesSizeIsRead) {
  std::vector<unsigned char> image = MappedImage(false, {"InitModule"});
  Put(image, kOptional + 56, 0x200, 4);  // the export directory lies at the image's end
  EXPECT_EQ(binding::LoadedImageExports(image.data()).Count(), 0U);
  Put(image, kOptional + 56, 0x300, 4);  // the directory, but not the name table
  EXPECT_EQ(binding::LoadedImageExports(image.data()).Count(), 0U);
  Put(image, kOptional + 56, 0x404, 4);  // the table, and the name's first 4 bytes
  const binding::LoadedImageExports cut(image.data());
  ASSERT_EQ(cut.Count(), 1U);
  EXPECT_EQ(std::string(cut.Name(0).data, cut.Name(0).size), "Init");
}

// The loader's binary search: every name of a table in order is found; in a table out of
// order, the names its steps pass over are not, as with Windows' loader.
TEST(LoadedExports, TheLoadersSearchFindsWhatItsStepsReach) {
  const binding::ExportNameList sorted({"?A@@YAXXZ", "?B@@YAXXZ", "?C@@YAXXZ", "?D@@YAXXZ", "InitModule", "ovcInit"});
  for (std::size_t i = 0; i < sorted.Count(); ++i) {
    EXPECT_EQ(binding::LoaderNameSearch(sorted, sorted.Name(i)), i);
  }
  EXPECT_EQ(binding::LoaderNameSearch(sorted, binding::ViewOf("?B@@YAXXZ2")), binding::kNoExport);
  EXPECT_EQ(binding::LoaderNameSearch(sorted, binding::ViewOf("?B@@YAXX")), binding::kNoExport);
  EXPECT_EQ(binding::LoaderNameSearch(binding::ExportNameList({}), binding::ViewOf("a")), binding::kNoExport);
  // Bytes compare unsigned: a name with a byte above 0x7F comes after every ASCII one.
  const binding::ExportNameList high({"a", "z", "\xE9t\xE9"});
  EXPECT_EQ(binding::LoaderNameSearch(high, binding::ViewOf("\xE9t\xE9")), 2U);

  // Out of order: the first probe is the middle one, (0 + 2) / 2; "?Z" below it is never seen.
  const binding::ExportNameList unsorted({"?Z@@YAXXZ", "?A@@YAXXZ", "?B@@YAXXZ"});
  EXPECT_EQ(binding::LoaderNameSearch(unsorted, binding::ViewOf("?Z@@YAXXZ")), binding::kNoExport);
  EXPECT_EQ(binding::LoaderNameSearch(unsorted, binding::ViewOf("?A@@YAXXZ")), 1U);
  EXPECT_EQ(binding::LoaderNameSearch(unsorted, binding::ViewOf("?B@@YAXXZ")), 2U);
}

// A section found by name in the mapped image's own section table, as the start-up finds its
// lists: the first of that name, its virtual size, and nothing for a name only close to it.
TEST(LoadedExports, FindsASectionByItsNameInTheImage) {
  std::vector<unsigned char> image = MappedImage(false, {});
  const std::size_t coff = 0x80 + 4;
  const std::size_t optionalSize = 224;
  Put(image, coff + 2, 3, 2);
  Put(image, coff + 16, optionalSize, 2);
  const std::size_t table = coff + 20 + optionalSize;
  const char* names[] = {".hostfnX", ".hostfns", ".hostfns"};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t c = 0; c < 8; ++c) {
      image[table + 40 * i + c] = static_cast<unsigned char>(names[i][c]);
    }
    Put(image, table + 40 * i + 8, static_cast<std::uint32_t>(16 + i), 4);              // virtual size
    Put(image, table + 40 * i + 12, static_cast<std::uint32_t>(0x800 + 0x100 * i), 4);  // virtual address
  }
  const binding::TextView found = binding::LoadedImageSection(image.data(), ".hostfns");
  EXPECT_EQ(found.data, reinterpret_cast<const char*>(image.data()) + 0x900);
  EXPECT_EQ(found.size, 17U);
  EXPECT_EQ(binding::LoadedImageSection(image.data(), ".hostcnt").data, nullptr);
  EXPECT_EQ(binding::LoadedImageSection(image.data(), ".hostfn").data, nullptr);
  EXPECT_EQ(binding::LoadedImageSection(nullptr, ".hostfns").data, nullptr);
  Put(image, kOptional + 56, 0x900 + 16, 4);  // the image ends a byte before the section does
  EXPECT_EQ(binding::LoadedImageSection(image.data(), ".hostfns").data, nullptr);
}

}  // namespace
