# Sourced by the scripts, read by CMake (cmake/LlvmTools.cmake): the one place that names the
# LLVM version the project uses (Debian 12's) and so where its tools are. Some of them
# (clang-cl) have no name on PATH, only in LLVM's own folder.
llvm_version=14
llvm_bin=/usr/lib/llvm-$llvm_version/bin

# llvm_tool NAME: the path of the LLVM tool NAME, on PATH or in LLVM's folder; false if neither.
llvm_tool() {
  command -v "$1" 2>/dev/null || { [ -x "$llvm_bin/$1" ] && echo "$llvm_bin/$1"; }
}
