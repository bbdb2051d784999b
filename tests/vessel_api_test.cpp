#include "simulator_api/vessel_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

#if defined(__GXX_ABI_VERSION)
// Under the Itanium C++ ABI a pointer to a virtual member function holds 1 + the byte offset of
// its entry in the table; the virtual destructor of VESSEL takes the first two entries.
template <typename Member>
std::ptrdiff_t TableSlot(Member member) {
  std::uintptr_t raw = 0;
  std::memcpy(&raw, &member, sizeof raw);
  constexpr std::uintptr_t kDestructorEntries = 2;
  return static_cast<std::ptrdiff_t>((raw - 1) / sizeof(void*) - kDestructorEntries);
}

// One callback of the table: its name and where GCC's layout puts it.
struct Callback {
  const char* name;
  std::ptrdiff_t gccSlot;
};
// The callbacks of the list (simulator_api/vessel_api.h), in its order, each with the slot the
// list gives it.
struct ListedCallback {
  std::ptrdiff_t slot;
  Callback callback;
};
#define CORVANE_CALLBACK(slot, result, member, parameters) \
  ListedCallback{slot, Callback{#member, TableSlot(&VESSEL2::member)}},
const ListedCallback kCallbacks[] = {VESSEL2_CALLBACKS(CORVANE_CALLBACK, CORVANE_CALLBACK)};
#undef CORVANE_CALLBACK
constexpr std::ptrdiff_t kCallbackCount = kVessel2CallbackCount;
static_assert(sizeof kCallbacks / sizeof kCallbacks[0] == kCallbackCount, "the list's count");
static_assert(kVessel2CallbackCount == 28, "the simulator's VESSEL2 has 28 callbacks");

TEST(VesselApi, CallbacksSitInTheirSlots) {
  for (std::ptrdiff_t i = 0; i < kCallbackCount; ++i) {
    EXPECT_EQ(kCallbacks[i].slot, i) << kCallbacks[i].callback.name << ": the list's slots count up from 0";
    EXPECT_EQ(kCallbacks[i].callback.gccSlot, i) << kCallbacks[i].callback.name << " is out of place";
  }
}

#if defined(CORVANE_MSVC_COMPILE)
// The same table in Microsoft's ABI, the simulator's own, as clang-cl lays it out for a class
// derived from VESSEL2: entry 0 the scalar deleting destructor, then the callbacks in slot order.
TEST(VesselApi, CallbacksSitInTheirSlotsInMicrosoftsAbi) {
  const std::string dump = testing::TempDir() + "microsoft_table_layout.txt";
  const std::string command = std::string(CORVANE_MSVC_COMPILE) + " -Xclang -fdump-vtable-layouts /Fo" +
                              testing::TempDir() + "microsoft_table_probe.obj -- " + CORVANE_SOURCE_DIR +
                              "/tests/microsoft_table_probe.cpp > " + dump + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::ifstream in(dump);
  std::vector<std::string> entries;  // what each entry of VESSEL2's table holds, in order
  bool inTable = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VFTable for 'VESSEL' in 'VESSEL2'", 0) == 0) {
      inTable = true;
    } else if (inTable && line.empty()) {
      break;
    } else if (inTable) {
      const std::size_t bar = line.find("| ");
      ASSERT_NE(bar, std::string::npos) << line;
      EXPECT_EQ(std::stoul(line.substr(0, bar)), entries.size()) << line;
      entries.push_back(line.substr(bar + 2));
    }
  }
  ASSERT_EQ(entries.size(), 1u + kCallbackCount) << "VESSEL2's table in " << dump;
  EXPECT_EQ(entries[0], "VESSEL2::~VESSEL2() [scalar deleting]");
  for (std::ptrdiff_t i = 0; i < kCallbackCount; ++i) {
    const std::string member = std::string("VESSEL2::") + kCallbacks[i].callback.name + "(";
    EXPECT_NE(entries[1 + i].find(member), std::string::npos)
        << "slot " << i << " holds " << entries[1 + i] << ", not " << kCallbacks[i].callback.name;
  }
}
#endif
#endif

TEST(VesselApi, StatusRecordKeepsItsFieldOrder) {
  // The offsets are fixed by the host's 32-bit layout (checked there at compile time); on every
  // platform the touched fields keep their order and the tail follows them.
  EXPECT_EQ(offsetof(VESSELSTATUS2, version), 0u);
  EXPECT_LT(offsetof(VESSELSTATUS2, rbody), offsetof(VESSELSTATUS2, status));
  EXPECT_EQ(offsetof(VESSELSTATUS2, rpos), offsetof(VESSELSTATUS2, status) + sizeof(int));
  EXPECT_EQ(offsetof(VESSELSTATUS2, rvel), offsetof(VESSELSTATUS2, rpos) + sizeof(VECTOR3));
  EXPECT_EQ(sizeof(VESSELSTATUS2) % 8, 0u);
}

}  // namespace
