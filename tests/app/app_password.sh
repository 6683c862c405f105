#!/usr/bin/env bash
# The web interface's access password (the Security page, for a server
# without PAM logins): a settings form posted after a wrong password is
# refused and changes nothing; the right one logs in and the change is made,
# also after a restart, from the hash kept in the state file.
source "$(dirname "$0")/app_lib.sh"

need_packages cups-ipp-utils curl
need_programs ipptool mkfifo curl

app_with_printer
base=http://127.0.0.1:$APP_PORT
readonly PASSWORD=Till2Receipt

# The form token of a page, fetched with the cookie jar JAR.
form_session() {
  curl -sf -c "$1" -b "$1" "$base$2" | sed -n 's/.*name="session" value="\([0-9a-f]*\)".*/\1/p' | head -1
}

# Posts FIELDS to a page with the cookie jar JAR; the answer's text.
post_form() {
  local jar=$1 page=$2 fields=$3 session
  session=$(form_session "$jar" "$page")
  [ -n "$session" ] || fail "no form on $page"
  curl -sf -c "$jar" -b "$jar" --data "session=$session&$fields" "$base$page"
}

location() { printer_attribute receipt printer-location; }

post_form "$WORK/setter" /security "new_password=$PASSWORD&new_password2=$PASSWORD" >"$WORK/security.html"
grep -q 'Password changed' "$WORK/security.html" || fail "the Security page did not take the password"
state=$SNAP_COMMON/tillprint-app.state
wait_until 30 grep -qE '^Password [0-9a-f]{16}~[0-9a-f]{64}$' "$state" ||
  fail "no password hash in the state file: $(grep '^Password' "$state" || true)"

# Each row: the password given at the login form, whether it logs in, and
# the location then posted with the same cookies.
cases=(
  "wrong-password|no|Stolen"
  "${PASSWORD}x|no|Stolen"
  "${PASSWORD:0:8}|no|Stolen"
  "|no|Stolen"
  "$PASSWORD|yes|Counter 1"
)
check_logins() {
  local row given logs posted jar answer want
  for row in "${cases[@]}"; do
    IFS='|' read -r given logs posted <<<"$row"
    jar=$(mktemp "$WORK/jar.XXXXXX")
    want=$(location)
    post_form "$jar" /receipt/config "password=$given" >"$WORK/login.html"
    if [ "$logs" = yes ]; then
      grep -q $'\tauth\t' "$jar" || fail "the right password did not log in"
      want="printer-location (textWithoutLanguage) = $posted"
    else
      ! grep -q $'\tauth\t' "$jar" || fail "the password '$given' logged in"
    fi
    answer=$(post_form "$jar" /receipt/config "location=${posted// /+}")
    [ "$(location)" = "$want" ] || fail "after the password '$given' the location is '$(location)', not '$want'"
    if [ "$logs" = no ]; then
      ! grep -q 'Changes saved' <<<"$answer" || fail "the page said 'Changes saved.' after the password '$given'"
    fi
  done
}
check_logins

# The hash read back from the state file checks the same.
app_stop
app_start
cases[4]="$PASSWORD|yes|Counter 2"
check_logins
