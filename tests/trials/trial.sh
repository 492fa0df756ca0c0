# Shared steps of the end-to-end trials, sourced by each trial script:
#   bash TRIAL.sh PROGRAM WORKDIR
# Each trial starts the built program on its own virtual X display with a private home, drives it with xdotool as a
# person would, reads what the program wrote, quits through the program's own path and awaits its exit. A sanitizer
# report, a non-zero exit or a wait that runs out fails the trial.
# Each run works in a folder of its own under WORKDIR, so that runs side by side never wipe each other's; it is kept
# for a look afterwards, WORKDIR/last names the newest passed run, and finished runs beyond the newest three go.
set -euo pipefail

# Absolute paths: the program changes its working folder.
PROGRAM=$(realpath "$1")
RUNS=$(mkdir -p "$2" && cd "$2" && pwd)
TRIALS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
last_run=$(readlink "$RUNS/last" 2>/dev/null || true)
for old in $(ls -dt "$RUNS"/run-*/ 2>/dev/null | tail -n +4 || true); do
    if [ -e "$old/finished" ] && [ "$(basename "$old")" != "$last_run" ]; then rm -rf "$old"; fi
done
WORK=$(mktemp -d "$RUNS/run-$(date +%Y%m%d-%H%M%S)-XXXX")
mkdir -p "$WORK/home"
HOME_DIR=$WORK/home
MESSAGES=$WORK/messages.log
: >"$MESSAGES"
MESSAGES_SEEN=0
XVFB_PID=""
WM_PID=""
APP_PID=""
APP_RC=""
MAIN=""
MENU_WIN=none
NEW_WIN=""
# The caption of the start and quit dialog, which has none of its own, and of every message box: the program's name.
PLAIN="Veltra for Inspectors"

log() { printf '[%s] %s\n' "$(date +%T)" "$*"; }

fail() {
    log "FAIL: $*"
    # What the screen showed, for a look afterwards.
    timeout 10 import -window root "$WORK/failure.png" 2>/dev/null || true
    log "windows shown:"
    list_windows | sed 's/^/    /' || true
    log "messages shown:"
    sed 's/^/    /' "$MESSAGES" || true
    if [ -f "$WORK/program.err" ]; then
        log "program's error output (last lines):"
        grep -v '^ALSA lib' "$WORK/program.err" | tail -n 40 | sed 's/^/    /' || true
    fi
    exit 1
}

