# First start on a fresh home: reset the analyser, switch its high voltage on through the measurement start, measure,
# save with remarks, and quit switching the high voltage off. The spectrum file must read back with counts and the
# settings must keep it as the recent file.
source "$(dirname "$0")/trial.sh"

export VELTRA_SIM="zef-tolv:serial=3120:hv=0"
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
type_to "$WIN" "750"
keys Return
# The ramp disables OK; then OK reads "Continue" and ends the 30 s settling wait at once.
t0=$(date +%s)
end=$((SECONDS + 60))
while [ "$SECONDS" -lt "$end" ]; do
    [ -z "$(windows_named "High voltage setup")" ] && break
    try_keys "$WIN" Return || true
    sleep 0.5
done
await_closed "High voltage setup" 5
log "high voltage set in $(($(date +%s) - t0)) s"

measure_seconds 5
# The save prompt after the stop: remarks, then the name.
data=$HOME_DIR/Veltra/DATA/firststart
answer_save "$data" "Trial remark one"
data=$data.spe

quit_program

# The file: CR LF lines, the remark, and counts in the MCS spectrum.
grep -q $'\r$' "$data" || fail "the spectrum file's lines do not end in CR LF"
grep -qF "Trial remark one" "$data" || fail "the remark is not in the file"
has_counts "$data" || fail "the file's spectrum holds no counts"
ini=$(find "$HOME_DIR/.config" -name '*.ini' | head -n 1)
[ -n "$ini" ] || fail "no settings file"
grep -qiF "firststart.spe" "$ini" || fail "the settings do not keep the saved file as recent file"
pass
