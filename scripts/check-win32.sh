#!/usr/bin/env bash
# The 32-bit Windows builds, checked the way the simulator meets them. Corvane.dll in Microsoft's
# C++ ABI, the simulator's own (preset win32-msvc: clang-cl, lld-link), is the module users get;
# corvane-sim.exe (preset win32: MinGW-w64) is the stand-in host, which also serves modules in
# GCC's ABI, such as the MinGW build of the module and the end-to-end tests' own. The script
# reads the DLLs' export and import tables and the module's list of host functions, flies both
# modules under wine (Windows' own loader: DllMain, GetProcAddress, FreeLibrary), also from a
# copy of the host under another name and from hosts that lack what the module needs, runs the
# end-to-end tests against the Microsoft-ABI module, compares its tables with the Linux build's
# byte for byte, builds and checks the add-on ZIP, and builds the module and the ZIP again from a
# copy of the sources in another folder, on another day (faketime), in another time zone and
# umask: both must be the same, byte for byte. Needs the Linux dev build as well; builds what is
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."

windows=build/win32
msvc=build/win32-msvc
linux=build/dev
work=$windows/check
mingw=i686-w64-mingw32

fail() {
  echo "check-win32: FAILED: $*" >&2
  exit 1
}
step() { printf -- '-- %s\n' "$1"; }
# The LLVM tools come with Debian's clang, lld and llvm packages, on PATH or in LLVM's own folder.
source scripts/llvm.sh

for tool in $mingw-g++-posix $mingw-objdump wine wineserver cmake zip faketime git; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done
for tool in clang-cl lld-link llvm-dlltool llvm-readobj llvm-undname; do
  llvm_tool $tool >/dev/null || fail "$tool is not installed"
done
readobj=$(llvm_tool llvm-readobj)
undname=$(llvm_tool llvm-undname)

# The ephemeris library's C sources, Debian's own, which the win32 preset compiles for Windows.
step "ERFA's source for the Windows host (scripts/fetch-erfa-source.sh)"
scripts/fetch-erfa-source.sh || fail "the Windows host would be built without the ephemeris"
step "building the host, the GCC-ABI module and the e2e test modules ($windows)"
cmake --preset win32 >/dev/null
cmake --build --preset win32
# The module dated by the last commit, as the add-on ZIP's copy dates itself without being told.
epoch=$(git log -1 --format=%ct)
commit_day=$(LC_ALL=C date -u -d "@$epoch" '+%b %e %Y')
step "building the module in Microsoft's ABI, dated $commit_day (the last commit's), and its add-on ZIP ($msvc)"
cmake --preset win32-msvc >/dev/null
SOURCE_DATE_EPOCH=$epoch cmake --build --preset win32-msvc
env -u SOURCE_DATE_EPOCH cmake --build --preset win32-msvc --target package >/dev/null
step "building the Linux host, module and end-to-end tests ($linux)"
[ -f $linux/build.ninja ] || cmake --preset dev >/dev/null
cmake --build --preset dev --target corvane-sim Corvane corvane_e2e_tests corvane-ephemeris-bits corvane_gravity_bits

rm -rf $work
mkdir -p $work
module=$msvc/Modules/Corvane.dll      # the simulator's module, in Microsoft's ABI
gnu_module=$windows/Modules/Corvane.dll  # the same sources in GCC's ABI, for our host only

