# The keys after "Page 2 is unedited!" under a window manager: the inspection information closes after its
# question is answered Yes, and F3 must reach the main window at once, without a click. Where the keys went astray
# they did so only now and then, so the question is answered round after round (TREND99 on and off, each asking
# for the inspection information again), and each round presses F3 where the keys are and looks for the view's
# switch. The rounds that lost the keys are counted and named; any one fails the trial. ROUNDS sets their number.
source "$(dirname "$0")/trial.sh"

ROUNDS=${ROUNDS:-20}

start_window_manager
start_program
start_up Escape
sleep_while_running 1

# The main window without its status bar, whose readings (battery, high voltage) change on their own.
view_shot() {
    { import -window "$MAIN" "$WORK/window.png" && convert "$WORK/window.png" -gravity south -chop 0x30 "$1"; } \
        2>/dev/null || fail "could not take a picture of the main window"
}
# The pixels in which two pictures differ (compare's exit code tells whether they differ: not a failure here).
differing_pixels() { { compare -metric AE "$1" "$2" null: 2>&1 || true; } | cut -d' ' -f1; }

lost=()
for round in $(seq "$ROUNDS"); do
    trend_on=$([ $((round % 2)) = 1 ] && echo yes || echo no)
    menu a t
    if [ "$trend_on" = yes ]; then
        await_window "TREND99 - Preset evaluation parameters" 20
        keys Return
    fi
    # The question comes from the dialog's OK: answered Yes, which closes the dialog too.
    answer_inspection 20
    sleep_while_running 0.5
    view_shot "$WORK/before.png"
    # F3 to whichever window has the keys now, as a person presses it.
    xdotool key --clearmodifiers F3
    sleep_while_running 0.5
    view_shot "$WORK/after.png"
    changed=$(differing_pixels "$WORK/before.png" "$WORK/after.png")
    # The switch draws the channel scale of the other view: some 500 pixels change.
    if [ "${changed:-0}" -lt 50 ]; then
        focus=$(xdotool getwindowfocus 2>/dev/null || echo none)
        log "round $round (TREND99 $trend_on): F3 did not switch the view; the keys are with window $focus," \
            "the main window is $MAIN"
        lost+=("$round")
        # The keys given to the main window, as a click on it does, for the next round.
        main_keys F3
    else
        log "round $round (TREND99 $trend_on): F3 switched the view ($changed pixels)"
    fi
done
log "keys lost in ${#lost[@]} of $ROUNDS rounds${lost[*]:+ (rounds ${lost[*]})}"
[ ${#lost[@]} = 0 ] || fail "F3 did not reach the main window after the question in ${#lost[@]} of $ROUNDS rounds"
# The quit: No to "Turn off HV?", so that no ramp is waited for; Yes to leaving the spectrum unsaved, whose
# inspection information was taken anew (No has the focus there).
menu f x
await_message "Turn off HV?" 20
keys Tab Return
await_message "Spectrum unsaved!" 20
keys shift+Tab Return
answer_quit_questions
pass
