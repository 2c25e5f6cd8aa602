#!/usr/bin/env bash
# End to end: the real program under its own Xvfb server. Opens, checks the
# window, closes it as a window manager would, and checks what was written; then
# the same without any display. Between them, through real input events: a
# record's road (record_road.py) and the writing assistant (assistant_run.py).
# Usage: tests/e2e/run.sh path/to/brindlewick path/to/brindlewick_probed
set -uo pipefail

binary=$(realpath "$1")
probed=$(realpath "$2")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The system interpreter: python3-xlib is a Debian package.
python=/usr/bin/python3
temp=$(mktemp -d)
xvfb_pid=""
app_pid=""

cleanup() {
    [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$temp"
}
trap cleanup EXIT

failures=0
passes=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }

start_xvfb() {
    # -displayfd lets the server pick a free display and tell us its number.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$temp/display" 2>"$temp/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 300); do
        [[ -s "$temp/display" ]] && break
        sleep 0.1
    done
    if [[ ! -s "$temp/display" ]]; then
        echo "Xvfb did not start:"; cat "$temp/xvfb.log"; exit 1
    fi
    display=":$(head -n1 "$temp/display")"
}

# Waits (at most 30 s) for the program started in the background; its exit status in $status.
wait_for_app() {
    status=0
    for _ in $(seq 300); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    wait "$app_pid" || status=$?
    app_pid=""
}

check_exit() {  # case, status, stderr file
    local name=$1 status=$2 err=$3
    if [[ "$status" -eq 0 ]]; then pass "$name: exit status 0"; else fail "$name: exit status $status"; fi
    local last
    last=$(tail -n 1 "$err")
    if [[ "$last" == "App closed" ]]; then pass "$name: \"App closed\" is the last line"
    else fail "$name: last stderr line is '$last'"; fi
}

check_settings_files() {  # case, working dir, config dir
    local name=$1 work=$2 config=$3
    for file in "$work/project/project.json" "$work/project/settings.json" "$config/velmora/settings.json"; do
        if [[ -s "$file" ]] && "$python" -c 'import json, sys; json.load(open(sys.argv[1]))' "$file" 2>/dev/null; then
            pass "$name: wrote ${file#"$temp"/}"
        else
            fail "$name: ${file#"$temp"/} missing or not JSON"
        fi
    done
}

