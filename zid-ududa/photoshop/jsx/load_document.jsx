// Opens the file as a new document, without asking the user anything.
var dialogsBefore = app.displayDialogs;
app.displayDialogs = DialogModes.NO;
try {
    app.open(new File("%1"));
} finally {
    app.displayDialogs = dialogsBefore;
}