cleanup() {
    touch "$WORK/finished"
    # Only what this trial started, by process id.
    if [ -n "$APP_PID" ] && kill -0 "$APP_PID" 2>/dev/null; then
        kill -TERM "$APP_PID" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$APP_PID" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$APP_PID" 2>/dev/null || true
    fi
    if [ -n "$WM_PID" ]; then
        kill -TERM "$WM_PID" 2>/dev/null || true
        wait "$WM_PID" 2>/dev/null || true
    fi
    if [ -n "$XVFB_PID" ]; then
        kill -TERM "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 2' INT TERM

# The virtual display: Xvfb picks a free display number itself and tells it on a descriptor, so that trials started
# side by side never race for one.
start_display() {
    : >"$WORK/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local n
    for n in $(seq 100); do
        [ -s "$WORK/display" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
        sleep 0.1
    done
    [ -s "$WORK/display" ] || fail "Xvfb told no display number"
    export DISPLAY=":$(head -n 1 "$WORK/display" | tr -d '[:space:]')"
}

# A window manager on the display, for a trial of what the desktop does with the keyboard when windows come and go:
# it gives the keys to the window it activates, as on a desktop; without it the keys stay where xdotool put them.
start_window_manager() {
    [ -z "$XVFB_PID" ] && start_display
    command -v openbox >/dev/null || fail "openbox is not installed (tools/deps.sh installs it)"
    HOME=$HOME_DIR XDG_CONFIG_HOME=$HOME_DIR/.config openbox >"$WORK/wm.log" 2>&1 &
    WM_PID=$!
    local end=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$end" ]; do
        kill -0 "$WM_PID" 2>/dev/null || fail "the window manager ended: $(cat "$WORK/wm.log")"
        # Once it manages the screen it claims the active-window property, whether a window is active or not.
        xdotool getactivewindow 2>&1 | grep -q 'claims not to support' || return 0
        sleep 0.2
    done
    fail "the window manager did not start within 20 s"
}

# The program's environment: the X platform (the test command forces offscreen), a private home and runtime folder,
# a fixed locale, no platform theme, the message log, and leak checking with the system libraries' suppressions.
program_environment() {
    export QT_QPA_PLATFORM=xcb
    export QT_QPA_PLATFORMTHEME=
    export HOME=$HOME_DIR
    export XDG_CONFIG_HOME=$HOME_DIR/.config
    export XDG_DATA_HOME=$HOME_DIR/.local/share
    export XDG_CACHE_HOME=$HOME_DIR/.cache
    export XDG_RUNTIME_DIR=$WORK/runtime
    mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
    chmod 0700 "$XDG_RUNTIME_DIR"
    export LANG=C.UTF-8
    unset LC_ALL LANGUAGE
    export VELTRA_MESSAGE_LOG=$MESSAGES
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS_EXTRA:-}"
    export LSAN_OPTIONS="suppressions=$TRIALS_DIR/../../tools/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}

start_program() {
    [ -z "$XVFB_PID" ] && start_display
    program_environment
    "$PROGRAM" "$@" >"$WORK/program.out" 2>"$WORK/program.err" &
    APP_PID=$!
    log "started $(basename "$PROGRAM") $* (pid $APP_PID) on display $DISPLAY"
}

app_alive() { kill -0 "$APP_PID" 2>/dev/null; }

list_windows() {
    local w
    for w in $(xdotool search --onlyvisible --class '.' 2>/dev/null); do
        printf '%s\t%s\n' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
    done
}

# The ids of the visible windows whose caption is exactly $1.
windows_named() { list_windows | awk -F'\t' -v c="$1" '$2 == c { print $1 }'; }

# Waits at most $2 seconds (default 20) for a visible window captioned exactly $1, other than the main window, and
# sets WIN to it (the newest when there are several).
await_window() {
    local caption=$1 seconds=${2:-20} i w
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        app_alive || fail "the program ended while awaiting the window \"$caption\""
        w=$(windows_named "$caption" | grep -vx "${MAIN:-none}" | tail -n 1 || true)
        if [ -n "$w" ]; then
            WIN=$w
            log "window \"$caption\" ($w)"
            # A window is mapped before it has laid out and set its focus.
            sleep 0.5
            return 0
        fi
        sleep 0.2
    done
    fail "no window \"$caption\" within $seconds s"
}

# Waits at most $2 seconds for no visible window captioned $1 (other than the main window).
await_closed() {
    local caption=$1 seconds=${2:-20} i
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        [ -z "$(windows_named "$caption" | grep -vx "${MAIN:-none}" || true)" ] && return 0
        sleep 0.2
    done
    fail "the window \"$caption\" still open after $seconds s"
}

# The start: with an analyser found, the captionless start dialog, answered with keys $1 (Escape: No, keep the
# analyser's setup; shift+Tab Return: Yes, reset it); then the inspection information that the start asks for (OK);
# then the main window.
start_up() {
    if [ -n "${1:-}" ]; then
        await_window "$PLAIN" 60
        keys $1
        # The prompt window shares the caption: await the end of this very window.
        await_window_closed "$WIN" 60
    fi
    # The inspection information that the start asks for, unless the reset took the start over.
    local end=$((SECONDS + 90))
    while [ "$SECONDS" -lt "$end" ]; do
        app_alive || fail "the program ended during its start"
        if [ -n "$(windows_named "Inspection information (Page 1)")" ]; then
            answer_inspection 5
            break
        fi
        [ -n "$(list_windows | awk -F'\t' 'index($2, "Veltra (I)") == 1')" ] && break
        sleep 0.2
    done
    await_main_window 30
}

# The inspection information: OK (or Start), and Yes to "Page 2 is unedited!" when it asks.
answer_inspection() {
    local i seen
    await_window "Inspection information (Page 1)" "${1:-20}"
    seen=$(wc -l <"$MESSAGES")
    keys Return
    local end=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$end" ]; do
        [ -z "$(windows_named "Inspection information (Page 1)")" ] && return 0
        if [ "$(wc -l <"$MESSAGES")" -gt "$seen" ] && tail -n 1 "$MESSAGES" | grep -qF "Page 2 is unedited!"; then
            seen=$(wc -l <"$MESSAGES")
            await_window "Veltra for Inspectors" 10
            keys alt+y
        fi
        sleep 0.2
    done
    fail "the inspection information did not close"
}

# Waits at most $2 seconds until the window $1 is no longer shown.
await_window_closed() {
    local end=$((SECONDS + $2))
    while [ "$SECONDS" -lt "$end" ]; do
        list_windows | cut -f1 | grep -qx "$1" || return 0
        sleep 0.2
    done
    fail "the window $1 still open after $2 s"
}

# The main window, whose caption carries the spectrum's title: the first visible one starting with the program name.
await_main_window() {
    local seconds=${1:-60} i w
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        app_alive || fail "the program ended before its main window showed"
        w=$(list_windows | awk -F'\t' 'index($2, "Veltra (I)") == 1 { print $1 }' | head -n 1)
        if [ -n "$w" ]; then
            MAIN=$w
            log "main window ($w)"
            return 0
        fi
        sleep 0.2
    done
    fail "no main window within $seconds s"
}

main_caption() { xdotool getwindowname "$MAIN" 2>/dev/null; }

# Keys to the window $1, focused first: most trials run no window manager to do it.
keys_to() {
    local w=$1
    shift
    timeout 5 xdotool windowfocus --sync "$w" 2>/dev/null || fail "could not focus window $w"
    log "keys $* ($w)"
    xdotool key --clearmodifiers --delay 60 "$@"
    sleep 0.3
}
keys() { keys_to "$WIN" "$@"; }
main_keys() { keys_to "$MAIN" "$@"; }
# The same for a window that may have closed meanwhile.
try_keys() {
    local w=$1
    shift
    timeout 5 xdotool windowfocus --sync "$w" 2>/dev/null && xdotool key --clearmodifiers --delay 60 "$@" 2>/dev/null
    sleep 0.3
}
# A menu command by its access keys: Alt+$1 opens the menu, $2 chooses the command (the open menu has the keyboard).
# On a loaded machine the menu can take longer than any fixed pause to show, and a command key sent before it would
# reach the main window: the key waits for the menu's popup window (a new visible window, captioned with the program's
# name).
menu() {
    local before
    before=$(xdotool search --onlyvisible --class '.' 2>/dev/null || true)
    main_keys "alt+$1"
    await_new_plain_window "$before" none 20 || fail "the menu of Alt+$1 did not open within 20 s"
    MENU_WIN=$NEW_WIN
    sleep 0.2
    xdotool key --clearmodifiers "$2"
    sleep 0.3
}
# Waits at most $3 seconds for a visible window captioned with the program's name that is neither in the list $1 nor
# the window $2, and sets NEW_WIN to it (the newest); false when none came.
await_new_plain_window() {
    local before=$1 other=$2 end=$((SECONDS + $3)) w
    while [ "$SECONDS" -lt "$end" ]; do
        app_alive || fail "the program ended while awaiting a new window"
        w=$(windows_named "$PLAIN" | grep -vxF -- "$before" | grep -vxF -- "$other" | tail -n 1 || true)
        if [ -n "$w" ]; then
            NEW_WIN=$w
            return 0
        fi
        sleep 0.2
    done
    return 1
}
type_to() {
    timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null || fail "could not focus window $1"
    xdotool type --clearmodifiers --delay 30 "$2"
    sleep 0.3
}

# Waits at most $2 seconds for a new message whose text holds $1 (fixed text, after the ones already awaited), then
# leaves its box as WIN. Messages shown on the way are kept in MESSAGES for the order checks.
await_message() {
    local text=$1 seconds=${2:-20} i line
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        line=$(tail -n +$((MESSAGES_SEEN + 1)) "$MESSAGES" | grep -nF -- "$text" | head -n 1 | cut -d: -f1 || true)
        if [ -n "$line" ]; then
            MESSAGES_SEEN=$((MESSAGES_SEEN + line))
            await_window "Veltra for Inspectors" 10
            return 0
        fi
        app_alive || fail "the program ended while awaiting the message \"$text\""
        sleep 0.2
    done
    fail "no message \"$text\" within $seconds s"
}

# The n-th line of the message log: caption, help number and text, tab-separated.
message_line() { sed -n "${1}p" "$MESSAGES"; }

await_file() {
    local path=$1 seconds=${2:-20} i
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        [ -s "$path" ] && return 0
        sleep 0.2
    done
    fail "no file $path within $seconds s"
}

sleep_while_running() {
    sleep "$1"
    app_alive || fail "the program ended unexpectedly"
}

# Awaits the program's own end (at most $1 seconds) and checks that it exited cleanly with no sanitizer report.
await_exit() {
    local seconds=${1:-30} i
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        app_alive || break
        sleep 0.2
    done
    app_alive && fail "the program did not end within $seconds s"
    APP_RC=0
    wait "$APP_PID" || APP_RC=$?
    APP_PID=""
    if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$WORK/program.err"; then
        fail "sanitizer report"
    fi
    # Under load the leak checker's own tracer thread now and then crashes at exit ("Tracer caught signal 11"),
    # before it has looked at anything: exit code 1 with no report. The leak check could not run; the program's
    # quit did.
    if [ "$APP_RC" = 1 ] && grep -q 'LeakSanitizer has encountered a fatal error' "$WORK/program.err" &&
        grep -q '^Tracer caught signal' "$WORK/program.err"; then
        log "the leak check at exit could not run: the leak checker's tracer failed ($(grep -m1 '^Tracer caught' "$WORK/program.err"))"
        APP_RC=0
    fi
    [ "$APP_RC" = 0 ] || fail "the program exited with $APP_RC"
}

# Waits at most $2 seconds for the main window's caption to hold $1.
await_caption() {
    local text=$1 seconds=${2:-20} i
    local end=$((SECONDS + seconds))
    while [ "$SECONDS" -lt "$end" ]; do
        app_alive || fail "the program ended while awaiting the caption \"$text\""
        case "$(main_caption)" in *"$text"*) return 0 ;; esac
        sleep 0.2
    done
    fail "the main window's caption \"$(main_caption)\" does not hold \"$text\" after $seconds s"
}

# F4 starts a measurement (Start in the inspection dialog), F4 stops it $1 seconds later.
measure_seconds() {
    main_keys F4
    answer_inspection 20
    await_caption "[Measurement #" 20
    sleep_while_running "$1"
    main_keys F4
}

# The save prompt that follows a stopped measurement, or Save as (Ctrl+S): the remarks ($2 typed as the main remark
# when given), then the file name $1 without ".spe".
answer_save() {
    local path=$1 remark=${2:-}
    await_window "Remarks" 20
    [ -n "$remark" ] && type_to "$WIN" "$remark"
    # The remark boxes take Return as a line break: Tab leads to OK.
    keys Tab Return
    await_window "Save spectrum as" 20
    type_to "$WIN" "$path"
    keys Return
    await_closed "Save spectrum as" 20
    await_file "$path.spe" 20
}
save_spectrum() {
    main_keys ctrl+s
    answer_save "$@"
}

# The remarks of a file being read, shown locked for confirmation: Return is Continue.
confirm_file_remarks() {
    await_window "Remarks" 20
    keys Return
    await_closed "Remarks" 20
}

# Proof that the analyser answers: a measurement of 2 s, saved as $1.spe, holds counts.
prove_online() {
    measure_seconds 2
    answer_save "$1"
    has_counts "$1.spe" || fail "the spectrum measured to prove the analyser online holds no counts"
}

# Copies the hand-made spectrum files of the test data into folder $1 under the names $2...
copy_spectra() {
    local dir=$1 sources=("$TRIALS_DIR/../data/golden_zef.spe" "$TRIALS_DIR/../data/golden_repeat_zef.spe"
                                   "$TRIALS_DIR/../data/golden_kib.spe") i=0 name
    shift
    for name in "$@"; do
        cp "${sources[$((i % 3))]}" "$dir/$name.spe"
        i=$((i + 1))
    done
}

# Quits through File > Exit and answers each quit question with its focused button (Yes to stopping a measurement
# and to switching the high voltage off, then OK to the reminder), then awaits the program's end.
quit_program() {
    menu f x
    answer_quit_questions
}
answer_quit_questions() {
    local w end=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$end" ]; do
        app_alive || break
        w=$(windows_named "$PLAIN" | tail -n 1)
        [ -n "$w" ] && try_keys "$w" Return || true
        sleep 0.5
    done
    await_exit 30
}

# Quits through File > Exit and answers its first question with the keys given, then the rest with their focused
# buttons, and awaits the program's end.
quit_answering() {
    local before
    before=$(windows_named "$PLAIN")
    menu f x
    # The menu's popup shares the caption and may still be mapped.
    await_new_plain_window "$before" "$MENU_WIN" 20 || fail "no quit question within 20 s"
    WIN=$NEW_WIN
    sleep 0.5
    keys "$@"
    answer_quit_questions
}
# No to "Turn off HV?", so that no ramp is waited for; then OK to the reminder that the high voltage is on.
quit_keeping_high_voltage() { quit_answering Tab Return; }

# True when a spectrum block ($DATA: or $MCS_AMP_DATA:) of the spectrum file $1 holds a channel with counts. Fails
# the trial when a spectrum block, rejected ones included, holds another number of count lines than its channel
# range "FIRST LAST" names.
has_counts() {
    local verdict
    verdict=$(awk 'BEGIN { RS = "\r\n" }
         function close_block() {
             if (on && n - 1 != want)
                 printf "%s holds %d count lines for the channels %s; ", name, n - 1, range
             on = 0
         }
         /^\$(DATA|DATA_REJECTED|MCS_AMP_DATA|MCS_AMP_DATA_REJECTED):$/ {
             close_block(); on = 1; n = 0; name = $0; counted = $0 !~ /REJECTED/; next
         }
         /^\$/ { close_block(); next }
         on && ++n == 1 { range = $0; want = $2 - $1 + 1; next }
         on && counted && $1 + 0 > 0 { found = 1 }
         END { close_block(); if (!found) print "no counts" }' "$1")
    case "$verdict" in
    "") return 0 ;;
    "no counts") return 1 ;;
    *) fail "$1: $verdict" ;;
    esac
}

