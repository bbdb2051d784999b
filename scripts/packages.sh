#!/usr/bin/env bash
# The Debian 12 packages the project's commands need, kept here only:
#   scripts/packages.sh list demo|test     the packages, one a line (.ci/run installs "test")
#   scripts/packages.sh ensure demo|test   installs the missing ones, as root or through sudo;
#                                          where neither can, prints the one command to run and fails
# "demo" is what scripts/demo.sh needs (the module and corvane-sim); "test" what every stage of
# scripts/test-all.sh needs.
set -euo pipefail
# llvm_version, from beside this script (read with the shell alone: a check may run with no
# other program on PATH).
here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
source "$here/llvm.sh"

# libboost-dev: Boost.Odeint's headers, with which corvane-sim integrates vessels under gravity.
demo_packages=(cmake ninja-build g++ libboost-dev)
test_packages=(
  "${demo_packages[@]}"
  git                                                # the file lists of the format and lint stages
  clang-format clang-tidy                            # the format and static-analysis stages
  libgtest-dev libgmock-dev                          # unit and end-to-end tests
  libbenchmark-dev libeigen3-dev libglm-dev          # the benchmarks and their peers
  clang "libclang-rt-$llvm_version-dev"              # the fuzzers: clang and its libFuzzer runtime
  g++-mingw-w64-i686 binutils-mingw-w64-i686         # the 32-bit Windows build: MinGW-w64, objdump
  clang-tools lld llvm                               # and in the MSVC ABI: clang-cl, lld-link, llvm-*
  wine wine32:i386                                   # the Windows checks, under wine
  zip faketime                                       # the add-on ZIP, and its second build on another day
  chromium nodejs                                    # the 3-D view's browser tests, its bundle and linter
)
# npm comes inside nodejs where that is NodeSource's build (the one on this project's machines,
# which conflicts with Debian's separate npm package); with Debian's own nodejs, install npm too.
# scripts/test-all.sh checks for the npm command.

usage() {
  echo "usage: scripts/packages.sh list|ensure demo|test" >&2
  exit 2
}

[ $# -eq 2 ] || usage
case "$2" in
  demo) packages=("${demo_packages[@]}") ;;
  test) packages=("${test_packages[@]}") ;;
  *) usage ;;
esac

installed() {  # installed PACKAGE: dpkg knows PACKAGE as installed
  [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" = "ii " ]
}

ensure() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: not a Debian system, so the packages are not checked: ${packages[*]}" >&2
    return 0
  fi
  local missing=() package
  for package in "${packages[@]}"; do
    installed "$package" || missing+=("$package")
  done
  [ ${#missing[@]} -gt 0 ] || return 0

  # Packages of another architecture (wine32:i386) need that architecture enabled first.
  local steps=() foreign
  for foreign in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
    dpkg --print-foreign-architectures | grep -qx "$foreign" || steps+=("dpkg --add-architecture $foreign")
  done
  steps+=("apt-get update" "apt-get install -y --no-install-recommends ${missing[*]}")

  local as=()
  if [ "$(id -u)" -ne 0 ]; then
    # sudo without a password, or with one typed at this terminal.
    if command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
      as=(sudo)
    else
      local line="" step prefix=""
      command -v sudo >/dev/null 2>&1 && prefix="sudo "
      for step in "${steps[@]}"; do line+="${line:+ && }$prefix$step"; done
      echo "error: missing Debian packages: ${missing[*]}; install them${prefix:- as root} with:" >&2
      echo "  $line" >&2
      exit 1
    fi
  fi
  echo "-- installing the missing Debian packages: ${missing[*]}" >&2
  local step
  for step in "${steps[@]}"; do
    # shellcheck disable=SC2086  # each step is a command line of plain words
    "${as[@]}" env DEBIAN_FRONTEND=noninteractive $step >&2
  done
}

case "$1" in
  list) printf '%s\n' "${packages[@]}" ;;
  ensure) ensure ;;
  *) usage ;;
esac
