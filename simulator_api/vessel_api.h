// The host's vessel classes. VESSEL is the host's view of one vessel; VESSEL2 adds the callback
// table through which the host drives a module's vessel. The host executable defines every
// member declared here, the do-nothing callback defaults included; a module derives from VESSEL2
// and overrides the callbacks it serves.
//
// Contracts: each member of VESSEL that the host defines is tagged in its entry of
// OAPI_FUNCTIONS (simulator_api/host_functions.h), from which the class declares it; none of
// them calls back into a module, and each may be called from any callback of the vessel's
// module. Every callback of VESSEL2 is called by the host on the simulation thread, one at a
// time, never before ConfigureClass; it may call any host function, and those tagged
// [calls back] re-enter the module before they return (a key callback that creates a vessel
// sees that vessel's callbacks run inside oapiCreateVesselEx).
#pragma once

#include "simulator_api/host_functions.h"
#include "simulator_api/types.h"

struct HUDPAINTSPEC;  ///< host's description of the head-up display; opaque to the module
#if !defined(_WIN32)
using HDC = void*;  ///< a device context to draw into; Windows has its own
#endif

/// One vessel as the host sees it. The module never constructs one directly: it constructs its
/// own VESSEL2-derived object inside ovcInit with the handle the host passes there.
class OAPIFUNC VESSEL {
 public:
  /// Binds the object to the host's vessel hVessel; fmodel is the flight-model level (0 simple,
  /// 1 realistic). The host owns hVessel; the object lives until the host calls ovcExit for it.
  VESSEL(OBJHANDLE hVessel, int fmodel = 1);
  virtual ~VESSEL();
  VESSEL(const VESSEL&) = delete;
  VESSEL& operator=(const VESSEL&) = delete;

  // The members the host defines, each with its contract: OAPI_FUNCTIONS' MEMBER entries
  // (simulator_api/host_functions.h).
#define OAPI_NOT_MEMBER(result, name, parameters, arguments, availability)
#define OAPI_DECLARE_MEMBER(result, name, parameters, arguments, availability) result name parameters const;
#undef OAPI_DEFAULT
#define OAPI_DEFAULT(value) = value
  OAPI_FUNCTIONS(OAPI_NOT_MEMBER, OAPI_DECLARE_MEMBER)
#undef OAPI_DEFAULT
#define OAPI_DEFAULT(value)
#undef OAPI_DECLARE_MEMBER
#undef OAPI_NOT_MEMBER

 private:
  OBJHANDLE hVessel_;  ///< the host's vessel; the host looks all else up from it
  int flightModel_;
};

// The keyboard-state table the host hands to OnBufferedKey: 256 bytes, one per key code.
constexpr DWORD kKeyK = 0x25;             ///< the K key's code, its entry in the table
constexpr unsigned char kKeyHeld = 0x80;  ///< the bit of an entry that is set while its key is down

/// Bytes a host's own VESSEL and VESSEL2 may hold beyond what the declarations here show. The
/// module allocates its vessel objects itself (ovcInit), so a host whose classes hold more data
/// would write it over the module's own fields: VESSEL2 leaves this much room after its data.
constexpr unsigned kHostDataRoom = 256;
/// Bytes past the room that tell whether a host's classes outgrew it: the module fills them
/// before the host's constructor runs and finds them changed after it if the host wrote there.
/// They also take what such a host writes, up to 1 KB of room and guard together, so that the
/// module can refuse the vessel before anything of its own lies under the host's data.
constexpr unsigned kHostDataGuard = 768;

/// The callback table. Slots in declaration order (VESSEL2_CALLBACKS below lists them); every
/// default does nothing and returns false or 0, except clbkSetStateEx, whose default applies
/// the record with DefSetStateEx.
class OAPIFUNC VESSEL2 : public VESSEL {
 public:
  VESSEL2(OBJHANDLE hVessel, int fmodel = 1);
  ~VESSEL2() override;

