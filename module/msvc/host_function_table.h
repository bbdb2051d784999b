// The module's binding to its host in the Microsoft ABI. The module's objects call the host
// functions by their decorated names; a generated file defines each of those names as a stub
// that jumps through one entry of CorvaneHostFunctionAddresses, and lists the names, in the same
// order, in CorvaneHostFunctionNames. The DLL start-up fills the addresses before DllMain runs.
#pragma once

extern "C" {
/// The decorated names, each ended by a NUL, the list ended by an empty name. Kept in a section
/// of its own, ".hostfns", so that a host can read from the file what the module needs before it
/// loads it.
extern const char CorvaneHostFunctionNames[];
/// One address per name, in the names' order; null until the start-up has bound them.
extern void* CorvaneHostFunctionAddresses[];
}
