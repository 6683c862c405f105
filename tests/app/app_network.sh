#!/usr/bin/env bash
# tillprint-app as a stranger on the shop's network sees it, from a network
# namespace of the test's own joined to this host by a veth pair: started as
# docs/printer-application.md says, it listens on this host only; shared on the network
# (network=share) it refuses raw ESC/POS, settings, cancelling another's job,
# the web pages, the printer page's buttons and Identify-Printer to a client
# without a login, and to one outside the group, and takes them from a user
# of the group; one host holding idle connections or dribbling a header does
# not shut the till out. The users, the group, the namespace and the veth
# pair are the test's own and go at its end.
source "$(dirname "$0")/app_lib.sh"

[ "$(id -u)" = 0 ] || skip "needs root for a network namespace and test users"
need_packages cups-ipp-utils iproute2 curl passwd
need_programs ipptool mkfifo ip curl ss useradd groupadd chpasswd
ip netns list >/dev/null 2>&1 || skip "no network namespaces here"

tag=$$
NS=tpapp$tag
HOST_IF=tpa${tag}h
NS_IF=tpa${tag}n
subnet=10.231.$((tag % 250)).
HOST_IP=${subnet}1
NS_IP=${subnet}2
GROUP=tpg$tag
CLERK=tpc$tag
STRANGER=tps$tag
CLERK_PW=clerk-$RANDOM$RANDOM
STRANGER_PW=guest-$RANDOM$RANDOM

teardown() {
  ip netns del "$NS" 2>/dev/null || true
  ip link del "$HOST_IF" 2>/dev/null || true
  userdel "$CLERK" 2>/dev/null || true
  userdel "$STRANGER" 2>/dev/null || true
  groupdel "$GROUP" 2>/dev/null || true
}

make_work_dir
trap 'cleanup; teardown' EXIT
app_environment
printer_start

ip netns add "$NS" || skip "cannot make a network namespace"
ip link add "$HOST_IF" type veth peer name "$NS_IF" || skip "cannot make a veth pair"
ip link set "$NS_IF" netns "$NS"
ip addr add "$HOST_IP/24" dev "$HOST_IF"
ip link set "$HOST_IF" up
ip netns exec "$NS" ip addr add "$NS_IP/24" dev "$NS_IF"
ip netns exec "$NS" ip link set "$NS_IF" up
ip netns exec "$NS" ip link set lo up
note "namespace $NS at $NS_IP, this host at $HOST_IP"

groupadd "$GROUP" || fail "groupadd $GROUP"
useradd -M -N -G "$GROUP" -s /usr/sbin/nologin "$CLERK" || fail "useradd $CLERK"
useradd -M -N -s /usr/sbin/nologin "$STRANGER" || fail "useradd $STRANGER"
printf '%s:%s\n%s:%s\n' "$CLERK" "$CLERK_PW" "$STRANGER" "$STRANGER_PW" | chpasswd || fail "chpasswd"

# The server as docs/printer-application.md starts it, with the options given.
serve() {
  local log i
  APP_STARTS=$((APP_STARTS + 1))
  [ -n "$APP_PORT" ] || APP_PORT=$("$LOOPBACK_CAPTURE" free-port)
  log=$WORK/app-$APP_STARTS.log
  TMPDIR=$WORK/tmp "$TILLPRINT_APP" server -o server-port="$APP_PORT" -o spool-directory="$WORK/app-spool" \
    -o log-file="$log" -o log-level=debug "$@" >"$WORK/app-$APP_STARTS.out" 2>&1 &
  APP_PID=$!
  STARTED_PIDS+=("$APP_PID")
  # A sub-command that finds no server starts one of its own, so none is
  # run before the server says it is up.
  for ((i = 0; i < 100; i++)); do
    running "$APP_PID" || { cat "$WORK/app-$APP_STARTS.out" >&2; fail "tillprint-app stopped while starting"; }
    grep -q 'Starting system' "$log" 2>/dev/null && return
    sleep 0.1
  done
  fail "tillprint-app did not start"
}

