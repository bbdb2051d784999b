/*
 * Turns the command line into an Options value and supplies the --help text. ParseOptions hands
 * the arguments to ParseArguments, which walks them once from left to right, filling Options and
 * recording which options have been given, and then checks the combinations that depend on the
 * whole line. A bad argument ends the parse at once with a UserError. ParseOptions catches that
 * error and, if the raw arguments ask for a binding check, rethrows its text as a
 * BindingCheckUsageError, so that main can end with a different exit status.
 */
#include "sim/app/options.h"

#include <set>

#include "sim/base/number_format.h"
#include "sim/base/text_fields.h"
#include "sim/base/user_error.h"
#include "sim/output/output_kinds.h"

namespace {

[[noreturn]] void Fail(const std::string& option, const std::string& why) {
  throw UserError("option " + Excerpt(option) + ": " + why + " (see --help)");
}

// Whether the arguments ask for --check-binding (or its --against): its usage errors then end
// with the status of a file it cannot check, which no verdict shares.
bool AsksForBindingCheck(const std::vector<std::string>& arguments) {
  // Works on the raw arguments because it runs after a failed parse, when there is no Options to
  // ask.
  for (const std::string& argument : arguments) {
    for (const char* option : {"--check-binding", "--against"}) {
      const std::size_t length = std::char_traits<char>::length(option);
      // The name must end the argument or be followed by '=': "--against" and "--against=a.exe"
      // match, "--againstx" does not.
      if (argument.compare(0, length, option) == 0 && (argument.size() == length || argument[length] == '=')) {
        return true;
      }
    }
  }
  return false;
}

// The options of a flight given with --check-binding, which flies nothing: one would be ignored.
void RefuseFlightOptions(const Options& options, const std::set<std::string>& given) {
  // The set is sorted, so with several flight options the one named in the error is the first
  // alphabetically, not the first typed.
  for (const std::string& option : given) {
    // --help and --version answer alone wherever they are given.
    if (option != "--check-binding" && option != "--against" && option != "--help" && option != "--version") {
      Fail(option, "does not go with --check-binding, which loads and flies nothing; give it alone with --against");
    }
  }
  // --fail may be repeated and so is never entered in the set of given options; the collected
  // rules show that it was used.
  if (!options.faults.empty()) {
    Fail("--fail", "does not go with --check-binding, which loads and flies nothing; give it alone with --against");
  }
  if (options.scenario) {
    throw UserError("scenario file " + Excerpt(*options.scenario) +
                    ": does not go with --check-binding, which loads and flies nothing (see --help)");
  }
}

// Declared ahead because ParseOptions calls it before its definition in the second unnamed
// namespace below.
Options ParseArguments(const std::vector<std::string>& arguments);

}  // namespace

std::string HelpText() {
  // The output options' lines come from OutputOptionsHelp. The defaults and limits of the others
  // are written out here, so changing one in the code means changing this text too.
  return "usage: corvane-sim [SCENARIO] [options]\n"
         "Loads vessel modules from ROOT/Modules and flies the scenario headless; without SCENARIO it\n"
         "flies the built-in demo. The scenario format and the order of a step are in docs/scenario.md.\n"
         "\n"
         "options:\n"
         "  --root DIR      root folder with Modules/, Config/ and Meshes/ (default: the folder holding\n"
         "                  corvane-sim)\n"
         "  --steps N       number of steps (default: the scenario's STEPS)\n"
         "  --dt SECONDS    step length (default: the scenario's STEP)\n"
         "  --keys SCRIPT   key events, e.g. \"1:press:K,5:hold:K,8:press:A,9:release:K\"; each item is\n"
         "                  STEP:press|hold|release:KEY (KEY a letter, digit, SPACE, RETURN, ... or\n"
         "                  0xNN) (default: the scenario's KEYS)\n" +
         OutputOptionsHelp() +
         "  --quiet         no event log on stdout\n"
         "  --fail SERVICE[:N]\n"
         "                  make a host service fail, after N successful calls (default 0), the way\n"
         "                  the interface lets it: open-file, read-item, load-mesh, create-vessel and\n"
         "                  find-object return null or false; repeat it for several services\n"
         "  --load-timeout SECONDS\n"
         "                  how long each module file may take to load in a process of its own,\n"
         "                  which the host does before it loads the file itself (default 30)\n"
         "  --check-binding MODULE --against EXECUTABLE\n"
         "                  whether the Windows module would load into that executable (the\n"
         "                  simulator's, or the DLL beside it that exports the host functions):\n"
         "                  one line per host function it needs, then \"loadable\" (exit status\n"
         "                  0) or \"not loadable\" (1); a file it cannot check, or another option\n"
         "                  given with it: one line, status 2; nothing is loaded or flown\n"
         "  --help          this text\n"
         "  --version       the program's version and the module interface it hosts\n";
}

Options ParseOptions(const std::vector<std::string>& arguments) {
  try {
    return ParseArguments(arguments);
  } catch (const UserError& error) {
    if (AsksForBindingCheck(arguments)) {
      // Only the type changes; the message stays the one ParseArguments made.
      throw BindingCheckUsageError(error.what());
    }
    throw;
  }
}

