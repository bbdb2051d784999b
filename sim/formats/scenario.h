// A scenario as the host reads it from its text format (described in docs/scenario.md): the
// run's settings, the celestial bodies, the focus vessel and one block of lines per vessel.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/base/result.h"
#include "simulator_api/types.h"

struct BodyEntry {
  std::string name;
  VECTOR3 position;  ///< global, metres; zero for a body placed from the ephemeris
  VECTOR3 velocity;  ///< global, m/s; the body moves at it for the whole run
  double radius;     ///< m; 0 where the line gives none
  std::size_t line;  ///< where the entry stands in its file, from 1
  /// True for a line that names the body alone (`BODY Mars`): the host places it from the
  /// ephemeris, by its name, and position and velocity are unused.
  bool fromEphemeris = false;
  /// G M, m^3/s^2, as the line gives it (`GM 4.28e13`); 0: none given, the host's table of the
  /// solar-system bodies holds for its name.
  double gm = 0;
};

/// One vessel's block: its lines reach the vessel's load callback as written.
struct VesselBlock {
  std::string name;
  std::string className;
  std::vector<std::string> lines;
  std::vector<std::size_t> lineNumbers;  ///< the file line of each of lines, from 1
  std::size_t line;                      ///< the line of the block's VESSEL header
};

struct Scenario {
  std::string source;               ///< the file it was read from, as named in messages
  double time = 0.0;                ///< simulation time at the start, s
  double mjd = 51544.5;             ///< modified Julian date at time 0
  double stepLength = 1.0;          ///< s
  bool gravity = false;             ///< GRAVITY on: the vessels fall under the bodies' gravity
  std::uint64_t steps = 100;        ///< how many steps a run makes
  std::string keys;                 ///< key script; empty = no key events
  std::size_t keysLine = 0;         ///< the line of the KEYS entry; 0 = none
  std::string focus;                ///< focus vessel's name; empty = the first vessel
  std::size_t focusOccurrence = 1;  ///< which vessel of that name, from 1, oldest first
  std::size_t focusLine = 0;
  std::vector<BodyEntry> bodies;
  std::vector<VesselBlock> vessels;
};

/// Whether a body's or vessel's name (or a vessel class) can stand in a scenario and read back
/// as itself: not empty, no space, no ',' and no control character (a NUL, an escape, a line
/// end, DEL, or a C1 control such as U+009B).
/// A vessel's name holds no ':' either, which separates it from its class.
bool IsObjectName(std::string_view name);

/// Reads a scenario, a UTF-8 byte-order mark at its start skipped. A bad line fails with the
/// message that names it, "source:line: what is wrong"; a fault of the whole file, or running
/// out of memory, with "source: ..." (source as given, so that the message is the whole line).
[[nodiscard]] Result<Scenario> ParseScenario(std::string_view text, const std::string& source);
