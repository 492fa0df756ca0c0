# A spectrum file measured on a ZEF of the Tolv edition is opened on a ZEF of the Ristel edition, by File > Open
# and by the recent entry, and then read as its setup file. The Ristel has neither preamplifier supplies nor a
# high-voltage module, so the setup is fitted with a notice for the supplies and then one for the high voltage, in
# that order; the analyser stays online (a measurement runs and counts) and the program quits cleanly.
source "$(dirname "$0")/trial.sh"

# The Tolv, with its +-12 V supplies on and 750 V set, writes the file, in a home of its own: the program keeps the
# number of the analyser it last used and looks only for that one at its start.
ristel_home=$HOME_DIR
HOME_DIR=$WORK/tolvhome
tolv=$HOME_DIR/Veltra/DATA/tolvsetup
export VELTRA_SIM="zef-tolv:serial=3120:tag=VLTR:hv=750"
start_program
# "Reset Qorn and clear all spectra?": No keeps the analyser's setup.
start_up Escape
prove_online "$tolv"
quit_keeping_high_voltage
power_lines() { tr -d '\r' <"$1" | awk '/^\$POWER:$/ { on = 1; next } /^\$/ { on = 0 } on'; }
power_lines "$tolv.spe" | grep -qx '+12= on' || fail "the Tolv's file does not hold its +12 V supply on"

# The Ristel, on a first start, with the file and a copy of it in its data folder.
HOME_DIR=$ristel_home
data=$HOME_DIR/Veltra/DATA
mkdir -p "$data"
cp "$tolv.spe" "$data/"
cp "$tolv.spe" "$data/tolvcopy.spe"
export VELTRA_SIM="zef-ristel:tag=VLTR"
start_program
start_up Escape
sleep_while_running 1
started=$(wc -l <"$MESSAGES")

# Every read of the file takes its setup (the open option "Read setup" is on): its remarks are shown for
# confirmation, then the setup is fitted to the Ristel, which has no preamplifier supplies and no high-voltage
# module: a notice for the supplies, then one for the high voltage.
fitting_notices() {
    confirm_file_remarks
    await_message "The preamplifier power supply according to \$POWER cannot be set on MCA-ZEF Ristel." 30
    keys Return
    await_message "The high voltage according to \$HV cannot be set on the current MCA-ZEF." 30
    keys Return
}

# File > Open: the file, then the copy.
open_file() {
    menu f o
    await_window "Open spectrum" 20
    type_to "$WIN" "$data/$1.spe"
    keys Return
    fitting_notices
    await_caption "$1.spe] - Evaluation screen" 20
}
open_file tolvsetup
open_file tolvcopy

# The first file again by the File menu's second recent entry (the copy is the first).
menu f 2
fitting_notices
await_caption "tolvsetup.spe] - Evaluation screen" 20

# Setup > Read setup file: the same file as the Ristel's setup.
menu s f
await_window "Read setup file" 20
type_to "$WIN" "$data/tolvsetup.spe"
keys Return
fitting_notices
await_caption "tolvsetup.spe] - Evaluation screen" 30
sleep_while_running 1

# The messages since the start: the two notices of each of the four reads, in their order, and nothing else.
shown=$(tail -n +$((started + 1)) "$MESSAGES")
pair="Veltra for Inspectors	0	The preamplifier power supply according to \$POWER cannot be set on MCA-ZEF Ristel.\n\nThe preamplifier power supply is fitted to MCA-ZEF Ristel requirements.
Veltra for Inspectors	0	The high voltage according to \$HV cannot be set on the current MCA-ZEF.\n\nThe current parameters remain unchanged."
expected=$(printf '%s\n%s\n%s\n%s' "$pair" "$pair" "$pair" "$pair")
[ "$shown" = "$expected" ] || fail "the reads showed, in this order:
$shown
expected four times:
$pair"

# Still online: the Ristel measures with the file's setup, its supplies fitted off. (It counts nothing: the Tolv's
# positive input does not suit the Ristel's detector.)
measure_seconds 2
answer_save "$data/afterread"
real=$(tr -d '\r' <"$data/afterread.spe" | grep -A1 '^\$MEAS_TIM:$' | sed -n 2p | awk '{ print $2 }')
[ "${real:-0}" -ge 1 ] || fail "the measurement after the read has the real time \"$real\": the analyser did not measure"
power_lines "$data/afterread.spe" | grep -qx '+12=off' || fail "the Ristel's file does not show the supplies fitted off"
# "Don't forget switch off the Qorn!": its focus rests on "Cancel! Don't exit.", and OK is before it.
quit_answering shift+Tab Return
pass
