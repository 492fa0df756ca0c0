# First start on a fresh home: reset the analyser, switch its high voltage on through the measurement start, measure,
# save with Ctrl+S and remarks, and quit switching the high voltage off. The spectrum file must read back with its
# counts and high voltage, and the settings must keep it as the recent file.
source "$(dirname "$0")/trial.sh"

# The simulated ZEF's supply rises from 0 V, slowly enough that a wait ending 40 V short of the target closes the
# setup 1.6 s early, more than a loaded machine's lag in noticing the closing; the setup's wait ends within 10 V of it.
RAMP_VOLTS_PER_SECOND=25
RAMP_TOLERANCE_VOLTS=10
HV_VOLTS=750

export VELTRA_SIM="zef-tolv:serial=3120:hv=0:hvrate=$RAMP_VOLTS_PER_SECOND"
# The simulator notes the moment the high voltage is set, where the ramp starts.
export VELTRA_SIM_TRACE=$WORK/sim.trace
start_program
# "Reset Qorn and clear all spectra?": Yes.
start_up "shift+Tab Return"
sleep_while_running 1

main_keys F4
await_message "Detector high voltage is off." 20
grep -qF "Turn on?" "$MESSAGES" || fail "the high-voltage question lacks \"Turn on?\""
keys alt+y
await_window "High voltage setup" 20
keys ctrl+a
type_to "$WIN" "$HV_VOLTS"
# The ramp disables OK; then OK reads "Continue" and ends the 30 s settling wait at once: Return is pressed often,
# so that the dialog closes soon after the ramp.
timeout 5 xdotool windowfocus --sync "$WIN" 2>/dev/null || fail "could not focus the high voltage setup"
t0=$(now_ms)
xdotool key --clearmodifiers Return
end=$((SECONDS + 120))
while [ "$SECONDS" -lt "$end" ]; do
    xdotool search --onlyvisible --name '^High voltage setup$' 2>/dev/null | grep -qx "$WIN" || break
    timeout 5 xdotool windowfocus --sync "$WIN" 2>/dev/null && xdotool key --clearmodifiers Return 2>/dev/null || true
    sleep 0.05
done
closed=$(now_ms)
took=$((closed - t0))
await_closed "High voltage setup" 5
set_at=$(awk -v v="$HV_VOLTS" '$2 == "high-voltage-set" && $3 == v { t = $1 } END { print t }' "$WORK/sim.trace" 2>/dev/null)
[ -n "$set_at" ] || fail "the analyser's high voltage was never set to $HV_VOLTS V"
ramped=$((closed - set_at))
log "high voltage set in $took ms after OK, $ramped ms after the analyser took it"
# From the analyser taking the voltage to the closing: no shorter than the ramp (the simulated analyser's clock is the
# wall clock), so a wait that ends short of the target fails; and well short of the ramp and the 30 s settling wait
# that Continue cuts short, with room for a loaded machine's slow key presses.
ramp_ms=$(((HV_VOLTS - RAMP_TOLERANCE_VOLTS) * 1000 / RAMP_VOLTS_PER_SECOND))
[ "$ramped" -ge "$ramp_ms" ] ||
    fail "the high voltage setup closed $ramped ms after the analyser took $HV_VOLTS V, before the ramp's $ramp_ms ms"
[ "$took" -ge "$ramped" ] || fail "the analyser took the high voltage before OK was pressed"
[ "$ramped" -le $((ramp_ms + 15000)) ] ||
    fail "the high voltage setup closed $ramped ms after the analyser took $HV_VOLTS V: Continue did not end the settling wait"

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