step "every compile line uses SSE2 arithmetic, no x87"
sse_lines() {  # sse_lines DATABASE PATTERN...: every compile line carries every pattern
  local database=$1 compiles lines pattern with_sse
  shift
  compiles=$(grep -c '"command":' "$database")
  lines=$(grep '"command":' "$database")
  for pattern in "$@"; do
    lines=$(grep -e "$pattern" <<<"$lines" || true)
  done
  with_sse=$(grep -c . <<<"$lines" || true)
  [ "$compiles" -gt 0 ] && [ "$compiles" -eq "$with_sse" ] ||
    fail "$((compiles - with_sse)) of $compiles compile lines in $database lack $*"
}
sse_lines $windows/compile_commands.json -msse2 -mfpmath=sse
sse_lines $msvc/compile_commands.json /arch:SSE2 -mfpmath=sse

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
check_exports() {  # check_exports DLL: exactly the six plain names
  local exports
  exports=$(export_names "$1")
  [ "$exports" = "$expected_exports" ] ||
    fail "$1 must export exactly the six plain names; it exports: $(echo $exports)"
}
# The functions a PE file imports from the DLL $2 (lower case), sorted.
imported_functions() {
  $mingw-objdump -p "$1" | awk -v dll="$2" '/DLL Name:/ { inside = tolower($3) == dll; next }
                                            inside && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print $3 }
                                            /^$/ { inside = 0 }' | LC_ALL=C sort
}
xp_imports=$(grep -v '^#' module/msvc/windows_xp_imports.txt)
check_module_file() {  # check_module_file DLL: the six names; imports: KERNEL32.dll alone, as XP has it
  check_exports "$1"
  [ "$(import_names "$1")" = kernel32.dll ] ||
    fail "$1 must import from KERNEL32.dll alone; it imports from: $(echo $(import_names "$1"))"
  local functions function
  functions=$(imported_functions "$1" kernel32.dll)
  [ -n "$functions" ] || fail "$1: no functions read from its KERNEL32.dll imports"
  for function in $functions; do
    grep -qxF "$function" <<<"$xp_imports" ||
      fail "$1 imports $function, which is not in module/msvc/windows_xp_imports.txt (what Windows XP's KERNEL32.dll has)"
  done
  # Marked for Windows XP: operating system and subsystem version 5.01.
  local headers field
  headers=$($mingw-objdump -p "$1")
  for field in MajorOSystemVersion:5 MinorOSystemVersion:1 MajorSubsystemVersion:5 MinorSubsystemVersion:1; do
    grep -qE "^${field%%:*}[[:space:]]+${field##*:}\$" <<<"$headers" ||
      fail "$1: ${field%%:*} is $(sed -n "s/^${field%%:*}[[:space:]]*//p" <<<"$headers"), not ${field##*:} (Windows XP, 5.01)"
  done
  "$readobj" --sections "$1" | grep -q 'Name: .hostfns ' || fail "$1 has no .hostfns section listing its host functions"
  "$readobj" --sections "$1" | grep -q 'Name: .hostcnt ' || fail "$1 has no .hostcnt section with the count it was built with"
}

step "export tables: exactly the six plain names; imports: KERNEL32.dll alone, of Windows XP (GCC's build: the host too)"
check_module_file $module
check_exports $gnu_module
check_imports $gnu_module corvane-sim.exe
import_names $gnu_module | grep -qx corvane-sim.exe || fail "$gnu_module does not take the host functions from corvane-sim.exe"
check_imports $windows/corvane-sim.exe

step "the host functions the module binds to: the committed list, each decorated, demangled and declared in simulator_api/"
bindings=$msvc/module/host_functions.txt
cmp -s $bindings module/msvc/host_functions.txt ||
  fail "the module's host functions differ from module/msvc/host_functions.txt: $(diff module/msvc/host_functions.txt $bindings | grep '^[<>]' | tr '\n' ' ')(after a change on purpose: cmake --build --preset win32-msvc --target update-host-function-list)"
