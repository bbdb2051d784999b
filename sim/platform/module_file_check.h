// A look at a module file's headers before the platform's loader maps it. The loader trusts
// them: a segment that runs past the end of a file cut short is mapped all the same, and the
// first touch of the missing pages kills the process (SIGBUS) before any error can be given.
// Reading the headers first turns such a file into a message naming it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

/// Why the bytes of a module file cannot be a whole ELF (32- or 64-bit, either byte order) or
/// PE/COFF image: a header, the program header or section table, or a segment's or section's
/// bytes lying beyond its end, or neither format's signature. Empty when all of it is there.
std::string ModuleImageProblem(std::string_view image);

/// Why the section table or data directories of a whole PE image (ModuleImageProblem empty) are
/// ones Windows' loader refuses, though every byte is there: a section alignment that is no
/// power of two; a section not at a multiple of it, within the headers (its address 0, say),
/// before the end of the one before (out of order or overlapping) or beyond the image's size
/// (0xFFFFFFFF); a section of code with no bytes in the file or with its bytes at offset 0 (the
/// loader's errors 998 and 193); a data directory of a size at address 0 or beyond the image.
/// Empty for any other file.
std::string PeLayoutProblem(std::string_view image);
/// Why a whole PE image with a sound layout is no module Windows' loader loads as one: its
/// header does not mark it a DLL. Empty for any other file.
std::string PeModuleProblem(std::string_view image);
/// Why a whole PE image is for no 32-bit x86 program (its header's machine); empty for one that
/// is, and for any other file.
std::string PeMachineProblem(std::string_view image);

/// Why a whole image of the host's own format (ELF on Linux, PE on Windows) is for another
/// machine than the host's: "a module for AArch64 (ELF machine 183), which this
/// host, built for x86-64, cannot load". Empty when it is for this machine or of the other
/// format, which the loader refuses as a module for the other system.
std::string ForeignMachineProblem(std::string_view image);

/// The same for a file, which is read whole into image, and for a file that cannot be read, is
/// larger than the host reads (kModuleFileLimit, checked before reading) or is for another
/// machine: one line naming the file, or empty when the file may go to the loader.
std::string ModuleFileProblem(const std::filesystem::path& file, std::string& image);
/// The same for the bytes of file, already read into image.
std::string ModuleBytesProblem(const std::filesystem::path& file, std::string_view image);
