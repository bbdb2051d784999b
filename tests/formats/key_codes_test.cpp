// Key names and the codes of the keyboard table.
#include "sim/formats/key_codes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "simulator_api/vessel_api.h"

namespace {

// Checks the key table in both directions: the first test pins which spellings KeyCodeFromName
// takes or refuses, and the second sends each code from 0 to 255 through KeyName and back.
TEST(KeyCodesTest, NamesAndCodes) {
  struct Name {
    const char* name;
    std::optional<DWORD> code;  ///< none: the name is refused
  };
  const Name names[] = {
      {"K", kKeyK},
      {"k", kKeyK},
      {"0x25", kKeyK},
      {"ESCAPE", 0x01},
      {"Return", 0x1C},
      {"space", 0x39},
      {"1", 0x02},
      {"0", 0x0B},
      {"0x00", 0x00},
      {"0xff", 0xFF},
      {"0XAB", 0xAB},
      {"", std::nullopt},
      {"KK", std::nullopt},
      {"0x", std::nullopt},
      {"0x100", std::nullopt},
      {"0x1G", std::nullopt},
      {"0x-1", std::nullopt},
      {"F1", std::nullopt},
  };
  for (const Name& name : names) {
    const Result<DWORD> code = KeyCodeFromName(name.name);
    // Stops the test on a mismatch, because the branch below dereferences both optionals: an
    // accepted "KK" would otherwise read an empty name.code.
    ASSERT_EQ(code.has_value(), name.code.has_value()) << '"' << name.name << '"';
    if (code) {
      EXPECT_EQ(*code, *name.code) << '"' << name.name << '"';
    } else {
      EXPECT_EQ(code.error(), "unknown key \"" + std::string(name.name) + "\" (use a letter, a digit or 0xNN)");
    }
  }
}

TEST(KeyCodesTest, EveryCodeIsNamedAsItReadsBack) {
  for (DWORD code = 0; code < 256; ++code) {
    const std::string name = KeyName(code);
    const Result<DWORD> read = KeyCodeFromName(name);
    ASSERT_TRUE(read) << name;
    EXPECT_EQ(*read, code) << name;
  }
  // The sweep can't tell "K" from "0x25", since both read back as kKeyK, so the written form is
  // pinned here.
  EXPECT_EQ(KeyName(kKeyK), "K");
  EXPECT_EQ(KeyName(0x3B), "0x3B");
}

}  // namespace