namespace {

Options ParseArguments(const std::vector<std::string>& arguments) {
  Options options;
  std::set<std::string> given;  // the options that take effect once, as given so far
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string option = arguments[i];
    // Kept apart from an empty string: "--root=" gives an empty value, while "--root" takes its
    // value from the next argument.
    std::optional<std::string> inlineValue;
    if (option.rfind("--", 0) == 0) {
      // The split is at the first '=', so "--root=a=b" gives the value "a=b". Arguments without a
      // leading "--" are not split, which keeps a scenario path containing '=' whole.
      const std::size_t equals = option.find('=');
      if (equals != std::string::npos) {
        inlineValue = option.substr(equals + 1);
        option = option.substr(0, equals);
      }
    }
    // Takes the value after '=' if there is one, otherwise the next argument, moving i past it so
    // that the loop does not read it again. Call it once per option: a second call could consume a
    // further argument.
    const auto value = [&]() -> std::string {
      if (inlineValue) {
        return *inlineValue;
      }
      if (i + 1 >= arguments.size()) {
        Fail(option, "needs a value");
      }
      // An option where its value should be is a value forgotten, not a file named "--svg".
      const std::string& next = arguments[i + 1];
      // A single dash passes, so "--dt -1" reaches the number check and gets its message instead.
      if (next.size() > 2 && next.rfind("--", 0) == 0) {
        Fail(option, "needs a value, not the option " + Excerpt(next) + " (a value that starts with -- is given as " +
                         option + "=VALUE, a file as ./" + Excerpt(next) + ")");
      }
      return arguments[++i];
    };
    // Given twice, one of them would be dropped without a word.
    if (option.rfind("--", 0) == 0 && option != "--fail" && !given.insert(option).second) {
      Fail(option, "is given twice; give it once");
    }
    // Refuses "--quiet=no", which would otherwise switch quiet on.
    const auto flag = [&]() {
      if (inlineValue) {
        Fail(option, "takes no value");
      }
    };
    if (option == "--help" || option == "-h") {
      flag();
      options.help = true;
    } else if (option == "--version") {
      flag();
      options.version = true;
    } else if (option == "--quiet") {
      flag();
      options.quiet = true;
    } else if (option == "--check-binding") {
      options.checkBinding = value();
    } else if (option == "--against") {
      options.against = value();
    } else if (option == "--root") {
      options.root = value();
    } else if (option == "--steps") {
      const std::string text = value();
      const Result<std::uint64_t> steps = ParseCount(text);
      if (!steps) {
        Fail(option, Quoted(text) + " is not a whole number");
      }
      options.steps = *steps;
    } else if (option == "--dt") {
      const std::string text = value();
      const Result<double> dt = ParseNumber(text);
      // Written as a negated comparison so that a NaN is refused too.
      if (!dt || !(*dt > 0)) {
        Fail(option, Quoted(text) + " is not a positive number of seconds");
      }
      options.stepLength = *dt;
    } else if (option == "--load-timeout") {
      const std::string text = value();
      const Result<double> seconds = ParseNumber(text);
      // At most a day: a longer wait is no time limit, and its milliseconds must stay countable.
      if (!seconds || !(*seconds > 0) || *seconds > 86400) {
        Fail(option, Quoted(text) + " is not a number of seconds from above 0 up to 86400");
      }
      options.loadTimeLimit = *seconds;
    } else if (option == "--fail") {
      const Result<FaultRule> rule = ParseFaultRule(value());
      if (!rule) {
        Fail(option, rule.error());
      }
      options.faults.push_back(*rule);
    } else if (option == "--keys") {
      // Kept as text here; PlanOf in main.cpp parses it once the scenario has been read.
      options.keys = value();
    } else if (const OutputOption* output = FindOutputOption(option)) {
      const std::string text = value();
      // An output option without a check function accepts whatever text it is given.
      const Status usable = output->check ? output->check(text) : Ok();
      if (!usable) {
        Fail(option, usable.error());
      }
      options.outputs[option] = text;
    } else if (option.rfind('-', 0) == 0 && option.size() > 1) {
      // A lone "-" is too short to land here and is taken as a scenario name.
      Fail(option, "unknown option");
    } else if (options.scenario) {
      Fail(option, "a second scenario file; only one can be flown");
    } else {
      options.scenario = option;
    }
  }
  // Both or neither must be present: Run in main.cpp tests only checkBinding before it
  // dereferences both.
  if (options.checkBinding.has_value() != options.against.has_value()) {
    Fail(options.checkBinding ? "--check-binding" : "--against",
         options.checkBinding ? "needs --against EXECUTABLE, the executable to check against"
                              : "belongs to --check-binding MODULE");
  }
  // Done after the loop, so a flight option is refused whether it comes before or after
  // --check-binding.
  if (options.checkBinding) {
    RefuseFlightOptions(options, given);
  }
  return options;
}

}  // namespace
