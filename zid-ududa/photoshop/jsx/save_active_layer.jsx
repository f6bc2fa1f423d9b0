// Exports the active document, or only its selected layers, as a PNG file,
// reduced to 2000 pixels on the longer side when asked. Works on a temporary
// copy and leaves the user's document as it was.
if (app.documents.length == 0)
    return "No document";

var original = app.activeDocument;
var reduce = %2;
var dialogsBefore = app.displayDialogs;
app.displayDialogs = DialogModes.NO;
try {
    var selected = [];
    if (original.layers.length > 1) {
        var documentReference = new ActionReference();
        documentReference.putProperty(charIDToTypeID("Prpr"), stringIDToTypeID("targetLayers"));
        documentReference.putEnumerated(charIDToTypeID("Dcmn"), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
        var documentDescriptor = executeActionGet(documentReference);
        if (documentDescriptor.hasKey(stringIDToTypeID("targetLayers"))) {
            var targetLayers = documentDescriptor.getList(stringIDToTypeID("targetLayers"));
            for (var i = 0; i < targetLayers.count; i++)
                selected.push(targetLayers.getReference(i).getIndex());
        }
    }

    var temporary;
    if (selected.length > 0) {
        var makeDocument = new ActionDescriptor();
        var documentClass = new ActionReference();
        documentClass.putClass(charIDToTypeID("Dcmn"));
        makeDocument.putReference(charIDToTypeID("null"), documentClass);
        var selectedLayers = new ActionReference();
        selectedLayers.putEnumerated(charIDToTypeID("Lyr "), charIDToTypeID("Ordn"), charIDToTypeID("Trgt"));
        makeDocument.putReference(charIDToTypeID("Usng"), selectedLayers);
        makeDocument.putInteger(charIDToTypeID("Vrsn"), 5);
        executeAction(charIDToTypeID("Mk  "), makeDocument, DialogModes.NO);
        temporary = app.activeDocument;
    } else {
        temporary = original.duplicate("hv_temp", false);
    }

    var width = temporary.width.as("px");
    var height = temporary.height.as("px");
    if (reduce && (width > 2000 || height > 2000)) {
        var resize = new ActionDescriptor();
        if (width / height > 1)
            resize.putUnitDouble(charIDToTypeID("Wdth"), charIDToTypeID("#Pxl"), 2000);
        else
            resize.putUnitDouble(charIDToTypeID("Hght"), charIDToTypeID("#Pxl"), 2000);
        resize.putBoolean(stringIDToTypeID("scaleStyles"), true);
        resize.putBoolean(charIDToTypeID("CnsP"), true);
        resize.putEnumerated(charIDToTypeID("Intr"), charIDToTypeID("Intp"), charIDToTypeID("Blnr"));
        executeAction(charIDToTypeID("ImgS"), resize, DialogModes.NO);
    }

    var options = new ExportOptionsSaveForWeb();
    options.format = SaveDocumentType.PNG;
    options.PNG8 = false;
    options.includeProfile = true;
    temporary.exportDocument(new File("%1"), ExportType.SAVEFORWEB, options);

    temporary.close(SaveOptions.DONOTSAVECHANGES);
    app.activeDocument = original;
} finally {
    app.displayDialogs = dialogsBefore;
}
