// corvane-sim --check-binding MODULE --against EXECUTABLE: whether the Windows module would load
// into that executable, by the rules the module's own start-up binds by (binding/), read from
// the two files alone: nothing is loaded or run, so it runs on Linux as under Windows.
#pragma once

#include <ostream>
#include <string>

/// The exit status of a check of bindings that ends with a verdict.
enum class BindingVerdict : int { Loadable = 0, NotLoadable = 1, Unreadable = 2 };

/// Writes to out one line per host function the module needs, "<function>: <outcome>", where the
/// outcome is one of
///   exact
///   equivalent to <export> (<what differs>)
///   optional, absent: <what the module does instead>
///   default, absent: the module's own
///   missing: <why>
/// and then "loadable" or "not loadable". Each export bound is then resolved as Windows' loader
/// resolves it (its search of the names, forwarders to DLLs beside the executable): one it
/// cannot resolve is missing. Where the executable exports none of the first required function's
/// name and imports a DLL beside it that does, the check is against that DLL, which a first line
/// names ("host functions from world.dll, beside the executable"). A file that is no 32-bit PE
/// image, is cut short, is larger than kModuleFileLimit or exceeds the reader's bounds
/// (sim/platform/module_binding.h), a module whose lists are damaged or not its build's, or an
/// executable without an export table and such a DLL gives one line naming it on errors
/// instead, and Unreadable; so does a host short of memory (std::bad_alloc), naming both files,
/// and a verdict that out cannot take ("standard output could not be written: no verdict given").
BindingVerdict CheckModuleFileBinding(const std::string& module, const std::string& executable, std::ostream& out,
                                      std::ostream& errors);
