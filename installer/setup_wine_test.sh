#!/usr/bin/env bash
# Runs the setup program under Wine in a fresh prefix of its own: a PC without the web view runtime,
# which the setup refuses, a configuration that fails (no such user) and leaves nothing behind, a silent installation with its files, registry values, service,
# scheduled task and Start menu entry, an upgrade over it, and a silent uninstallation that leaves only
# the family's data; then once more with "remove data".
# Wine's powershell, icacls, tasklist and shutdown print nothing and end with 0, so the test puts
# Windows stand-ins of them into the install folder first (the client looks there before the system),
# and the recording icacls also in place of the prefix's own, which the setup itself runs. Wine's sc
# accepts "sdset" and keeps nothing, so a recording sc that does the setup's service commands itself
# (it never starts another sc, which could only be itself again) stands in for it.
#   setup_wine_test.sh <norvik-setup.exe> <norvik-client.exe> <stand-in folder> <work folder>
set -euo pipefail
setup=$(realpath "$1") client=$(realpath "$2") standins=$(realpath "$3") work=$(realpath -m "$4")

rm -rf "$work"
mkdir -p "$work"
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;icacls.exe=n;sc.exe=n"
# The stand-ins record what the client asked of them here, outside the folders under test.
export NORVIK_TOOL_STORE='C:\norvik-tool-store'
drive=$WINEPREFIX/drive_c
pf="$drive/Program Files/Norvik"
pd="$drive/ProgramData/Norvik"
store="$drive/norvik-tool-store"
menu="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Norvik.lnk"
task="$drive/windows/system32/tasks/NorvikClient"
uninst_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvik'
service_key='HKLM\System\CurrentControlSet\Services\NorvikWatchdog'
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check() { # check <description> <command...>
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else fail "$what"; fi
}
# The data of a registry value ("" when the key or value is missing).
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | awk -v name="$2" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print; exit }' || true
}
reg_missing() { ! wine reg query "$@" >/dev/null 2>&1; }
# The process ids of the running clients, by the tasklist stand-in.
client_pids() {
  timeout -k 5 60 wine "$standins/tasklist.exe" /FI "IMAGENAME eq norvik-client.exe" /NH 2>/dev/null | tr -d '\r' |
    awk 'tolower($1) == "norvik-client.exe" { print $2 }' || true
}
service_state() { timeout -k 5 60 wine sc query NorvikWatchdog 2>/dev/null | tr -d '\r' | awk '/STATE/ { print $4 }' || true; }
count() { grep -c -- "$1" "$2" 2>/dev/null || true; }
# The setup and the uninstaller, each within a time limit: a run that hangs fails its checks (status
# 124) instead of holding the test until ctest's limit.
limited() { timeout -k 10 180 wine "$@"; }
place_standins() {
  mkdir -p "$pf"
  for tool in powershell icacls tasklist shutdown; do cp "$standins/$tool.exe" "$pf/"; done
}
nothing_installed() {
  [ -z "$(ls -A "$pf" 2>/dev/null | grep -v -x -e powershell.exe -e icacls.exe -e tasklist.exe -e shutdown.exe)" ] &&
    reg_missing "$uninst_key" && reg_missing 'HKLM\Software\Norvik' && reg_missing "$run_key" /v Norvik &&
    reg_missing "$service_key" && [ ! -e "$menu" ] && [ ! -e "$task" ]
}
# The uninstaller runs from a copy of itself and returns at once; it removes its entry last.
wait_uninstalled() {
  for _ in $(seq 1 120); do
    reg_missing "$uninst_key" && { sleep 1; return 0; }
    sleep 0.5
  done
  return 1
}

started=$(date +%s)
# Its status says nothing (it complains of the missing 32-bit Wine); the prefix's registry does.
timeout -k 10 300 wineboot -i >/dev/null 2>&1 || true
timeout 120 wineserver -w || true
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: the Wine prefix was not created" >&2; exit 1; }
# Keeps the server, and with it the service, alive between the commands below.
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
cp "$standins/icacls.exe" "$drive/windows/system32/icacls.exe"
cp "$standins/sc.exe" "$drive/windows/system32/sc.exe"
T=$'\t'
# No icacls call of the setup recurses: a folder below could be a junction to anywhere.
never_recursive() { ! grep -qiE "${T}/T(${T}|\$)" "$store/icacls_calls.txt"; }
service_sddl='D:(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)(A;;CCLCSWLORC;;;AU)'
safeboot_key='HKLM\System\CurrentControlSet\Control\SafeBoot'
# The folder's owner becomes Administrators, explicit entries go, then only SYSTEM and Administrators
# (full) and Users (read, execute) remain, with nothing inherited.
hardened() {
  local calls=$store/icacls_calls.txt
  grep -qxF "$1${T}/setowner${T}*S-1-5-32-544${T}/C${T}/Q" "$calls" &&
    grep -qxF "$1${T}/reset${T}/C${T}/Q" "$calls" &&
    grep -qxF "$1${T}/grant:r${T}*S-1-5-18:(OI)(CI)F${T}*S-1-5-32-544:(OI)(CI)F${T}*S-1-5-32-545:(OI)(CI)RX${T}/Q" "$calls" &&
    grep -qxF "$1${T}/inheritance:r${T}/Q" "$calls"
}

