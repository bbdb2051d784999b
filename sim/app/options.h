// The command line of corvane-sim.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/base/user_error.h"
#include "sim/output/output.h"
#include "sim/platform/load_check.h"
#include "sim/world/fault_injection.h"

struct Options {
  std::optional<std::string> scenario;  ///< scenario file; none = the built-in demo
  std::optional<std::string> root;      ///< root folder; none = the executable's folder
  std::optional<std::uint64_t> steps;
  std::optional<double> stepLength;
  std::optional<std::string> keys;
  OutputArguments outputs;        ///< the outputs' options (sim/output/output_kinds.cpp), checked
  std::vector<FaultRule> faults;  ///< --fail, in order
  /// --load-timeout: the seconds each module file is given to load in a process of its own.
  double loadTimeLimit = kDefaultLoadTimeLimit;
  bool quiet = false;
  bool help = false;
  bool version = false;  ///< --version: print the program's and the interface's versions only
  /// --check-binding MODULE --against EXECUTABLE: check whether the Windows module would bind to
  /// the executable's exports, and do nothing else.
  std::optional<std::string> checkBinding;
  std::optional<std::string> against;
};

/// A usage error of --check-binding: it ends with status 2, as a file the check cannot read
/// does, since status 1 is its verdict "not loadable".
class BindingCheckUsageError : public UserError {
 public:
  using UserError::UserError;
};

/// Reads the arguments after the program name; a bad one throws UserError naming it (a
/// BindingCheckUsageError where they ask for --check-binding, which takes no option of a flight).
Options ParseOptions(const std::vector<std::string>& arguments);

/// The text --help prints.
std::string HelpText();
