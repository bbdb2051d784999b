#!/usr/bin/env bash
# Builds and runs every check of the project: unit and end-to-end tests, the same under the
# sanitizers, the demo without the test libraries, the source format, and the stages below that
# need extra tools. First installs the Debian packages it needs if some are missing
# (scripts/packages.sh). Before each stage it checks every tool the stage uses: outside CI a
# stage with one missing says so in one line and is skipped; with CI=true it fails instead.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/packages.sh ensure test

export CORVANE_WERROR="${CORVANE_WERROR:-ON}"
in_ci() { [ "${CI:-}" = "true" ]; }

# The LLVM version and llvm_tool, which finds its tools on PATH or in LLVM's own folder.
source scripts/llvm.sh
have() {  # have TOOL: TOOL is on PATH or among LLVM's tools
  llvm_tool "$1" >/dev/null
}

missing=0
need() {  # need STAGE TOOL...: true if every TOOL is there; otherwise one line, and in CI a failure
  local stage=$1 tool absent=()
  shift
  for tool in "$@"; do
    have "$tool" || absent+=("$tool")
  done
  [ ${#absent[@]} -gt 0 ] || return 0
  if in_ci; then
    echo "error: the $stage stage needs ${absent[*]}, not installed" >&2
    missing=1
  else
    echo "note: ${absent[*]} not installed; skipping the $stage stage" >&2
  fi
  return 1
}

# Every stage builds with these; without them nothing can be checked.
for tool in cmake ctest ninja c++ git; do
  have "$tool" || {
    echo "error: $tool is not installed (scripts/packages.sh list test)" >&2
    exit 1
  }
done

stage() { printf '\n==== %s (at %d s) ====\n' "$1" "$SECONDS"; }

stage "format"
if need format clang-format; then
  git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror
fi

stage "the 3-D view's JavaScript: the kept bundle and the linter"
# The bundle of three.js in viewer/ must be what viewer/bundle.sh makes from the lock file (npm ci
# and esbuild); ESLint then checks the view's own code and its browser tests. The browser tests
# themselves are part of the test runs below (label browser): they need chromium and
# viewer/node_modules, which this stage installs.
if need "view's JavaScript" node npm chromium; then
  viewer/bundle.sh --check
  viewer/lint.sh
fi

stage "unit and end-to-end tests (dev)"
cmake --workflow --preset dev

stage "unit and end-to-end tests (release)"
# The build type users get: the optimiser moves code and data, and a fault that the dev build's
# layout hides (such as a corrupt module's bytes landing on a breakpoint) shows here.
cmake --workflow --preset release

stage "static analysis"
if need "static analysis" clang-tidy; then
  scripts/lint.sh
fi

stage "sanitizers (asan)"
cmake --workflow --preset asan

stage "the demo without the test and benchmark libraries (demo)"
# The system's prefixes hidden from find_package: a configure that asks for the tests must then
# fail (else this stage would prove nothing), and the demo's must succeed and link only the
# module, corvane-sim and the static libraries they are made of.
bare=build/demo-bare
hidden=("-DCMAKE_IGNORE_PREFIX_PATH=/usr;/")
# ...but for the demo's own packages, named where they are: ERFA and Boost's headers.
demo_libraries=("-DCORVANE_ERFA_INCLUDE_DIR=/usr/include"
  "-DCORVANE_ERFA_LIBRARY=$(dpkg -L liberfa-dev | grep '/liberfa\.a$')"
  "-DCORVANE_BOOST_INCLUDE_DIR=/usr/include")
rm -rf $bare
if cmake --preset demo -B $bare -DCORVANE_BUILD_TESTS=ON "${hidden[@]}" "${demo_libraries[@]}" >/dev/null 2>&1; then
  echo "error: GoogleTest is found with /usr hidden, so the demo's check below would prove nothing" >&2
  exit 1
fi
rm -rf $bare
# What the build links, as CMake itself describes it (its file API): asked for before configuring.
mkdir -p $bare/.cmake/api/v1/query
touch $bare/.cmake/api/v1/query/codemodel-v2
cmake --preset demo -B $bare "${hidden[@]}" "${demo_libraries[@]}" >/dev/null
cmake --build $bare
linked=$(cmake -DBUILD=$bare -P scripts/linked_targets.cmake 2>&1)
programs=$(grep -v '^STATIC_LIBRARY ' <<<"$linked" | cut -d' ' -f2 || true)
if [ "$programs" != "$(printf '%s\n' corvane-sim Corvane)" ]; then
  echo "error: the demo's build links $(echo $programs) besides its libraries; expected corvane-sim and Corvane" >&2
  exit 1
fi
$bare/corvane-sim --quiet --csv $bare/demo.csv
echo "demo: $(wc -l <$bare/demo.csv) table lines, built with: $(cut -d' ' -f2 <<<"$linked" | tr '\n' ' ')"
# And the script itself, as the README gives it.
scripts/demo.sh --quiet

stage "benchmarks (a short smoke run)"
# The full run is scripts/bench.sh; here the bench build, the check that every aim-frame peer
# agrees with ours, one pass through the host and a launch, and one binding of the module.
scripts/bench.sh --benchmark_filter='AimFrame|AimAtTarget/1$|HostStep/1$|Launch/10$|Binding/1000$|BoundCall' \
  --benchmark_min_time=0.01

stage "fuzzing (bounded)"
if need fuzzing clang++; then
  scripts/fuzz.sh
fi

stage "32-bit Windows build under wine"
# The MinGW-w64 build and the one in the MSVC ABI (clang-cl, lld-link, llvm-lib, llvm-dlltool),
# their table readers, wine with its server, Info-ZIP's zip for the add-on ZIP, and faketime and
# git for its second build, on another day, which must give the same bytes.
# The check fetches ERFA's source for the Windows host from Debian (scripts/fetch-erfa-source.sh).
if need Windows i686-w64-mingw32-g++-posix i686-w64-mingw32-objdump clang-cl lld-link llvm-lib llvm-dlltool \
  llvm-readobj llvm-nm llvm-undname wine wineserver cmake zip faketime git; then
  scripts/check-win32.sh
fi

[ "$missing" -eq 0 ] || exit 1
echo
echo "All checks passed in $SECONDS s."