  /// Slot 0, class set-up: called once, right after ovcInit, before any other callback; cfg is
  /// the class's own configuration file, owned by the host and open during the call, or null.
  virtual void ConfigureClass(FILEHANDLE cfg);
  /// Slot 1, scenario save: write this vessel's lines to the open scenario file scn, owned by
  /// the host and open during the call only.
  virtual void SaveState(FILEHANDLE scn);
  /// Slot 2, scenario load: read this vessel's block from scn with oapiReadScenario_nextline
  /// into the VESSELSTATUS2 at status, which the host owns and applies afterwards; both are
  /// valid during the call only.
  virtual void LoadState(FILEHANDLE scn, void* status);
  /// Slot 3: a vessel created at run time receives its creator's VESSELSTATUS2 here, inside
  /// oapiCreateVesselEx; the record is valid during the call only.
  virtual void clbkSetStateEx(const void* status);
  /// Slot 4: after set-up and the initial state, before the first step.
  virtual void clbkPostCreation();
  /// Slot 5: the input focus moved to (getfocus true) or away from this vessel, inside
  /// oapiSetFocusObject: first the vessel that lost it, then the one that gained it.
  virtual void clbkFocusChanged(bool getfocus, OBJHANDLE hNewVessel, OBJHANDLE hOldVessel);
  /// Slot 6: before each step; simulation time, step length (s), modified Julian date.
  virtual void clbkPreStep(double simt, double simdt, double mjd);
  /// Slot 7, after each step: simulation time, step length (s), modified Julian date.
  virtual void AfterStep(double simt, double simdt, double mjd);
  /// Slot 8: a recorded event is played back; returns true if the vessel took it.
  virtual bool clbkPlaybackEvent(double simt, double eventTime, const char* eventType, const char* event);
  /// Slot 9: the host made a visual for this vessel.
  virtual void clbkVisualCreated(VISHANDLE vis, int refcount);
  /// Slot 10: the host is about to destroy that visual.
  virtual void clbkVisualDestroyed(VISHANDLE vis, int refcount);
  /// Slot 11: draw on the head-up display.
  virtual void clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hDC);
  /// Slot 12: the reaction-control mode changed.
  virtual void clbkRCSMode(int mode);
  /// Slot 13: the aerodynamic-control mode changed.
  virtual void clbkADCtrlMode(DWORD mode);
  /// Slot 14: the head-up display mode changed.
  virtual void clbkHUDMode(int mode);
  /// Slot 15: a multi-function display changed mode.
  virtual void clbkMFDMode(int mfd, int mode);
  /// Slot 16: a navigation mode was switched on or off.
  virtual void clbkNavMode(int mode, bool active);
  /// Slot 17: a docking port was docked to mate (null = undocked).
  virtual void clbkDockEvent(int dock, OBJHANDLE mate);
  /// Slot 18: animate the visual to simulation time simt.
  virtual void clbkAnimate(double simt);
  /// Slot 19: the keyboard state before buffered events; returns non-zero if the vessel took it.
  virtual int clbkConsumeDirectKey(char* kstate);
  /// Slot 20, buffered key: one key event; kstate is the host's 256-byte keyboard table, one
  /// byte per key code with bit 0x80 set while the key is held, valid during the call only.
  /// Returns non-zero if the vessel took the event.
  virtual int OnBufferedKey(DWORD key, bool down, char* kstate);
  /// Slot 21: load the generic cockpit view; returns true on success.
  virtual bool clbkLoadGenericCockpit();
  /// Slot 22: load 2-D panel id; returns true on success.
  virtual bool clbkLoadPanel(int id);
  /// Slot 23: a mouse event on a 2-D panel area; returns true if handled.
  virtual bool clbkPanelMouseEvent(int id, int event, int mx, int my);
  /// Slot 24: redraw a 2-D panel area; returns true if drawn.
  virtual bool clbkPanelRedrawEvent(int id, int event, SURFHANDLE surf);
  /// Slot 25: load virtual cockpit id; returns true on success.
  virtual bool clbkLoadVC(int id);
  /// Slot 26: a mouse event in the virtual cockpit at p; returns true if handled.
  virtual bool clbkVCMouseEvent(int id, int event, VECTOR3& p);
  /// Slot 27: redraw a virtual-cockpit area; returns true if drawn.
  virtual bool clbkVCRedrawEvent(int id, int event, SURFHANDLE surf);

 private:
  /// The host's, should its VESSEL or VESSEL2 be larger: never read or written here.
  [[maybe_unused]] unsigned char hostDataRoom_[kHostDataRoom];

 public:
  /// Neither the host's nor the module's data: the module that allocates the object fills it
  /// before the host's constructor runs, and refuses the vessel if the constructor changed it
  /// (its data did not fit the room). Nothing else reads or writes it.
  unsigned char hostDataGuard[kHostDataGuard];
};

