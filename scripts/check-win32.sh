#!/usr/bin/env bash
# The 32-bit Windows build, checked the way the simulator meets it: builds Corvane.dll and
# corvane-sim.exe with the MinGW-w64 cross compiler, reads the DLL's export and import tables,
# flies it under wine (Windows' own loader: DllMain, GetProcAddress, FreeLibrary), runs the
# end-to-end tests against it, compares its tables with the Linux build's byte for byte, and
# builds and checks the add-on ZIP. Needs the Linux dev build as well; builds what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=build/win32
linux=build/dev
work=$windows/check
mingw=i686-w64-mingw32

fail() {
  echo "check-win32: FAILED: $*" >&2
  exit 1
}
step() { printf -- '-- %s\n' "$1"; }

for tool in $mingw-g++-posix $mingw-objdump wine wineserver cmake cpack; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done

step "building the Windows DLL, host and add-on ZIP ($windows)"
cmake --preset win32 >/dev/null
cmake --build --preset win32
cmake --build --preset win32 --target package >/dev/null
step "building the Linux host, module and end-to-end tests ($linux)"
[ -f $linux/build.ninja ] || cmake --preset dev >/dev/null
cmake --build --preset dev --target corvane-sim Corvane corvane_e2e_tests

rm -rf $work
mkdir -p $work

step "every compile line uses SSE2 arithmetic, no x87"
compiles=$(grep -c '"command":' $windows/compile_commands.json)
with_sse=$(grep '"command":' $windows/compile_commands.json | grep -e '-msse2' | grep -c -e '-mfpmath=sse')
[ "$compiles" -gt 0 ] && [ "$compiles" -eq "$with_sse" ] ||
  fail "$((compiles - with_sse)) of $compiles compile lines lack -msse2 -mfpmath=sse"

# The plain names of a PE file's export table, sorted.
export_names() {
  $mingw-objdump -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/ { names = 1; next }
                                names && NF == 0 { names = 0 }
                                names { print $NF }' | LC_ALL=C sort
}
# The DLLs a PE file imports, lower case, sorted.
import_names() {
  $mingw-objdump -p "$1" | awk '/DLL Name:/ { print tolower($3) }' | LC_ALL=C sort -u
}
# Fails unless every import of $1 is a system DLL or one of the extra names given.
check_imports() {
  local file=$1
  shift
  local name
  for name in $(import_names "$file"); do
    case "$name" in
      kernel32.dll | msvcrt.dll | ntdll.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll) ;;
      *)
        local allowed=0 extra
        for extra in "$@"; do [ "$name" = "$extra" ] && allowed=1; done
        [ $allowed -eq 1 ] || fail "$file imports $name, which is neither a system DLL nor the host"
        ;;
    esac
  done
}

expected_exports=$(printf '%s\n' ExitModule GetModuleVersion InitModule ModuleDate ovcExit ovcInit)
check_module_file() {  # check_module_file DLL: exports exactly the six names, imports only the system and the host
  local exports
  exports=$(export_names "$1")
  [ "$exports" = "$expected_exports" ] ||
    fail "$1 must export exactly the six plain names; it exports: $(echo $exports)"
  check_imports "$1" corvane-sim.exe
  import_names "$1" | grep -qx corvane-sim.exe || fail "$1 does not take the host functions from corvane-sim.exe"
}

step "export table: exactly the six plain names; imports: system DLLs and the host only"
check_module_file $windows/Modules/Corvane.dll
check_imports $windows/corvane-sim.exe

# A prefix of our own in the build folder, made afresh: no user settings, no display, no
# .NET or browser engine offered to install, and no wine messages mixed into the output.
export WINEPREFIX="$PWD/$windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
step "a fresh wine prefix ($WINEPREFIX)"
wineserver --kill >/dev/null 2>&1 || true  # the server an earlier check left, if any
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
started=$SECONDS
# One wine server for all the runs below, started first: one per run would cost seconds each.
wineserver --persistent || fail "wineserver does not start"
trap 'wineserver --kill >/dev/null 2>&1 || true' EXIT
wine wineboot --init >/dev/null 2>&1 || fail "wine cannot create a prefix"
echo "   ready in $((SECONDS - started)) s"

# fly NAME ARGUMENTS...: one run of each build from its own build folder (its root folder),
# CSV and saved scenario in $work as NAME-linux.* and NAME-windows.*; both must succeed.
fly() {
  local name=$1
  shift
  $linux/corvane-sim "$@" --csv $work/$name-linux.csv --save $work/$name-linux.scn >$work/$name-linux.log 2>&1 ||
    fail "the Linux run of $name failed: $(cat $work/$name-linux.log)"
  wine $windows/corvane-sim.exe "$@" --csv $work/$name-windows.csv --save $work/$name-windows.scn \
    >$work/$name-windows.log 2>&1 || fail "the wine run of $name failed: $(tr -d '\r' <$work/$name-windows.log)"
}
same_bits() {  # same_bits NAME: the two builds' tables and saved scenarios are identical
  local kind
  for kind in csv scn; do
    cmp $work/$1-linux.$kind $work/$1-windows.$kind ||
      fail "$1: the Windows build's .$kind differs from the Linux build's (see $work)"
  done
  echo "   $1: $(wc -l <$work/$1-windows.csv) table lines, identical on both"
}