# The status code of an IPP request from the namespace over TLS (the server
# takes no password in the clear): FILE is an ipptool
# test, WHO "" or "user:password@".
remote_ipp() {
  local who=$1 file=$2 try status
  shift 2
  # ipptool sends the credentials only after the server asked for them, on a
  # new connection; when that reconnect loses the race with the server's
  # close it reports server-error-internal-error without the request having
  # been answered, and the request is tried again.
  for try in 1 2 3; do
    # ipptool fails the test on a refusal; its status line is the answer.
    status=$({ ip netns exec "$NS" ipptool -T 10 -tv "$@" "ipps://${who}$HOST_IP:$APP_PORT/ipp/print/receipt" "$file" 2>&1 ||
      true; } | sed -n 's/^ *status-code = \([a-z-]*\).*/\1/p' | head -1)
    [ "$status" = server-error-internal-error ] || break
  done
  echo "$status"
}

remote_web() {
  ip netns exec "$NS" curl -sk -o /dev/null -w '%{http_code}' --max-time 10 "$@" || true
}

remote_web_page() {
  ip netns exec "$NS" curl -sk --max-time 10 "$@" || true
}

# 1. A default start listens on loopback (and its local socket) only.
serve
"$TILLPRINT_APP" add -d receipt -m tillprint_72mm -v "socket://127.0.0.1:$PRINTER_PORT" ||
  fail "tillprint-app add refused the printer"
addresses=$(ss -ltnH "sport = :$APP_PORT" | awk '{print $4}' | sort -u | tr '\n' ' ')
note "a default start listens on: $addresses"
[ -n "$addresses" ] || fail "the server listens nowhere"
for address in $addresses; do
  case $address in 127.0.0.1:* | \[::1\]:*) ;; *) fail "a default start listens on $address" ;; esac
done
code=$(remote_web "http://$HOST_IP:$APP_PORT/")
[ "$code" = 000 ] || fail "a client on the network reached a default start (HTTP $code)"
app_stop

# 2. Shared on the network, with logins for the test's group.
serve -o network=share -o admin-group="$GROUP"
grep -q "Reachable from the network: logins through PAM" "$WORK/app-$APP_STARTS.log" ||
  fail "the log does not say the server is reachable with logins"

# Raw ESC/POS that would open the drawer (ESC p).
printf '\x1b\x40\x1b\x70\x00\x19\xfa' >"$WORK/drawer.bin"
cat >"$WORK/raw.test" <<EOF
{
  OPERATION Print-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri \$uri
  ATTR name requesting-user-name shop
  ATTR mimeMediaType document-format application/vnd.escpos
  FILE $WORK/drawer.bin
  STATUS successful-ok
}
EOF
cat >"$WORK/settings.test" <<'EOF'
{
  OPERATION Set-Printer-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name shop
  GROUP printer-attributes-tag
  ATTR keyword cash-drawer-default start
  STATUS successful-ok
}
EOF
cat >"$WORK/cancel.test" <<'EOF'
{
  OPERATION Cancel-Job
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR integer job-id $job
  ATTR name requesting-user-name root
  STATUS successful-ok
}
EOF