# With a display: title, inner size, a drawn frame, closed by WM_DELETE_WINDOW.
start_xvfb
work="$temp/window"
config="$temp/window-config"
# A fresh working directory: the first frame creates project/ and its record
# folders, start-up creates the global settings file.
mkdir -p "$work"
(cd "$work" && exec env DISPLAY="$display" XDG_CONFIG_HOME="$config" timeout 60 "$binary" >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
if DISPLAY="$display" "$python" "$here/xwindow.py" check-and-close --title Velmora --width 800 --height 600 --timeout 30; then
    pass "window: titled \"Velmora\", 800 x 600, drawn, closed"
else
    fail "window: not found, wrong size or never drawn"
fi
wait_for_app
check_exit window "$status" "$work/stderr"
check_settings_files window "$work" "$config"
for folder in templates objects notes documents tags; do
    if [[ -d "$work/project/$folder" ]]; then pass "window: project/$folder created"
    else fail "window: project/$folder missing"; fi
done
if [[ $failures -gt 0 ]]; then echo "--- stderr:"; cat "$work/stderr"; fi

# The road of a record through real clicks and keys (tests/e2e/record_road.py
# says how it finds the widgets): a template named by typing and a document
# holding a typed paragraph that wraps (longer than the text box is wide), both
# saved with Ctrl+S; then more text typed, the window closed, and "Save" clicked
# in the "Unsaved changes" modal, which saves it.
work="$temp/road"
config="$temp/road-config"
mkdir -p "$work"
template_name="Harbour Keeper"
line="The lamp is lit and the keeper climbs the stairs again one hundred and twelve steps counting them as she always did to sit with the light until morning"
unsaved=" and the storm comes"
(cd "$work" && exec env DISPLAY="$display" XDG_CONFIG_HOME="$config" VELMORA_PROBE_FILE="$work/probe.txt" \
    timeout 90 "$probed" >"$work/stdout" 2>"$work/stderr") &
app_pid=$!
if DISPLAY="$display" "$python" "$here/record_road.py" --probe "$work/probe.txt" --project "$work/project" \
    --template-name "$template_name" --line "$line" --unsaved "$unsaved"; then
    pass "road: clicked and typed through the template and the document"
else
    fail "road: the walk did not finish"
fi
wait_for_app
check_exit road "$status" "$work/stderr"
check_settings_files road "$work" "$config"
if "$python" - "$work/project" "$template_name" "$line$unsaved" <<'CHECK'
import glob, json, sys
project, name, line = sys.argv[1:]
templates = [json.load(open(f)) for f in glob.glob(project + "/templates/*.json")]
documents = [json.load(open(f)) for f in glob.glob(project + "/documents/*.json")]
ok = [t["name"] for t in templates] == [name] and len(documents) == 1 and documents[0]["content"] == line
if not ok:
    print("templates:", templates, "documents:", documents, file=sys.stderr)
sys.exit(0 if ok else 1)
CHECK
then pass "road: one template named \"$template_name\", one document holding exactly the typed paragraph and the text saved from the modal"
else fail "road: the files on disk are not what was typed"; fi
if [[ $failures -gt 0 ]]; then echo "--- stderr:"; cat "$work/stderr"; fi

# The writing assistant, driven with real input events.
if DISPLAY="$display" timeout 120 "$python" "$here/assistant_run.py" "$probed"; then
    pass "assistant: generated text inserted and saved"
else
    fail "assistant: see above"
fi

# Key taps quicker than a frame, in the real window.
if DISPLAY="$display" timeout 60 "$python" "$here/quick_taps.py" "$probed"; then
    pass "taps: no quick key press lost"
else
    fail "taps: see above"
fi

# A record folder that cannot be listed: the first frame stops the program, which
# ends as a closed window does (settings saved, "App closed" last) but reports
# the failure through its exit status.
work="$temp/unlistable"
config="$temp/unlistable-config"
mkdir -p "$work/project"
echo "a file where the folder should be" >"$work/project/templates"
status=0
(cd "$work" && env DISPLAY="$display" XDG_CONFIG_HOME="$config" timeout 60 "$binary" >"$work/stdout" 2>"$work/stderr") || status=$?
if [[ "$status" -ne 0 && "$status" -ne 124 ]]; then pass "unlistable: exit status $status"
else fail "unlistable: exit status $status (expected a failure of its own, not 0 or the time-out)"; fi
last=$(tail -n 1 "$work/stderr")
before_last=$(tail -n 2 "$work/stderr" | head -n 1)
if [[ "$last" == "App closed" ]]; then pass "unlistable: \"App closed\" is the last line"
else fail "unlistable: last stderr line is '$last'"; fi
if [[ "$before_last" == "Failed to load templates: "?* ]]; then pass "unlistable: \"$before_last\""
else fail "unlistable: expected \"Failed to load templates: ...\" before the last line, got '$before_last'"; fi
check_settings_files unlistable "$work" "$config"
if [[ $failures -gt 0 ]]; then echo "--- stderr:"; cat "$work/stderr"; fi

# Without a display: the runner fails, the settings are still saved.
work="$temp/headless"
config="$temp/headless-config"
# No frame runs, so nothing creates the project folder: it is there already.
mkdir -p "$work/project"
status=0
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" timeout 60 "$binary" >"$work/stdout" 2>"$work/stderr") || status=$?
check_exit headless "$status" "$work/stderr"
before_last=$(tail -n 2 "$work/stderr" | head -n 1)
if [[ "$before_last" == "Failed to run app: "?* ]]; then pass "headless: \"$before_last\""
else fail "headless: expected \"Failed to run app: ...\" before the last line, got '$before_last'"; fi
check_settings_files headless "$work" "$config"
if [[ $failures -gt 0 ]]; then echo "--- stderr:"; cat "$work/stderr"; fi

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