check "the setup program is a Windows executable" test "$(head -c 2 "$setup")" = MZ

echo "== $(($(date +%s) - started)) s: without the web view runtime the setup stops"
place_standins
status=0
limited "$setup" /S >/dev/null 2>&1 || status=$?
check "setup ends with status 3" test "$status" = 3
check "nothing of the installation stays" nothing_installed
check "no machine data folder stays" test ! -e "$pd"
# The runtime as the client finds it: the registry value (32-bit view) names a folder with its library.
runtime="$drive/webview-runtime"
mkdir -p "$runtime/EBWebView/x64"
: >"$runtime/EBWebView/x64/EmbeddedBrowserWebView.dll"
wine reg add 'HKLM\SOFTWARE\Wow6432Node\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}' \
  /v EBWebView /t REG_SZ /d 'C:\webview-runtime' /f >/dev/null 2>&1

echo "== $(($(date +%s) - started)) s: a configuration for no such user fails and leaves nothing behind"
place_standins
status=0
limited "$setup" /S /TARGETUSER=nosuchuser || status=$?
check "setup ends with status 2" test "$status" = 2
check "nothing of the installation stays" nothing_installed
check "no machine data folder stays" test ! -e "$pd"
check "no service stays" test -z "$(service_state)"
# The rollback removes only what the setup ships; anything else it carried would still be here.
for tool in powershell icacls tasklist shutdown; do
  check "the setup carries no $tool.exe" cmp -s "$standins/$tool.exe" "$pf/$tool.exe"
done

echo "== $(($(date +%s) - started)) s: silent installation"
place_standins
limited "$setup" /S
check "the client is in Program Files" cmp -s "$client" "$pf/norvik-client.exe"
check "the uninstaller is beside it" test -f "$pf/uninstall.exe"
sid=$(reg_value 'HKLM\Software\Norvik' TargetUserSid)
check "TargetUserSid is a SID ($sid)" grep -qE '^S-1-5-21-[0-9-]+$' <<<"$sid"
check "the Run value starts the installed client" test "$(reg_value "$run_key" Norvik)" = '"C:\Program Files\Norvik\norvik-client.exe"'
check "the uninstall entry names Norvik" test "$(reg_value "$uninst_key" DisplayName)" = Norvik
check "the uninstall entry has the version" test "$(reg_value "$uninst_key" DisplayVersion)" = 0.1.10.0
check "the uninstall entry has the publisher" test "$(reg_value "$uninst_key" Publisher)" = Norvik
check "the uninstall entry has the command" test "$(reg_value "$uninst_key" UninstallString)" = '"C:\Program Files\Norvik\uninstall.exe"'
size=$(reg_value "$uninst_key" EstimatedSize)
check "the uninstall entry has a size ($size KiB)" test "$((size))" -gt 100
check "the service runs the client in watchdog mode" test "$(reg_value "$service_key" ImagePath)" = '"C:\Program Files\Norvik\norvik-client.exe" --watchdog-service'
check "the service has a process of its own" test "$(reg_value "$service_key" Type)" = 0x10
check "the service starts automatically" test "$(reg_value "$service_key" Start)" = 0x2
check "the service runs as LocalSystem" test "$(reg_value "$service_key" ObjectName)" = LocalSystem
check "the service is running" test "$(service_state)" = RUNNING
check "the scheduled task is recorded" test -f "$task"
check "the Start menu entry is there" test -f "$menu"
check "the state folder is there" test -d "$pd/state"
check "only Administrators and SYSTEM may change the install folder" hardened 'C:\Program Files\Norvik'
check "only Administrators and SYSTEM may change the machine data folder" hardened 'C:\ProgramData\Norvik'
check "the state folder gets its own explicit access list" hardened 'C:\ProgramData\Norvik\state'
check "no ownership change or reset recurses" never_recursive
check "the service gets its explicit security descriptor" grep -qxF "sdset${T}NorvikWatchdog${T}$service_sddl" "$store/sc_calls.txt"
# Wine writes the task's definition anew without its security descriptor (and keeps none elsewhere):
# the definition the configure step hands to schtasks is startup_task_test's golden file, and the
# access itself is in the hardware check.
check "the service starts in Safe Mode" wine reg query "$safeboot_key\Minimal\NorvikWatchdog"
check "the service starts in Safe Mode with Networking" wine reg query "$safeboot_key\Network\NorvikWatchdog"
check "the target user may append to the install log" grep -qxF "C:\ProgramData\Norvik\logs\install.log	*$sid	(AD)" "$store/acl.txt"
check "the target user may only read the state folder" grep -qF "C:\\ProgramData\\Norvik\\state	*$sid	(OI)(CI)RX" "$store/acl.txt"
check "the install log records the configuration" test "$(count "Configured Norvik for target Windows user SID $sid." "$pd/logs/install.log")" = 1
watchdog=$(client_pids)
check "one client process runs: the watchdog ($watchdog)" test "$(wc -w <<<"$watchdog")" = 1

