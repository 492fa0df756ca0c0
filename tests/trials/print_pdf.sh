# Printing to a PDF file through the print dialog's print-to-file: the current spectra (a cycle file of the repeat
# trial, opened), a batch print of the three cycle files, one to a page, and the current spectra of a file with ROIs.
# The PDFs' text names the files and the opened file's real time, the batch's pages carry "Page 1 of 3", and each
# printed ROI's integral is the sum of the file's counts over the ROI's channels.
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

# A cycle file given a ROI on each spectrum, channels 10 to 20 of the MCS spectrum and 1300 to 1500 of the MCA
# spectrum (around its Cs-137 line), opened and printed as the current spectra: the boxes of the last print are still
# ticked, and the current spectrum is chosen again.
awk 'BEGIN { RS = ORS = "\r\n" }
     { print }
     $0 == "$ROI:" || $0 == "$MCS_AMP_ROI:" {
         block = $0; getline; print 1; print (block == "$ROI:" ? "  10    20" : "1300  1500")
     }' "$data/TRL000002.spe" >"$data/ROIFILE.spe"
menu f o
await_window "Open spectrum" 20
type_to "$WIN" "$data/ROIFILE.spe"
keys Return
confirm_file_remarks
await_caption "ROIFILE.spe]" 20
rois=$WORK/rois.pdf
main_keys ctrl+p
await_window "Print Manager" 20
keys Return
print_to_file "$rois"
await_file "$rois" 30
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

# The ROI tables under the spectra, each with a line "No. Begin End ... Integral ..." for the file's ROI: the MCS
# table's fourth figure, the MCA table's (centroid, FWHM and FWTM before it) seventh, is the sum of the file's counts
# over the ROI's channels. The text is taken in its printed lines: the figures are right-aligned in columns.
roi_lines=$(pdftotext -q -layout "$rois" - | tr -s ' \t' ' ' | sed 's/^ //; s/ $//')
check_printed_roi() {
    local block=$1 roi_block=$2 header=$3 field=$4 first begin end sum printed
    printf '%s\n' "$roi_lines" | grep -qxF "$header" ||
        fail "the print of a file with ROIs lacks the line \"$header\": $roi_lines"
    first=$(block_line "$data/ROIFILE.spe" "$block" | awk '{ print $1 + 0 }')
    read -r begin end <<<"$(block_line "$data/ROIFILE.spe" "$roi_block" 2)"
    sum=$(block_counts "$data/ROIFILE.spe" "$block" |
        awk -v f="$first" -v b="$begin" -v e="$end" 'f + NR - 1 >= b && f + NR - 1 <= e { s += $1 }
                                                    END { printf "%.0f", s }')
    printed=$(printf '%s\n' "$roi_lines" | awk -v b="$begin" -v e="$end" -v k="$field" \
        '$1 == "1" && $2 == b && $3 == e && NF >= k { print $k; exit }')
    [ -n "$printed" ] || fail "the print shows no line for the ROI of $block, channels $begin to $end: $roi_lines"
    [ "$printed" = "$sum" ] ||
        fail "the print shows the ROI of $block, channels $begin to $end, with the integral $printed, not the" \
            "sum of the file's counts there, $sum"
    log "the ROI of $block, channels $begin to $end: printed integral $printed, the file's sum $sum"
}
check_printed_roi '$DATA:' '$ROI:' "ROI No. Begin End Integral Area Area Error" 4
check_printed_roi '$MCS_AMP_DATA:' '$MCS_AMP_ROI:' "ROI No. Begin End Centroid FWHM FWTM Integral Area Area Error" 7
pass
