# A repeat series run by the program (not by the analyser's firmware) of three short cycles: Setup > Repeat mode,
# three sweeps, the file names' prefix and "by application", then F4. Every cycle is saved as its own numbered
# spectrum file with its own start, counts, asked channels and real time, and each file records the program's
# repeat. The print trial
# reuses the three files.
source "$(dirname "$0")/trial.sh"

# Short sweeps: 128 channels of 10 ms.
export VELTRA_SIM="zef-tolv:serial=3120:tag=VLTR:hv=750:mcs=128:tpc=100"
start_program
start_up Escape
sleep_while_running 1

menu s e
await_window "Repeat mode settings" 20
# From "on / off": tick it, pass "finite" to the number of sweeps, pass the drive and directory lists to the
# first file name, then the repeat kinds, where the arrows lead from "by firmware (1)" to "by application".
keys space Tab Tab 3 Tab Tab Tab
type_to "$WIN" TRL
keys Tab Tab Right Right Return
await_closed "Repeat mode settings" 20

main_keys F4
# A series asks for its remarks first: Tab leads from the additional remarks to OK.
await_window "Remarks" 20
keys Tab Return
answer_inspection 20
await_caption "[Repeat Measurement]" 20
series=$HOME_DIR/Veltra/DATA
for n in 0 1 2; do
    await_file "$series/TRL00000$n.spe" 60
done
await_caption "Evaluation screen" 30
sleep_while_running 1
quit_keeping_high_voltage

[ ! -e "$series/TRL000003.spe" ] || fail "the series wrote a fourth file"
for n in 0 1 2; do
    f=$series/TRL00000$n.spe
    has_counts "$f" || fail "$f holds no counts"
    # The asked 128 channels, and the real time of one sweep, 128 channels of 10 ms each.
    range=$(block_line "$f" '$DATA:')
    [ "$range" = "0 127" ] || fail "$f holds the channels \"$range\", not the asked 0 127"
    real=$(block_line "$f" '$RT:')
    [ "$real" = "1.2800" ] || fail "$f records the real time \"$real\" s, not the sweep's 1.2800 s"
    # The second line of the sweeps block is the repeat mode: 100, the program's.
    mode=$(tr -d '\r' <"$f" | awk '/^\$MCS_SWEEPS:/ { on = 1; n = 0; next } /^\$/ { on = 0 } on && ++n == 2 { print $1 }')
    [ "$mode" = 100 ] || fail "$f records the repeat mode \"$mode\", not the program's 100"
done
# Each cycle its own data: start times and spectra all differ.
starts=$(for n in 0 1 2; do tr -d '\r' <"$series/TRL00000$n.spe" | grep -A1 '^\$DATE_MEA:' | sed -n 2p; done)
[ "$(printf '%s\n' "$starts" | sort -u | wc -l)" = 3 ] || fail "the three cycles share start times: $starts"
spectra=$(for n in 0 1 2; do
    tr -d '\r' <"$series/TRL00000$n.spe" | awk '/^\$DATA:$/ { on = 1; next } /^\$/ { on = 0 } on' | md5sum
done)
[ "$(printf '%s\n' "$spectra" | sort -u | wc -l)" = 3 ] || fail "two cycles hold the same spectrum"
pass
