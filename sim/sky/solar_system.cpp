#include "sim/sky/solar_system.h"

#include <array>

namespace {

// In the order of SolarSystemBody. DE440's values are given in km^3/s^2; here in m^3/s^2.
constexpr std::array<SolarSystemBodyFacts, kSolarSystemBodyCount> kFacts{{
    {"Sun", 1.32712440041279419e20, 6.957e8},
    {"Mercury", 2.2031868551e13, 2.4394e6},
    {"Venus", 3.24858592e14, 6.0518e6},
    {"Earth", 3.98600435507e14, 6.3710e6},
    {"Moon", 4.902800118e12, 1.7374e6},
    {"Mars", 4.2828375816e13, 3.3895e6},
    {"Jupiter", 1.267127641e17, 6.9911e7},
    {"Saturn", 3.79405848418e16, 5.8232e7},
    {"Uranus", 5.7945564e15, 2.5362e7},
    {"Neptune", 6.83652710058e15, 2.4622e7},
}};

}  // namespace

std::optional<SolarSystemBody> FindSolarSystemBody(std::string_view name) {
  for (std::size_t i = 0; i < kFacts.size(); ++i) {
    if (name == kFacts[i].name) {
      return static_cast<SolarSystemBody>(i);
    }
  }
  return std::nullopt;
}

const SolarSystemBodyFacts& FactsOf(SolarSystemBody body) { return kFacts[static_cast<std::size_t>(body)]; }