out=$(wine "$pf/norvik-client.exe" --configure-target-user --target-user=nosuchuser 2>&1) && status=0 || status=$?
check "a failing configuration tells the setup why on its error stream" \
  test "$status" = 1 -a -n "$(grep -F "Installer integration failed: PowerShell exited with exit code: 1: " <<<"$out")"

echo "== $(($(date +%s) - started)) s: upgrade over it"
limited "$setup" /S
check "the client is still in place" cmp -s "$client" "$pf/norvik-client.exe"
check "the configuration ran again" test "$(count "Configured Norvik for target Windows user SID $sid." "$pd/logs/install.log")" = 2
check "the service is running" test "$(service_state)" = RUNNING
restarted=$(client_pids)
check "the watchdog was stopped and started again ($watchdog, now $restarted)" \
  test "$(wc -w <<<"$restarted")" = 1 -a "$restarted" != "$watchdog"
check "one uninstall entry with the version" test "$(reg_value "$uninst_key" DisplayVersion)" = 0.1.10.0

echo "== $(($(date +%s) - started)) s: an upgrade run from another account keeps the recorded target user"
# Another account is the recorded target user; the one at this desktop (who runs the setup) is not it.
child_sid=S-1-5-21-1004336348-1177238915-682003330-1001
wine reg add 'HKLM\Software\Norvik' /v TargetUserSid /t REG_SZ /d "$child_sid" /f >/dev/null 2>&1
limited "$setup" /S
check "the recorded target user stays" test "$(reg_value 'HKLM\Software\Norvik' TargetUserSid)" = "$child_sid"
check "the configuration ran for it" test "$(count "Configured Norvik for target Windows user SID $child_sid." "$pd/logs/install.log")" = 1
check "the service is running" test "$(service_state)" = RUNNING
desktop_user=$(wine cmd /c 'echo %USERNAME%' 2>/dev/null | tr -d '\r')
limited "$setup" /S "/TARGETUSER=$desktop_user"
check "/TARGETUSER names another: it becomes the target user ($desktop_user)" \
  test "$(reg_value 'HKLM\Software\Norvik' TargetUserSid)" = "$sid"

echo "== $(($(date +%s) - started)) s: a junction in the state folder is not followed"
# Wine shows a link as a reparse point but cannot remove one as a link (Windows can): the upgrade
# must then stop before anything reaches through it, keeping the installed client running.
outside="$drive/outside-tree"
mkdir -p "$outside/private"
echo mine >"$outside/private/file.txt"
rm -rf "$pd/state"
ln -s "$outside" "$pd/state"
: >"$store/icacls_calls.txt"
status=0
limited "$setup" /S || status=$?
check "the setup refuses the junction (status $status)" test "$status" = 2
check "the installed service runs on" test "$(service_state)" = RUNNING
check "no ownership change or reset recurses" never_recursive
check "no call names the folder behind the junction" bash -c "! grep -qi -e 'state' -e 'outside-tree' '$store/icacls_calls.txt'"
check "the tree behind it is untouched" test "$(cat "$outside/private/file.txt" 2>/dev/null)" = mine
check "the junction is still only a link" test -L "$pd/state"
rm -f "$pd/state"
mkdir -p "$pd/state"
limited "$setup" /S
check "with the junction gone the upgrade succeeds" test "$(service_state)" = RUNNING

echo "== $(($(date +%s) - started)) s: silent uninstallation keeps the family's data"
user_data="$drive/users/$(ls "$drive/users" | grep -v -x -e Public | head -1)/AppData/Roaming/Norvik/Norvik/data"
mkdir -p "$user_data"
echo '{"pcId":"kept"}' >"$user_data/config.json"
rm -f "$pf"/{powershell,icacls,tasklist,shutdown}.exe
limited "$pf/uninstall.exe" /S
check "the uninstaller finishes" wait_uninstalled
check "nothing of the installation stays" nothing_installed
check "the install folder is gone" test ! -e "$pf"
check "no service stays" test -z "$(service_state)"
check "the install log stays" test "$(count "Removed Norvik target-user startup registration." "$pd/logs/install.log")" = 1
check "the state folder stays" test -d "$pd/state"
check "the target user's data stays" test -f "$user_data/config.json"

echo "== $(($(date +%s) - started)) s: uninstallation with remove data"
place_standins
limited "$setup" /S
check "installed again" test "$(service_state)" = RUNNING
rm -f "$pf"/{powershell,icacls,tasklist,shutdown}.exe
limited "$pf/uninstall.exe" /S /REMOVEDATA
check "the uninstaller finishes" wait_uninstalled
check "nothing of the installation stays" nothing_installed
check "the machine data folder is gone" test ! -e "$pd"
check "the target user's data is gone" test ! -e "$user_data"

echo "setup test: $(stat -c %s "$setup") bytes setup, $(($(date +%s) - started)) s under Wine"
if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