exported=$(export_names $windows/corvane-sim.exe)
while read -r name; do
  [[ "$name" == \?* ]] || fail "$name in the module's host functions is not a Microsoft decorated name"
  declaration=$("$undname" "$name" | sed -n 2p)
  [[ -n "$declaration" && "$declaration" != *"invalid mangled name"* ]] || fail "llvm-undname cannot demangle $name"
  function=$(sed -E 's/^.* ([A-Za-z_0-9:~]+)\(.*$/\1/' <<<"$declaration")
  # A declaration of its own, or an entry of the list of host functions (host_functions.h).
  grep -qE "(^|[^A-Za-z_0-9])${function##*::}\(|(FREE|MEMBER)\([^,]+, ${function##*::}," simulator_api/*.h ||
    fail "$name ($declaration) matches no declaration in simulator_api/"
  grep -qxF "$name" <<<"$exported" || fail "corvane-sim.exe does not export $name ($declaration)"
done <$bindings
echo "   $(wc -l <$bindings) host functions, every one declared in simulator_api/ and exported by corvane-sim.exe"

# A prefix of our own in the build folder, made afresh: no user settings, no display, no
# .NET or browser engine offered to install, and no wine messages mixed into the output. Wine
# reads the Unix command line in the locale's encoding: UTF-8, for the tests' names beyond the
# ANSI code page to reach the host whole.
export WINEPREFIX="$PWD/$windows/wineprefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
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

step "orbits under gravity: the same bits from the Windows build as from the Linux build"
# Odeint's own step control would differ here (its std::pow rounds otherwise in MinGW's library).
wine $windows/corvane-gravity-bits.exe >$work/gravity-bits-windows.raw 2>&1 ||
  fail "corvane-gravity-bits.exe under wine: $(tr -d '\r' <$work/gravity-bits-windows.raw)"
tr -d '\r' <$work/gravity-bits-windows.raw >$work/gravity-bits-windows.txt
$linux/tests/corvane-gravity-bits >$work/gravity-bits-linux.txt || fail "corvane-gravity-bits on Linux failed"
cmp -s $work/gravity-bits-linux.txt $work/gravity-bits-windows.txt ||
  fail "orbits under gravity differ between Linux and Windows: $(diff $work/gravity-bits-linux.txt $work/gravity-bits-windows.txt | tr '\n' ' ')"
echo "   $(grep -c . $work/gravity-bits-linux.txt) orbits, every state on their grids the same bits"

# The simulator's folder as a user has it: the Microsoft-ABI module in Modules/, and the host
# under a name that is not corvane-sim.exe, since the module must bind to whatever loads it.
root=$work/simulator-root
mkdir -p $root/Modules
cp -r $windows/Config $windows/Meshes $windows/Scenarios $root/
cp $module $root/Modules/
cp $windows/corvane-sim.exe $root/simulator.exe

# fly NAME HOST ARGUMENTS...: one run of the Linux build and one of HOST under wine, each from
# its own folder as root folder, CSV, saved scenario and 3-D view in $work as NAME-linux.* and
# NAME-windows.*; both must succeed.
fly() {
  local name=$1 host=$2
  shift 2
  $linux/corvane-sim "$@" --csv $work/$name-linux.csv --save $work/$name-linux.scn --html $work/$name-linux.html \
    >$work/$name-linux.log 2>&1 || fail "the Linux run of $name failed: $(cat $work/$name-linux.log)"
  wine $host "$@" --csv $work/$name-windows.csv --save $work/$name-windows.scn --html $work/$name-windows.html \
    >$work/$name-windows.log 2>&1 || fail "the wine run of $name failed: $(tr -d '\r' <$work/$name-windows.log)"
}
same_bits() {  # same_bits NAME: the two builds' tables, saved scenarios and 3-D views are identical
  local kind
  for kind in csv scn html; do
    cmp $work/$1-linux.$kind $work/$1-windows.$kind ||
      fail "$1: the Windows build's .$kind differs from the Linux build's (see $work)"
  done
  echo "   $1: $(wc -l <$work/$1-windows.csv) table lines, identical on both"
}

step "the demo under wine: the Microsoft-ABI module loaded by simulator.exe, flown and unloaded"
fly demo $root/simulator.exe
log=$(tr -d '\r' <$work/demo-windows.log)
for expected in "module Corvane loaded from Modules/Corvane.dll" "announced through InitLib" \
  "key K down -> Emitter" "vessel Pellum (Corvane" "focus Emitter -> Pellum" "summary: 300 steps" \
  "module Corvane unloaded" "date $commit_day, announced"; do
  grep -qF "$expected" <<<"$log" || fail "the demo's log under wine lacks \"$expected\": $log"
done
same_bits demo
step "the demo with the GCC-ABI module, in corvane-sim.exe's own folder"
fly demo-gcc $windows/corvane-sim.exe
same_bits demo-gcc

# Every kind of number the host reads, computes and writes (the scenario says how).
flight=tests/e2e/scenarios/flight.scn
step "an end-to-end flight under wine in both ABIs, compared with Linux bit for bit"
fly flight $root/simulator.exe $flight
grep -q 'VESSEL Pellum:Corvane' $work/flight-windows.scn || fail "the flight launched no pulse"
same_bits flight
fly flight-gcc $windows/corvane-sim.exe $flight
same_bits flight-gcc

step "the ephemeris under wine: every body's places, and the track's, compared with Linux bit for bit"
# ERFA's calls of sin, cos, sincos and atan2 bound to the reproducible ones on both hosts
# (sim/sky/erfa.cmake); without that some of these lines differ in their last digits.
$linux/tests/corvane-ephemeris-bits >$work/ephemeris-linux.txt || fail "the Linux ephemeris: $(cat $work/ephemeris-linux.txt)"
wine $windows/corvane-ephemeris-bits.exe >$work/ephemeris-windows.raw 2>&1 ||
  fail "the Windows ephemeris: $(tr -d '\r' <$work/ephemeris-windows.raw)"
tr -d '\r' <$work/ephemeris-windows.raw >$work/ephemeris-windows.txt
cmp $work/ephemeris-linux.txt $work/ephemeris-windows.txt ||
  fail "the Windows build's ephemeris differs from the Linux build's (see $work/ephemeris-*.txt)"
echo "   $(wc -l <$work/ephemeris-windows.txt) lines of places, identical on both"

# refused HOST EXPECTED ARGUMENTS...: the run exits 1 with one line on stderr holding EXPECTED.
refused() {
  local host=$1 expected=$2 status=0
  shift 2
  wine "$host" --quiet "$@" >$work/refused.out 2>$work/refused.err || status=$?
  local message
  message=$(tr -d '\r' <$work/refused.err)
  [ "$status" -eq 1 ] || fail "$host $* exited with $status, not 1: $message"
  [ "$(grep -c . <<<"$message")" -eq 1 ] && grep -qF "$expected" <<<"$message" ||
    fail "$host $*: expected one line with \"$expected\", got: $message"
  echo "   $(basename "$host"): $message"
}

step "modules a host cannot serve: refused with one line, before they run"
# The GCC-ABI module names corvane-sim.exe as its host: under another name it cannot bind.
mkdir -p $work/gcc-root/Modules
cp -r $windows/Config $windows/Meshes $work/gcc-root/
cp $gnu_module $work/gcc-root/Modules/
cp $windows/corvane-sim.exe $work/gcc-root/simulator.exe
refused $work/gcc-root/simulator.exe "takes its host functions from corvane-sim.exe by name"
# A host that lacks one of the module's host functions: the host's export of the last one is
# renamed in a copy (its last letter, so the export names stay in order).
missing=$(tail -n 1 $bindings)
renamed=${missing%?}Y
MISSING=$missing RENAMED=$renamed perl -pe 's/\Q$ENV{MISSING}\E/$ENV{RENAMED}/g' $root/simulator.exe >$root/lacking.exe
refused $root/lacking.exe "needs the host function $missing"
# A host whose exports are spelt otherwise where the call stays the same (a setter not const,
# char** for char*&), that lacks the optional oapiGetGlobalVel and oapiCloseFile and exports no
# default of clbkPreStep: each renamed in a copy, keeping the export names in order (the default
# into a member of another class: a virtual member of VESSEL2 that is no callback would be
# refused, as a host whose callback table differs). Both its
# own check and the module's start-up bind it; it flies the flight, its pulse referenced to the
# emitter's own body instead of the Sun.
perl -pe 's/\?SetSize\@VESSEL\@\@QBEXN\@Z/?SetSize\@VESSEL\@\@QAEXN\@Z/g;
          s/\?oapiReadScenario_nextline\@\@YA_NPAXAAPAD\@Z/?oapiReadScenario_nextline\@\@YA_NPAXPAPAD\@Z/g;
          s/\?oapiGetGlobalVel\@\@/?oapiGetGlobalVeX\@\@/g; s/\?oapiCloseFile\@\@/?oapiCloseFilX\@\@/g;
          s/\?clbkPreStep\@VESSEL2\@\@/?clbkPreStep\@VESSELX\@\@/g' $root/simulator.exe >$root/respelt.exe
fly respelt $root/respelt.exe $flight
cmp <(grep -v ',Pellum,' $work/respelt-linux.csv) <(grep -v ',Pellum,' $work/respelt-windows.csv) >/dev/null ||
  fail "respelt.exe: the emitters' rows differ from the Linux build's"
[ "$(grep -c ',Pellum,' $work/respelt-windows.csv)" -eq "$(grep -c ',Pellum,' $work/respelt-linux.csv)" ] &&
  grep -q ',Pellum,Corvane,Earth,' $work/respelt-windows.csv ||
  fail "respelt.exe: the pulses are not those of the Linux flight, referenced to the emitter's body"
echo "   respelt.exe: bound with 2 equivalent spellings, 2 optional functions and 1 default absent; flew"
# A host that checks nothing and provides nothing: the module's own start-up refuses the load.
bare=$(wine $windows/e2e/bare-host.exe $module | tr -d '\r' || true)
[ "$bare" = "refused (error 1114)" ] || fail "a host without host functions did not get a refused load: $bare"
echo "   bare-host.exe: $bare (the module's start-up returned FALSE)"
# The Linux host given the Windows module.
mkdir -p $work/linux-root/Modules
cp $module $work/linux-root/Modules/Corvane.so
if $linux/corvane-sim --quiet --root $work/linux-root >$work/refused.out 2>$work/refused.err; then
  fail "the Linux host flew a Windows module"
fi
grep -qF "a module for Windows (a PE image)" $work/refused.err || fail "the Linux host's refusal of a PE file: $(cat $work/refused.err)"
# And the Windows host given the Linux module.
mkdir -p $work/elf-root/Modules
cp -r $windows/Config $windows/Meshes $work/elf-root/
cp $linux/Modules/Corvane.so $work/elf-root/Modules/Corvane.dll
cp $windows/corvane-sim.exe $work/elf-root/
refused $work/elf-root/corvane-sim.exe "a module for Linux (an ELF file)"

# Hosts of another make (tests/hosts/): Microsoft-ABI executables built by clang-cl, exporting
# the host functions natively under declarations of their own, and flying through corvane-sim's
# world built as a DLL. Each also loads the module with Windows' loader alone (--load).
other=$work/other-root
mkdir -p $other/Modules
cp -r $windows/Config $windows/Meshes $windows/Scenarios $other/
cp $module $other/Modules/
cp $msvc/hosts/*.exe $windows/hosts/corvane-sim-core.dll $other/
for host in $other/other-host*.exe; do
  [ "$(import_names "$host")" = "$(printf '%s\n' corvane-sim-core.dll kernel32.dll)" ] ||
    fail "$host must import from corvane-sim-core.dll and KERNEL32.dll alone: $(echo $(import_names "$host"))"
done
# binding_verdict HOST: the last line of --check-binding for the module against HOST.
binding_verdict() {
  local status=0
  $linux/corvane-sim --check-binding $module --against "$1" >$work/check-binding.out 2>&1 || status=$?
  local verdict
  verdict=$(tail -n 1 $work/check-binding.out)
  case "$status:$verdict" in
    0:loadable | 1:"not loadable") echo "$verdict" ;;
    *) fail "--check-binding against $1 ended with status $status and \"$verdict\": $(cat $work/check-binding.out)" ;;
  esac
}
# alone HOST: what Windows' loader does with the module in HOST, which must agree with
# --check-binding's verdict; the loader's output is left in $work/alone.out.
alone() {
  local status=0
  wine "$1" --load $other/Modules/Corvane.dll >$work/alone.out 2>&1 || status=$?
  tr -d '\r' <$work/alone.out >$work/alone.txt
  local verdict
  verdict=$(binding_verdict "$1")
  case "$status:$(head -n 1 $work/alone.txt):$verdict" in
    "0:loaded:loadable" | "1:refused (error 1114):not loadable") ;;
    *) fail "$(basename "$1"): Windows' loader says \"$(head -n 1 $work/alone.txt)\" (status $status), --check-binding \"$verdict\"" ;;
  esac
}
# Rows of a table that no pulse is in: the rows a host without oapiGetGlobalVel must fly alike.
rows_without_pulses() { awk -F, '$4 != "Pellum"' "$1"; }

step "a host of another make, alike in every call, oapiGetGlobalVel included: the same tables as Linux"
for name in demo flight; do
  scenario=$([ $name = flight ] && echo $flight || true)
  fly other-$name-full $other/other-host-full.exe $scenario
  same_bits other-$name-full
  grep -q "test host: the 200 bytes of host data in each of [0-9]* vessels intact" $work/other-$name-full-windows.log ||
    fail "other-host-full.exe: $name: no word of its host data intact: $(tr -d '\r' <$work/other-$name-full-windows.log | tail -n 3)"
done
alone $other/other-host-full.exe
echo "   --check-binding: $(binding_verdict $other/other-host-full.exe); Windows' loader: $(head -n 1 $work/alone.txt)"
# The check runs under Windows as well, with the same lines.
wine $windows/corvane-sim.exe --check-binding $module --against $other/other-host-full.exe >$work/check-binding-wine.out ||
  fail "--check-binding under wine against other-host-full.exe: $(tr -d '\r' <$work/check-binding-wine.out | tail -n 3)"
cmp <(tr -d '\r' <$work/check-binding-wine.out) <($linux/corvane-sim --check-binding $module --against $other/other-host-full.exe) ||
  fail "--check-binding says other things under wine than on Linux"

step "the same host without oapiGetGlobalVel: what no pulse touches is the same as on Linux"
for name in demo flight; do
  scenario=$([ $name = flight ] && echo $flight || true)
  fly other-$name $other/other-host.exe $scenario
  cmp <(rows_without_pulses $work/other-$name-linux.csv) <(rows_without_pulses $work/other-$name-windows.csv) ||
    fail "other-host.exe: $name: rows without a pulse differ from Linux's (see $work)"
  [ "$(wc -l <$work/other-$name-windows.csv)" -eq "$(wc -l <$work/other-$name-linux.csv)" ] ||
    fail "other-host.exe: $name: another number of rows than on Linux"
  grep -q "test host: the 200 bytes of host data" $work/other-$name-windows.log || fail "other-host.exe: $name: host data"
  echo "   $name: $(rows_without_pulses $work/other-$name-windows.csv | wc -l) rows without a pulse identical"
done
alone $other/other-host.exe
grep -q "oapiGetGlobalVel.*optional, absent" $work/check-binding.out ||
  fail "--check-binding against other-host.exe does not call oapiGetGlobalVel optional and absent: $(cat $work/check-binding.out)"
echo "   --check-binding: $(binding_verdict $other/other-host.exe); Windows' loader: $(head -n 1 $work/alone.txt)"

step "hosts with one declaration that changes the call: refused, naming the function, before anything runs"
for refusal in parameter-count:SetCW floating-for-integer:InitNavRadios struct-by-value:SetPMI \
  narrower-result:AddMesh floating-result:SetEmptyMass class-scope:GetHandle virtual-member:GetStatusEx \
  calling-convention:oapiGetObjectByName tie:oapiSetFocusObject; do
  host=$other/other-host-${refusal%%:*}.exe function=${refusal#*:}
  alone $host
  grep -q "^module: .*$function" $work/alone.txt ||
    fail "$(basename $host): the module's refusal does not name $function: $(cat $work/alone.txt)"
  grep -q "$function.*: missing: " $work/check-binding.out ||
    fail "$(basename $host): --check-binding does not call $function missing: $(cat $work/check-binding.out)"
  refused $host "$function" --root "$other"
done

step "copies that Windows' loader refuses though every name is in them: --check-binding refuses them too"
# Hosts whose export names are out of order (the loader's binary search misses some), and whose
# needed export is forwarded to a DLL that is not there.
perl scripts/pe-edit.pl unsort $other/other-host-full.exe $other/other-host-unsorted.exe
perl scripts/pe-edit.pl forward $other/other-host-full.exe $other/other-host-forwarded.exe \
  '?oapiGetObjectByName@@YAPAUVesselObject@@PAD@Z'
for copy in "unsorted:the export names are not in order" "forwarded:forwarded to other-host-full.exe"; do
  alone $other/other-host-${copy%%:*}.exe
  grep -qF ": missing: Windows' loader cannot resolve its export (${copy#*:}" $work/check-binding.out ||
    fail "other-host-${copy%%:*}.exe: --check-binding does not say why: $(cat $work/check-binding.out)"
  echo "   other-host-${copy%%:*}.exe: $(head -n 1 $work/alone.txt); --check-binding: $(tail -n 1 $work/check-binding.out)"
done
# Modules whose list is not the one they were built with: one name shorter with its count to
# match, and the list's section renamed. The module's start-up refuses them; the check, which
# reads the same sections, refuses them with one line naming the file (status 2).
perl scripts/pe-edit.pl shorter $module $other/Modules/Shorter.dll
perl scripts/pe-edit.pl rename $module $other/Modules/Renamed.dll .hostfns
for copy in "Shorter:another count than the module was built with" "Renamed:no .hostfns list"; do
  file=$other/Modules/${copy%%:*}.dll
  loaded=$(wine $other/other-host-full.exe --load $file 2>&1 | tr -d '\r' | head -n 1 || true)
  [ "$loaded" = "refused (error 1114)" ] || fail "$(basename $file): Windows' loader says \"$loaded\""
  status=0
  $linux/corvane-sim --check-binding $file --against $other/other-host-full.exe >$work/check-binding.out 2>&1 || status=$?
  [ $status -eq 2 ] && [ "$(grep -c . $work/check-binding.out)" -eq 1 ] && grep -qF "$file: " $work/check-binding.out &&
    grep -qF "${copy#*:}" $work/check-binding.out ||
    fail "$(basename $file): --check-binding ended with status $status: $(cat $work/check-binding.out)"
  echo "   $(basename $file): $loaded; --check-binding: $(cat $work/check-binding.out)"
done
# Modules whose section table the loader refuses though every byte is there (error 193): the
# check of the file that the flight makes before a load, which --check-binding makes too,
# refuses them in one line naming the file and the fault (status 2).
perl scripts/pe-edit.pl address $module $other/Modules/AtZero.dll .text=0
perl scripts/pe-edit.pl address $module $other/Modules/BeyondImage.dll .rdata=FFFFF000
for copy in "AtZero:section .text at address 0x0, within the headers" \
  "BeyondImage:section .rdata at address 0xFFFFF000"; do
  file=$other/Modules/${copy%%:*}.dll
  loaded=$(wine $other/other-host-full.exe --load $file 2>&1 | tr -d '\r' | head -n 1 || true)
  case "$loaded" in "refused (error "*) ;; *) fail "$(basename $file): Windows' loader says \"$loaded\"" ;; esac
  status=0
  $linux/corvane-sim --check-binding $file --against $other/other-host-full.exe >$work/check-binding.out 2>&1 || status=$?
  [ $status -eq 2 ] && [ "$(grep -c . $work/check-binding.out)" -eq 1 ] &&
    grep -qF "$file: ${copy#*:}" $work/check-binding.out && grep -qF "which Windows' loader refuses" $work/check-binding.out ||
    fail "$(basename $file): --check-binding ended with status $status: $(cat $work/check-binding.out)"
  echo "   $(basename $file): $loaded; --check-binding: $(cat $work/check-binding.out)"
done

step "hosts whose callback table differs in what no bound name shows: refused, naming the member"
# A callback the module serves, exported __cdecl; one virtual member more in VESSEL. The module
# binds neither name, and finds both among the host's exports.
for refusal in callback-convention:clbkPostStep unknown-virtual:HostVersion; do
  host=$other/other-host-${refusal%%:*}.exe function=${refusal#*:}
  alone $host
  grep -q "^module: .*$function.*callback" $work/alone.txt ||
    fail "$(basename $host): the module's refusal does not name $function: $(cat $work/alone.txt)"
  grep -q "$function: .*callback" $work/check-binding.out ||
    fail "$(basename $host): --check-binding does not refuse $function: $(cat $work/check-binding.out)"
  refused $host "$function" --root "$other"
done

step "a host whose VESSEL outgrows the module's room: loads, and each vessel is refused with one message"
# No name shows an object's size, so --check-binding and the loader let it load; the module's
# guard past the room finds it when the host's constructor has run.
host=$other/other-host-vessel-too-large.exe
alone $host
[ "$(head -n 1 $work/alone.txt)" = loaded ] || fail "$(basename $host): not loaded: $(cat $work/alone.txt)"
status=0
wine $host --quiet --root "$other" >$work/too-large.out 2>$work/too-large.err || status=$?
too_large=$(tr -d '\r' <$work/too-large.err)
[ "$status" -eq 1 ] || fail "$(basename $host) exited with $status, not 1: $too_large"
grep -q "made no vessel for" <<<"$too_large" && grep -q "^module: Corvane: the host's VESSEL2 holds at least [0-9]* bytes" <<<"$too_large" ||
  fail "$(basename $host): expected the vessel refused and the module's one message: $too_large"
grep -q "overwrote the host's own data" <<<"$too_large" && fail "$(basename $host): the module wrote into the host's data"
echo "   $(basename "$host"): $(grep "^module: " <<<"$too_large" | head -n 1)"

step "the end-to-end tests against the Windows build, under wine"
started=$SECONDS
CORVANE_E2E_LAUNCHER=wine \
  CORVANE_E2E_SIM="$PWD/$windows/corvane-sim.exe" \
  CORVANE_E2E_MODULE="$PWD/$module" \
  CORVANE_E2E_PARTIAL_MODULE="$PWD/$windows/e2e/Partial.dll" \
  CORVANE_E2E_REFUSED_MODULE="$PWD/$windows/e2e/Refused.dll" \
  CORVANE_E2E_ROGUE_MODULE="$PWD/$windows/e2e/Rogue.dll" \
  CORVANE_E2E_WITHOUT_HANDLE="$PWD/$windows/e2e/without-handle.exe" \
  $linux/tests/e2e/corvane_e2e_tests --gtest_brief=1 || fail "end-to-end tests under wine"
echo "   passed in $((SECONDS - started)) s"

step "the add-on ZIP: the simulator's folder layout, and it flies as unpacked"
zip=$msvc/Corvane-$(sed -n 's/^project(Corvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-win32.zip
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
cp $windows/corvane-sim.exe $unpacked/simulator.exe
wine $unpacked/simulator.exe --quiet --csv $work/unpacked-demo.csv >$work/unpacked-demo.log 2>&1 ||
  fail "the demo does not fly from the unpacked ZIP: $(tr -d '\r' <$work/unpacked-demo.log)"
cmp $work/unpacked-demo.csv $work/demo-linux.csv || fail "the demo from the unpacked ZIP differs from the Linux demo"
# The ZIP dated its module by the commit on its own: the module flown above, byte for byte.
cmp -s $unpacked/Modules/Corvane.dll $module ||
  fail "the ZIP's Modules/Corvane.dll is not $module built with the last commit's date"
echo "   $(basename "$zip"): $(echo $listing)"

step "the same commit built again elsewhere, 3 days later, in UTC+14 with umask 077: the same DLL and ZIP"
elsewhere=$PWD/$work/elsewhere/in/a/deeper/folder/corvane
mkdir -p "$elsewhere"
# The sources as they are here, committed or not.
git ls-files -z -co --exclude-standard | while IFS= read -r -d '' file; do
  if [ -e "$file" ]; then printf '%s\0' "$file"; fi
done | xargs -0 cp --parents -t "$elsewhere"
(
  cd "$elsewhere"
  umask 077
  export TZ=Etc/GMT-14 SOURCE_DATE_EPOCH=$epoch
  faketime '+3 days' cmake --preset win32-msvc >/dev/null
  faketime '+3 days' cmake --build --preset win32-msvc --target Corvane package >/dev/null
) || fail "the second build of the add-on failed (in $elsewhere)"
for built in $module $zip; do
  difference=$(cmp "$built" "$elsewhere/$built" 2>&1) ||
    fail "two builds of one commit differ: $built and $elsewhere/$built: $difference"
done
echo "   $(basename $module) $(sha256sum <$module | cut -c1-16)..., $(basename "$zip") $(sha256sum <"$zip" | cut -c1-16)...: the same from both"

echo "check-win32: all Windows checks passed"
