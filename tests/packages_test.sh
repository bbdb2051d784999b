#!/usr/bin/env bash
# The package check of scripts/packages.sh against stand-ins for dpkg, apt-get, sudo and id that
# record what they are asked: nothing is installed for real. Usage: packages_test.sh SCRIPT
set -euo pipefail

script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs
mkdir -p "$stubs"

# The stand-ins read the machine they pretend to be from STUB_* variables and append every
# command that would change it to $work/log.
cat >"$stubs/dpkg-query" <<'EOF'
#!/bin/bash
package=${*: -1}
for installed in $STUB_INSTALLED; do
  [ "$installed" = "$package" ] && { printf 'ii '; exit 0; }
done
exit 1
EOF
cat >"$stubs/dpkg" <<'EOF'
#!/bin/bash
[ "$1" = --print-foreign-architectures ] && { printf '%s\n' $STUB_FOREIGN; exit 0; }
echo "dpkg $* [$DEBIAN_FRONTEND]" >>"$STUB_LOG"
EOF
cat >"$stubs/apt-get" <<'EOF'
#!/bin/bash
echo "apt-get $* [$DEBIAN_FRONTEND]" >>"$STUB_LOG"
EOF
cat >"$stubs/id" <<'EOF'
#!/bin/bash
echo "$STUB_UID"
EOF
cat >"$stubs/sudo" <<'EOF'
#!/bin/bash
if [ "$1" = -n ]; then [ "$STUB_SUDO_WITHOUT_PASSWORD" = yes ]; exit; fi
echo -n "sudo " >>"$STUB_LOG"
exec "$@"
EOF
chmod +x "$stubs"/*
# The other tools the script uses, from the system; sudo only where a case puts it there.
tools=$work/tools
mkdir -p "$tools"
for tool in env sed sort grep cat; do ln -s "$(command -v $tool)" "$tools/$tool"; done

failures=0
fail() {
  echo "FAIL: $case_name: $*" >&2
  failures=$((failures + 1))
}

# run NAME LIST UID SUDO(yes|password|none) INSTALLED FOREIGN: runs "ensure LIST" on that machine,
# stdin not a terminal; sets status, out, err, log.
run() {
  case_name=$1
  local list=$2 sudo=$4
  : >"$work/log"
  local path=$stubs-$case_name
  rm -rf "$path"
  mkdir -p "$path"
  cp "$stubs"/dpkg-query "$stubs"/dpkg "$stubs"/apt-get "$stubs"/id "$path"/
  [ "$sudo" = none ] || cp "$stubs"/sudo "$path"/
  status=0
  PATH="$path:$tools" STUB_LOG="$work/log" STUB_UID=$3 STUB_INSTALLED=$5 STUB_FOREIGN=$6 \
    STUB_SUDO_WITHOUT_PASSWORD=$([ "$sudo" = yes ] && echo yes || echo no) DEBIAN_FRONTEND= \
    "$BASH" "$script" ensure "$list" </dev/null >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  log=$(cat "$work/log")
}

demo=$("$BASH" "$script" list demo)
test_list=$("$BASH" "$script" list test)
[ "$demo" = "$(printf '%s\n' cmake ninja-build g++ libboost-dev)" ] || fail "the demo's list is: $demo"
for package in $demo; do
  grep -qx "$package" <<<"$test_list" || { case_name=lists; fail "the test list lacks the demo's $package"; }
done
grep -qx 'wine32:i386' <<<"$test_list" || { case_name=lists; fail "the test list lacks wine32:i386"; }

run all-installed demo 1000 none "$demo" ""
[ $status -eq 0 ] && [ -z "$out$err$log" ] || fail "status $status, out '$out', err '$err', log '$log'"

run root-installs-the-missing demo 0 none "cmake ninja-build libboost-dev" ""
[ $status -eq 0 ] || fail "status $status: $err"
expected="apt-get update [noninteractive]
apt-get install -y --no-install-recommends g++ [noninteractive]"
[ "$log" = "$expected" ] || fail "asked: $log"

# wine32:i386 missing on a machine without the i386 architecture: it is added before the update.
run root-adds-the-architecture test 0 none "$(echo $test_list | sed 's/libgtest-dev//; s/wine32:i386//')" "armhf"
expected="dpkg --add-architecture i386 [noninteractive]
apt-get update [noninteractive]
apt-get install -y --no-install-recommends libgtest-dev wine32:i386 [noninteractive]"
[ $status -eq 0 ] && [ "$log" = "$expected" ] || fail "status $status, asked: $log"

run root-with-the-architecture test 0 none "$(echo $test_list | sed 's/wine32:i386//')" "i386"
expected="apt-get update [noninteractive]
apt-get install -y --no-install-recommends wine32:i386 [noninteractive]"
[ $status -eq 0 ] && [ "$log" = "$expected" ] || fail "status $status, asked: $log"

run user-through-sudo demo 1000 yes "cmake libboost-dev" ""
expected="sudo apt-get update [noninteractive]
sudo apt-get install -y --no-install-recommends ninja-build g++ [noninteractive]"
[ $status -eq 0 ] && [ "$log" = "$expected" ] || fail "status $status, asked: $log"

# sudo wants a password and there is no terminal to type it at: the command to run, no install.
run user-sudo-needs-a-password demo 1000 password "cmake ninja-build libboost-dev" ""
[ $status -ne 0 ] && [ -z "$log" ] || fail "status $status, asked: $log"
grep -qxF "  sudo apt-get update && sudo apt-get install -y --no-install-recommends g++" <<<"$err" ||
  fail "no command to run in: $err"

run user-without-sudo test 1000 none "$(echo $test_list | sed 's/wine32:i386//')" ""
[ $status -ne 0 ] && [ -z "$log" ] || fail "status $status, asked: $log"
grep -qxF "  dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends wine32:i386" \
  <<<"$err" || fail "no command to run as root in: $err"

[ $failures -eq 0 ] || exit 1
echo "package check: every case as expected"