// The table pointer, VESSEL's two fields, the room and its guard: a derived class's fields start
// after them.
static_assert(sizeof(VESSEL2) >= sizeof(void*) + sizeof(OBJHANDLE) + sizeof(int) + kHostDataRoom + kHostDataGuard,
              "VESSEL2 leaves room for kHostDataRoom bytes of the host's data before a module's fields");

/// VESSEL2's callbacks as a list, for the code that treats all of them alike: the host's
/// defaults, its calls through the table in either C++ ABI, the checks of the table's layout.
/// The class above is the interface and this list follows it: each entry is
/// ENTRY(slot, result type, name, parameter types), in slot order, and the one callback
/// whose default is not neutral (it applies the record) is STATE_DEFAULT(...) instead. A host
/// that defines its defaults from the list ties the two together: an entry the class does not
/// declare alike does not compile, a callback missing from the list is left undefined, and the
/// layout checks (tests/vessel_api_test.cpp) find one out of order.
#define VESSEL2_CALLBACKS(ENTRY, STATE_DEFAULT)                                 \
  ENTRY(0, void, ConfigureClass, (FILEHANDLE))                                  \
  ENTRY(1, void, SaveState, (FILEHANDLE))                                       \
  ENTRY(2, void, LoadState, (FILEHANDLE, void*))                                \
  STATE_DEFAULT(3, void, clbkSetStateEx, (const void*))                         \
  ENTRY(4, void, clbkPostCreation, ())                                          \
  ENTRY(5, void, clbkFocusChanged, (bool, OBJHANDLE, OBJHANDLE))                \
  ENTRY(6, void, clbkPreStep, (double, double, double))                         \
  ENTRY(7, void, AfterStep, (double, double, double))                           \
  ENTRY(8, bool, clbkPlaybackEvent, (double, double, const char*, const char*)) \
  ENTRY(9, void, clbkVisualCreated, (VISHANDLE, int))                           \
  ENTRY(10, void, clbkVisualDestroyed, (VISHANDLE, int))                        \
  ENTRY(11, void, clbkDrawHUD, (int, const HUDPAINTSPEC*, HDC))                 \
  ENTRY(12, void, clbkRCSMode, (int))                                           \
  ENTRY(13, void, clbkADCtrlMode, (DWORD))                                      \
  ENTRY(14, void, clbkHUDMode, (int))                                           \
  ENTRY(15, void, clbkMFDMode, (int, int))                                      \
  ENTRY(16, void, clbkNavMode, (int, bool))                                     \
  ENTRY(17, void, clbkDockEvent, (int, OBJHANDLE))                              \
  ENTRY(18, void, clbkAnimate, (double))                                        \
  ENTRY(19, int, clbkConsumeDirectKey, (char*))                                 \
  ENTRY(20, int, OnBufferedKey, (DWORD, bool, char*))                           \
  ENTRY(21, bool, clbkLoadGenericCockpit, ())                                   \
  ENTRY(22, bool, clbkLoadPanel, (int))                                         \
  ENTRY(23, bool, clbkPanelMouseEvent, (int, int, int, int))                    \
  ENTRY(24, bool, clbkPanelRedrawEvent, (int, int, SURFHANDLE))                 \
  ENTRY(25, bool, clbkLoadVC, (int))                                            \
  ENTRY(26, bool, clbkVCMouseEvent, (int, int, VECTOR3&))                       \
  ENTRY(27, bool, clbkVCRedrawEvent, (int, int, SURFHANDLE))

#define VESSEL2_COUNT_CALLBACK(slot, result, name, parameters) +1  // NOLINT(bugprone-macro-parentheses): a term
/// The number of callbacks in VESSEL2's table (its destructor entries not counted).
constexpr unsigned kVessel2CallbackCount = 0 VESSEL2_CALLBACKS(VESSEL2_COUNT_CALLBACK, VESSEL2_COUNT_CALLBACK);
#undef VESSEL2_COUNT_CALLBACK

/// A neutral default, for a host's definitions from the list: does nothing and returns false
/// or 0. Use as VESSEL2_CALLBACKS(VESSEL2_NEUTRAL_DEFAULT, ...), with clbkSetStateEx's own.
#define VESSEL2_NEUTRAL_DEFAULT(slot, result, name, parameters) \
  result VESSEL2::name parameters { return result(); }
