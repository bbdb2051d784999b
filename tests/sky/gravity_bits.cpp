// corvane-gravity-bits: flies orbits under gravity and prints, for each, the bits of its final
// state and a digest of the bits of every state on its grid of host steps. Built for Linux and
// for 32-bit Windows (MinGW); scripts/check-win32.sh runs both and requires the same lines, which
// shows that the integration (Odeint's stepper, its dense output, our step control and the
// field) rounds alike on both.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/base/reproducible_math.h"
#include "sim/sky/falling_vessel.h"
#include "tests/sky/kepler_orbit.h"

namespace {

constexpr double kEarthGm = 3.986004418e14;
constexpr double kMoonGm = 4.9028e12;
constexpr double kSunGm = 1.32712440041279419e20;

/// FNV-1a over the bytes of doubles, in the order given.
class Digest {
 public:
  void Add(const VECTOR3& v) {
    for (const double value : {v.x, v.y, v.z}) {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &value, sizeof bits);
      for (int i = 0; i < 8; ++i) {
        hash_ = (hash_ ^ ((bits >> (8 * i)) & 0xffU)) * 0x100000001b3ULL;
      }
    }
  }
  std::uint64_t Value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

/// Earth standing 1.5e11 m from the origin, the Sun at the origin on a listed path of its own
/// (standing too), and the Moon on its circle round Earth.
class Bodies : public AttractorPaths {
 public:
  void PositionsAt(double time, VECTOR3* out) const override {
    const double angle = 2.6617e-6 * time;
    out[0] = VECTOR3{0, 0, 0};
    out[1] = VECTOR3{1.5e11, -2.0e10, 1.0e9};
    out[2] =
        VECTOR3{out[1].x + 3.844e8 * reproducible::Cos(angle), out[1].y + 3.844e8 * reproducible::Sin(angle), out[1].z};
  }
};

int Fly(const char* name, const GravityField& field, int reference, const KeplerOrbit& orbit, double hostStep,
        double duration) {
  const KeplerOrbit::Place start = orbit.At(0.0);
  FallingVessel vessel;
  vessel.Start(0.0, start.position, start.velocity, reference);
  Digest digest;
  VECTOR3 position{};
  VECTOR3 velocity{};
  const auto steps = static_cast<long>(duration / hostStep);
  for (long i = 1; i <= steps; ++i) {
    const Status advanced = vessel.AdvanceTo(static_cast<double>(i) * hostStep, field, position, velocity);
    if (!advanced) {
      std::fprintf(stderr, "%s: %s\n", name, advanced.error().c_str());
      return 1;
    }
    digest.Add(position);
    digest.Add(velocity);
  }
  std::printf("%s: %ld steps, digest %016" PRIx64 ", end %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64
              " %016" PRIx64 " %016" PRIx64 "\n",
              name, steps, digest.Value(), Bits(position.x), Bits(position.y), Bits(position.z), Bits(velocity.x),
              Bits(velocity.y), Bits(velocity.z));
  return 0;
}

}  // namespace

int main() {
  const Bodies bodies;
  const GravityField earthAlone({{0.0, false}, {kEarthGm, true}, {0.0, true}}, bodies);
  const GravityField sunEarthMoon({{kSunGm, false}, {kEarthGm, true}, {kMoonGm, true}}, bodies);
  const KeplerOrbit circular{kEarthGm, 7.0e6, 0.0};
  const KeplerOrbit eccentric{kEarthGm, 2.5e7, 0.7};
  int failures = 0;
  failures += Fly("circular, 100 orbits at 1 s", earthAlone, 1, circular, 1.0, 100.0 * circular.Period());
  failures += Fly("e = 0.7, 100 orbits at 10 s", earthAlone, 1, eccentric, 10.0, 100.0 * eccentric.Period());
  failures += Fly("e = 0.7 round Earth with the Sun and Moon, 10 orbits at 3 s", sunEarthMoon, 1, eccentric, 3.0,
                  10.0 * eccentric.Period());
  return failures == 0 ? 0 : 1;
}
