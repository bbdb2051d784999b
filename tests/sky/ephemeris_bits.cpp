// Prints the ephemeris's places of every body at a few dates, and the track's between samples,
// as shortest round-trip decimals: scripts/check-win32.sh runs this on Linux and the Windows
// build under wine and requires the same bytes, which holds only while ERFA's trigonometry is
// the reproducible one on both.
#include <cstdio>
#include <string>

#include "sim/base/number_format.h"
#include "sim/sky/ephemeris.h"
#include "sim/sky/ephemeris_track.h"
#include "sim/sky/solar_system.h"

int main() {
  const Status available = EphemerisAvailable();
  if (!available) {
    std::fprintf(stderr, "corvane-ephemeris-bits: %s\n", available.error().c_str());
    return 1;
  }
  const double dates[] = {kEphemerisFirstMjd, 51544.5, 61049.0, 61455.0, 61455.123456789, kEphemerisLastMjd, 20000.0};
  std::string out;
  for (std::size_t i = 0; i < kSolarSystemBodyCount; ++i) {
    const auto body = static_cast<SolarSystemBody>(i);
    for (const double mjd : dates) {
      const BodyState state = EphemerisState(body, mjd);
      out += FactsOf(body).name;
      AppendNumbers(out,
                    {mjd, state.position.x, state.position.y, state.position.z, state.velocity.x, state.velocity.y,
                     state.velocity.z},
                    ' ');
      out += '\n';
    }
    EphemerisTrack track(body, 61049.0);
    for (const double time : {0.0, 1234.5, 86400.0 * 3 + 0.25, 3.0e7}) {
      const BodyState state = track.StateAt(time);
      out += FactsOf(body).name;
      out += " track";
      AppendNumbers(out,
                    {time, state.position.x, state.position.y, state.position.z, state.velocity.x, state.velocity.y,
                     state.velocity.z},
                    ' ');
      out += '\n';
    }
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}
