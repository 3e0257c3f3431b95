#!/usr/bin/env bash
# The vault's unlock against a real polkit: a private system bus with polkitd, the program's
# policy file, and rules that grant one test user and refuse another. Each case runs the check
# (the test binary given as $1, case PolkitRealCheck) as an unprivileged user, since polkit grants
# root everything. Everything placed on the machine is removed on exit, whatever happens: a
# granting rule left behind must never outlive the test. Exits 77 (skipped) where it cannot run.
set -euo pipefail
binary=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
skip() {
  echo "SKIPPED: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "the real polkit check needs root to start polkitd and place its files"
polkitd=""
for candidate in /usr/lib/polkit-1/polkitd /usr/libexec/polkitd /usr/lib/policykit-1/polkitd; do
  [ -x "$candidate" ] && polkitd=$candidate && break
done
[ -n "$polkitd" ] || skip "polkitd is not installed (Debian package polkitd)"
for tool in dbus-daemon dbus-send setpriv; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
actions=/usr/share/polkit-1/actions
rules=/etc/polkit-1/rules.d
[ -d "$actions" ] && [ -d "$rules" ] || skip "polkit's folders $actions and $rules are missing"
policy=$actions/app.velmoran.oxle.policy
[ -e "$policy" ] && skip "an installed $policy is present; the test does not replace it"
for user in nobody daemon bin; do
  id "$user" >/dev/null 2>&1 || skip "the test user $user does not exist"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/oxle-polkit-XXXXXX")
grant_rule=$rules/00-oxle-test-$$-grant.rules
refuse_rule=$rules/00-oxle-test-$$-refuse.rules
placed_policy=0
bus_pid=""
polkitd_pid=""
cleanup() {
  set +e
  [ -n "$polkitd_pid" ] && kill "$polkitd_pid" 2>/dev/null && wait "$polkitd_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null && wait "$bus_pid" 2>/dev/null
  rm -f "$grant_rule" "$refuse_rule"
  [ "$placed_policy" -eq 1 ] && rm -f "$policy"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

chmod 755 "$work"
mkdir -m 777 "$work/home"
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus"
dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >/dev/null 2>&1 &
bus_pid=$!
for _ in $(seq 100); do [ -S "$work/bus" ] && break; sleep 0.05; done
[ -S "$work/bus" ] || { echo "the private system bus did not start"; exit 1; }

failures=0
check() {  # user, expected answer, [action]
  local user=$1 expect=$2 action=${3:-}
  if setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
    env HOME="$work/home" OXLE_POLKIT_EXPECT="$expect" ${action:+OXLE_POLKIT_ACTION="$action"} \
    DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" \
    "$binary" --gtest_filter=PolkitRealCheck.* --gtest_brief=1 >"$work/out" 2>&1; then
    echo "ok: $user gets $expect${action:+ for $action}"
  else
    echo "FAILED: $user should get $expect${action:+ for $action}"
    cat "$work/out"
    failures=$((failures + 1))
  fi
}

# No polkitd on the bus yet.
check nobody no-service

cp "$source_dir/data/app.velmoran.oxle.policy" "$policy"
placed_policy=1
cat >"$grant_rule" <<'RULE'
// Oxle's polkit test: removed when the test ends.
polkit.addRule(function (action, subject) {
  if (action.id == "app.velmoran.oxle.unlock-vault" && subject.user == "nobody")
    return polkit.Result.YES;
});
RULE
cat >"$refuse_rule" <<'RULE'
// Oxle's polkit test: removed when the test ends.
polkit.addRule(function (action, subject) {
  if (action.id == "app.velmoran.oxle.unlock-vault" && subject.user == "daemon")
    return polkit.Result.NO;
});
RULE
"$polkitd" --no-debug >"$work/polkitd.log" 2>&1 &
polkitd_pid=$!
owned=0
for _ in $(seq 100); do
  if dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.PolicyKit1 2>/dev/null |
    grep -q 'boolean true'; then
    owned=1
    break
  fi
  sleep 0.1
done
if [ "$owned" -ne 1 ]; then
  cat "$work/polkitd.log"
  skip "polkitd did not start on the private system bus"
fi

check nobody granted
check daemon refused
# No rule for this user: the policy's auth_self needs an agent, and none is running.
check bin no-agent
check nobody not-registered app.velmoran.oxle.test-unregistered

[ "$failures" -eq 0 ]
