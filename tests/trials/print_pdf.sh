# Printing to a PDF file through the print dialog's print-to-file: the current spectra (a cycle file of the repeat
# trial, opened), and a batch print of the three cycle files, one to a page. The PDFs' text names the files and
# the opened file's real time, and the batch's pages carry "Page 1 of 3".
source "$(dirname "$0")/trial.sh"

# The print dialog, offering print-to-file where no printer is set up: the output file $1, then Print.
print_to_file() {
    await_window "Print" 20
    keys alt+f ctrl+a
    type_to "$WIN" "$1"
    keys Return
    await_closed "Print" 20
}

series=$(dirname "$RUNS")/repeat_series/last/home/Veltra/DATA
for n in 0 1 2; do
    [ -s "$series/TRL00000$n.spe" ] || fail "the repeat trial left no $series/TRL00000$n.spe"
done
export VELTRA_SIM=none
data=$HOME_DIR/Veltra/DATA
mkdir -p "$data"
cp "$series"/TRL00000[012].spe "$data/"
start_program
start_up

menu f o
await_window "Open spectrum" 20
type_to "$WIN" "$data/TRL000001.spe"
keys Return
confirm_file_remarks
await_caption "TRL000001.spe]" 20

# The current spectra.
current=$WORK/current.pdf
main_keys ctrl+p
await_window "Print Manager" 20
# "Print the current spectrum" has the focus; below it "MCS spectrum" and "MCA spectrum" are ticked.
keys Tab space Tab space Return
print_to_file "$current"
await_file "$current" 30

# The three files, one to a page.
batch=$WORK/batch.pdf
main_keys ctrl+p
await_window "Print Manager" 20
# "Print spectra selected from a directory", and below it "MCS spectrum" ticked.
keys Down Tab space Return
await_window "Select spectrum files for printing" 20
type_to "$WIN" '"TRL000000.spe" "TRL000001.spe" "TRL000002.spe"'
keys Return
await_window "Scale mode" 20
keys Return
await_window "Arrangement" 20
# The first picture, one spectrum to a page, has the focus: Space takes it; the arrows lead past the last to Ok.
keys space Right Right Right Right Right space
print_to_file "$batch"
await_file "$batch" 60
await_closed "Printing" 60
sleep_while_running 1
quit_program

text=$(pdftotext -q "$current" - | tr -s '[:space:]' ' ')
printf '%s' "$text" | grep -qF "TRL000001.spe" || fail "the print of the current spectra does not name its file: $text"
[ "$(pdfinfo "$current" | awk '/^Pages:/ { print $2 }')" = 1 ] || fail "the print of the current spectra is not one page"
# The real time printed is the file's, to the millisecond.
real=$(printf '%.3f' "$(block_line "$data/TRL000001.spe" '$RT:')")
printf '%s' "$text" | grep -qF "Real Time = $real s" ||
    fail "the print of the current spectra does not show the file's \"Real Time = $real s\": $text"
words=$(pdftotext -q "$batch" - | tr -s '[:space:]' '\n')
for n in 0 1 2; do
    printf '%s\n' "$words" | grep -qF "TRL00000$n.spe" || fail "the batch print does not name TRL00000$n.spe"
done
[ "$(pdfinfo "$batch" | awk '/^Pages:/ { print $2 }')" = 3 ] || fail "the batch print is not three pages"
# The footer, word by word: a turned page may put its words on lines of their own.
printf '%s\n' "$words" | tr '\n' ' ' | grep -qF "Page 1 of 3" || fail "the batch print lacks \"Page 1 of 3\""
pass
