#!/bin/sh
# scripts/bootstrap asks each make target only for what it needs. Runs it as a
# user who is not root against a fake package database (dpkg-query and id on
# PATH), so nothing is installed and the machine's own packages do not matter.
#
#   check_bootstrap.sh BOOTSTRAP
set -u
bootstrap=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
for p; do package=$p; done
case " $FAKE_MISSING " in *" $package "*) exit 1 ;; esac
printf 'install ok installed'
FAKE
printf '#!/bin/sh\necho 1000\n' >"$fake/id"
chmod +x "$fake/dpkg-query" "$fake/id"

status=0
# expect MISSING EXIT_STATUS NAMED [NOT_NAMED] -- ARGS...: runs bootstrap ARGS
# with MISSING packages absent.
expect() {
  missing=$1 want=$2 named=$3 not_named=$4
  shift 5
  out=$(FAKE_MISSING=$missing PATH="$fake:$PATH" sh "$bootstrap" "$@" 2>&1)
  got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: bootstrap $* with '$missing' missing: status $got, not $want"
    echo "$out"
    status=1
  fi
  for p in $named; do
    echo "$out" | grep -q "apt-get install .*$p" || { echo "FAIL: bootstrap $* does not ask for $p"; status=1; }
  done
  for p in $not_named; do
    echo "$out" | grep -q -- "$p" && { echo "FAIL: bootstrap $* asks for $p"; status=1; }
  done
}

test_tools="libgtest-dev libgmock-dev tmux clang-format cups printer-driver-cups-pdf poppler-utils"
# make, make demo, make install: no test tools, no spooler.
expect "$test_tools libbenchmark-dev clang" 0 "" "" --
expect "libncurses-dev $test_tools" 1 "libncurses-dev" "cups tmux libgtest-dev" --
# make test adds the test tools.
expect "$test_tools" 1 "$test_tools" "" -- test
# make bench and make fuzz their own, without the test tools.
expect "libbenchmark-dev $test_tools" 1 "libbenchmark-dev" "cups tmux" -- bench
expect "libclang-rt-14-dev $test_tools" 1 "libclang-rt-14-dev" "cups tmux" -- fuzz
exit $status
