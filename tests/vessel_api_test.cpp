#include "host/vessel_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

TEST(VesselApi, CallbacksSitInTheirSlots) {
  const std::ptrdiff_t slots[] = {
      TableSlot(&VESSEL2::ConfigureClass),
      TableSlot(&VESSEL2::SaveState),
      TableSlot(&VESSEL2::LoadState),
      TableSlot(&VESSEL2::clbkSetStateEx),
      TableSlot(&VESSEL2::clbkPostCreation),
      TableSlot(&VESSEL2::clbkFocusChanged),
      TableSlot(&VESSEL2::clbkPreStep),
      TableSlot(&VESSEL2::AfterStep),
      TableSlot(&VESSEL2::clbkPlaybackEvent),
      TableSlot(&VESSEL2::clbkVisualCreated),
      TableSlot(&VESSEL2::clbkVisualDestroyed),
      TableSlot(&VESSEL2::clbkDrawHUD),
      TableSlot(&VESSEL2::clbkRCSMode),
      TableSlot(&VESSEL2::clbkADCtrlMode),
      TableSlot(&VESSEL2::clbkHUDMode),
      TableSlot(&VESSEL2::clbkMFDMode),
      TableSlot(&VESSEL2::clbkNavMode),
      TableSlot(&VESSEL2::clbkDockEvent),
      TableSlot(&VESSEL2::clbkAnimate),
      TableSlot(&VESSEL2::clbkConsumeDirectKey),
      TableSlot(&VESSEL2::OnBufferedKey),
      TableSlot(&VESSEL2::clbkLoadGenericCockpit),
      TableSlot(&VESSEL2::clbkLoadPanel),
      TableSlot(&VESSEL2::clbkPanelMouseEvent),
      TableSlot(&VESSEL2::clbkPanelRedrawEvent),
      TableSlot(&VESSEL2::clbkLoadVC),
      TableSlot(&VESSEL2::clbkVCMouseEvent),
      TableSlot(&VESSEL2::clbkVCRedrawEvent),
  };
  static_assert(sizeof slots / sizeof slots[0] == 28, "28 callbacks");
  for (std::ptrdiff_t i = 0; i < 28; ++i) {
    EXPECT_EQ(slots[i], i) << "callback " << i << " is out of place";
  }
}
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
