// The module's binding to its host in the Microsoft ABI. The module's objects call the host
// functions by their decorated names; a generated file defines each of those names as a stub
// that jumps through one entry of CorvaneHostFunctionAddresses, and lists the names, in the same
// order, in CorvaneHostFunctionNames. The DLL start-up fills the addresses before DllMain runs.
#pragma once

extern "C" {
/// The count of names (32 bits, least significant byte first), then the decorated names, each
/// ended by a NUL, then an empty name (binding/module_lists.h). Kept in a section of its own,
/// ".hostfns", so that a host can read from the file what the module needs before it loads it;
/// the start-up reads it there too, through the image's section table, as the host does.
extern const char CorvaneHostFunctionNames[];
/// The number of names and of addresses, as the module was built; alone in the section
/// ".hostcnt", where a host reads it as well.
extern const unsigned CorvaneHostFunctionCount;
/// One address per name, in the names' order; null until the start-up has bound them, and for
/// an optional function the host lacks.
extern void* CorvaneHostFunctionAddresses[];
}
