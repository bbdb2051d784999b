// The built-in demo, flown when corvane-sim is given no scenario. Its text is
// sim/assets/Scenarios/Demo.scn, built into the executable.
#pragma once

/// The demo scenario's text.
const char* DemoScenarioText();
