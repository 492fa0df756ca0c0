# A report table over three spectrum files: the workbook opens as a zip with its three sheets.
source "$(dirname "$0")/trial.sh"

export VELTRA_SIM=none
data=$HOME_DIR/Veltra/DATA
mkdir -p "$data"
copy_spectra "$data" first second third
start_program
start_up

menu f r
await_window "Select spectrum files for making report" 20
type_to "$WIN" '"first.spe" "second.spe" "third.spe"'
keys Return
await_window "Save report as" 60
type_to "$WIN" "trialreport"
keys Return
book=$data/trialreport.xlsx
await_file "$book" 60
await_closed "Save report as" 20
sleep_while_running 1
quit_program

unzip -tq "$book" >/dev/null || fail "the workbook is no sound zip file"
sheets=$(unzip -p "$book" xl/workbook.xml | grep -o '<sheet ' | wc -l)
[ "$sheets" = 3 ] || fail "the workbook holds $sheets sheets, not 3"
for n in 1 2 3; do
    unzip -l "$book" "xl/worksheets/sheet$n.xml" >/dev/null || fail "the workbook lacks sheet $n"
done
# Each file gives its row: the file names stand in the workbook's texts.
for f in first second third; do
    unzip -p "$book" xl/sharedStrings.xml xl/worksheets/sheet1.xml | grep -qF "$f" ||
        fail "the workbook does not name $f"
done
pass
