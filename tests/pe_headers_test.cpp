// The one reader of PE headers (binding/pe_headers.h): where a damaged image's headers stop being
// whole, the fields of a whole one, its data directories, and where a relative address lies in a
// file and in a mapped image.
#include "binding/pe_headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "binding/hosted.h"
#include "tests/pe_image_builder.h"

namespace {

constexpr std::size_t kFileHeader = 0x84;  // the builder's, after "PE\0\0" at 0x80
constexpr std::size_t kOptional = 0x98;

binding::PeHeaders FileHeaders(const std::string& image) {
  return binding::PeHeaders(binding::ImageBytes(image.data(), image.size()), binding::PeForm::File);
}

std::string With(std::string image, std::size_t at, std::uint32_t value, unsigned width) {
  Put(image, at, value, width);
  return image;
}

std::string StringOf(binding::TextView text) { return std::string(text.data == nullptr ? "" : text.data, text.size); }

std::string Image() {
  return PeImageBuilder().Section(".text", std::string(16, '\xC3')).Exports({"InitModule"}).Build();
}

TEST(PeHeaders, TheFirstPartThatIsNotWholeIsTheFault) {
  const std::string image = Image();
  struct Case {
    const char* what;
    std::string bytes;
    binding::PeFault fault;
    bool signature;  ///< whether "PE\0\0" is where e_lfanew says
  };
  const std::vector<Case> cases = {
      {"a whole image", image, binding::PeFault::None, true},
      {"a DOS header cut short", image.substr(0, 0x3F), binding::PeFault::NoDosHeader, false},
      {"e_lfanew past the end", With(image, 0x3C, 0x7FFFFFF0, 4), binding::PeFault::FileHeaderCut, false},
      {"the file header cut short", image.substr(0, kFileHeader + 19), binding::PeFault::FileHeaderCut, true},
      {"no signature", With(image, 0x81, 'X', 1), binding::PeFault::NoSignature, false},
      {"an optional header past the end", With(image, kFileHeader + 16, 0xFFFF, 2), binding::PeFault::OptionalHeaderCut,
       true},
      {"a section table past the end", With(image, kFileHeader + 2, 0x1000, 2), binding::PeFault::SectionTableCut,
       true},
  };
  for (const Case& c : cases) {
    const binding::PeHeaders pe = FileHeaders(c.bytes);
    EXPECT_EQ(pe.Fault(), c.fault) << c.what;
    EXPECT_EQ(pe.HasSignature(), c.signature) << c.what;
    EXPECT_EQ(pe.SectionTableWhole(), c.fault == binding::PeFault::None) << c.what;
  }
}

TEST(PeHeaders, ReadsTheFieldsAndSectionsOfAWholeImage) {
  const std::string image = Image();
  const binding::PeHeaders pe = FileHeaders(image);
  ASSERT_EQ(pe.Fault(), binding::PeFault::None);
  EXPECT_EQ(pe.PeAt(), 0x80U);
  EXPECT_EQ(pe.Machine(), 0x14CU);
  EXPECT_EQ(pe.Characteristics(), 0x2102U);
  EXPECT_EQ(pe.Magic(), binding::PeHeaders::kPe32);
  EXPECT_FALSE(pe.Wide());
  ASSERT_TRUE(pe.HoldsLayout());
  EXPECT_EQ(pe.SectionAlignment(), 0x1000U);
  EXPECT_EQ(pe.FileAlignment(), 0x200U);
  EXPECT_EQ(pe.ImageSize(), 0x3000U);
  EXPECT_EQ(pe.HeadersSize(), PeImageBuilder::kFirstSectionAt);
  ASSERT_EQ(pe.SectionCount(), 2U);
  const binding::PeSection text = pe.Section(0);
  EXPECT_EQ(StringOf(text.name), ".text");
  EXPECT_EQ(text.virtualAddress, 0x1000U);
  EXPECT_EQ(text.rawAt, PeImageBuilder::kFirstSectionAt);
  EXPECT_EQ(text.rawSize, 16U);
  EXPECT_EQ(pe.FindSection(binding::ViewOf(".edata")), 1U);
  EXPECT_EQ(pe.FindSection(binding::ViewOf(".edat")), binding::PeHeaders::kNoSection);
  EXPECT_EQ(StringOf(pe.Section(2).name), "") << "past the last section: an empty entry";
}

// A directory is there only within the count the header gives, 16 at most, and the optional
// header's size; the export directory is the first.
TEST(PeHeaders, ADataDirectoryIsThereOnlyWithinTheCountAndTheHeader) {
  const std::string image = Image();
  std::uint32_t address = 0;
  std::uint32_t size = 0;
  ASSERT_TRUE(FileHeaders(image).Directory(0, address, size));
  EXPECT_EQ(address, 0x2000U);
  EXPECT_EQ(size, image.size() - 0x410);
  EXPECT_TRUE(FileHeaders(image).Directory(15, address, size));
  EXPECT_FALSE(FileHeaders(image).Directory(16, address, size)) << "no more than 16";
  const std::string one = With(image, kOptional + 92, 1, 4);
  EXPECT_TRUE(FileHeaders(one).Directory(0, address, size));
  EXPECT_FALSE(FileHeaders(one).Directory(1, address, size)) << "past the count";
  const std::string shortHeader = With(image, kFileHeader + 16, 96 + 8, 2);  // room for directory 0 alone
  EXPECT_TRUE(FileHeaders(shortHeader).Directory(0, address, size));
  EXPECT_FALSE(FileHeaders(shortHeader).Directory(1, address, size)) << "past the optional header";
  EXPECT_FALSE(FileHeaders(With(image, kOptional, 0x107, 2)).Directory(0, address, size)) << "an unknown magic";
}

// In a file, an address lies in the data of the section that holds it, cut by the file's end;
// in a mapped image it is the offset itself, up to the image's end.
TEST(PeHeaders, AnAddressLiesThroughTheSectionsInAFileAndAtItsOffsetWhenMapped) {
  const std::string image = Image();
  binding::PeSpan span;
  const binding::PeHeaders file = FileHeaders(image);
  ASSERT_TRUE(file.Locate(0x1004, span));
  EXPECT_EQ(span.offset, PeImageBuilder::kFirstSectionAt + 4);
  EXPECT_EQ(span.bytesLeft, 12U) << "to the end of the section's data";
  EXPECT_FALSE(file.Locate(0x1010, span)) << "past the section's data";
  EXPECT_FALSE(file.Locate(0x400, span)) << "in no section";
  const std::string cut = image.substr(0, image.size() - 8);
  ASSERT_TRUE(FileHeaders(cut).Locate(0x2000, span));
  EXPECT_EQ(span.bytesLeft, cut.size() - 0x410) << "cut by the file's end";

  const binding::PeHeaders mapped(binding::ImageBytes(image.data(), image.size()), binding::PeForm::Mapped);
  ASSERT_TRUE(mapped.Locate(0x400, span));
  EXPECT_EQ(span.offset, 0x400U);
  EXPECT_EQ(span.bytesLeft, image.size() - 0x400);
  EXPECT_FALSE(mapped.Locate(image.size(), span));
}

// A mapped image is bounded by the size its header gives (SizeOfImage); one without the
// signatures is none.
TEST(PeHeaders, AMappedImageIsBoundedByItsSize) {
  const std::string image = Image();
  EXPECT_EQ(binding::MappedImageBytes(image.data()).Size(), 0x3000U);
  EXPECT_EQ(binding::MappedImageBytes(nullptr).Size(), 0U);
  const std::string noSignature = With(image, 0x80, 'X', 1);
  EXPECT_EQ(binding::MappedImageBytes(noSignature.data()).Size(), 0U);
  const std::string unknownMagic = With(image, kOptional, 0x107, 2);
  EXPECT_EQ(binding::MappedImageBytes(unknownMagic.data()).Size(), 0U);
}

}  // namespace