kept=$(jobs_kept)
# Each row: who, the answer for raw ESC/POS and for a setting.
for row in "|client-error-not-authenticated" "$STRANGER:$STRANGER_PW@|client-error-forbidden"; do
  who=${row%%|*}
  want=${row#*|}
  got=$(remote_ipp "$who" "$WORK/raw.test")
  [ "$got" = "$want" ] || fail "raw ESC/POS from ${who:-a client without login}: $got, not $want"
  got=$(remote_ipp "$who" "$WORK/settings.test")
  [ "$got" = "$want" ] || fail "a setting from ${who:-a client without login}: $got, not $want"
done
sleep 1
[ "$(jobs_kept)" = "$kept" ] || fail "a refused raw job reached the printer"
[[ $(printer_attribute receipt cash-drawer-default) == *"= none" ]] ||
  fail "a refused setting was saved: $(printer_attribute receipt cash-drawer-default)"
note "raw ESC/POS and settings refused without a login and outside the group"

# The web pages: a login is asked for, and only the group gets the form.
base=https://$HOST_IP:$APP_PORT
[ "$(remote_web "$base/receipt/printing")" = 401 ] || fail "the printing defaults page opened without a login"
[ "$(remote_web -u "$STRANGER:$STRANGER_PW" "$base/receipt/printing")" = 403 ] ||
  fail "the printing defaults page opened for a user outside the group"
[ "$(remote_web -X POST -d 'cash-drawer=start' "$base/receipt/printing")" = 401 ] ||
  fail "a web form was taken without a login"
[ "$(remote_web -u "$CLERK:$CLERK_PW" "$base/receipt/printing")" = 200 ] ||
  fail "the printing defaults page refused a user of the group"
note "web pages: 401 without a login, 403 outside the group, 200 for the group"

# Someone else's job: held on a paused printer while strangers try to cancel it.
"$TILLPRINT_APP" pause -d receipt || fail "tillprint-app pause"
job=$("$TILLPRINT_APP" submit -d receipt -o document-format=application/vnd.escpos "$WORK/drawer.bin" | sed -n 's/^receipt-\([0-9]*\)$/\1/p')
[ -n "$job" ] || fail "tillprint-app submit gave no job"
for row in "|client-error-not-authenticated" "$STRANGER:$STRANGER_PW@|client-error-forbidden"; do
  who=${row%%|*}
  want=${row#*|}
  got=$(remote_ipp "$who" "$WORK/cancel.test" -d job="$job")
  [ "$got" = "$want" ] || fail "cancelling job $job from ${who:-a client without login}: $got, not $want"
done
[ "$(remote_ipp "$CLERK:$CLERK_PW@" "$WORK/cancel.test" -d job="$job")" = successful-ok ] ||
  fail "a user of the group could not cancel job $job"
"$TILLPRINT_APP" resume -d receipt || fail "tillprint-app resume"
note "job $job: cancel refused without a login and outside the group, taken from the group"

# With a login of the group everything goes through.
[ "$(remote_ipp "$CLERK:$CLERK_PW@" "$WORK/settings.test")" = successful-ok ] || fail "the group could not change a setting"
[ "$(remote_ipp "$CLERK:$CLERK_PW@" "$WORK/raw.test")" = successful-ok ] || fail "the group could not print raw ESC/POS"
expect_bytes "raw ESC/POS from the group" "$(printed_job)" "$(hex_of "$WORK/drawer.bin")"
note "a user of the group prints and changes settings from the network"

# The printer page's buttons and Identify-Printer change the printer too:
# the same login as the settings. The page (and its form token) opens to
# anyone, so each post carries the token a stranger reads from it.
page=$(remote_web_page "$base/receipt")
token=$(sed -n 's/.*name="session" value="\([0-9a-f]*\)".*/\1/p' <<<"$page" | head -1)
[ -n "$token" ] || fail "the printer page shows no form token"
kept=$(jobs_kept)
# Each row: the page, the action posted.
for row in "receipt/|pause-printer" "receipt/|hold-new-jobs" "receipt/|identify-printer" "receipt/|set-as-default" \
  "receipt/|print-test-page" "receipt/cancelall|"; do
  path=${row%%|*}
  action=${row#*|}
  form="session=$token${action:+&action=$action}"
  got=$(remote_web -X POST -d "$form" "$base/$path")
  [ "$got" = 401 ] || fail "'${action:-cancel all jobs}' posted to /$path without a login: HTTP $got, not 401"
  got=$(remote_web -u "$STRANGER:$STRANGER_PW" -X POST -d "$form" "$base/$path")
  [ "$got" = 403 ] || fail "'${action:-cancel all jobs}' posted to /$path outside the group: HTTP $got, not 403"
done
[[ $(printer_attribute receipt printer-state) == *"= idle" ]] ||
  fail "a refused button changed the printer: $(printer_attribute receipt printer-state)"
[[ $(printer_attribute receipt printer-is-accepting-jobs) == *"= true" ]] || fail "a refused button held new jobs"
note "the printer page's buttons: 401 without a login, 403 outside the group"

cat >"$WORK/identify.test" <<'EOT'
{
  OPERATION Identify-Printer
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri printer-uri $uri
  ATTR name requesting-user-name shop
  STATUS successful-ok
}
EOT
for row in "|client-error-not-authenticated" "$STRANGER:$STRANGER_PW@|client-error-forbidden"; do
  who=${row%%|*}
  want=${row#*|}
  got=$(remote_ipp "$who" "$WORK/identify.test")
  [ "$got" = "$want" ] || fail "Identify-Printer from ${who:-a client without login}: $got, not $want"
done
got=$(remote_web -u "$CLERK:$CLERK_PW" -X POST -d "session=$token&action=pause-printer" "$base/receipt/")
[[ $got == [23]0[03] ]] || fail "a user of the group could not pause the printer (HTTP $got)"
[[ $(printer_attribute receipt printer-state) == *"= stopped" ]] || fail "the group's pause did not stop the printer"
"$TILLPRINT_APP" resume -d receipt || fail "tillprint-app resume"
[ "$(remote_ipp "$CLERK:$CLERK_PW@" "$WORK/identify.test")" = successful-ok ] || fail "the group could not identify the printer"
expect_bytes "identify from the group" "$(printed_job)" "1B 42 01 08"
[ "$(jobs_kept)" = $((kept + 1)) ] || fail "refused buttons or Identify-Printer reached the printer"
note "Identify-Printer: refused without a login and outside the group; the group pauses and identifies"

# One host cannot shut the till out. The server runs with the open-file
# limit of one started by hand (1024, PAPPL's own limit then 512 clients);
# a host holding 700 idle connections had 9 of 10 of the till's requests
# wait past 12 s. The limit is the hard one too: PAPPL raises its own
# soft limit to it.
app_stop
ulimit -n 1024
serve -o network=share -o admin-group="$GROUP"
ip netns exec "$NS" "$SLOW_CLIENT" hold "$HOST_IP" "$APP_PORT" 700 "$WORK/hold.ready" 60 >"$WORK/hold.out" &
HOLD_PID=$!
STARTED_PIDS+=("$HOLD_PID")
for ((i = 0; i < 600; i++)); do
  [ -f "$WORK/hold.ready" ] && break
  running "$HOLD_PID" || break
  sleep 0.1
done
[ -f "$WORK/hold.ready" ] || fail "the idle client did not open its connections"
answered=0
for ((i = 0; i < 10; i++)); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$APP_PORT/")" = 200 ] &&
    answered=$((answered + 1))
done
note "$(cat "$WORK/hold.ready") from $NS_IP: $answered of 10 of the till's requests answered within 2 s"
[ "$answered" = 10 ] || fail "the till got $answered of 10 answers while one host held idle connections"
# The host's idle connections all go: those past its limit at once, the rest
# when their header is late.
for ((i = 0; i < 600; i++)); do
  running "$HOLD_PID" || break
  sleep 0.1
done
running "$HOLD_PID" && fail "the idle connections were still open after 60 s"
wait "$HOLD_PID" 2>/dev/null || true
forget_pid "$HOLD_PID"
note "idle client: $(cat "$WORK/hold.out")"
read -r _ opened _ _ _ _ closed _ <<<"$(tr -d , <"$WORK/hold.out")"
[ -n "$opened" ] && [ "$opened" = "$closed" ] || fail "the server kept idle connections: $(cat "$WORK/hold.out")"

# A header sent a byte a second is dropped after the header timeout (5 s),
# not by a refusal at once.
dribbled=$(ip netns exec "$NS" "$SLOW_CLIENT" dribble "$HOST_IP" "$APP_PORT" 30) ||
  fail "a client sending a byte a second was still connected: $dribbled"
note "a client sending its header a byte a second: $dribbled"
seconds=$(sed -n 's/^closed after \([0-9]*\).*/\1/p' <<<"$dribbled")
[ "${seconds:-0}" -ge 4 ] && [ "$seconds" -le 15 ] || fail "the dribbling client was closed after ${seconds:-?} s, not about 5"

# Password guessing: after 5 wrong logins from one address, the next attempt
# from there is refused unchecked (429, even with the right password) for a
# minute; a second address of the namespace still logs in.
NS_IP2=${subnet}3
ip netns exec "$NS" ip addr add "$NS_IP2/24" dev "$NS_IF"
page=$base/receipt/printing
for ((i = 1; i <= 5; i++)); do
  code=$(remote_web --interface "$NS_IP" -u "$CLERK:wrong-$i" "$page")
  [ "$code" = 401 ] || fail "wrong login $i from $NS_IP answered $code, not 401"
done
code=$(remote_web --interface "$NS_IP" -u "$CLERK:$CLERK_PW" "$page")
[ "$code" = 429 ] || fail "the right password from $NS_IP after 5 wrong ones answered $code, not 429 (locked out)"
grep -q "Logins from $NS_IP refused for 60 seconds after repeated failures" "$WORK/app-$APP_STARTS.log" ||
  fail "the log does not say $NS_IP is locked out"
code=$(remote_web --interface "$NS_IP2" -u "$CLERK:$CLERK_PW" "$page")
[ "$code" = 200 ] || fail "the right password from $NS_IP2 answered $code while $NS_IP is locked out"
note "5 wrong logins lock $NS_IP out (429 for the right password too); $NS_IP2 logs in"
