# First start on a fresh home: reset the analyser, switch its high voltage on through the measurement start, measure,
# save with Ctrl+S and remarks, and quit switching the high voltage off. The spectrum file must read back with its
# counts and high voltage, and the settings must keep it as the recent file.
source "$(dirname "$0")/trial.sh"

# The simulated ZEF's supply rises from 0 V at 25 V a second, so that a wait ending short of the target shows in the
# last reading the setup took: the setup's wait ends within 10 V of it.
RAMP_VOLTS_PER_SECOND=25
RAMP_TOLERANCE_VOLTS=10
HV_VOLTS=750
# While the supply rises, the setup reads it every few tenths of a second; then it waits 30 s for the signal to settle
# and reads nothing. Readings that pause this long mean the wait for the supply has ended.
READINGS_PAUSE_MS=3000

export VELTRA_SIM="zef-tolv:serial=3120:hv=0:hvrate=$RAMP_VOLTS_PER_SECOND"
# The simulator notes the moment the high voltage is set and each reading of it, with the routine that asked.
TRACE=$WORK/sim.trace
export VELTRA_SIM_TRACE=$TRACE
start_program
# "Reset Qorn and clear all spectra?": Yes.
start_up "shift+Tab Return"
sleep_while_running 1

NO_TRACE="the simulator wrote no trace file ($TRACE): it neither set nor read the high voltage"
# The time (ms) of the simulator's last high-voltage reading, 0 before the first.
last_reading_ms() { awk 'BEGIN { t = 0 } $2 == "high-voltage-read" { t = $1 } END { print t }' "$TRACE"; }

main_keys F4
await_message "Detector high voltage is off." 20
grep -qF "Turn on?" "$MESSAGES" || fail "the high-voltage question lacks \"Turn on?\""
keys alt+y
await_window "High voltage setup" 20
keys ctrl+a
type_to "$WIN" "$HV_VOLTS"
timeout 5 xdotool windowfocus --sync "$WIN" 2>/dev/null || fail "could not focus the high voltage setup"
t0=$(now_ms)
xdotool key --clearmodifiers Return
# The ramp disables OK; then OK reads "Continue" and ends the 30 s settling wait at once. Continue is pressed once the
# readings pause; again when the dialog stays open and readings came since (the ramp had not ended: the press went to
# a disabled OK), or when the press seems lost. The setup's last reading is the last one before the press that
# closed it: after a press only the closing brings new readings, the main window's, which never pause as long.
pressed=0
pressed_reading=0
at_press=""
end=$((SECONDS + 120))
while :; do
    xdotool search --onlyvisible --name '^High voltage setup$' 2>/dev/null | grep -qx "$WIN" || break
    [ "$SECONDS" -lt "$end" ] || fail "the high voltage setup still open 120 s after OK"
    app_alive || fail "the program ended during the high voltage setup"
    now=$(now_ms)
    last=0
    if [ -f "$TRACE" ]; then
        last=$(last_reading_ms)
    elif [ $((now - t0)) -ge 10000 ]; then
        fail "$NO_TRACE"
    fi
    if [ "$last" -gt "$t0" ] && [ $((now - last)) -ge "$READINGS_PAUSE_MS" ] &&
        { [ "$last" -gt "$pressed_reading" ] || [ $((now - pressed)) -ge 10000 ]; }; then
        if timeout 5 xdotool windowfocus --sync "$WIN" 2>/dev/null; then
            pressed=$(now_ms)
            pressed_reading=$last
            at_press=$(awk '$2 == "high-voltage-read" { line = $0 } END { print line }' "$TRACE")
            log "readings paused at \"$at_press\": Continue"
            xdotool key --clearmodifiers Return 2>/dev/null || true
        fi
    fi
    sleep 0.1
done
closed=$(now_ms)
await_closed "High voltage setup" 5
[ -f "$TRACE" ] || fail "$NO_TRACE"
set_at=$(awk -v v="$HV_VOLTS" '$2 == "high-voltage-set" && $3 == v { t = $1 } END { print t }' "$TRACE")
[ -n "$set_at" ] || fail "the analyser's high voltage was never set to $HV_VOLTS V"
[ "$set_at" -ge "$t0" ] || fail "the analyser took the high voltage before OK was pressed"
[ -n "$at_press" ] || fail "the high voltage setup closed before its readings paused: it waited for no ramp"
read -r read_at _ read_volts read_by <<<"$at_press"
log "high voltage set $((set_at - t0)) ms after OK; the setup's last reading $read_volts V ($read_by)" \
    "$((read_at - set_at)) ms later; closed about $((closed - read_at)) ms after it"
off_by=$((read_volts - HV_VOLTS))
[ "${off_by#-}" -le "$RAMP_TOLERANCE_VOLTS" ] ||
    fail "the high voltage setup closed after its last reading of $read_volts V," \
        "more than $RAMP_TOLERANCE_VOLTS V from $HV_VOLTS V"
# Continue cuts the settling wait short: the dialog closes well before its 30 s.
[ $((closed - read_at)) -le 20000 ] ||
    fail "the high voltage setup closed $((closed - read_at)) ms after its last reading:" \
        "Continue did not end the settling wait"

measure_seconds 5
# The save prompt after the stop: past the remarks, then cancelled in the file dialog; the spectrum is saved as a
# user saves it, with Ctrl+S.
await_window "Remarks" 20
keys Tab Return
await_window "Save spectrum as" 20
keys Escape
await_closed "Save spectrum as" 20
data=$HOME_DIR/Veltra/DATA/firststart
save_spectrum "$data" "Trial remark one"
data=$data.spe

quitting=$(wc -l <"$MESSAGES")
quit_program
# The quit asked to turn the high voltage off and, once off, reminded to switch the analyser off: the start/quit
# dialog's texts, in this order.
asked=$(tail -n +$((quitting + 1)) "$MESSAGES" | grep -nxF "$PLAIN"$'\t2105\tHV is on!\\nTurn off HV?' | head -n 1 |
    cut -d: -f1 || true)
[ -n "$asked" ] || fail "the quit did not ask \"HV is on!\" / \"Turn off HV?\""
tail -n +$((quitting + asked + 1)) "$MESSAGES" | grep -qxF "$PLAIN"$'\t2103\tDon\'t forget switch off the Qorn!' ||
    fail "the quit did not remind \"Don't forget switch off the Qorn!\" after turning the high voltage off"

# The file: CR LF lines, the remark, the high voltage set, and counts in the MCS spectrum.
grep -q $'\r$' "$data" || fail "the spectrum file's lines do not end in CR LF"
grep -qF "Trial remark one" "$data" || fail "the remark is not in the file"
hv=$(block_line "$data" '$HV:')
[ "$hv" = "+${HV_VOLTS}V" ] || fail "the file's \$HV: reads \"$hv\", not \"+${HV_VOLTS}V\""
has_counts "$data" || fail "the file's spectrum holds no counts"
ini=$(find "$HOME_DIR/.config" -name '*.ini' | head -n 1)
[ -n "$ini" ] || fail "no settings file"
grep -qiF "firststart.spe" "$ini" || fail "the settings do not keep the saved file as recent file"
pass
