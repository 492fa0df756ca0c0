# A repeat series run by the analyser's firmware (1) of twelve sweeps of 2.56 s, during which the program is stopped
# (SIGSTOP, as a heavily loaded machine stalls it) for about two sweeps, twice, each time to go on shortly before a
# sweep ends, so that its late read of the cycle waiting meets that end. Every file holds one sweep: its amplitude rows
# add up to its own $COUNTS, its start is that of a sweep of the series, no two files hold the same sweep, and the
# sweeps that no file holds are exactly those the notice of sweeps not read names.
source "$(dirname "$0")/trial.sh"

# 256 channels of 10 ms, over a link a few times slower than the USB cable, so that a cycle's read takes a good part
# of a sweep. The simulator notes the moment of each sweep's end.
export VELTRA_SIM="zef-tolv:serial=3120:tag=VLTR:hv=750:mcs=256:tpc=100"
export VELTRA_SIM_LINK="slow=4"
TRACE=$WORK/sim.trace
export VELTRA_SIM_TRACE=$TRACE
SWEEP_MS=2560
SWEEPS=12
start_program
start_up Escape
sleep_while_running 1

menu s e
await_window "Repeat mode settings" 20
# From "on / off": tick it, pass "finite" to the number of sweeps, pass the drive and directory lists to the first
# file name, then to the repeat kinds, where "by firmware (1)" is the first.
keys space Tab Tab 1 2 Tab Tab Tab
type_to "$WIN" ARP
keys Tab Tab Return
await_closed "Repeat mode settings" 20

main_keys F4
await_window "Remarks" 20
keys Tab Return
answer_inspection 20
series=$HOME_DIR/Veltra/DATA
file() { printf '%s/ARP%06d.spe' "$series" "$1"; }

# The moment sweep $1 ended, in ms since the epoch, once the analyser has noted it.
sweep_end_ms() { awk -v n="$1" '$2 == "sweep-end" && $3 == n { print $1; exit }' "$TRACE" 2>/dev/null; }
await_sweep_end() {
    local end=$((SECONDS + 30))
    while [ -z "$(sweep_end_ms "$1")" ]; do
        [ "$SECONDS" -lt "$end" ] || fail "the simulator noted no end of sweep $1 within 30 s"
        app_alive || fail "the program ended during the series"
        sleep 0.05
    done
}
now_ms() { date +%s%3N; }
mtime_ms() { stat -c %.3Y "$1" | tr -d .; }
# Stops the program now and lets it go on half a read before the end of sweep $1 (read: what the first cycle's read
# and save took after its sweep's end).
stall_until_before_end_of() {
    local resume=$((END1 + ($1 - 1) * SWEEP_MS - READ_MS / 2))
    local ms=$((resume - $(now_ms)))
    [ "$ms" -gt 3000 ] || fail "too little time left to stall the program before sweep $1 ends"
    log "program stopped for $ms ms, to go on $((READ_MS / 2)) ms before sweep $1 ends"
    kill -STOP "$APP_PID"
    sleep "$(awk -v ms="$ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    kill -CONT "$APP_PID"
}

await_file "$(file 0)" 30
await_sweep_end 1
END1=$(sweep_end_ms 1)
READ_MS=$(($(mtime_ms "$(file 0)") - END1))
log "the first cycle was read and saved $READ_MS ms after its sweep's end"
[ "$READ_MS" -gt 0 ] && [ "$READ_MS" -lt "$SWEEP_MS" ] || fail "a cycle's read took $READ_MS ms"
stall_until_before_end_of 4
await_sweep_end 7
stall_until_before_end_of 10
await_caption "Evaluation screen" 60
sleep_while_running 1
quit_keeping_high_voltage

# The series' start: the first sweep's, which the first file holds (it was read before any stop).
first=$(block_line "$(file 0)" '$DATE_MEA:')
t0=$(date -u -d "$first" +%s) || fail "the first file's start \"$first\" is no date"
declare -A held=()
n=0
while [ -e "$(file "$n")" ]; do
    f=$(file "$n")
    has_counts "$f" || fail "$f holds no counts"
    counts=$(block_line "$f" '$COUNTS:')
    sum=$(tr -d '\r' <"$f" | awk '/^\$MCS_AMP_DATA:$/ { on = 1; n = 0; next } /^\$/ { on = 0 } on && ++n > 1 { s += $1 } END { print s + 0 }')
    [ "$sum" = "$counts" ] || fail "$f: its amplitude rows add up to $sum, its \$COUNTS says $counts"
    start=$(block_line "$f" '$DATE_MEA:')
    offset=$(($(date -u -d "$start" +%s) - t0))
    # Sweep k starts at (k - 1) x 2.56 s, in whole seconds.
    sweep=""
    for k in $(seq 1 "$SWEEPS"); do
        [ $(((k - 1) * 256 / 100)) = "$offset" ] && sweep=$k
    done
    [ -n "$sweep" ] || fail "$f starts $offset s after the series, at no sweep's start"
    [ -z "${held[$sweep]:-}" ] || fail "$f and ${held[$sweep]} both hold sweep $sweep"
    held[$sweep]=$f
    log "$(basename "$f"): sweep $sweep, $counts counts"
    n=$((n + 1))
done
[ "$n" -gt 0 ] || fail "the series wrote no file"

# The notices of sweeps not read, as the message window showed them: "sweep K" or "sweeps K to L".
named=$(grep -F "Sweeps of the repeat series have not been read." "$MESSAGES" |
        sed -n 's/.*finished sweeps\{0,1\} \([0-9]*\)\( to \([0-9]*\)\)\{0,1\} before the program.*/\1 \3/p' | sort -u)
declare -A lost=()
while read -r a b; do
    [ -n "$a" ] || continue
    for k in $(seq "$a" "${b:-$a}"); do lost[$k]=1; done
done <<<"$named"
for k in $(seq 1 "$SWEEPS"); do
    if [ -n "${held[$k]:-}" ] && [ -n "${lost[$k]:-}" ]; then
        fail "sweep $k is in ${held[$k]} and the notice names it as not read"
    fi
    if [ -z "${held[$k]:-}" ] && [ -z "${lost[$k]:-}" ]; then
        fail "no file holds sweep $k and no notice names it"
    fi
done
log "files: $n; sweeps not read: ${!lost[*]}"
[ "${#lost[@]}" -gt 0 ] || fail "the stops lost no sweep: they did not stall the program for two sweeps"
pass
