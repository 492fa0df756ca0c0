# The pulled cable: the next poll finds no analyser and the program asks to reconnect; Yes brings the analyser back,
# so that a measurement runs and its spectrum is saved with counts.
source "$(dirname "$0")/trial.sh"

export VELTRA_SIM="zef-tolv:serial=3120:tag=VLTR:hv=750"
export VELTRA_DROP_LINK=key
start_program
# "Reset Qorn and clear all spectra?": No keeps the analyser's setup.
start_up Escape
sleep_while_running 1

main_keys ctrl+alt+d
# The next poll, at most 2 s on: "Reconnect Qorn?" in the captionless start dialog, Yes has the focus.
await_window "$PLAIN" 20
keys Return
# The analysers found on the ports: Connect.
await_window "Select analyser" 30
keys Return
await_closed "Select analyser" 30
# Connected again, the same dialog shows the analyser found; No keeps its setup.
sleep_while_running 2
await_window "$PLAIN" 30
keys Escape
await_window_closed "$WIN" 30
# A reconnection asks for the inspection information again.
answer_inspection 30
prove_online "$HOME_DIR/Veltra/DATA/afterreconnect"
quit_program
pass
