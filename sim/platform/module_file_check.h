// A look at a module file's headers before the platform's loader maps it. The loader trusts
// them: a segment that runs past the end of a file cut short is mapped all the same, and the
// first touch of the missing pages kills the process (SIGBUS) before any error can be given.
// Reading the headers first turns such a file into a message naming it.
// The headers of a PE image are read by binding/pe_headers.h, as the module's start-up and the
// host's reader of a binding read them; the checks here are of the file as a whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/base/result.h"

/// Whether the bytes of a module file can be a whole ELF (32- or 64-bit, either byte order) or
/// PE/COFF image; where not, the problem says why: a header, the program header or section table,
/// or a segment's or section's bytes lying beyond its end, or neither format's signature.
[[nodiscard]] Status CheckModuleImage(std::string_view image);

/// Whether the section table and data directories of a whole PE image (CheckModuleImage passes)
/// are ones Windows' loader takes, or why not, though every byte is there: a section alignment
/// that is no power of two; a section not at a multiple of it, within the headers (its address
/// 0, say), before the end of the one before (out of order or overlapping) or beyond the image's
/// size (0xFFFFFFFF); a section of code with no bytes in the file or with its bytes at offset 0
/// (the loader's errors 998 and 193); a data directory of a size at address 0 or beyond the
/// image. Any other file passes.
[[nodiscard]] Status CheckPeLayout(std::string_view image);
/// Whether a whole PE image with a sound layout is a module Windows' loader loads as one: its
/// header marks it a DLL. Any other file passes.
[[nodiscard]] Status CheckPeModule(std::string_view image);
/// Whether a whole PE image is for a 32-bit x86 program (its header's machine). Any other file
/// passes.
[[nodiscard]] Status CheckPeMachine(std::string_view image);

/// Whether the bytes of file, already read into image, may go to the loader: a whole image
/// (CheckModuleImage), of the host's own format (ELF on Linux, PE on Windows) for the host's
/// machine ("a module for AArch64 (ELF machine 183), which this host, built for x86-64, cannot
/// load"; one of the other format the loader refuses as a module for the other system), with a
/// layout the loader takes (CheckPeLayout), marked a module (CheckPeModule). Where not, the
/// problem is one line naming the file.
[[nodiscard]] Status CheckModuleBytes(const std::filesystem::path& file, std::string_view image);
/// The same for a file, which is read whole: its bytes, or one line naming the file, also for a
/// file that cannot be read or is larger than the host reads (kModuleFileLimit, checked before
/// reading).
[[nodiscard]] Result<std::string> ReadModuleFile(const std::filesystem::path& file);