# The count lines of the spectrum block $2 (e.g. "$DATA:") of the spectrum file $1, channel 0 first.
block_counts() {
    awk -v key="$2" 'BEGIN { RS = "\r\n" } $0 == key { on = 1; n = 0; next } /^\$/ { on = 0 }
                     on && ++n > 1 { print $1 + 0 }' "$1"
}

# Line $3 (default 1) of the block $2 (e.g. "$HV:") of the spectrum file $1, without leading and trailing blanks.
block_line() {
    awk -v key="$2" -v k="${3:-1}" 'BEGIN { RS = "\r\n" } $0 == key { on = 1; n = 0; next } /^\$/ { on = 0 }
                                    on && ++n == k { gsub(/^ +| +$/, ""); print; exit }' "$1"
}

# The cells of sheet $2 (1, 2 or 3) of the workbook $1, one a line: the reference (e.g. "C3"), a tab, the value,
# shared strings looked up.
sheet_cells() {
    local book=$1 sheet=$2
    unzip -p "$book" xl/sharedStrings.xml >"$WORK/strings.xml" 2>/dev/null || : >"$WORK/strings.xml"
    unzip -p "$book" "xl/worksheets/sheet$sheet.xml" >"$WORK/sheet.xml" || fail "the workbook lacks sheet $sheet"
    awk 'FNR == 1 { part++ }
         part == 1 && FNR > 1 && match($0, /<t[^>]*>[^<]*<\/t>/) {
             t = substr($0, RSTART, RLENGTH); sub(/^<t[^>]*>/, "", t); sub(/<\/t>$/, "", t); text[FNR - 2] = t
         }
         part == 2 && FNR > 1 && match($0, /^r="[A-Z]+[0-9]+"/) {
             ref = substr($0, 4, RLENGTH - 4)
             value = ""
             if (match($0, /<v>[^<]*<\/v>/)) value = substr($0, RSTART + 3, RLENGTH - 7)
             if ($0 ~ /^r="[A-Z]+[0-9]+"[^>]* t="s"/) value = text[value + 0]
             print ref "\t" value
         }' RS='<si>' "$WORK/strings.xml" RS='<c ' "$WORK/sheet.xml"
}

# Wall-clock milliseconds.
now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

pass() {
    ln -sfn "$(basename "$WORK")" "$RUNS/last.$$"
    mv -T "$RUNS/last.$$" "$RUNS/last"
    log "PASS"
    exit 0
}
