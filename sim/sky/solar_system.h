// The solar-system bodies the host can place from its ephemeris, and the constants it keeps for
// each: the gravitational parameter and the mean radius.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

/// A body of the solar system, by the name a scenario's body line gives it.
enum class SolarSystemBody { Sun, Mercury, Venus, Earth, Moon, Mars, Jupiter, Saturn, Uranus, Neptune };

/// How many there are; every value of SolarSystemBody is below it.
inline constexpr std::size_t kSolarSystemBodyCount = 10;

struct SolarSystemBodyFacts {
  const char* name;  ///< as a scenario names it: "Sun", "Earth", "Moon", ...
  /// The gravitational parameter G M, m^3/s^2, from JPL's planetary ephemeris DE440 (Park et al.
  /// 2021); for Mars, Jupiter, Saturn, Uranus and Neptune that of the whole system, moons
  /// included, which is what pulls a vessel that is not close to one of its moons.
  double gm;
  /// The mean radius, m, from the IAU Working Group on Cartographic Coordinates and Rotational
  /// Elements (2015); for the Sun the IAU 2015 nominal radius.
  double radius;
};

/// The body a scenario names, matched exactly ("Mars", not "mars"); none for any other name.
std::optional<SolarSystemBody> FindSolarSystemBody(std::string_view name);

/// The constants of body.
const SolarSystemBodyFacts& FactsOf(SolarSystemBody body);