step "the demo under wine: loaded, flown and unloaded by Windows' own loader"
fly demo
log=$(tr -d '\r' <$work/demo-windows.log)
for expected in "module Corvane loaded from Modules/Corvane.dll" "announced through InitLib" \
  "key K down -> Emitter" "vessel Pellum (Corvane" "focus Emitter -> Pellum" "summary: 300 steps" \
  "module Corvane unloaded"; do
  grep -qF "$expected" <<<"$log" || fail "the demo's log under wine lacks \"$expected\": $log"
done
same_bits demo

# Moving Sun, vessels referenced to planets and to none, orientations given as Euler angles
# (the host's trigonometry: Drifter sits on its target, so it never turns and keeps the
# orientation its angles give), pulses launched by key holds from the emitter and from a
# pulse, and a saved final state: every kind of number the host reads, computes and writes.
cat >$work/flight.scn <<'EOF'
STEP 0.75
STEPS 40
KEYS 1:hold:K,3:hold:A,4:release:K,5:release:A,9:press:K
BODY Sun 1e9 2e9 -3e9 100 -200 300
BODY Earth 1.496e11 0 0 0 0 29780
BODY Mars 2e11 0 1.1e11 -11500 0 20900
FOCUS Emitter
VESSEL Beacon:Corvane
RPOS -4.2e11 3.3e10 1.25e11
RVEL 10.5 -3.25 1e3
AROT 0.3 -1.2 2.9
END
VESSEL Emitter:Corvane
RBODY Earth
RPOS 7000000 1234.5 -3e3
RVEL 0.1 -2 7546
AROT 123.456 -77.7 1e5
END
VESSEL Drifter:Corvane
RBODY Mars
RPOS 0 0 0
AROT 1e-7 3.14159 -0.7853981633974483
END
EOF
step "an end-to-end flight under wine, compared with Linux bit for bit"
fly flight $work/flight.scn
grep -q 'VESSEL Pellum:Corvane' $work/flight-windows.scn || fail "the flight launched no pulse"
same_bits flight

step "the end-to-end tests against the Windows build, under wine"
started=$SECONDS
CORVANE_E2E_LAUNCHER=wine \
  CORVANE_E2E_SIM="$PWD/$windows/corvane-sim.exe" \
  CORVANE_E2E_MODULE="$PWD/$windows/Modules/Corvane.dll" \
  CORVANE_E2E_PARTIAL_MODULE="$PWD/$windows/e2e/Partial.dll" \
  CORVANE_E2E_ROGUE_MODULE="$PWD/$windows/e2e/Rogue.dll" \
  $linux/tests/e2e/corvane_e2e_tests --gtest_brief=1 || fail "end-to-end tests under wine"
echo "   passed in $((SECONDS - started)) s"

step "the add-on ZIP: the simulator's folder layout, and it flies as unpacked"
zip=$windows/Corvane-$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win32.zip
[ -f "$zip" ] || fail "no $zip"
listing=$(cmake -E tar tf "$zip" | grep -v '/$' | LC_ALL=C sort)
expected_listing=$(printf '%s\n' Config/Corvane/target.ini Doc/Corvane/README.txt Meshes/Corvane/Pellum.msh \
  Modules/Corvane.dll)
[ "$listing" = "$expected_listing" ] || fail "$zip holds: $(echo $listing); expected: $(echo $expected_listing)"
unpacked=$work/simulator-folder
mkdir -p $unpacked
(cd $unpacked && cmake -E tar xf "$OLDPWD/$zip")
check_module_file $unpacked/Modules/Corvane.dll
ini=$unpacked/Config/Corvane/target.ini
[ "$(grep -c '=' $ini)" -eq 1 ] && grep -qx 'TARGET = Mars' $ini && grep -q '^;.*TARGET' $ini ||
  fail "$ini must hold comments on TARGET and the one item TARGET = Mars"
for topic in 'Config\\Corvane\\target.ini' 'TARGET = ' 'press K' 'speed of light'; do
  grep -q "$topic" $unpacked/Doc/Corvane/README.txt || fail "the user README does not cover \"$topic\""
done
# The unpacked folder is a root folder as it stands: the demo flies from it, aiming at the
# ZIP's default target, with the same table as the Linux build's demo.
cp $windows/corvane-sim.exe $unpacked/
wine $unpacked/corvane-sim.exe --quiet --csv $work/unpacked-demo.csv >$work/unpacked-demo.log 2>&1 ||
  fail "the demo does not fly from the unpacked ZIP: $(tr -d '\r' <$work/unpacked-demo.log)"
cmp $work/unpacked-demo.csv $work/demo-linux.csv || fail "the demo from the unpacked ZIP differs from the Linux demo"
echo "   $(basename "$zip"): $(echo $listing)"

echo "check-win32: all Windows checks passed"
